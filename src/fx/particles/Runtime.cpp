/*
 * Keeps the emitter instances behind an object's particle visual in step with its definition.
 * SyncRuntime creates the runtime if needed, then SyncCount compares generations and lets Reset
 * rebuild the list. Removing an instance gives back its slots, source and pushers at once, but
 * while a snapshot is out the instance itself moves to the retired list, which is emptied when
 * snapshotDepth falls back to 0. A walk that may remove instances therefore goes through
 * InstanceSnapshot and asks Live before it uses an entry.
 */
#include "fx/particles/Runtime.h"

#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <utility>

namespace Engine::FX::Particles {
namespace {

constexpr std::uint32_t FirstTriggeredId = 2;
constexpr std::uint32_t LastTriggeredId = 0x7FFFFFF;

// Gives back what a removed instance holds and takes it out of the live list (the last entry moves into
// its place); it waits in the retired list while snapshots are out.
void RemoveAt(Runtime& runtime, std::size_t i) {
    // Order is not kept: taking index 1 out of four moves index 3 there, so a loop has to look at
    // the same index again, as RemoveFinished does.
    std::unique_ptr<Instance> removed = std::move(runtime.instances[i]);
    removed->source.reset();
    removed->slots.Release();
    // Swapping with an empty vector frees the memory as well, which matters because the instance
    // may stay in the retired list for a while.
    std::vector<PusherPoint>().swap(removed->pushers);
    if (i + 1 != runtime.instances.size())
        runtime.instances[i] = std::move(runtime.instances.back());
    runtime.instances.pop_back();
    if (runtime.snapshotDepth > 0)
        runtime.retired.push_back(std::move(removed));
}

} // namespace

void Instance::Release() {
    slots.Release();
    source.reset();
    std::vector<PusherPoint>().swap(pushers);
}

void Instance::Reset() {
    slots.Release();
    source.reset();
}

void InstanceBuffer::ReturnStorage(InstanceBuffer& buffer) {
    // Clearing the owner makes a second call harmless: it finds null and returns before the depth
    // could be lowered twice.
    Runtime* runtime = std::exchange(buffer.owner, nullptr);
    buffer.entries.clear();
    if (!runtime)
        return;
    // The clear above keeps the capacity, so this compares allocations and not entry counts.
    if (runtime->spare.capacity() < buffer.entries.capacity() && &runtime->spare != &buffer.entries)
        runtime->spare = std::move(buffer.entries);
    // The retired instances have to wait for the last return, since an earlier release would leave
    // another walk with dangling pointers.
    if (runtime->snapshotDepth > 0 && --runtime->snapshotDepth == 0)
        runtime->retired.clear();
    std::vector<Instance*>().swap(buffer.entries);
}

Runtime::~Runtime() {
    // Shutdown comes first because it may still add to the retired list, which is cleared right
    // after.
    EmitterSet::Shutdown(this);
    retired.clear();
    instances.clear();
}

bool Runtime::Holds(const Instance* instance) const {
    // The pointer is compared and not followed. During a walk the address is enough, because
    // removed instances stay allocated and a new one cannot take the address of an entry in the
    // snapshot.
    return std::any_of(instances.begin(), instances.end(),
                       [instance](const std::unique_ptr<Instance>& i) { return i.get() == instance; });
}

InstanceSnapshot::InstanceSnapshot(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {
    if (runtime_)
        EmitterSet::DetachInstances(*runtime_, buffer_);
}

InstanceSnapshot::~InstanceSnapshot() {
    // The body runs before runtime_ is destroyed, so the raw owner pointer in the buffer is still
    // valid here.
    InstanceBuffer::ReturnStorage(buffer_);
}

Instance* InstanceSnapshot::Live(std::size_t i) const {
    Instance* instance = buffer_.entries[i];
    return runtime_ && runtime_->Holds(instance) ? instance : nullptr;
}

std::shared_ptr<Runtime> MakeRuntime() {
    return std::make_shared<Runtime>();
}

Definition* DefinitionOf(const vur::ziz::GameObject* object) {
    if (!object || !(object->flagWord & vur::ziz::ObjectFlags::Visual) || !object->visual)
        return nullptr;
    Resource::GraphicObject* tree = object->visual->graphicTree;
    // The cast rests on the type tag alone, so it has to stay behind that test.
    return tree && tree->type == Resource::GraphicParticles ? static_cast<Definition*>(tree) : nullptr;
}

std::shared_ptr<Runtime> GetRuntime(const vur::ziz::GameObject* object) {
    if (!object || !(object->flagWord & vur::ziz::ObjectFlags::Visual) || !object->visual)
        return {};
    const std::shared_ptr<Runtime>& runtime = object->visual->emitterSet;
    return runtime && runtime->live ? runtime : nullptr;
}

void SyncRuntime(vur::ziz::GameObject* object) {
    Definition* definition = DefinitionOf(object);
    if (!definition)
        return;
    std::shared_ptr<Runtime>& runtime = object->visual->emitterSet;
    // A runtime that was shut down is not replaced: the pointer is still set, and SyncCount does
    // not reset a runtime that is not live.
    if (!runtime)
        runtime = MakeRuntime();
    EmitterSet::SyncCount(*runtime, *definition);
}

std::unique_ptr<Instance> NewInstance() {
    return std::make_unique<Instance>();
}

void DestroyInstance(std::unique_ptr<Instance> instance) {
    if (instance)
        instance->Release();
}

std::uint32_t& InstanceIdCounter() {
    static std::uint32_t counter = FirstTriggeredId;
    return counter;
}

std::uint32_t TakeInstanceId() {
    std::uint32_t& counter = InstanceIdCounter();
    const std::uint32_t id = counter;
    counter = id == LastTriggeredId ? FirstTriggeredId : id + 1;
    return id;
}

namespace EmitterSet {

void SyncCount(Runtime& runtime, Definition& definition) {
    const auto generation = static_cast<std::int32_t>(definition.restartGeneration);
    // A new runtime holds -1, so a definition at generation 0 differs and gets its first Reset.
    // Reset stores the new number, and further calls return here until the definition's changes.
    if (generation == runtime.generation)
        return;
    if (definition.instanceLimit == 0)
        definition.instanceLimit = 1;
    if (runtime.live)
        Reset(runtime, generation, definition.instanceLimit, definition.capacity,
              definition.Flag(FlagByte::SourceAttached));
}

void Reset(Runtime& runtime, std::int32_t generation, std::uint32_t limit, std::uint32_t perInstance,
           bool retireMark) {
    if (!runtime.live)
        return;
    Clear(&runtime);
    runtime.throttleTime = 0.0;
    runtime.throttleScaledTime = 0.0;
    runtime.instanceCapacity = limit > 1 ? limit : 1;
    runtime.particlesPerInstance = perInstance;
    runtime.instances.reserve(runtime.instanceCapacity);
    if (perInstance != 0) {
        // Clear may just have filled the retired list. The extra place is for the new instance,
        // should it be removed during the same walk.
        if (runtime.snapshotDepth > 0)
            runtime.retired.reserve(runtime.instances.size() + runtime.retired.size() + 1);
        std::unique_ptr<Instance> instance = NewInstance();
        instance->id = 1;
        instance->retireMark = retireMark;
        instance->emission.budget = perInstance;
        runtime.instances.push_back(std::move(instance));
    }
    // Stored even when perInstance is 0 and the list stays empty; otherwise each SyncCount would
    // clear the set again.
    runtime.generation = generation;
}

void Clear(Runtime* runtime) {
    if (!runtime)
        return;
    for (std::unique_ptr<Instance>& instance : runtime->instances) {
        instance->Release();
        // This leaves null entries behind, which the swap below discards. With no snapshot out,
        // the same swap destroys the instances.
        if (runtime->snapshotDepth > 0)
            runtime->retired.push_back(std::move(instance));
    }
    std::vector<std::unique_ptr<Instance>>().swap(runtime->instances);
}

void Shutdown(Runtime* runtime) {
    if (!runtime || !runtime->live)
        return;
    // From here on Reset and a second Shutdown return at once, and GetRuntime reports no runtime.
    runtime->live = false;
    Clear(runtime);
    runtime->generation = -1;
    runtime->throttleTime = 0.0;
    runtime->throttleScaledTime = 0.0;
    runtime->instanceCapacity = 0;
    runtime->particlesPerInstance = 0;
}

void RemoveFinished(Runtime& runtime, bool spent, bool marked) {
    std::size_t i = 1;
    while (i < runtime.instances.size()) {
        const Instance& instance = *runtime.instances[i];
        // Live particles hold an instance back under both tests. With only spent set, an empty
        // instance with budget 0 goes, while one with budget 5 stays even if it is marked.
        const bool finished = instance.slots.count == 0 &&
                              ((marked && instance.retireMark) || (spent && instance.emission.budget == 0));
        if (finished)
            EmitterList::RemoveById(runtime, instance.id);
        else
            ++i;
    }
}

InstanceBuffer& DetachInstances(Runtime& runtime, InstanceBuffer& out) {
    // Taking the spare leaves none for a nested walk, which then allocates a list of its own.
    out.entries = std::move(runtime.spare);
    out.entries.clear();
    runtime.spare = {};
    out.owner = &runtime;
    out.entries.reserve(runtime.instances.size());
    for (const std::unique_ptr<Instance>& instance : runtime.instances)
        out.entries.push_back(instance.get());
    // Makes room for the instances live now, so retiring them during the walk does not reallocate
    // the list. The depth goes up only after the allocations, so one that throws does not leave it
    // raised.
    runtime.retired.reserve(runtime.instances.size() + runtime.retired.size());
    ++runtime.snapshotDepth;
    return out;
}

} // namespace EmitterSet

namespace EmitterList {

bool RemoveById(Runtime& runtime, std::uint32_t id) {
    const auto it = std::find_if(runtime.instances.begin(), runtime.instances.end(),
                                 [id](const std::unique_ptr<Instance>& i) { return i->id == id; });
    if (it == runtime.instances.end())
        return false;
    RemoveAt(runtime, static_cast<std::size_t>(it - runtime.instances.begin()));
    return true;
}

} // namespace EmitterList
} // namespace Engine::FX::Particles
