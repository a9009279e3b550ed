// The particle runtime of an object whose visual is a particle-system definition: its emitter set, a list
// of emitter instances that each own a transform, emission state and run of particle slots. A reset
// (driven by the definition's restart generation) leaves one instance with id 1; triggered emission adds
// more with ids from a global counter. Code that walks the instances while the walk may remove some holds
// an InstanceSnapshot: removed instances stay allocated until the last snapshot is returned.
// Main thread only.
#pragma once

#include "fx/particles/Emission.h"
#include "fx/particles/ParticlePool.h"
#include "resources/Handles.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Particles {

struct Definition;

// A point that pushes the particles of an instance, handed over by the water's floaters (68 bytes).
struct PusherPoint {
    float position[3] = {};
    float direction[2] = {}; // x and y
    float strength = 0.0f;   // its sign selects the kind
    float gain = 0.0f;       // acts only while positive
    float radius = 0.0f;
    float factors[4] = {};
    float wakeMinimum = 0.0f; // the directional pusher's wake
    float wakeMaximum = 0.0f;
    float lineDirection[3] = {}; // unit length
};
static_assert(sizeof(PusherPoint) == 68);

struct Instance {
    std::uint32_t id = 0;
    EmitterRows transform;
    std::uint8_t hasTransform = 0;
    EmitterRows previousTransform;
    EmitterTransformFlags transformFlags;
    Resource::References::HandlePtr source; // released through Resource::References::Release
    EmissionState emission;
    PathState path;
    float stepAccumulator = 0.0f;
    bool retireMark = false;
    float triggerValue = 0.0f;
    SlotRange slots;
    std::vector<PusherPoint> pushers;

    // Gives back the slot range, the source handle and the pusher list.
    void Release();
    // Gives back the slot range and the source handle; keeps the pusher list.
    void Reset();
};

struct Runtime;

// The instances of a runtime as they were when the snapshot was taken.
struct InstanceBuffer {
    Runtime* owner = nullptr;
    std::vector<Instance*> entries;

    // Empties the buffer; the runtime keeps the larger storage for the next snapshot. The last snapshot
    // returned destroys the instances removed meanwhile.
    static void ReturnStorage(InstanceBuffer& buffer);
};

struct Runtime {
    std::uint32_t instanceCapacity = 0;
    std::uint32_t particlesPerInstance = 0;
    std::int32_t generation = -1;
    double throttleTime = 0.0;
    double throttleScaledTime = 0.0;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<std::unique_ptr<Instance>> retired; // removed while snapshots are out
    std::vector<Instance*> spare;                   // always empty; its capacity serves the next snapshot
    std::uint64_t snapshotDepth = 0;
    bool live = true;

    Runtime() = default;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Shuts the runtime down when still live, then destroys every instance.
    ~Runtime();

    // Whether the instance is still in the live list.
    bool Holds(const Instance* instance) const;
};

// Takes the runtime's instances for a walk and returns its storage when it ends. Keeps the runtime alive.
class InstanceSnapshot {
public:
    explicit InstanceSnapshot(std::shared_ptr<Runtime> runtime);
    ~InstanceSnapshot();
    InstanceSnapshot(const InstanceSnapshot&) = delete;
    InstanceSnapshot& operator=(const InstanceSnapshot&) = delete;

    auto begin() const { return buffer_.entries.begin(); }
    auto end() const { return buffer_.entries.end(); }
    std::size_t size() const { return buffer_.entries.size(); }
    // The entry when it is still live, else null.
    Instance* Live(std::size_t i) const;

private:
    std::shared_ptr<Runtime> runtime_;
    InstanceBuffer buffer_;
};

// Generation -1, live, everything else empty.
std::shared_ptr<Runtime> MakeRuntime();
// The object's live runtime, or empty (no object, no visual, no runtime, or one that is shut down).
std::shared_ptr<Runtime> GetRuntime(const vur::ziz::GameObject* object);
// The definition of the object's visual when it is a particle system (type 11), else null.
Definition* DefinitionOf(const vur::ziz::GameObject* object);
// Creates the runtime of an object whose visual is a particle system when missing, then SyncCount.
void SyncRuntime(vur::ziz::GameObject* object);

std::unique_ptr<Instance> NewInstance();
void DestroyInstance(std::unique_ptr<Instance> instance);
// The id of the next triggered instance: 2 upward, back to 2 after 0x7FFFFFF (1 is the reset's).
std::uint32_t TakeInstanceId();
std::uint32_t& InstanceIdCounter();

namespace EmitterSet {

// Resets the runtime when the definition's restart generation differs from its own (an instance limit
// of 0 is first stored back as 1). Every user of a runtime calls this first.
void SyncCount(Runtime& runtime, Definition& definition);
// Clears the set and makes room for the limit's instances; one instance (id 1, budget perInstance,
// retire mark as given) unless perInstance is 0. Nothing when the runtime is not live.
void Reset(Runtime& runtime, std::int32_t generation, std::uint32_t limit, std::uint32_t perInstance,
           bool retireMark);
// Releases and removes every live instance.
void Clear(Runtime* runtime);
// Clears the set and marks the runtime not live (generation -1, capacities 0).
void Shutdown(Runtime* runtime);
// Removes, from index 1 on, instances without live particles that are marked (with marked) or have spent
// their budget (with spent).
void RemoveFinished(Runtime& runtime, bool spent, bool marked);
// Starts a walk: the buffer takes the live instances.
InstanceBuffer& DetachInstances(Runtime& runtime, InstanceBuffer& out);

} // namespace EmitterSet

namespace EmitterList {
// Removes the first live instance with the id; false when none has it.
bool RemoveById(Runtime& runtime, std::uint32_t id);
} // namespace EmitterList

} // namespace Engine::FX::Particles
