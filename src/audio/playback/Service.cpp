/*
 * Takes requests from other threads and hands them to the playback thread as queued commands or as
 * flags on an instance's publication. A creation or appended segment is checked and charged to the
 * resident budget before the service mutex is taken, then admitted under it against the part and
 * queue limits. The service mutex guards the command list, the key table and the reservation
 * count. Where a publication's mutex is needed too, it is taken second, and that order must hold
 * everywhere to avoid deadlock.
 */
#include "audio/playback/Service.h"

#include "audio/output/Output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace Engine::Audio::Playback {

namespace {

constexpr std::uint64_t MaxPartsPerInstance = 8;
constexpr std::uint32_t MaxRate = 2147483647;

// Starts at 1 because 0 means refusal. The counter lives outside the service object, so a service
// started later goes on with fresh keys.
std::atomic<std::uint64_t> nextKey{1};

// A ranking that is not present passes with its other fields unread. Otherwise the level must lie
// from -96 to 0 dB, both ends included.
bool ValidRanking(const InstanceParameters& instance) {
    return !instance.present ||
           (std::isfinite(instance.levelDb) && instance.levelDb >= -96.0f && instance.levelDb <= 0.0f);
}

// Without an override the first source speaks for the whole part. CheckPart must have passed
// before, since it refuses an empty list and mixed formats.
PartFormat FormatOf(const PartSpec& spec) {
    if (spec.formatOverride)
        return {spec.channelsOverride, spec.rateOverride};
    return {spec.sources.front().channels, spec.sources.front().sampleRate};
}

} // namespace

Service::Service(const ServiceLimits& limits)
    : limits_(limits), budget_(std::make_shared<ResidentBudget>(limits.residentBudgetBytes)) {
    maxPartsPerInstance_ = Output::QueryInformation().activeSlotLimit;
    candidates_.reserve(limits.maxReservedParts);
    candidateNeeds_.reserve(limits.maxReservedParts);
    live_.reserve(limits.maxReservedParts);
    polled_.reserve(limits.maxReservedParts);
    polledHandles_.reserve(limits.maxReservedParts);
    polledSnapshots_.reserve(limits.maxReservedParts);
}

// Joins the thread before the members it uses go away; destroying a thread that is still joinable
// would end the process.
Service::~Service() {
    Stop();
}

void Service::StartThread() {
    thread_ = std::thread([this] { Run(); });
}

// The flag is set under the mutex so that a waiter between its test and its sleep cannot miss it.
// The join comes after the lock is released, because threads waiting in Synchronize need the mutex
// to wake. A second call finds nothing to join and does no harm.
void Service::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workSignal_.notify_one();
    passSignal_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// The returned input is both the verdict and the hold on the budget; null means a bad spec or too
// little budget. The charge comes last, so a spec that fails a check never touches the budget.
std::shared_ptr<ResidentInput> Service::CheckPart(const PartSpec& spec, std::int32_t mode,
                                                  bool sequence) const {
    if (spec.sources.empty() || spec.sources.size() > limits_.maxSourcesPerPart)
        return nullptr;
    if (!std::isfinite(spec.gain) || spec.gain < 0.0f || spec.gain > 1.0f)
        return nullptr;
    if (spec.formatOverride && !sequence)
        return nullptr;
    // Groups and sequences refuse a loop on a single part. Elsewhere the loop must start at an
    // existing source: with three sources, index 2 repeats the last one and 3 is refused. A
    // limited loop needs a count of at least 1.
    if (mode == 1 || sequence) {
        if (spec.looping)
            return nullptr;
    } else if (spec.looping) {
        if (spec.loopStartIndex >= spec.sources.size() || (spec.loopCountLimited && spec.loopCount == 0))
            return nullptr;
    }
    const Assets::PartSource& first = spec.sources.front();
    if ((first.channels != 1 && first.channels != 2) || first.sampleRate == 0 || first.sampleRate > MaxRate)
        return nullptr;
    if (spec.formatOverride && ((spec.channelsOverride != 1 && spec.channelsOverride != 2) ||
                                spec.rateOverride == 0 || spec.rateOverride > MaxRate))
        return nullptr;
    for (const Assets::PartSource& source : spec.sources)
        if (source.channels != first.channels || source.sampleRate != first.sampleRate)
            return nullptr;
    return ResidentInput::Create(budget_, spec);
}

// A segment number other than 0 makes the instance a sequence. Everything is built before the
// lock; a refusal at any point returns 0, and the entries' destructors give back the budget
// already charged.
std::uint64_t Service::Create(std::vector<PartRequest> parts, const InstanceParameters& instance,
                              std::int32_t mode, std::uint64_t segment, bool closed) {
    const bool sequence = segment != 0;
    if (!ValidRanking(instance))
        return 0;
    // The lower of the two limits decides: with 4 active slots, five parts are refused although
    // the fixed limit is 8.
    if (parts.empty() || parts.size() > MaxPartsPerInstance || parts.size() > maxPartsPerInstance_)
        return 0;
    if (mode != 0 && !(mode == 1 && parts.size() >= 2))
        return 0;
    std::vector<PartEntry> entries;
    entries.reserve(parts.size());
    auto publication = std::make_shared<Publication>();
    publication->partCount = parts.size();
    for (PartRequest& part : parts) {
        std::shared_ptr<ResidentInput> input = CheckPart(part.spec, mode, sequence);
        if (!input)
            return 0;
        if (sequence)
            publication->partFormats.push_back(FormatOf(part.spec));
        entries.push_back({std::move(input), std::move(part.spec), part.parameters});
    }
    if (sequence) {
        publication->sequence = true;
        publication->lastSegment = segment;
        publication->segmentsUntaken = 1;
        publication->closed = closed;
    }
    const std::uint64_t count = entries.size();
    std::unique_lock lock(mutex_);
    // Reservations never exceed the limit, so the subtraction cannot wrap. With 1020 of 1024 parts
    // reserved, four more fit and five do not.
    if (stopping_ || count > limits_.maxReservedParts - reservedParts_ ||
        commands_.size() >= limits_.maxQueuedCommands)
        return 0;
    const std::uint64_t key = nextKey.fetch_add(1);
    publications_[key] = publication;
    try {
        Command command;
        command.kind = CommandKind::Create;
        command.key = key;
        command.parts = std::move(entries);
        command.publication = publication;
        command.parameters = instance;
        command.mode = mode;
        command.segmentNumber = segment;
        command.sequenceEnded = closed;
        commands_.push_back(std::move(command));
    } catch (...) {
        // Without its command the key would name an instance that is never created. The
        // reservation is counted only after this block, so there is none to undo.
        publications_.erase(key);
        throw;
    }
    reservedParts_ += count;
    lock.unlock();
    workSignal_.notify_one();
    return key;
}

std::uint64_t Service::PlayPart(PartSpec spec, const Output::SourceParameters& parameters,
                                const InstanceParameters& instance) {
    std::vector<PartRequest> parts;
    parts.push_back({std::move(spec), parameters});
    return Create(std::move(parts), instance, 0, 0, false);
}

// Checks the segment against what the publication says of the instance, then queues it and updates
// the publication under the same locks, so two appends cannot both pass on the same state. The
// specs are moved from early, so the caller cannot reuse them after a refusal.
bool Service::AppendSegment(std::uint64_t key, std::uint64_t segment, std::vector<PartSpec>& specs,
                            bool closed, const std::vector<Output::SourceParameters>& addedParameters) {
    if (specs.empty() || specs.size() > MaxPartsPerInstance || specs.size() > maxPartsPerInstance_)
        return false;
    std::vector<PartEntry> entries;
    entries.reserve(specs.size());
    for (PartSpec& spec : specs) {
        std::shared_ptr<ResidentInput> input = CheckPart(spec, 0, true);
        if (!input)
            return false;
        entries.push_back({std::move(input), std::move(spec), Output::SourceParameters{}});
    }
    std::unique_lock lock(mutex_);
    if (stopping_ || commands_.size() >= limits_.maxQueuedCommands)
        return false;
    const auto found = publications_.find(key);
    if (found == publications_.end())
        return false;
    Publication& publication = *found->second;
    std::lock_guard publicationLock(publication.mutex);
    const std::uint64_t n = entries.size();
    const std::uint64_t p = publication.partCount;
    // Segment numbers must rise, though gaps are allowed. Testing n < p first keeps n - p from
    // wrapping: an instance of two parts given three specs needs exactly one added parameter
    // block. The limit on untaken segments holds until TakeEvents lowers the count.
    if (!publication.sequence || segment <= publication.lastSegment ||
        publication.segmentsUntaken >= limits_.maxSourcesPerPart || n < p ||
        n - p != addedParameters.size() || limits_.maxReservedParts - reservedParts_ < n - p ||
        State::Ended(publication.status.state))
        return false;
    // Works on a copy, so a mismatch at a later part leaves the published formats as they were.
    std::vector<PartFormat> formats = publication.partFormats;
    for (std::uint64_t i = 0; i < p; ++i) {
        const PartSpec& spec = entries[i].spec;
        // An override becomes the format that later segments are measured against. Without one, a
        // part at 2 channels and 48000 Hz refuses a segment at 44100 Hz.
        if (spec.formatOverride) {
            formats[i] = FormatOf(spec);
        } else if (spec.sources.front().channels != formats[i].channels ||
                   spec.sources.front().sampleRate != formats[i].rate) {
            return false;
        }
    }
    for (std::uint64_t i = p; i < n; ++i) {
        entries[i].parameters = addedParameters[i - p];
        formats.push_back(FormatOf(entries[i].spec));
    }
    Command command;
    command.kind = CommandKind::AppendSegment;
    command.key = key;
    command.parts = std::move(entries);
    command.publication = found->second;
    command.segmentNumber = segment;
    command.sequenceEnded = closed;
    // Queued before any count changes, so if this throws, the reservation and the publication stay
    // as they were.
    commands_.push_back(std::move(command));
    reservedParts_ += n - p;
    // The size must be read before the next line moves the list away.
    publication.partCount = formats.size();
    publication.partFormats = std::move(formats);
    publication.lastSegment = segment;
    publication.closed = publication.closed || closed;
    ++publication.segmentsUntaken;
    ++publication.segmentsQueued;
    workSignal_.notify_one();
    return true;
}

bool Service::Post(std::int32_t kind, std::uint64_t key, std::span<const Output::SourceParameters> parameters,
                   const InstanceParameters& instance) {
    if (!ValidRanking(instance))
        return false;
    std::unique_lock lock(mutex_);
    if (stopping_ || commands_.size() >= limits_.maxQueuedCommands)
        return false;
    const auto found = publications_.find(key);
    if (found == publications_.end())
        return false;
    // An update must bring one block for each part, including parts added by appended segments.
    if (kind == CommandKind::Update && parameters.size() != found->second->partCount)
        return false;
    Command command;
    command.kind = kind;
    command.key = key;
    // Reuses the storage of a spare list when there is one. The blocks are appended, so a spare
    // has to be empty by now.
    if (!parameters.empty() && !spareParts_.empty()) {
        command.parts = std::move(spareParts_.back());
        spareParts_.pop_back();
    }
    for (const Output::SourceParameters& block : parameters)
        command.parts.push_back({nullptr, PartSpec{}, block});
    if (kind == CommandKind::Update)
        command.parameters = instance;
    // The thread waits only on an empty list: a post behind others finds it woken already.
    const bool wake = commands_.empty();
    commands_.push_back(std::move(command));
    lock.unlock();
    if (wake)
        workSignal_.notify_one();
    return true;
}

// Closing works once; a second call returns false. The closed flag is set after the command is
// queued, so a failed push leaves the sequence open.
bool Service::EndSequence(std::uint64_t key) {
    std::unique_lock lock(mutex_);
    if (stopping_ || commands_.size() >= limits_.maxQueuedCommands)
        return false;
    const auto found = publications_.find(key);
    if (found == publications_.end())
        return false;
    {
        std::lock_guard publicationLock(found->second->mutex);
        if (!found->second->sequence || found->second->closed)
            return false;
        Command command;
        command.kind = CommandKind::EndSequence;
        command.key = key;
        commands_.push_back(std::move(command));
        found->second->closed = true;
    }
    lock.unlock();
    workSignal_.notify_one();
    return true;
}

// Uses no command, so it works even when the queue is full. The flag must be set before the entry
// is erased, as the entry may hold the last reference here. Later calls with this key fail, and
// its reserved parts are free for new instances at once.
bool Service::Release(std::uint64_t key) {
    std::unique_lock lock(mutex_);
    if (stopping_)
        return false;
    const auto found = publications_.find(key);
    if (found == publications_.end())
        return false;
    found->second->released = true;
    std::uint64_t count = 0;
    {
        std::lock_guard publicationLock(found->second->mutex);
        count = found->second->partCount;
    }
    reservedParts_ -= std::min(reservedParts_, count);
    publications_.erase(found);
    // No command is queued, so this flag stands for the work to be noticed.
    wake_ = true;
    lock.unlock();
    workSignal_.notify_one();
    return true;
}

bool Service::SetAudible(std::uint64_t key, bool audible) {
    std::unique_lock lock(mutex_);
    if (stopping_)
        return false;
    const auto found = publications_.find(key);
    if (found == publications_.end())
        return false;
    found->second->audible = audible;
    wake_ = true;
    lock.unlock();
    workSignal_.notify_one();
    return true;
}

// Each call draws a number and waits until the completed count reaches it. If two calls draw 5 and
// 6, a count of 6 releases both. Stopping also ends the wait, and then the result is false even if
// the pass was completed.
bool Service::Synchronize() {
    std::unique_lock lock(mutex_);
    if (stopping_)
        return false;
    const std::uint64_t target = ++passesRequested_;
    workSignal_.notify_all();
    passSignal_.wait(lock, [&] { return stopping_ || passesCompleted_ >= target; });
    return !stopping_;
}

// Returns a shared reference, so the caller can go on reading the publication after the lock is
// gone, even if Release erases the key meanwhile.
std::shared_ptr<Publication> Service::Find(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    if (stopping_)
        return nullptr;
    const auto found = publications_.find(key);
    return found == publications_.end() ? nullptr : found->second;
}

// Hands over the gathered events and leaves the list empty, so each event is delivered once.
std::vector<SequenceEvent> Service::TakeEvents(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    if (stopping_)
        return {};
    const auto found = publications_.find(key);
    if (found == publications_.end())
        return {};
    Publication& publication = *found->second;
    std::lock_guard publicationLock(publication.mutex);
    if (!publication.sequence)
        return {};
    std::vector<SequenceEvent> events = std::move(publication.events);
    publication.events.clear();
    // Only kind 1 makes room for another segment: with three untaken, events of kinds 0, 1 and 0
    // leave two. A caller that never takes its events ends up refused by AppendSegment.
    for (const SequenceEvent& event : events)
        if (event.kind == 1 && publication.segmentsUntaken > 0)
            --publication.segmentsUntaken;
    return events;
}

} // namespace Engine::Audio::Playback
