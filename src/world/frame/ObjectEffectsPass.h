// The per-world object effects pass: once per fixed step and world, after the objects reached their
// final pose, it runs what follows an object's pose rather than moving it: trails, shape-effect time
// stamps, wave and chain deformations, the fixed-rate effects of kind 11, the value animators of kind
// 37, the timed effects of text visuals, and the placing of an animated object's bone objects on their
// owner; in the first game also the bone objects of the animated models that an object's model instances
// show. Around the work on an animated or visual object it sends the object's script events 0 (before)
// and 1 (after). Scripts run by these events may destroy or move objects: every later step re-checks
// liveness through the entries' shared references and tokens.
//
// Everything a step needs comes from the step context's monotonic memory. Main thread only.
#pragma once

#include "fx/ObjectDeformations.h"
#include "render/nodes/RenderManagerNode.h"
#include "resources/GraphicObjects.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <unordered_set>
#include <vector>

namespace Engine::World {

namespace Components {
struct Modifier;
struct ValueAnimator;
} // namespace Components

// FNV-1a (64-bit) over a 32-bit token's bytes, and over a pointer's 8 bytes.
struct TokenHash {
    std::size_t operator()(std::uint32_t token) const;
};
struct PointerHash {
    std::size_t operator()(const void* pointer) const;
};
using TokenSet = std::pmr::unordered_set<std::uint32_t, TokenHash>;

// The text-visual record of a step: the text visuals it advanced and the releases of their graphic
// trees, run when the step context goes.
struct TextRetention {
    struct DeferredRelease {
        void (*release)(Resource::GraphicObject*) = nullptr;
        Resource::GraphicObject* tree = nullptr;
    };
    explicit TextRetention(std::pmr::memory_resource* memory);

    float stepSeconds = 0.0f;
    std::int32_t outputWidth = 0;
    std::int32_t outputHeight = 0;
    std::uint8_t enable = 0; // clear while a menu page or other full-screen state holds the game
    std::pmr::unordered_set<const Resource::GraphicObject*, PointerHash> visuals;
    std::pmr::vector<DeferredRelease> releases;
};

// One world step's context, built by the world step and destroyed at the end of the step.
class EffectsStepContext {
public:
    EffectsStepContext(double stepSeconds, double gameTime, std::int32_t outputWidth,
                       std::int32_t outputHeight, bool textEnabled);
    // Runs the deferred releases.
    ~EffectsStepContext();
    EffectsStepContext(const EffectsStepContext&) = delete;
    EffectsStepContext& operator=(const EffectsStepContext&) = delete;

    // The memory everything below is allocated from.
    std::pmr::monotonic_buffer_resource memory;
    double stepSeconds;
    double gameTime;
    TextRetention text;
    FX::ShapeEffectList shapes;
    TokenSet worlds;
    TokenSet processed;
    TokenSet deformed;
    // Set by a world's effects that ask the shell's effects clock to run this step.
    bool clockFlag = false;
};

// A reference to an object that keeps it alive while the pass runs.
struct ObjectRef {
    std::shared_ptr<vur::ziz::GameObject> object;
    std::uint32_t token = 0; // 0 when the object was not live
    std::uint8_t node = 0;   // reached through a render-manager node, or a linked emitter object
    std::uint8_t bone = 0;   // a bone object of an animated owner
    std::uint8_t linked = 0; // a linked emitter object
    std::shared_ptr<vur::ziz::GameObject> linkedObject;
    std::uint32_t linkedToken = 0;
    std::shared_ptr<void> visualResource;

    static ObjectRef Make(vur::ziz::GameObject* object);
    // One reference with the bone byte for each of the object's bone objects in use.
    static std::pmr::vector<ObjectRef> BoneObjects(vur::ziz::GameObject* object,
                                                   std::pmr::memory_resource* memory);
    // The object while the reference still names it and it is live.
    vur::ziz::GameObject* Get() const;
};

using NodeList = std::vector<std::shared_ptr<vur::ziz::RenderManagerNode>>;

// First game: one kind-31 modifier of an object that the pass visits, with the animated model objects of
// its five slots and their bone objects, kept alive while the pass runs.
struct ModelInstanceRecord {
    struct Slot {
        ObjectRef ref;
        std::uint8_t used = 0;
        std::pmr::vector<ObjectRef> bones;
    };
    std::shared_ptr<ModelInstances::State> state;
    const Components::Modifier* modifier = nullptr;
    std::array<Slot, ModelInstances::ModelSlotCount> slots;

    // One record per kind-31 modifier of the object that is active, neither suspended nor held, and has
    // instances; only in the first game.
    static std::pmr::vector<ModelInstanceRecord> Make(vur::ziz::GameObject* object,
                                                      std::pmr::memory_resource* memory);
};

struct ObjectEffectsEntry {
    ObjectRef ref;
    std::pmr::vector<ObjectRef> bones;
    std::pmr::vector<ModelInstanceRecord> modelInstances;
    std::shared_ptr<vur::ziz::RenderManagerNode> node;
    const NodeList* nodeList = nullptr;
    std::size_t index = 0; // in the node list, or in the draw list

    // The entry of an object that needs the pass; an empty entry (no object) otherwise.
    static ObjectEffectsEntry Make(vur::ziz::GameObject* object, std::size_t index,
                                   std::pmr::memory_resource* memory);
    // Still shown by its node, or still in the world's draw list.
    static bool StillListed(const ObjectEffectsEntry& entry, const vur::ziz::WorldContainer& world);
};

using StillValid = std::function<bool()>;

void RunObjectEffectsPass(EffectsStepContext& context, vur::ziz::WorldContainer& world);
void UpdateObjectEffects(const ObjectEffectsEntry& entry, vur::ziz::WorldContainer& world,
                         TokenSet& processed, TokenSet& deformed, const StillValid& valid, double stepSeconds,
                         double gameTime, TextRetention& text, FX::ShapeEffectList& shapes);

// One run of a kind-37 value animator for a step of dt seconds at game time t.
void RunValueAnimator(Components::ValueAnimator& animator, float dt, float t);

// The sender of the events 0 and 1 (the script machine's; tests put their own in place).
using ObjectEventSender = bool (*)(vur::ziz::GameObject* object, std::int32_t event, bool nested);
ObjectEventSender& EffectsEventSender();

} // namespace Engine::World
