// The timelines of grouped instances (a lockstep cycle as long as the longest part) and sequence
// instances (segments without gaps, every part stretched to the segment's longest), with the joins of
// added parts and the hand-overs to successor streams whose format differs.
#include "audio/playback/Instance.h"

#include "audio/output/Output.h"
#include "core/Log.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Engine::Audio::Playback {

namespace {

// Greatest common divisor by shifts and subtraction; when one argument is 0 the other is returned.
// For 48 and 18 one common factor of two is set aside, leaving 24 and 9; 24 shrinks to 3, the loop
// reduces 9 to 0 against it, and 3 shifted back gives 6.
std::uint64_t BinaryGcd(std::uint64_t a, std::uint64_t b) {
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    int shift = 0;
    while (((a | b) & 1) == 0) {
        a >>= 1;
        b >>= 1;
        ++shift;
    }
    while ((a & 1) == 0)
        a >>= 1;
    // Both values are odd at the subtraction, so the difference is even and the next round can
    // halve it. The swap keeps it from going below zero.
    do {
        while ((b & 1) == 0)
            b >>= 1;
        if (a > b)
            std::swap(a, b);
        b -= a;
    } while (b != 0);
    return a << shift;
}

// ceil(b x r / a) in 64-bit integers.
std::uint64_t ScaleUp(std::uint64_t b, std::uint64_t a, std::uint64_t r) {
    // Whole multiples of a are scaled apart from the remainder, so the full product b x r is never
    // formed. For b = 100000, a = 44100, r = 48000 this is 2 x 48000 plus 11800 x 48000 / 44100
    // rounded up, 96000 + 12844 = 108844.
    return (b / a) * r + ((b % a) * r + a - 1) / a;
}

bool SameFormat(const PartEntry* entry, const PartPlayer& part) {
    // A missing next entry, or one without a format override, keeps the format of the running
    // stream.
    return entry == nullptr || !entry->spec.formatOverride ||
           (entry->spec.channelsOverride == part.channels && entry->spec.rateOverride == part.rate);
}

std::uint32_t FirstRate(const PartEntry& entry) {
    return entry.spec.sources.empty() ? 0 : entry.spec.sources.front().sampleRate;
}

// Creates a player's stream and applies its parameters: false when the output refused it while it runs
// (try again later); a refusal while the output is gone fails the player with 3, refused parameters with 1.
bool OpenStream(PartPlayer& player) {
    player.source = Output::CreateStream(static_cast<std::int32_t>(player.channels),
                                         static_cast<std::int32_t>(player.rate), player.SampleType(),
                                         player.StreamMode());
    if (player.source == 0) {
        if (!Output::IsRunning())
            player.status.state = State::Failed, player.status.result = Result::OutputFailed;
        return false;
    }
    // The stream exists but has no active slot yet.
    player.needsSlot = true;
    if (!Output::SetSourceParameters(player.source, player.parameters)) {
        player.status.state = State::Failed;
        player.status.result = Result::NoAudioOrRefused;
        return false;
    }
    return true;
}

} // namespace

// Keeps gridRate a common multiple of the sample rates seen, so that one frame at each of them is
// a whole number of grid units and segment borders add up without rounding. With gridRate 44100
// and rate 48000, g is 300 and f is 160, giving 7056000; the stored times are multiplied by 160
// and so name the same moments. A rate that already divides the grid gives f = 1. The rate must
// not be 0.
void Instance::AddGridRate(std::uint32_t rate) {
    const std::uint64_t g = BinaryGcd(gridRate, rate);
    const std::uint64_t f = rate / g;
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / f;
    // All four values are tested before the first is multiplied, so a throw leaves the timeline
    // unchanged.
    if (limit < gridRate || limit < segmentStart || limit < segmentEnd || limit < partsAddedAt)
        throw std::runtime_error("Timeline sample grids cannot be represented");
    gridRate *= f;
    segmentStart *= f;
    segmentEnd *= f;
    partsAddedAt *= f;
}

// Counts refusals in a row; a successful join or hand-over sets the count back to 0. A refusal may
// pass by itself, so the instance fails only when the limit is reached.
void Instance::NoteRefusedJoin() {
    if (++refusedJoinPasses < MaxRefusedJoinPasses)
        return;
    Log::WarnFormatted("audio playback: instance %llu cannot join or hand over streams",
                       static_cast<unsigned long long>(key));
    StopAll(State::Failed, Result::OutputFailed);
}

// Ends a lockstep cycle: parts that finish early are padded with silence up to the longest one,
// and when all have reached that point they start over together. Returns true only when a new
// cycle has begun; until then it is called again and pads a little more each time.
bool Instance::RestartCycle() {
    bool allDone = true;
    for (const auto& part : parts)
        allDone = allDone && part->sourcesDone;
    std::uint64_t b = 0;
    std::uint64_t a = 1;
    if (cycleRate != 0) {
        // The end is computed from the start of the first cycle, not from the previous end, so
        // rounding to a part's rate does not add up. With cyclesDone 2 and cycleFrames 100 the
        // target is frame 300 at cycleRate.
        b = (cyclesDone + 1) * cycleFrames;
        a = cycleRate;
    } else {
        for (const auto& part : parts) {
            // In the first cycle the length is still unknown. A finished part counts with its full
            // length and one still decoding with what it has produced so far, so the finished ones
            // can already be padded that far.
            const std::uint64_t d = part->sourcesDone ? part->segmentFrames : part->status.framesProduced;
            const std::uint64_t r = part->rate;
            if (static_cast<double>(d) / static_cast<double>(r) >
                static_cast<double>(b) / static_cast<double>(a)) {
                b = d;
                a = r;
            }
        }
        if (allDone) {
            // No part delivered a frame; a cycle of length 0 would restart endlessly without
            // progress.
            if (b == 0) {
                StopAll(State::Failed, Result::NoAudioOrRefused);
                return false;
            }
            // From now on the length is fixed, as b frames at rate a of the longest part.
            cycleFrames = b;
            cycleRate = static_cast<std::uint32_t>(a);
            cycleDataFrames = parts.front()->segmentFrames;
        }
    }
    bool reached = allDone;
    for (auto& part : parts) {
        if (!part->sourcesDone)
            continue;
        const std::uint64_t target = ScaleUp(b, a, part->rate);
        if (part->status.framesProduced < target) {
            // Silence is limited by the room in the stream, so long padding is spread over several
            // calls.
            const std::uint32_t room = part->FreeRoom(Output::QuerySnapshot(part->source));
            const auto silence = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(room, target - part->status.framesProduced));
            if (silence != 0)
                part->AppendSilence(silence);
        }
        reached = reached && part->status.framesProduced >= target;
    }
    if (!reached)
        return false;
    ++cyclesDone;
    for (auto& part : parts) {
        // Each part starts its next cycle on the frame where its padding ended and goes back to
        // its first source.
        part->startFrame = part->status.framesProduced;
        part->sourceIndex = 0;
        part->sourcesDone = false;
        if (!part->sources.empty())
            part->BindDecoder(part->sources.front());
    }
    return true;
}

// Closes the current segment by bringing every part to the common end, then starts the next
// pending one at exactly that point. Returns true when a segment was started or the sequence has
// just ended. False means that something is still to be waited for, or that the instance was
// stopped, and the state kept here lets a later call go on.
bool Instance::AdvanceSequence() {
    // Closing the current segment.
    if (currentSegment == 0) {
        if (pendingSegments.empty())
            return false;
    } else {
        bool allDone = true;
        std::uint64_t longest = 0;
        for (const auto& part : parts) {
            allDone = allDone && part->sourcesDone;
            // Lengths are compared in grid units, since the parts may have different rates. On a
            // grid of 7056000 a frame at 44100 Hz is 160 units and one at 48000 Hz is 147.
            longest = std::max(longest, (gridRate / part->firstSourceRate) * part->decoderFrames);
        }
        // Provisional until all parts are done: a part still decoding can push it further out.
        const std::uint64_t end = segmentStart + longest;
        // Done once per segment, as soon as the final length is known and before the padding is
        // complete. segmentFrames holds a part's own length without padding, while switchFrames
        // holds the common end.
        if (allDone && !segmentEndReported) {
            SegmentMark mark;
            mark.segment = currentSegment;
            for (auto& part : parts) {
                const std::uint64_t own =
                    (gridRate / part->firstSourceRate) * part->decoderFrames + segmentStart;
                part->segmentFrames = GridFrames(own, gridRate, part->rate) - part->startFrame;
                mark.switchFrames.push_back(GridFrames(end, gridRate, part->rate));
                mark.startFrames.push_back(part->startFrame);
                mark.lengthFrames.push_back(part->segmentFrames);
                mark.rates.push_back(part->rate);
            }
            {
                std::lock_guard lock(publication->mutex);
                // The event gets a copy for the main thread to take; the mark itself is moved into
                // the instance's own list afterwards, so the order matters.
                publication->events.push_back(mark);
            }
            marks.push_back(std::move(mark));
            segmentEndReported = true;
            segmentEnd = end;
        }
        bool reached = allDone;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            PartPlayer& part = *parts[i];
            if (!part.sourcesDone) {
                reached = false;
                continue;
            }
            const std::uint64_t ownEnd = (gridRate / part.firstSourceRate) * part.decoderFrames;
            // While others still decode, a part that is itself the longest so far has nothing to
            // pad.
            if (!allDone && ownEnd >= longest)
                continue;
            const PartEntry* next = nullptr;
            if (!pendingSegments.empty() && i < pendingSegments.front().parts.size())
                next = &pendingSegments.front().parts[i];
            const bool sameFormat = SameFormat(next, part);
            const std::uint32_t nextRate = next != nullptr ? FirstRate(*next) : part.firstSourceRate;
            const std::uint64_t target = GridFrames(end, gridRate, part.rate);
            const Output::Snapshot snapshot = Output::QuerySnapshot(part.source);
            const std::uint32_t room = part.FreeRoom(snapshot);
            // The part still has a converter for its own source rate, so the padding goes through
            // that converter as silence and the tail of its sound runs out naturally instead of
            // being cut off.
            if (part.converter && !part.converterDraining && part.converterRate == part.firstSourceRate &&
                ownEnd < longest) {
                const std::uint64_t t = gridRate / part.firstSourceRate;
                // Counts the source frames whose start lies within the segment, as a difference of
                // two rounded-up positions, so that neighbouring segments neither share nor lose a
                // frame. With t = 160, a segment from 0 to 1000 has 7 frames and one from 1000 to
                // 2000 has 13 - 7 = 6.
                const std::uint64_t span = (end + t - 1) / t - (segmentStart + t - 1) / t;
                std::uint64_t missing = span - std::min(span, part.silenceFedFrames + part.decoderFrames);
                if (missing > 0 && room > 0) {
                    const std::uint64_t before = missing;
                    const Decode::Converted converted = part.converter->ConvertSilence(
                        missing, part.samplesFloat.data() + std::size_t{part.pendingFrames} * part.channels,
                        room);
                    if (converted.status == Decode::ReadStatus::Failed) {
                        StopAll(State::Failed, Result::DecodeFailed);
                        return false;
                    }
                    // What is left of missing was not taken for lack of room; the part remembers
                    // the silence it fed, so the next call asks only for the rest.
                    part.silenceFedFrames += before - missing;
                    part.pendingFrames += converted.frames;
                    part.status.framesProduced += converted.frames;
                }
                if (missing > 0 || !allDone) {
                    reached = false;
                    continue;
                }
            }
            // This needs an unchanged format and source rate, and a next segment that is queued or
            // may still come. Draining here would put a break into material that continues.
            if (allDone && sameFormat && (!pendingSegments.empty() || !sequenceEnded) && part.converter &&
                !part.converterDraining && part.converterRate == nextRate)
                continue; // the converter runs on into the next segment
            if (part.converter) {
                // Otherwise the frames still inside the converter are drawn out over as many calls
                // as the room requires, and the converter is removed once it reports that it is
                // finished.
                if (room > 0) {
                    const Decode::Converted drained = part.converter->Drain(
                        part.samplesFloat.data() + std::size_t{part.pendingFrames} * part.channels, room);
                    part.converterDraining = true;
                    if (drained.status == Decode::ReadStatus::Failed) {
                        StopAll(State::Failed, Result::DecodeFailed);
                        return false;
                    }
                    // Converter output beyond the segment end is cut off, so the part does not run
                    // into the next segment. With a target of 1000, 990 frames produced and 16
                    // drained, 10 are counted.
                    const auto counted = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                        drained.frames, target - std::min(target, part.status.framesProduced)));
                    part.pendingFrames += counted;
                    part.status.framesProduced += counted;
                    if (drained.status == Decode::ReadStatus::Finished)
                        part.converter.reset();
                }
            } else if (part.status.framesProduced < target) {
                part.AppendSilence(static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(room, target - part.status.framesProduced)));
            }
            // A part whose converter still holds frames has not reached the end, even if its frame
            // count has.
            reached = reached && !part.converter && part.status.framesProduced >= target;
        }
        if (!reached)
            return false;
    }

    if (pendingSegments.empty()) {
        if (!sequenceEnded)
            return false; // the parts wait at the segment end for the next segment
        // The sequence is over and no successor will follow, so the streams may end normally.
        // Setting currentSegment to 0 makes this return true once; later calls leave at the top.
        for (auto& part : parts)
            part->handover = false;
        const bool wasPlaying = currentSegment != 0;
        currentSegment = 0;
        return wasPlaying;
    }

    // Starting the next segment.
    Segment& next = pendingSegments.front();
    const std::size_t n = parts.size();
    std::vector<std::unique_ptr<PartPlayer>> added;
    if (next.parts.size() > n) {
        // Parts added earlier are still waiting to join, and there is a single partsAddedAt for
        // all that wait. More can be added only at that same moment; otherwise this segment waits
        // until StartSuccessors has joined the earlier ones.
        if (n != partCount && partsAddedAt != segmentEnd)
            return false;
        for (std::size_t i = n; i < next.parts.size(); ++i) {
            PartEntry entry{next.parts[i].input, next.parts[i].spec, next.parts[i].parameters};
            auto player = std::make_unique<PartPlayer>();
            player->Assign(entry);
            player->floatOutput = true;
            player->handover = true;
            player->holdAtEnd = true;
            player->requested = requested;
            player->admitted = true;
            // The new part counts its frames on the sequence's timeline as if it had been there
            // from the start, so its first frame is the one at the segment border.
            const std::uint64_t at = GridFrames(segmentEnd, gridRate, player->rate);
            player->startFrame = at;
            player->status.framesProduced = at;
            player->timelineStartFrame = at;
            // When the output refuses for now, the players built so far are discarded with the
            // local list, and a later call builds them again.
            if (!OpenStream(*player)) {
                if (player->status.state == State::Failed) {
                    const std::int32_t result = player->status.result;
                    added.clear();
                    StopAll(State::Failed, result);
                }
                return false;
            }
            added.push_back(std::move(player));
        }
    }
    // The segment stays in the queue until all its hand-overs are made, because the successors
    // being prepared are kept in it between calls.
    if (!PrepareHandover(next))
        return false;
    Segment segment = std::move(pendingSegments.front());
    pendingSegments.pop_front();
    for (std::size_t j = 0; j < n && j < segment.parts.size(); ++j) {
        // The prepared successor takes the place of the outgoing part. One that decoded nothing
        // was not handed over, so the old part carries on with the empty entry.
        if (j < segment.players.size() && segment.players[j] && segment.players[j]->decoderFrames > 0) {
            parts[j] = std::move(segment.players[j]);
            continue;
        }
        PartPlayer& part = *parts[j];
        PartEntry& entry = segment.parts[j];
        // Assign takes these from the entry, but the stream stays open in its present format and
        // with the parameters last set, so they are put back afterwards.
        const std::uint32_t keepRate = part.rate;
        const std::uint32_t keepChannels = part.channels;
        const Output::SourceParameters keepParameters = part.parameters;
        part.Assign(entry);
        part.rate = keepRate;
        part.channels = keepChannels;
        part.parameters = keepParameters;
        part.sourceIndex = 0;
        part.segmentFrames = 0;
        part.decoderFrames = 0;
        part.silenceFedFrames = 0;
        part.sourcesDone = false;
        part.startFrame = GridFrames(segmentEnd, gridRate, part.rate);
        if (!part.sources.empty()) {
            const Assets::PartSource& first = part.sources.front();
            part.BindDecoder(first);
            // A converter can be carried over only if it was not drained and was made for the same
            // source rate; otherwise a new one is built, and only if the source differs from the
            // stream's format.
            if (part.converter && (part.converterDraining || part.converterRate != first.sampleRate))
                part.converter.reset();
            if (!part.converter && (part.channels != first.channels || part.rate != first.sampleRate)) {
                part.converter =
                    std::make_unique<Decode::FormatConverter>(first.sampleRate, part.channels, part.rate);
                part.converterRate = first.sampleRate;
                part.converterDraining = false;
            }
            if (part.samples16.empty())
                part.samples16.assign(std::size_t{part.channels} * PartPlayer::BlockFrames, 0);
            if (part.samplesFloat.empty())
                part.samplesFloat.assign(std::size_t{part.channels} * PartPlayer::BlockFrames, 0.0f);
        }
    }
    if (!added.empty()) {
        for (auto& player : added)
            parts.push_back(std::move(player));
        // partCount stays as it is, which marks these parts as waiting for StartSuccessors.
        partsAddedAt = segmentEnd;
    }
    currentSegment = segment.segmentNumber;
    // The new segment begins on the grid unit where the old one ended, so no gap or overlap can
    // arise.
    segmentStart = segmentEnd;
    segmentEndReported = false;
    return true;
}

// Joins the parts from partCount on to the running group at the time they were added. Returns true
// when none is waiting any more, and false while data is missing, the output refuses or the
// instance has failed.
bool Instance::StartSuccessors() {
    if (partCount == parts.size())
        return true;
    const double at = static_cast<double>(partsAddedAt) / static_cast<double>(gridRate);
    // The sequence is over and the waiting parts never wrote a frame, so there is nothing to join.
    // They are marked finished at their start position once the older parts have played that far;
    // the small tolerance absorbs rounding in the seconds.
    if (sequenceEnded && currentSegment == 0) {
        bool drained = true;
        for (std::size_t i = partCount; i < parts.size(); ++i)
            drained = drained && parts[i]->status.endQueued &&
                      (parts[i]->source == 0 || Output::QuerySnapshot(parts[i]->source).written == 0);
        if (drained) {
            for (std::size_t i = 0; i < partCount; ++i)
                if (parts[i]->status.secondsPlayed + 1e-10 < at)
                    return false;
            for (std::size_t i = partCount; i < parts.size(); ++i) {
                PartPlayer& part = *parts[i];
                part.status.state = State::Finished;
                part.status.framesQueued = part.timelineStartFrame;
                part.status.framesPlayed = part.timelineStartFrame;
                part.status.secondsPlayed = static_cast<double>(part.timelineStartFrame) / part.rate;
            }
            return true;
        }
    }
    std::vector<Output::Handle> members;
    std::vector<Output::Handle> joiners;
    for (std::size_t i = 0; i < partCount; ++i) {
        PartPlayer& part = *parts[i];
        const std::uint64_t unit = std::max<std::uint64_t>(gridRate / part.rate, 1);
        // The first frame count at or after the join point. With 160 units per frame and
        // partsAddedAt 1000 this is 6 + 1 = 7. The members must have written that much before the
        // join can be placed on their timeline.
        const std::uint64_t needed = partsAddedAt / unit + (partsAddedAt % unit != 0 ? 1 : 0);
        if (part.source == 0 || Output::QuerySnapshot(part.source).written < needed)
            return false;
        members.push_back(part.source);
    }
    for (std::size_t i = partCount; i < parts.size(); ++i) {
        PartPlayer& part = *parts[i];
        // A joiner needs data in its stream first, or it would enter the group with nothing to
        // play.
        if (part.source == 0 || Output::QuerySnapshot(part.source).written == 0)
            return false;
        joiners.push_back(part.source);
    }
    if (!Output::CreateGroup(members, joiners, at)) {
        // A lost stream will not come back, so the instance fails at once; other refusals are
        // counted and tried again.
        if (AnyStreamLost())
            StopAll(State::Failed, Result::OutputFailed);
        else
            NoteRefusedJoin();
        return false;
    }
    refusedJoinPasses = 0;
    for (std::size_t i = partCount; i < parts.size(); ++i) {
        PartPlayer& part = *parts[i];
        // The joined streams belong to the same group now and share its slot state. Their start
        // offset is cleared before the position is taken from the group's snapshot.
        part.needsSlot = parts.front()->needsSlot;
        part.timelineStartFrame = 0;
        part.TakeOverPosition(Output::QuerySnapshot(part.source));
    }
    partCount = parts.size();
    return true;
}

// Prepares a successor stream for each part whose next entry has a different format, and hands all
// of them over together at the segment end. Returns true when no hand-over is needed or all are
// made. On false the segment keeps its successors, so the next call continues with the same
// streams.
bool Instance::PrepareHandover(Segment& segment) {
    std::vector<Output::HandOverPair> pairs;
    std::vector<std::size_t> positions;
    if (segment.players.size() < parts.size())
        segment.players.resize(parts.size());
    for (std::size_t i = 0; i < parts.size() && i < segment.parts.size(); ++i) {
        PartEntry& entry = segment.parts[i];
        PartPlayer& old = *parts[i];
        if (!entry.spec.formatOverride ||
            (entry.spec.channelsOverride == old.channels && entry.spec.rateOverride == old.rate))
            continue;
        std::unique_ptr<PartPlayer>& successor = segment.players[i];
        if (!successor) {
            // The successor starts with the parameters the outgoing part has now, not with those
            // given when the segment was appended.
            PartEntry copy{entry.input, entry.spec, old.parameters};
            successor = std::make_unique<PartPlayer>();
            successor->Assign(copy);
            successor->handover = true;
            successor->holdAtEnd = true;
            successor->floatOutput = true;
            successor->requested = State::Playing;
            successor->admitted = true;
        }
        if (successor->source == 0) {
            if (!OpenStream(*successor)) {
                if (successor->status.state != State::Failed)
                    return false;
                StopAll(State::Failed, successor->status.result);
                return false;
            }
        }
        // Decodes ahead into the new stream, a little on each call, while the old one is still
        // playing.
        successor->Step(true, true);
        if (successor->status.state == State::Failed) {
            StopAll(State::Failed, successor->status.result);
            return false;
        }
        if (successor->sourcesDone) {
            // An empty replacement has nothing to switch to; AdvanceSequence then keeps the old
            // stream.
            if (successor->decoderFrames == 0)
                continue;
            // A very short source can sit entirely inside the converter, with nothing written and
            // nothing pending. Without draining it here the stream would stay empty and the check
            // below would wait forever; the second step submits what came out.
            if (Output::QuerySnapshot(successor->source).written == 0 && successor->pendingFrames == 0 &&
                successor->converter) {
                const Decode::Converted drained =
                    successor->converter->Drain(successor->samplesFloat.data(), PartPlayer::BlockFrames);
                successor->converterDraining = true;
                if (drained.status == Decode::ReadStatus::Failed) {
                    StopAll(State::Failed, Result::DecodeFailed);
                    return false;
                }
                successor->pendingFrames = drained.frames;
                successor->status.framesProduced += drained.frames;
                if (drained.status == Decode::ReadStatus::Finished)
                    successor->converter.reset();
                successor->Step(true, true);
            }
        }
        if (Output::QuerySnapshot(successor->source).written == 0)
            return false;
        // The outgoing part must submit its last frames before its stream is told that the data
        // ends, or they would be lost.
        if (old.pendingFrames != 0)
            return false;
        if (!Output::EndStream(old.source)) {
            StopAll(State::Failed, Result::OutputFailed);
            return false;
        }
        pairs.push_back({old.source, successor->source});
        positions.push_back(i);
    }
    if (pairs.empty())
        return true;
    // All pairs go in one call with one time, so the parts switch together and stay in step.
    if (!Output::HandOverStreams(pairs, static_cast<double>(segmentEnd) / static_cast<double>(gridRate))) {
        bool failed = false;
        // A successor stream that has failed cannot recover by waiting, so it ends the instance;
        // otherwise the refusal counts towards the limit.
        for (const std::size_t i : positions)
            failed = failed ||
                     Output::QuerySnapshot(segment.players[i]->source).state == Output::StreamState::Failed;
        if (failed)
            StopAll(State::Failed, Result::OutputFailed);
        else
            NoteRefusedJoin();
        return false;
    }
    refusedJoinPasses = 0;
    for (const std::size_t i : positions) {
        PartPlayer& old = *parts[i];
        PartPlayer& successor = *segment.players[i];
        if (successor.decoderFrames == 0)
            continue;
        successor.source = old.source; // the outgoing handle names the successor from now on
        successor.needsSlot = old.needsSlot;
        // The handle now belongs to the successor alone, so the outgoing player, which
        // AdvanceSequence replaces next, no longer refers to it.
        old.source = 0;
        const std::uint64_t at = GridFrames(segmentEnd, gridRate, successor.rate);
        successor.startFrame = at;
        // Until now the successor counted from 0, so the border is added to what it decoded ahead:
        // 512 frames produced for a border at frame 48000 become 48512.
        successor.status.framesProduced += at;
        successor.TakeOverPosition(Output::QuerySnapshot(successor.source));
    }
    return true;
}

} // namespace Engine::Audio::Playback
