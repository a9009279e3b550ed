// Effect sets: the timed effects an object's kind-47 modifier describes. One shared Controller holds
// four lists: emitter entries (emissions of particle-system objects), element entries (the alpha byte of
// elements of the owner's visual), spawn entries (copies of template objects carried along and faded;
// the third game only) and timelines whose keys start those entries at given times. ReadSection fills
// it from the section bytes; Update plays it once per step, forward or, while the time rewind plays back,
// backward; scripts start and stop timelines and entries.
//
// The controller is made with its reference count in one allocation (std::make_shared) and keeps a weak
// reference to itself: every operation locks it for its duration, so that the controller outlives the
// modifier changes made on the way (spawning and destroying objects). Main thread only.
#pragma once

#include "core/math/Vector.h"
#include "resources/Handles.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vur::ziz {
struct GameObject;
class PartOwner;
} // namespace vur::ziz

namespace Engine::FX::EffectSets {

inline constexpr std::uint32_t ControllerKind = 47; // the modifier kind that carries a controller
inline constexpr std::uint32_t OwnerTarget = 0xFFFFFFFFu;
inline constexpr float DegreesToRadians = 0.017453333f;
// Emissions, element animations and timelines shorter than this do not run on a clock.
inline constexpr float ShortestRun = 0.016f;
// The tail after an emitter or spawn key that a timeline's length keeps.
inline constexpr double KeyTail = 20.0;

enum FadePhase : std::uint32_t { FadeIn = 0, FadeHold = 1, FadeOut = 2, FadeNone = 3 };

struct EmitterEntry {
    std::uint32_t id = 0;
    std::uint32_t targetSlot = 0; // OwnerTarget, or the slot (low byte) of a child of the effect root
    std::uint8_t disabled = 0;
    std::uint8_t startRequested = 0;
    std::uint8_t running = 0;
    Math::Vec3 offset;
    Math::Vec3 angles; // degrees
    Resource::References::HandlePtr source;
    std::int32_t emissionId = -1;
    float duration = 0.0f;
    float elapsed = 0.0f;
    float rate = 0.0f;

    EmitterEntry() = default;
    EmitterEntry(EmitterEntry&&) noexcept = default;
    EmitterEntry& operator=(EmitterEntry&&) noexcept = default;
    // A copy shares the source but owns no emission of its own.
    EmitterEntry(const EmitterEntry& other);
    EmitterEntry& operator=(const EmitterEntry& other);

    // The live object behind the source handle when its visual is a particle system; else null.
    vur::ziz::GameObject* SourceObject() const;
    void Start(vur::ziz::GameObject* owner, bool rewinding);
    // Lets a source-attached emission finish on its own, removes any other at once; forget drops the id.
    void Stop(bool forget);
};

struct ElementEntry {
    std::uint32_t id = 0;
    std::int32_t listIndex = 0;
    std::int32_t elementIndex = 0;
    std::uint8_t disabled = 0;
    std::uint8_t startRequested = 0;
    std::uint8_t flagAtRestBackward = 0;
    std::uint8_t flagAtEndForward = 0;
    std::uint8_t running = 0;
    std::uint8_t valueCaptured = 0;
    std::int32_t startAlpha = 0;
    std::int32_t endAlpha = 0;
    std::uint8_t capturedAlpha = 0;
    std::uint8_t capturedFlag = 0;
    float duration = 0.0f;
    float elapsed = 0.0f;
    float rate = 0.0f;
};

struct SpawnEntry {
    std::uint32_t id = 0;
    std::uint32_t targetSlot = 0;
    std::uint8_t disabled = 0;
    std::uint8_t startRequested = 0;
    std::uint8_t running = 0;
    Math::Vec3 offset;
    Math::Vec3 angles; // degrees
    Resource::References::HandlePtr templateHandle;
    std::uint32_t spawnedToken = 0;
    float duration = 0.0f;
    float elapsed = 0.0f;
    float rate = 0.0f;
    std::uint8_t fadeEnabled = 0;
    std::uint32_t fadePhase = FadeNone;
    float fadeIn = 0.0f;
    float hold = 0.0f;
    float fadeOut = 0.0f;

    SpawnEntry() = default;
    // The entry owns its spawned copy: moving hands it on, destroying the entry removes it, and a copy
    // of the entry starts without one.
    SpawnEntry(SpawnEntry&& other) noexcept;
    SpawnEntry& operator=(SpawnEntry&& other) noexcept;
    SpawnEntry(const SpawnEntry& other);
    SpawnEntry& operator=(const SpawnEntry& other);
    ~SpawnEntry();

    vur::ziz::GameObject* TemplateObject() const;
    // The owner, or the effect root's child in the slot; only when live.
    vur::ziz::GameObject* AttachTarget(vur::ziz::GameObject* owner) const;
    // t turned by the three angles about its first, second and third axis (in that order, each about
    // the axis of t as given), moved by the offset along those axes.
    World::TransformValue SpawnTransform(const World::TransformValue& t) const;
    void Spawn(vur::ziz::GameObject* owner, bool rewinding);
    // Moves the copy onto its target; followed is the caller's record of the object the target follows
    // (world/objects/GameObject.h, BoneWorldTransform).
    void Update(vur::ziz::GameObject* owner, float dt, bool rewinding,
                std::optional<vur::ziz::PartOwner>& followed);
    // Scales the copy's first unlocked kind-23 controller by the fade's factor; removes the copy once
    // the fade reaches its end.
    void ApplyFade();
};

struct TimelineKey {
    std::uint32_t entryId = 0;
    float start = 0.0f;
    float length = 0.0f;
    std::uint64_t entryIndex = 0;
    std::uint8_t linked = 0;
    std::uint8_t fired = 0;
};

struct Timeline {
    std::uint32_t id = 0;
    std::uint8_t active = 0;
    std::uint8_t disabled = 0;
    std::uint8_t startRequested = 0;
    std::uint8_t running = 0;
    // Track 0 starts emitter entries, track 1 element entries, track 2 spawn entries.
    std::vector<TimelineKey> tracks[3];
    float time = 0.0f;
    float length = 0.0f;
    float playDuration = -1.0f; // -1: natural speed
    float rate = 0.0f;
};

class Controller : public std::enable_shared_from_this<Controller> {
public:
    std::vector<EmitterEntry> emitters;
    std::vector<ElementEntry> elements;
    std::vector<SpawnEntry> spawns;
    std::vector<Timeline> timelines;

    Controller() = default;
    // A copy of another controller's content, linked to itself.
    Controller(const Controller& other)
        : std::enable_shared_from_this<Controller>(), emitters(other.emitters), elements(other.elements),
          spawns(other.spawns), timelines(other.timelines) {}
    Controller& operator=(const Controller&) = delete;
    ~Controller() { Destroy(); }

    // Fills the controller from a kind-47 section at cursor (compactLayout: no 128-byte pads). On success
    // cursor moves past the section; on failure the controller stays as it was, except when the owner
    // died while the old content was reset.
    bool ReadSection(vur::ziz::GameObject* object, bool compactLayout, const std::uint8_t*& cursor,
                     const std::uint8_t* end);
    // Gives each timeline its length and each key its entry; false when a length passes the float range.
    bool LinkTimelines();
    // Stops every emission, puts captured alphas back and removes spawned copies; timelines stay.
    void Reset(vur::ziz::GameObject* object, float time);
    // Frees the four lists.
    void Destroy();

    // One step: emitter, element and spawn entries, then timelines.
    void Update(vur::ziz::GameObject* object, float dt, bool rewinding);
    void FireTimelineKeys(Timeline& timeline, bool rewinding, bool restart);

    // Script operations.
    void PlayTimeline(std::int32_t timelineId, float playDuration);
    void StopTimeline(Timeline& timeline);
    // The third game's direct start of an emitter entry by id.
    void StartEmitter(std::int32_t emitterId);
    // Whether the first timeline with the id plays (active and running).
    bool IsTimelinePlaying(std::int32_t timelineId) const;
    Timeline* FindTimeline(std::int32_t timelineId);

private:
    void UpdateEmitters(float dt, bool rewinding, vur::ziz::GameObject* owner);
    void UpdateElements(vur::ziz::GameObject* owner, float dt, bool rewinding);
    bool UpdateSpawns(vur::ziz::GameObject* owner, float dt, bool rewinding);
    void UpdateTimelines(float dt, bool rewinding);
};

// The live object the token names, or null.
vur::ziz::GameObject* SpawnedObject(std::uint32_t token);
// Sets token to 0 and removes and destroys the object it named.
void DestroySpawned(std::uint32_t& token);
// Takes every kind-47 controller out of the object's modifiers and, while the object is live, resets each.
void ReleaseObjectControllers(vur::ziz::GameObject* object);
// clamp(a * dt + b) in double, to the finite float range.
float AdvanceClock(float rate, float dt, float value);

} // namespace Engine::FX::EffectSets

namespace Engine::FX {

// The controller of the last kind-47 modifier of the effect root's child in slot; null when none.
EffectSets::Controller* FindEffectControllers(vur::ziz::GameObject* object, std::uint32_t slot);
// Starts (when not running) or stops the first timeline with the id in the object's own controllers.
void SetEffectTimelinesActive(vur::ziz::GameObject* object, std::int32_t timelineId, bool start);

} // namespace Engine::FX
