// The playback thread: a pass at least every 2 ms, and at once when work is posted.
#include "audio/output/Output.h"
#include "audio/playback/Service.h"

#include <algorithm>
#include <chrono>

namespace Engine::Audio::Playback {

namespace {

constexpr auto PassInterval = std::chrono::milliseconds(2);
// Emptied part lists kept for the next posts; more are freed.
constexpr std::size_t MostSparePartLists = 256;

// Stops an instance after a failure of the thread's own work; a second failure there is left alone so
// that the pass goes on.
void StopAfterError(Instance& instance, std::int32_t result) {
    try {
        instance.StopAll(State::Failed, result);
    } catch (...) {
    }
}

// A stream exists from CreateStream on, but it counts as holding a slot only while needsSlot is
// false. A stream freshly created by Admit, or one suspended by TakeSlotsBack, has a source and
// yet holds none.
bool HoldsSlot(const PartPlayer& part) {
    return part.source != 0 && !part.needsSlot;
}

} // namespace

void Service::Run() {
    while (Pass()) {
    }
}

// One pass runs in a fixed order: take the commands, execute them, list instances and candidates,
// admit, take slots back, poll, step, then report completion. Later phases rely on earlier ones,
// so moving one changes what the others see. Returns false only when the thread is to end.
bool Service::Pass() {
    std::uint64_t passNumber = 0;
    {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + PassInterval;
        // A timeout and a signal lead to the same pass, so the result of the wait is not looked
        // at. Comparing the two pass counters lets a requested pass start at once even when no
        // command is queued.
        workSignal_.wait_until(lock, deadline, [&] {
            return stopping_ || wake_ || !commands_.empty() || passesRequested_ != passesCompleted_;
        });
        // Queued commands are dropped unexecuted. The instances are destroyed with the mutex
        // released, so callers are not blocked meanwhile, and the publications go last, under the
        // mutex again. passesCompleted_ does not advance here, so a waiter learns of the end from
        // stopping_.
        if (stopping_) {
            commands_.clear();
            passSignal_.notify_all();
            lock.unlock();
            instances_.clear();
            std::lock_guard again(mutex_);
            publications_.clear();
            return false;
        }
        wake_ = false;
        // executing_ was emptied at the end of the previous pass; anything left in it would return
        // to the queue and run twice.
        executing_.swap(commands_);
        // Read under the same lock as the swap, so this number covers exactly the requests made
        // before the commands were taken. If 7 passes were requested here and an eighth is
        // requested during the pass, 7 is stored at the end and 8 != 7 starts the next pass
        // without waiting.
        passNumber = passesRequested_;
    }

    for (Command& command : executing_) {
        // Each command has its own guard, so one that throws does not keep the rest of the batch
        // from running.
        try {
            ExecuteCommand(command);
        } catch (...) {
            const auto found = instances_.find(command.key);
            if (found != instances_.end()) {
                // The instance is in the map, so it can be stopped and report the failure itself.
                StopAfterError(*found->second, Result::NoAudioOrRefused);
            } else if (command.publication) {
                // A creation that threw before its instance reached the map has nothing else to
                // carry the failure, so it is written straight into the publication under that
                // publication's mutex.
                std::lock_guard lock(command.publication->mutex);
                command.publication->status.state = State::Failed;
                command.publication->status.result = Result::NoAudioOrRefused;
            }
        }
    }

    candidates_.clear();
    live_.clear();
    std::uint64_t heldSlots = 0;
    for (auto it = instances_.begin(); it != instances_.end();) {
        Instance& instance = *it->second;
        // Erased before it could be listed, so live_ holds no pointer to a destroyed instance for
        // the rest of the pass.
        if (instance.publication->released) {
            it = instances_.erase(it);
            continue;
        }
        live_.push_back(&instance);
        // Admission lasts one pass and has to be won again in the next, which is how a better
        // ranked instance can displace one that is already playing.
        instance.admitted = false;
        std::uint64_t held = 0;
        for (const auto& part : instance.parts)
            if (HoldsSlot(*part))
                ++held;
        // Slots of instances that are not candidates count too: TakeSlotsBack frees them later in
        // this pass, before the admitted instances are stepped.
        heldSlots += held;
        // A paused instance competes only while it still holds slots. Once it has lost them it
        // does not ask again until it is played, so it takes no room from instances that are
        // heard.
        if (!State::Ended(instance.status.state) && instance.publication->audible &&
            instance.requested != State::Created && (instance.requested != State::Paused || held > 0))
            candidates_.push_back({it->first, &instance});
        ++it;
    }
    // The order is total, so a list already in order (instances without ranking, or ranked as they were
    // created) is what the sort would give.
    const auto before = [](const Candidate& a, const Candidate& b) { return AdmissionOrder(a, b); };
    if (!std::is_sorted(candidates_.begin(), candidates_.end(), before))
        std::sort(candidates_.begin(), candidates_.end(), before);

    // The output's free slots matter only when the candidates need more than they already hold; in a
    // steady pass every candidate is admitted on its own slots and the round trip is saved. An admission
    // changes only its own instance, so each need is counted once.
    candidateNeeds_.clear();
    std::uint64_t needed = 0;
    for (const Candidate& candidate : candidates_) {
        candidateNeeds_.push_back(candidate.instance->SlotNeed());
        needed += candidateNeeds_.back();
    }
    // With 10 slots held and 8 needed, available is 10 and the output is not asked. With 10 held,
    // 14 needed and 3 free, it is 13.
    const std::uint64_t available = heldSlots + (needed > heldSlots ? Output::FreeVoiceSlots() : 0);
    std::uint64_t used = 0;
    // Candidates are served in rank order, but one that does not fit is passed over rather than
    // ending the loop. With 13 available and needs of 6, 5, 3 and 2, the first two take 11, the
    // need of 3 is skipped and the need of 2 still fits.
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (used >= available)
            break;
        try {
            Admit(*candidates_[i].instance, candidateNeeds_[i], used, available);
        } catch (...) {
            StopAfterError(*candidates_[i].instance, Result::OutputFailed);
        }
    }

    // Runs after all admissions, when the losers are known, and before any step, so that the slots
    // are free when admitted instances start or resume their streams.
    for (Instance* instance : live_) {
        if (instance->admitted || State::Ended(instance->status.state))
            continue;
        try {
            TakeSlotsBack(*instance);
        } catch (...) {
            StopAfterError(*instance, Result::OutputFailed);
        }
    }

    PollSingleParts();
    // Instances that were not admitted or have ended are stepped as well. A failure stops the one
    // instance and the walk goes on.
    for (Instance* instance : live_) {
        try {
            instance->Step();
        } catch (...) {
            StopAfterError(*instance, Result::DecodeFailed);
        }
    }

    {
        // Stored only after the last step, so whoever waits for this number finds the commands
        // posted before the request executed and the instances stepped. The number taken at the
        // start is used, since passesRequested_ may have grown in between.
        std::lock_guard lock(mutex_);
        passesCompleted_ = passNumber;
    }
    passSignal_.notify_all();
    // Releases what refused or finished commands still hold; their emptied part lists go back for the
    // next posts. A pass without commands takes no lock for them.
    for (Command& command : executing_)
        command.parts.clear();
    if (!executing_.empty()) {
        std::lock_guard lock(mutex_);
        // The entries were destroyed above, outside the lock. An appended segment has moved its
        // list into the instance, so such a command normally has no room left to give back.
        for (Command& command : executing_)
            if (command.parts.capacity() != 0 && spareParts_.size() < MostSparePartLists)
                spareParts_.push_back(std::move(command.parts));
    }
    executing_.clear();
    return true;
}

// Collects the streams of simple instances and fetches their snapshots in one call, submitting in
// the same call the frames those parts left pending. The parts then find their snapshot already
// known when Step runs, so this has to come after admission and before the steps.
void Service::PollSingleParts() {
    polled_.clear();
    polledHandles_.clear();
    deferred_.clear();
    submissions_.clear();
    for (Instance* instance : live_) {
        // Sequences, instances with several parts and those in another mode are left out; their
        // timeline code queries their streams itself.
        if (!instance->admitted || instance->parts.size() != 1 || instance->sequenceMode ||
            instance->mode != 0 || State::Ended(instance->status.state) ||
            instance->requested == State::Created)
            continue;
        PartPlayer& part = *instance->parts.front();
        if (part.source == 0 || State::Ended(part.status.state))
            continue;
        polled_.push_back(&part);
        polledHandles_.push_back(part.source);
        if (part.submissionDeferred && part.pendingFrames != 0) {
            // The submission points into the part's own sample buffer, so that buffer must stay
            // untouched until the call below returns. deferred_ and submissions_ grow together, so
            // the same index names the same part in both.
            deferred_.push_back(&part);
            submissions_.push_back({part.source,
                                    part.floatOutput ? static_cast<const void*>(part.samplesFloat.data())
                                                     : static_cast<const void*>(part.samples16.data()),
                                    part.pendingFrames, part.SampleType()});
        }
    }
    if (polled_.empty()) {
        // With no stream to ask about, the mark is dropped instead of being carried over to a
        // later pass.
        lastPollMark_ = {};
        return;
    }
    // Between two mixes, with nothing to submit and nothing done on the device since the last poll, every
    // stream reports what it reported then: the round trip to the device thread is saved.
    if (submissions_.empty() && polledHandles_ == lastPolledHandles_ &&
        Output::SnapshotsStillHold(lastPollMark_)) {
        // The handle lists are equal in order as well as content, so index i of the old snapshots
        // still belongs to part i.
        for (std::size_t i = 0; i < polled_.size(); ++i)
            polled_[i]->KnowSnapshot(polledSnapshots_[i]);
        return;
    }
    polledSnapshots_.resize(polled_.size());
    submissionResults_.resize(submissions_.size());
    // Copied rather than swapped, because polledHandles_ is still an argument of the call below.
    lastPolledHandles_.assign(polledHandles_.begin(), polledHandles_.end());
    // The frames the previous pass decoded go first, so that the snapshots count them.
    if (!Output::SubmitAndQuerySnapshots(submissions_, submissionResults_, polledHandles_, polledSnapshots_,
                                         &lastPollMark_))
        return; // each part asks, and submits what it holds, on its own
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        // Cleared for refused frames too, which hands them back to the part's own submission path.
        deferred_[i]->submissionDeferred = false;
        if (submissionResults_[i] == Output::Submission::Accepted)
            deferred_[i]->pendingFrames = 0;
        // Frames refused stay pending: the part's own submission meets the refusal and acts on it.
    }
    for (std::size_t i = 0; i < polled_.size(); ++i)
        polled_[i]->KnowSnapshot(polledSnapshots_[i]);
}

// Gives the instance its missing streams, all or none, and charges its need to used only on
// success. The caller keeps used at or below available, so the unsigned subtraction cannot wrap.
void Service::Admit(Instance& instance, std::uint64_t need, std::uint64_t& used, std::uint64_t available) {
    if (available - used < need)
        return;
    // Only the streams made by this call are listed; when a later part fails, these are undone and
    // streams the instance already had stay as they are.
    std::vector<PartPlayer*> created;
    PartPlayer* stoppedAt = nullptr;
    for (auto& part : instance.parts) {
        if (State::Ended(part->status.state) || part->source != 0)
            continue;
        part->source = Output::CreateStream(static_cast<std::int32_t>(part->channels),
                                            static_cast<std::int32_t>(part->rate), part->SampleType(),
                                            part->StreamMode());
        if (part->source == 0) {
            // A refusal while the output runs is not a failure: the instance stays unadmitted and
            // tries again in a later pass. Without a running output there is nothing to wait for,
            // so the part fails.
            if (!Output::IsRunning()) {
                part->status.state = State::Failed;
                part->status.result = Result::OutputFailed;
            }
            stoppedAt = part.get();
            break;
        }
        // Listed before its parameters are applied, so that a stream whose parameters are refused
        // is destroyed with the others.
        created.push_back(part.get());
        part->needsSlot = true;
        if (!Output::SetSourceParameters(part->source, part->parameters)) {
            part->status.state = State::Failed;
            part->status.result = Result::NoAudioOrRefused;
            stoppedAt = part.get();
            break;
        }
    }
    if (stoppedAt == nullptr) {
        instance.admitted = true;
        used += need;
        return;
    }
    for (PartPlayer* part : created) {
        Output::DestroySource(part->source);
        part->source = 0;
        part->needsSlot = false;
    }
    // The part's own result is passed on, so the instance reports whether the output was gone or
    // the parameters were refused.
    if (stoppedAt->status.state == State::Failed)
        instance.StopAll(State::Failed, stoppedAt->status.result);
}

// Frees the slots of an instance that was not admitted but keeps its streams and positions, so
// that a later admission can resume where it stopped. One stream is suspended alone; several are
// paused together so that they stay in step.
void Service::TakeSlotsBack(Instance& instance) {
    std::vector<PartPlayer*> current;
    bool holds = false;
    for (std::size_t i = 0; i < instance.parts.size(); ++i) {
        PartPlayer& part = *instance.parts[i];
        holds = holds || HoldsSlot(part);
        // Parts from partCount on were added by a later segment and have not joined the group yet,
        // so they do not count as current streams.
        if (i < instance.partCount && part.source != 0)
            current.push_back(&part);
    }
    if (!holds)
        return;
    if (current.size() == 1) {
        PartPlayer& part = *current.front();
        const bool suspended = Output::SuspendSource(part.source);
        // Queried after the suspension, so the position is the one where the stream came to rest.
        const Output::Snapshot snapshot = Output::QuerySnapshot(part.source);
        if (suspended) {
            part.TakeOverPosition(snapshot);
            // When a stream could not be suspended because it had just played out, that is a
            // normal end; any other state is an output failure. A part that holds at its end keeps
            // its stream, since an appended segment may reopen it.
            part.needsSlot = true;
        } else if (snapshot.state != Output::StreamState::Finished) {
            part.Stop(State::Failed, Result::OutputFailed);
        } else if (part.holdAtEnd) {
            part.TakeOverPosition(snapshot);
            part.status.state = State::Finished;
        } else {
            part.Stop(State::Finished, Result::None);
        }
        return;
    }
    // If the joint pause is refused the members can no longer be kept in step, so the whole
    // instance fails.
    if (!instance.ControlStreams(Output::GroupOperation::PauseAndRelease)) {
        instance.StopAll(State::Failed, Result::OutputFailed);
        return;
    }
    for (auto& part : instance.parts) {
        if (part->source == 0)
            continue;
        part->TakeOverPosition(Output::QuerySnapshot(part->source));
        part->needsSlot = true;
    }
}

void Service::ExecuteCommand(Command& command) {
    if (command.kind == CommandKind::Create) {
        // The key was released before its creation ran, so no instance is built at all.
        if (command.publication->released)
            return;
        auto instance = std::make_unique<Instance>();
        instance->key = command.key;
        instance->publication = command.publication;
        instance->parameters = command.parameters;
        instance->mode = command.mode;
        // Segment number 0 marks an instance that is not a sequence.
        const bool sequence = command.segmentNumber != 0;
        if (sequence) {
            instance->currentSegment = command.segmentNumber;
            instance->sequenceMode = true;
            instance->sequenceEnded = command.sequenceEnded;
        }
        instance->parts.reserve(command.parts.size());
        instance->handles.reserve(command.parts.size());
        instance->partCount = command.parts.size();
        for (PartEntry& entry : command.parts) {
            auto player = std::make_unique<PartPlayer>();
            player->Assign(entry);
            player->handover = command.mode == 1 || sequence;
            player->holdAtEnd = sequence;
            // Sequences need float samples because silence and converter output are written into
            // the float buffer. Other parts use 16-bit samples unless a gain has to be applied.
            player->floatOutput = sequence || player->gain != 1.0f;
            if (sequence) {
                instance->AddGridRate(player->rate);
                instance->AddGridRate(player->firstSourceRate);
            }
            instance->parts.push_back(std::move(player));
        }
        // Inserted only once complete: if anything above throws, the map is unchanged and Pass
        // reports the failure through the publication.
        instances_[command.key] = std::move(instance);
        return;
    }
    const auto found = instances_.find(command.key);
    if (found == instances_.end())
        return;
    Instance& instance = *found->second;
    if (command.kind == CommandKind::AppendSegment) {
        // Counted down before the check for ended instances, so the number of queued segments also
        // falls when the segment itself is ignored.
        std::lock_guard lock(instance.publication->mutex);
        if (instance.publication->segmentsQueued > 0)
            --instance.publication->segmentsQueued;
    }
    if (State::Ended(instance.status.state))
        return;
    switch (command.kind) {
    case CommandKind::Play:
        // Play and Pause only record the wish; the admission and the steps of the same pass act on
        // it.
        instance.requested = State::Playing;
        break;
    case CommandKind::Pause:
        instance.requested = State::Paused;
        break;
    case CommandKind::Stop:
        instance.StopAll(State::Stopped, Result::None);
        break;
    case CommandKind::Update: {
        if (command.parameters.present)
            instance.parameters = command.parameters;
        std::vector<Output::ParameterUpdate>& batch = updateBatch_;
        batch.clear();
        // A shorter list leaves the remaining parts as they were, and surplus entries reach only
        // pending segments that have such parts. A part without a stream just stores its
        // parameters, which are applied when Admit creates the stream.
        const std::size_t count = std::min(command.parts.size(), instance.parts.size());
        for (std::size_t i = 0; i < count; ++i) {
            instance.parts[i]->parameters = command.parts[i].parameters;
            if (instance.parts[i]->source != 0)
                batch.push_back({instance.parts[i]->source, command.parts[i].parameters});
        }
        // Successors already prepared for a format change have streams of their own and must
        // follow the update, or the sound would jump back to old parameters at the switch.
        for (Segment& segment : instance.pendingSegments) {
            for (std::size_t i = 0; i < std::min(command.parts.size(), segment.players.size()); ++i) {
                PartPlayer* player = segment.players[i].get();
                if (player == nullptr)
                    continue;
                player->parameters = command.parts[i].parameters;
                if (player->source != 0 && !Output::SetSourceParameters(player->source, player->parameters)) {
                    instance.StopAll(State::Failed, Result::NoAudioOrRefused);
                    return;
                }
            }
            // These positions have no player yet, so the entry holds their parameters until
            // AdvanceSequence creates one. Positions that exist already take theirs from the
            // running part instead.
            for (std::size_t i = instance.parts.size();
                 i < std::min(command.parts.size(), segment.parts.size()); ++i)
                segment.parts[i].parameters = command.parts[i].parameters;
        }
        if (!batch.empty() && !Output::SetSourceParametersBatch(batch))
            instance.StopAll(State::Failed, Result::NoAudioOrRefused);
        break;
    }
    case CommandKind::AppendSegment: {
        // The grid is extended before the segment is queued. AddGridRate throws when the grid
        // would overflow, and Pass then fails the instance without a half-added segment. Each
        // entry must have at least one source.
        for (const PartEntry& entry : command.parts) {
            instance.AddGridRate(entry.spec.sources.front().sampleRate);
            if (entry.spec.formatOverride)
                instance.AddGridRate(entry.spec.rateOverride);
        }
        Segment segment;
        segment.segmentNumber = command.segmentNumber;
        segment.parts = std::move(command.parts);
        instance.pendingSegments.push_back(std::move(segment));
        instance.sequenceEnded = command.sequenceEnded;
        for (auto& part : instance.parts) {
            if (part->source == 0)
                continue;
            // Streams may already have been told that their data ends. They are reopened, and a
            // part that had finished goes back to Starting, so that the new segment can follow on
            // the same stream.
            if (!Output::ReopenStream(part->source)) {
                instance.StopAll(State::Failed, Result::OutputFailed);
                break;
            }
            part->handover = true;
            part->status.endQueued = false;
            if (part->status.state == State::Finished)
                part->status.state = State::Starting;
        }
        break;
    }
    case CommandKind::EndSequence:
        // AdvanceSequence acts on this once no segment is pending; segments already queued still
        // play.
        instance.sequenceEnded = true;
        break;
    default:
        break;
    }
}

} // namespace Engine::Audio::Playback
