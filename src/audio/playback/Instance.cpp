/*
 * Drives one instance through a pass of the playback thread. Step reserves voice slots for a
 * group, lets each part player feed its stream, moves a sequence or cycle on, starts the group's
 * streams in one call and then publishes. Group operations go through ControlStreams, which first
 * settles parts whose streams have played out. A failed part ends the whole instance through
 * StopAll. Publish folds the part statuses into one instance status and copies both under the
 * publication's mutex, where the query functions read them.
 */
#include "audio/playback/Instance.h"

#include "audio/output/Output.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio::Playback {

namespace {

// Used when ControlStreams is left with one stream, so a group whose other parts have ended still
// obeys the same operations. An operation not listed returns false, which callers see as a
// refusal.
bool SingleStreamOperation(Output::Handle handle, std::int32_t operation) {
    switch (operation) {
    case Output::GroupOperation::ReserveSlots:
        return Output::AcquireVoiceSlot(handle);
    case Output::GroupOperation::Start:
        return Output::PlaySource(handle);
    case Output::GroupOperation::Pause:
        return Output::PauseSource(handle);
    case Output::GroupOperation::Stop:
        return Output::StopSource(handle);
    case Output::GroupOperation::PauseAndRelease:
        return Output::SuspendSource(handle);
    default:
        return false;
    }
}

// A stream that has played out: a part holding at its end keeps it, any other part ends.
void FinishFromSnapshot(PartPlayer& part, const Output::Snapshot& snapshot) {
    if (part.holdAtEnd) {
        // The source stays nonzero here although the part is Finished, so ControlStreams can keep
        // it in a sequence's group.
        part.TakeOverPosition(snapshot);
        part.status.state = State::Finished;
    } else {
        part.Stop(State::Finished, Result::None);
    }
}

} // namespace

// The streams of several parts are stopped together first, because the part players are destroyed
// one by one afterwards and each only destroys its own stream. The members are still alive while
// this body runs.
Instance::~Instance() {
    if (parts.size() > 1)
        ControlStreams(Output::GroupOperation::Stop);
}

void DestroyInstance(std::unique_ptr<Instance>& instance) {
    instance.reset();
}

// Integer division with the remainder checked separately, so nothing is added to position that
// could overflow. With position 5, grid 96000 and rate 48000 the unit is 2 and the result is 3. A
// grid finer than the rate allows counts as unit 1; the rate must not be zero.
std::uint64_t GridFrames(std::uint64_t position, std::uint64_t grid, std::uint32_t rate) {
    const std::uint64_t unit = std::max<std::uint64_t>(grid / rate, 1);
    return position / unit + (position % unit != 0 ? 1 : 0);
}

std::uint64_t Instance::LiveParts() const {
    std::uint64_t live = 0;
    for (const auto& part : parts)
        if (!State::Ended(part->status.state))
            ++live;
    return live;
}

// A sequence counts the parts of its last queued segment, or all its players when nothing is
// pending, even those that have ended. Any other instance needs slots only for parts still alive.
std::uint64_t Instance::SlotNeed() const {
    if (sequenceMode)
        return pendingSegments.empty() ? parts.size() : pendingSegments.back().parts.size();
    return LiveParts();
}

// Applies one operation to the streams of the first partCount players; successors behind them are
// left out. Each stream is queried first, so one that has played out is settled as finished
// instead of making the group operation fail. With no stream left the result is true, so callers
// must not take true as proof that something sounds.
bool Instance::ControlStreams(std::int32_t operation) {
    handles.clear();
    for (std::uint64_t i = 0; i < partCount && i < parts.size(); ++i) {
        PartPlayer& part = *parts[i];
        if (part.source == 0 || (!sequenceMode && State::Ended(part.status.state)))
            continue;
        const Output::Snapshot snapshot = Output::QuerySnapshot(part.source);
        if (snapshot.state == Output::StreamState::Finished) {
            FinishFromSnapshot(part, snapshot);
            // In a sequence a finished part that holds its stream stays in the group, since more
            // frames may follow. One that did not hold has lost its source in FinishFromSnapshot
            // and drops out.
            if (!sequenceMode || part.source == 0)
                continue;
        }
        handles.push_back(part.source);
    }
    if (handles.empty())
        return true;
    if (handles.size() >= 2)
        return Output::ControlSources(handles, operation);
    return SingleStreamOperation(handles.front(), operation);
}

// Ends every part with the given state and result and publishes at once. The group stop comes
// before the single stops so that the streams fall silent together, and queued segments are
// dropped so that Publish does not find them pending.
void Instance::StopAll(std::int32_t state, std::int32_t result) {
    if (parts.size() > 1)
        ControlStreams(Output::GroupOperation::Stop);
    if (sequenceMode) {
        pendingSegments.clear();
        currentSegment = 0;
        sequenceEnded = true;
    }
    for (auto& part : parts)
        part->Stop(state, result);
    // Publish derives Stopped from the request, not from the parts. A failure needs no such mark,
    // because a failed part takes precedence there.
    if (state == State::Stopped)
        requested = State::Stopped;
    Publish();
}

// Tells a refusal that may pass, such as no free slot, from a stream that is gone. Parts without a
// source are skipped, and a finished stream does not count as lost.
bool Instance::AnyStreamLost() {
    for (const auto& part : parts) {
        if (part->source == 0)
            continue;
        const std::int32_t state = Output::QuerySnapshot(part->source).state;
        if (state == Output::StreamState::None || state == Output::StreamState::Stopped ||
            state == Output::StreamState::Failed)
            return true;
    }
    return false;
}

void Instance::Step() {
    if (State::Ended(status.state) || requested == State::Created)
        return;
    // A group gets its slots in one request, so it never sounds with only some of its parts. A
    // refusal with all streams alive just withdraws the admission, and the instance is published
    // without being fed.
    if (partCount > 1 && admitted) {
        if (!ControlStreams(Output::GroupOperation::ReserveSlots)) {
            if (AnyStreamLost())
                StopAll(State::Failed, Result::OutputFailed);
            else
                admitted = false;
            Publish();
            return;
        }
        // The slots are held now; without this each part would ask for one again in its own step.
        for (std::uint64_t i = 0; i < partCount && i < parts.size(); ++i)
            parts[i]->needsSlot = false;
        // The group pause must come before the part steps: a part in a group does not pause its
        // stream itself, but fails when it finds it not paused.
        if (requested == State::Paused && !ControlStreams(Output::GroupOperation::Pause)) {
            StopAll(State::Failed, Result::OutputFailed);
            return;
        }
    }
    // One pass may cross several short segments or cycles, so the parts are stepped again after
    // each move. The cap keeps the pass finite; what is left waits for the next one.
    for (std::uint32_t repeat = 0; repeat < MaxRepeatsPerStep; ++repeat) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            PartPlayer& part = *parts[i];
            part.requested = requested;
            part.admitted = admitted;
            // Parts of a group are fed but not started, as the group start follows below. Players
            // from partCount on are successors and are only prefilled.
            part.Step(partCount > 1, i >= partCount);
            if (part.status.state == State::Failed) {
                StopAll(State::Failed, part.status.result);
                return;
            }
        }
        if (!admitted)
            break;
        if (sequenceMode) {
            StartSuccessors();
            if (State::Ended(status.state))
                return;
            if (AdvanceSequence())
                continue;
            break;
        }
        if (requested == State::Playing && mode == 1 && RestartCycle())
            continue;
        break;
    }
    if (State::Ended(status.state))
        return;
    // Starts the group only after all parts were fed. When the output refuses but no stream is
    // lost, the instance goes on and the next pass tries again.
    if (partCount > 1 && admitted && requested == State::Playing) {
        if (!ControlStreams(Output::GroupOperation::Start)) {
            if (AnyStreamLost())
                StopAll(State::Failed, Result::OutputFailed);
        } else {
            for (std::uint64_t i = 0; i < partCount && i < parts.size(); ++i) {
                PartPlayer& part = *parts[i];
                if (part.source == 0)
                    continue;
                const Output::Snapshot snapshot = Output::QuerySnapshot(part.source);
                if (snapshot.state == Output::StreamState::Finished) {
                    FinishFromSnapshot(part, snapshot);
                } else if (!State::Ended(part.status.state)) {
                    part.TakeOverPosition(snapshot);
                    part.status.state =
                        snapshot.state == Output::StreamState::Playing ? State::Playing : State::Starting;
                }
            }
        }
    }
    if (State::Ended(status.state))
        return;
    Publish();
}

void Instance::PositionPair(const PartPlayer& part, PartStatus& entry) const {
    const PartStatus& own = part.status;
    const double rate = part.rate != 0 ? static_cast<double>(part.rate) : 1.0;
    if (cycleRate != 0) {
        // A cycle can be longer than the part's data, and the rest of it does not count as played.
        // With a 2 s cycle, 1.5 s of data and 5 s played, position is 1 s and timelinePosition is
        // 2 * 1.5 + 1 = 4 s.
        const double cycle = static_cast<double>(cycleFrames) / cycleRate;
        const double data = static_cast<double>(part.segmentFrames) / rate;
        const double within = std::min(data, std::fmod(own.secondsPlayed, cycle));
        entry.position = within;
        entry.timelinePosition = std::floor(own.secondsPlayed / cycle) * data + within;
    } else if (mode == 1 && part.sourcesDone) {
        entry.position = std::min(static_cast<double>(part.segmentFrames) / rate, own.secondsPlayed);
        entry.timelinePosition = entry.position;
    } else {
        entry.position = own.position;
        entry.timelinePosition = own.timelinePosition;
    }
}

// Sequences and cycles are excluded because their positions also depend on marks, offsets and
// cycle fields that are not compared here.
bool Instance::RepeatsLastPublication() const {
    if (!publishedOnce || sequenceMode || mode != 0 || cycleRate != 0 || requested != publishedRequested ||
        admitted != publishedAdmitted || parts.size() != publishedParts.size())
        return false;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!(parts[i]->status == publishedParts[i]))
            return false;
    return true;
}

void Instance::Publish() {
    if (parts.empty())
        return;
    // The status below depends only on the parts' statuses, the request and the admission (for plain
    // parts): when none has changed, the publication already says it all and its lock is not taken.
    if (RepeatsLastPublication())
        return;
    const PartPlayer& first = *parts.front();
    status = first.status;
    const double firstRate = first.rate != 0 ? static_cast<double>(first.rate) : 1.0;
    if (cycleRate != 0) {
        const double l = cycleRate;
        const double p = static_cast<double>(status.framesPlayed);
        const double c = static_cast<double>(cycleFrames);
        // Reduces the played time modulo the cycle c / l. The inner fmod works on products of
        // whole numbers, which avoids the rounding of p / firstRate; the first two terms add back
        // the part of secondsPlayed that whole frames do not cover. With l = 48000, c = 48000,
        // firstRate = 44100 and p = 66150 the inner term gives 0.5 s.
        const double position = std::fmod(
            status.secondsPlayed - p / firstRate + std::fmod(l * p, c * firstRate) / (l * firstRate), c / l);
        status.position = std::min(position, static_cast<double>(cycleDataFrames) / firstRate);
    } else if (mode == 1 && first.sourcesDone) {
        status.position =
            std::min(static_cast<double>(first.segmentFrames) / firstRate, status.secondsPlayed);
    }
    status.starts = 0;
    bool anyFailed = false;
    bool allEnded = true;
    bool allPlaying = true;
    for (const auto& part : parts) {
        status.starts += part->status.starts;
        const std::int32_t state = part->status.state;
        if (state == State::Failed && !anyFailed) {
            anyFailed = true;
            status.result = part->status.result;
        }
        // Ended parts do not hold the instance back: one finished and one playing part make it
        // Playing, one starting and one playing part make it Starting.
        if (!State::Ended(state)) {
            allEnded = false;
            if (state != State::Playing)
                allPlaying = false;
        }
    }
    // The order is the precedence: a failure outranks a requested stop, and both outrank parts
    // that simply ended.
    if (anyFailed)
        status.state = State::Failed;
    else if (requested == State::Stopped)
        status.state = State::Stopped;
    else if (allEnded)
        status.state = State::Finished;
    else if (requested == State::Created || requested == State::Paused)
        status.state = requested;
    else if (!admitted)
        status.state = State::Waiting;
    else
        status.state = allPlaying ? State::Playing : State::Starting;

    std::lock_guard lock(publication->mutex);
    if (sequenceMode) {
        if (status.state == State::Finished) {
            // All parts have ended but further segments are queued, so the gap between segments
            // must not be published as the end.
            if (publication->segmentsQueued != 0 || !pendingSegments.empty()) {
                status.state = requested == State::Paused ? State::Paused : State::Starting;
            } else {
                // Nothing more will come, so parts that held their streams open for further frames
                // release them now.
                for (auto& part : parts)
                    if (part->source != 0 || part->status.state == State::Finished)
                        part->Stop(State::Finished, Result::None);
            }
        }
        while (!marks.empty()) {
            const SegmentMark& mark = marks.front();
            bool heard = true;
            // A switch is reported once every part has played past it, not when its frames were
            // queued. A switch at frame 96000 and rate 48000 is due at 2 s; the small tolerance
            // absorbs rounding. The marks are in order, so the first one not yet heard ends the
            // loop.
            for (std::size_t i = 0; i < mark.rates.size() && i < parts.size(); ++i)
                if (parts[i]->status.secondsPlayed + 1e-12 <
                    static_cast<double>(mark.switchFrames[i]) / mark.rates[i]) {
                    heard = false;
                    break;
                }
            if (!heard)
                break;
            SequenceEvent event = mark;
            event.kind = 1;
            // The finished segment's length moves into the offsets, so timelinePosition keeps
            // growing while position starts again.
            for (std::size_t i = 0; i < mark.rates.size() && i < timelineOffsets.size(); ++i)
                timelineOffsets[i] += static_cast<double>(mark.lengthFrames[i]) / mark.rates[i];
            publication->events.push_back(std::move(event));
            marks.pop_front();
        }
    }
    publication->parts.resize(parts.size());
    bool allEndQueued = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartPlayer& part = *parts[i];
        PartStatus& entry = publication->parts[i];
        entry = part.status;
        PositionPair(part, entry);
        if (sequenceMode) {
            const double rate = part.rate != 0 ? static_cast<double>(part.rate) : 1.0;
            double position = 0.0;
            std::uint64_t segment = currentSegment;
            // Without marks the current segment is the one being heard. Otherwise the front mark's
            // segment still sounds while later frames are queued, so position is measured from
            // that segment's start and limited to its length.
            if (marks.empty()) {
                position =
                    std::max(0.0, part.status.secondsPlayed - static_cast<double>(part.startFrame) / rate);
                if (part.sourcesDone)
                    position = std::min(position, static_cast<double>(part.segmentFrames) / rate);
            } else {
                const SegmentMark& mark = marks.front();
                segment = mark.segment;
                if (i < mark.rates.size()) {
                    const double markRate = mark.rates[i];
                    position =
                        std::min(std::max(0.0, part.status.secondsPlayed -
                                                   static_cast<double>(mark.startFrames[i]) / markRate),
                                 static_cast<double>(mark.lengthFrames[i]) / markRate);
                }
            }
            if (segment == 0)
                position = 0.0;
            entry.position = position;
            entry.timelinePosition = position + (i < timelineOffsets.size() ? timelineOffsets[i] : 0.0);
            entry.segment = segment;
        }
        allEndQueued = allEndQueued && part.status.endQueued;
    }
    status.timelinePosition = publication->parts.front().timelinePosition;
    if (sequenceMode) {
        status.segment = publication->parts.front().segment;
        status.position = publication->parts.front().position;
    }
    status.endQueued = allEndQueued;
    publication->status = status;

    // For sequences and cycles the flag is cleared, so their next publication is not skipped.
    publishedOnce = !sequenceMode && mode == 0 && cycleRate == 0;
    if (publishedOnce) {
        publishedParts.resize(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i)
            publishedParts[i] = parts[i]->status;
        publishedRequested = requested;
        publishedAdmitted = admitted;
    }
}

} // namespace Engine::Audio::Playback
