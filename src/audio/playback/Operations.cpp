// The public operations: each takes a reference to the running service under the playback mutex, lets
// go of that mutex and works on the service, so a concurrent stop cannot free it underneath.
#include "audio/output/Output.h"
#include "audio/playback/Playback.h"
#include "audio/playback/Service.h"
#include "audio/streaming/Reader.h"

#include <memory>
#include <mutex>

namespace Engine::Audio::Playback {

namespace {

// Both pointers name the same service and change together under the mutex: service is tested for a
// running service, owner is the reference that operations copy.
struct GlobalSlot {
    std::mutex mutex;
    Service* service = nullptr;
    std::shared_ptr<Service> owner;
};

GlobalSlot& Slot() {
    static GlobalSlot* slot = new GlobalSlot; // never destroyed: a late caller still finds a mutex
    return *slot;
}

// Returns a copy of the owning pointer, so the service outlives the caller's work even when
// StopService drops the slot's reference meanwhile. The result is null when nothing runs, and each
// operation must test it.
std::shared_ptr<Service> Current() {
    GlobalSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    return slot.owner;
}

} // namespace

// The mutex is held throughout, so two concurrent starts cannot both succeed. Limits of zero are
// refused, and the stream reader and the output must already run. On failure error holds the
// reason; on success it is empty.
bool StartService(const ServiceLimits& limits, std::string& error) {
    GlobalSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    error.clear();
    if (slot.service != nullptr || limits.maxReservedParts == 0 || limits.maxQueuedCommands == 0 ||
        limits.maxSourcesPerPart == 0 || limits.residentBudgetBytes == 0) {
        error = "Invalid or already initialized audio playback service";
        return false;
    }
    if (!Streaming::QueryReaderStatus().running || !Output::IsRunning()) {
        error = "Audio playback dependencies are unavailable";
        return false;
    }
    // The slot is filled only after the thread was started, so an exception on the way leaves it
    // empty and a later start possible.
    auto service = std::make_shared<Service>(limits);
    service->StartThread();
    slot.service = service.get();
    slot.owner = std::move(service);
    return true;
}

// Does nothing when no service runs. Stop is called under the mutex, so new operations wait in
// Current until it has returned and then find no service.
void StopService() {
    GlobalSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (slot.service == nullptr)
        return;
    slot.service->Stop();
    slot.service = nullptr;
    // Drops only the slot's reference; an operation still working on the service keeps the object
    // alive until it returns.
    slot.owner.reset();
}

bool IsRunning() {
    return Current() != nullptr;
}

// A return of 0 means that nothing was created, here because no service runs.
std::uint64_t PlayPart(PartSpec spec, const Output::SourceParameters& parameters,
                       const InstanceParameters& instance) {
    const auto service = Current();
    return service ? service->PlayPart(std::move(spec), parameters, instance) : 0;
}

std::uint64_t PlayParts(std::vector<PartRequest> parts, const InstanceParameters& instance,
                        std::int32_t mode) {
    // One part belongs to PlayPart, so a group of fewer than two is refused with 0.
    if (parts.size() < 2)
        return 0;
    const auto service = Current();
    return service ? service->Create(std::move(parts), instance, mode, 0, false) : 0;
}

std::uint64_t PlaySequence(std::uint64_t firstSegment, std::vector<PartRequest> parts,
                           const InstanceParameters& instance, bool closed) {
    // Zero is what PlayParts passes to Create in place of a first segment, so it cannot name a
    // segment here.
    if (firstSegment == 0)
        return 0;
    const auto service = Current();
    return service ? service->Create(std::move(parts), instance, 0, firstSegment, closed) : 0;
}

bool AppendSegment(std::uint64_t key, std::uint64_t segment, std::vector<PartSpec> specs, bool closed,
                   const std::vector<Output::SourceParameters>& addedParameters) {
    const auto service = Current();
    return service && service->AppendSegment(key, segment, specs, closed, addedParameters);
}

bool EndSequence(std::uint64_t key) {
    const auto service = Current();
    return service && service->EndSequence(key);
}

// Posts a command with no parameters. As with the other posted commands, false is also the answer
// when no service runs.
bool ResumeInstance(std::uint64_t key) {
    const auto service = Current();
    return service && service->Post(CommandKind::Play, key, {}, {});
}

bool PauseInstance(std::uint64_t key) {
    const auto service = Current();
    return service && service->Post(CommandKind::Pause, key, {}, {});
}

bool UpdateParts(std::uint64_t key, const std::vector<Output::SourceParameters>& parameters,
                 const InstanceParameters& instance) {
    const auto service = Current();
    return service && service->Post(CommandKind::Update, key, parameters, instance);
}

bool UpdatePart(std::uint64_t key, const Output::SourceParameters& parameters,
                const InstanceParameters& instance) {
    const auto service = Current();
    // The span views the caller's object as a list of one, so one part takes the same Update
    // command as a group without a vector being built.
    return service && service->Post(CommandKind::Update, key, std::span(&parameters, 1), instance);
}

bool ReleaseInstance(std::uint64_t key) {
    const auto service = Current();
    return service && service->Release(key);
}

bool SetInstanceAudible(std::uint64_t key, bool audible) {
    const auto service = Current();
    return service && service->SetAudible(key, audible);
}

bool Synchronize() {
    const auto service = Current();
    return service && service->Synchronize();
}

// Reads the last published status, not the live instance, which belongs to the playback thread. An
// unknown key or a stopped service gives a default status. The copy is made before the lock is
// released.
InstanceStatus QueryInstanceStatus(std::uint64_t key) {
    const auto service = Current();
    const auto publication = service ? service->Find(key) : nullptr;
    if (!publication)
        return {};
    std::lock_guard lock(publication->mutex);
    return publication->status;
}

std::vector<PartStatus> QueryPartStatuses(std::uint64_t key) {
    const auto service = Current();
    const auto publication = service ? service->Find(key) : nullptr;
    if (!publication)
        return {};
    std::lock_guard lock(publication->mutex);
    return publication->parts;
}

// Fills a vector the caller can reuse between calls, which saves allocations once it is large
// enough. It is cleared first, so it is empty when the key is not found.
void QueryPartStatuses(std::uint64_t key, std::vector<PartStatus>& out) {
    out.clear();
    const auto service = Current();
    const auto publication = service ? service->Find(key) : nullptr;
    if (!publication)
        return;
    std::lock_guard lock(publication->mutex);
    out.assign(publication->parts.begin(), publication->parts.end());
}

// Without a service the result is an empty list, the same as when no event is waiting.
std::vector<SequenceEvent> TakeSequenceEvents(std::uint64_t key) {
    const auto service = Current();
    return service ? service->TakeEvents(key) : std::vector<SequenceEvent>{};
}

std::uint64_t ResidentBytesInUse() {
    const auto service = Current();
    return service ? service->Budget()->BytesInUse() : 0;
}

} // namespace Engine::Audio::Playback
