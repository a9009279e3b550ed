// Wind sources (modifier kind 27), the process-wide registry that lists them, the wind receivers of
// objects, and the per-step wind pass.
//
// A source blows along its owner's local +Y axis with a gusting strength. Area sources blow through a
// box in front of their owner and are picked up by receivers, one source per step in rotation; field
// sources (second and third game) act on every object within their outer radius.
#pragma once

#include "core/StepPasses.h"
#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::FX::Wind {

struct Controller {
    Controller() = default;
    // The copy is not listed anywhere until it is bound.
    Controller(const Controller& other) = default;
    Controller& operator=(const Controller&) = delete;
    // A destroyed source leaves both registry lists.
    ~Controller();

    bool fieldSource = false;
    bool radial = false;
    bool twoSided = false;
    bool inheritMotion = false;
    float areaHalfWidth = 10.0f;
    float areaHalfDepth = 10.0f;
    float minimumStrength = 0.0f;
    float maximumStrength = 1.0f;
    float gustVariance = 0.0f;
    float gustBias = 0.0f;
    float gustJitter = 0.0f;
    float gustFrequency = 1.0f;
    float wobbleAmplitude = 0.0f;
    float wobbleFrequency = 1.0f;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    float motionFactor = 0.0f;
    std::uint32_t ownerToken = 0;
    World::TransformValue ownerToLocal;
    World::TransformValue ownerTransform;
    Math::Vec3 force;
    Math::Vec3 motion;
    Math::Vec3 previousPosition;
    bool positionValid = false;
    float currentStrength = 0.0f;
};

// Both lists hold non-owning pointers; a removed entry in the middle leaves a null hole.
struct Registry {
    std::vector<Controller*> area;
    std::vector<Controller*> field;
    std::size_t areaLive = 0;
    std::size_t fieldLive = 0;
};

// An object's wind receiver: mode 0 takes the wind of one linked object's first modifier; any other
// mode collects area sources from the registry into its two slots.
struct Receiver {
    std::uint32_t mode = 0;
    vur::ziz::GameObject* linkedObject = nullptr;
    std::weak_ptr<Controller> slots[2];
    std::uint32_t rotationIndex = 0;
};

std::shared_ptr<Controller> CreateController();
// Reads a kind-27 section (4 bytes with a non-zero first word; else 48, 64, 68 or 76 bytes by version,
// always 48 in the first game). False, with the cursor unchanged, when the section is cut short.
bool ReadSection(Controller& controller, const std::uint8_t*& cursor, const std::uint8_t* end);

// Creates the empty registry unless one exists.
void Init();
// Replaces the registry, freeing the previous one; null leaves none.
void Shutdown(Registry* registry);
// The registry, or null before Init and after Shutdown.
Registry* CurrentRegistry();
bool IsInitialized();

// Binds a source to its owner: token, transforms, list membership. Throws std::logic_error "Wind source
// bound before Wind::Init" without a registry.
void BindSource(Controller& controller, vur::ziz::GameObject& owner);
// Takes the source out of both lists.
void RemoveSource(Controller& controller);

bool IsSourceActive(const Controller& controller);
void UpdateSource(Controller& controller, vur::ziz::GameObject& owner, double seconds, bool advance);
bool SourceReaches(const Controller& controller, vur::ziz::GameObject& object,
                   vur::ziz::WorldContainer& world);

void UpdateReceiver(Receiver& receiver, vur::ziz::GameObject& object, vur::ziz::WorldContainer& world);
void ResetReceiver(Receiver& receiver);
// Resets the object's receiver when it has one.
void ResetObjectState(vur::ziz::GameObject* object);

// The wind on an object; out is always written (zero when nothing applies). True when a source counted.
bool ForceAt(const vur::ziz::GameObject& object, Math::Vec3& out);

// A gust level in [0, 1] for a time in gust cycles; 0 when an argument is not finite.
float GustCurve(float x, float bias, float jitter, float variance);

// Advances every source once and refreshes every receiver's choice; runs once per pass record.
void UpdatePass(Core::WindPass& pass);

} // namespace Engine::FX::Wind
