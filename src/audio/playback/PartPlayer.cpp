/*
 * Feeds one output stream from a list of sources. Each Step settles admission, slot, lost or
 * finished streams and pause, then Feed decodes and submits frames and Report starts the stream
 * and takes over its position. The cached snapshot ties these together: it saves queries within a
 * step and has to be forgotten after a call that changes the stream. Frames decoded but not yet
 * accepted stay in the sample buffers, counted by pendingFrames, and go out first in the next
 * feed. Stop is the common end and releases stream, decoder and input.
 */
#include "audio/playback/PartPlayer.h"

#include "audio/output/Output.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio::Playback {

namespace {

using Output::StreamState::Failed;
using Output::StreamState::Finished;
using Output::StreamState::None;
using Output::StreamState::Paused;
using Output::StreamState::Playing;
using Output::StreamState::Stopped;

// Bounds one round of decoding when the list holds many very short or empty sources; the rest
// follows in a later round.
constexpr std::uint32_t MaxSourcesPerStep = 256;
// A playing stream with this many frames ahead of its playing position is fed only once it has room for
// a whole block, so that a pass every 2 ms does not submit a sliver each time and a steady stream costs
// one submission (one round trip to the device thread) per block it plays.
constexpr std::int32_t FeedThreshold = static_cast<std::int32_t>(PartPlayer::BlockFrames);
// About 85 ms at 48000 Hz, which leaves time for several passes before the stream runs dry.
constexpr std::uint64_t FramesAheadToWait = 4096;
constexpr std::uint32_t MaxConverterCallsPerStep = 16;

// Finished is left out on purpose: a stream that played to its end is a normal outcome and is
// handled by Finish.
bool StreamLost(std::int32_t state) {
    return state == None || state == Stopped || state == Failed;
}

} // namespace

// A source of 0 means that the part has no stream, either not yet or no longer.
PartPlayer::~PartPlayer() {
    if (source != 0)
        Output::DestroySource(source);
}

void DestroyPartPlayer(std::unique_ptr<PartPlayer>& player) {
    player.reset();
}

// Takes input and sources out of the entry, which must not be played from afterwards. The output
// format is the override if there is one, otherwise that of the first source, so the sources must
// be moved in before rate and channels are worked out. With no sources and no override both are 0.
void PartPlayer::Assign(PartEntry& entry) {
    input = std::move(entry.input);
    sources = std::move(entry.spec.sources);
    loopStartIndex = entry.spec.loopStartIndex;
    loopCount = entry.spec.loopCount;
    loopCountLimited = entry.spec.loopCountLimited;
    looping = entry.spec.looping;
    gain = entry.spec.gain;
    channelsOverride = entry.spec.channelsOverride;
    rateOverride = entry.spec.rateOverride;
    formatOverride = entry.spec.formatOverride;
    parameters = entry.parameters;
    firstSourceRate = sources.empty() ? 0 : sources.front().sampleRate;
    rate = formatOverride ? rateOverride : firstSourceRate;
    channels = formatOverride ? channelsOverride : (sources.empty() ? 0 : sources.front().channels);
}

std::int32_t PartPlayer::SampleType() const {
    return floatOutput ? Output::SampleFloat32 : Output::SampleInt16;
}

// Parts that hold at their end take more frames after it, which only queued streams allow.
std::int32_t PartPlayer::StreamMode() const {
    return holdAtEnd ? Output::QueuedMode : Output::CallbackMode;
}

void PartPlayer::BindDecoder(const Assets::PartSource& first) {
    if (decoder)
        decoder->BindSource(first);
    else
        decoder = std::make_unique<Decode::PartDecoder>(first);
}

// Room for further frames after those already pending, limited to one block. With room 1000 and
// 300 pending it is 700, if a block holds at least 1000; with room 200 and 300 pending it is 0.
// pendingFrames must not exceed BlockFrames, or the unsigned subtraction would wrap.
std::uint32_t PartPlayer::FreeRoom(const Output::Snapshot& snapshot) const {
    const auto room = static_cast<std::uint32_t>(std::max(snapshot.room, 0));
    return std::min(room, BlockFrames) - std::min(room, pendingFrames);
}

// Adds silent frames behind the pending ones. Offsets count samples, not frames: with 100 stereo
// frames pending, 50 more start at sample 200 and fill 100 samples. The frames count as produced,
// so they are part of the timeline.
void PartPlayer::AppendSilence(std::uint32_t frames) {
    const std::size_t at = std::size_t{pendingFrames} * channels;
    const std::size_t count = std::size_t{frames} * channels;
    if (samples16.size() < at + count)
        samples16.resize(at + count);
    std::fill_n(samples16.begin() + static_cast<std::ptrdiff_t>(at), count, std::int16_t{0});
    if (floatOutput) {
        if (samplesFloat.size() < at + count)
            samplesFloat.resize(at + count);
        std::fill_n(samplesFloat.begin() + static_cast<std::ptrdiff_t>(at), count, 0.0f);
    }
    pendingFrames += frames;
    status.framesProduced += frames;
}

// Leaves rate and the loop frames alone, because the stream may still be playing queued frames and
// TakeOverPosition needs them to work out the position.
void PartPlayer::ResetSpec() {
    sources.clear();
    looping = false;
    loopStartIndex = 0;
    loopCount = 0;
    loopCountLimited = false;
    gain = 1.0f;
    formatOverride = false;
}

// Asks the output only when no fresh snapshot is known. Code that changes the stream has to call
// ForgetSnapshot, or decisions after it rest on the old state.
Output::Snapshot PartPlayer::Snapshot() {
    if (!knownFresh) {
        known = Output::QuerySnapshot(source);
        knownFresh = true;
    }
    return known;
}

// Hands in a snapshot taken outside the part, which spares the next step its own query. Setting
// polled also allows Feed to defer a submission; Step clears both marks when it ends.
void PartPlayer::KnowSnapshot(const Output::Snapshot& snapshot) {
    known = snapshot;
    knownFresh = true;
    polled = true;
}

void PartPlayer::TakeOverPosition(const Output::Snapshot& snapshot) {
    status.framesQueued = snapshot.written;
    status.framesPlayed = snapshot.position;
    status.secondsPlayed = snapshot.seconds;
    status.timelinePosition = snapshot.seconds;
    status.starts = snapshot.restarts;
    status.position = snapshot.seconds;
    const double frames = static_cast<double>(rate) * snapshot.seconds;
    // Folds the played time back into the loop once its length is known, while timelinePosition
    // keeps running. At rate 48000 with the loop starting at frame 48000 and 96000 frames long, 4
    // s played is frame 192000, which folds to frame 96000, so position is 2 s.
    if (loopLengthFrames != 0 && frames >= static_cast<double>(loopStartFrame))
        status.position =
            (std::fmod(frames - static_cast<double>(loopStartFrame), static_cast<double>(loopLengthFrames)) +
             static_cast<double>(loopStartFrame)) /
            rate;
}

// Ends the part for good. The stream is stopped first, then queried for its last position and only
// then destroyed, since afterwards there is nothing to ask. With no source it just sets state and
// result and releases what is left, so a second call does no harm.
void PartPlayer::Stop(std::int32_t state, std::int32_t result) {
    if (source != 0) {
        if (state != State::Finished)
            Output::StopSource(source);
        ForgetSnapshot();
        const Output::Snapshot snapshot = Snapshot();
        // A finished part whose timelineStartFrame is not 0 keeps the position it already has
        // instead of taking the stream's.
        if (snapshot.state != None && (timelineStartFrame == 0 || state != State::Finished))
            TakeOverPosition(snapshot);
        Output::DestroySource(source);
        source = 0;
        ForgetSnapshot();
    }
    status.state = state;
    status.result = result;
    submissionDeferred = false;
    decoder.reset();
    converter.reset();
    ResetSpec();
    input.reset();
    samples16 = {};
    samplesFloat = {};
    pendingFrames = 0;
}

// Keeps a running converter when the input rate is unchanged, and replaces one that is draining or
// was made for another rate. Output at 48000 Hz stereo needs one for a 44100 Hz source, but none
// for a 48000 Hz stereo source if none is running.
void PartPlayer::PrepareConverter() {
    if (sources.empty())
        return;
    const Assets::PartSource& first = sources.front();
    if (converter && (converterDraining || converterRate != first.sampleRate))
        converter.reset();
    if (!converter && (channels != first.channels || rate != first.sampleRate)) {
        converter = std::make_unique<Decode::FormatConverter>(first.sampleRate, channels, rate);
        converterRate = first.sampleRate;
        converterDraining = false;
    }
}

// A part that holds at its end keeps its stream so that more frames can follow; any other part is
// torn down.
void PartPlayer::Finish() {
    if (holdAtEnd) {
        TakeOverPosition(Snapshot());
        status.state = State::Finished;
    } else {
        Stop(State::Finished, Result::None);
    }
}

// Moves to the next source, wraps around a loop or marks the data as done. It returns false only
// when the part has failed and was stopped, after which the caller must not touch the decoder.
bool PartPlayer::NextSource(std::uint32_t& sourcesFinished) {
    ++sourceIndex;
    if (looping && loopLengthFrames == 0 && sourceIndex == loopStartIndex)
        loopStartFrame = status.framesProduced;
    ++sourcesFinished;
    if (sourceIndex < sources.size()) {
        sourcesDone = false;
        decoder->BindSource(sources[sourceIndex]);
        return true;
    }
    if (!looping) {
        sourcesDone = true;
    } else {
        if (!loopHadData) {
            Stop(State::Failed, Result::NoAudioOrRefused); // a loop pass without frames would never end
            return false;
        }
        loopHadData = false;
        // Measured once, at the end of the first pass, in output frames. With 1000 frames before
        // the loop and 6000 produced at the wrap, the length is 5000.
        if (loopLengthFrames == 0)
            loopLengthFrames = status.framesProduced - loopStartFrame;
        // Counted at the end of a pass, so loopCount is the number of passes played: with 2, the
        // first end goes round again and the second one stops. A limit of 0 still plays one pass.
        if (loopCountLimited && ++loopsDone >= loopCount)
            sourcesDone = true;
        if (!sourcesDone) {
            sourceIndex = loopStartIndex;
            decoder->BindSource(sources[sourceIndex]);
        }
    }
    if (sourcesDone) {
        // A part that hands over keeps its decoder, which can be bound to the next segment's
        // sources.
        if (!handover)
            decoder.reset();
        else if (!holdAtEnd)
            segmentFrames = status.framesProduced - startFrame;
    }
    return true;
}

// Tells the output that no more frames will come, once per stream. A part that hands over leaves
// the stream open for its successor. Decoder, sources and input are released here already, while
// the queued frames are still playing.
bool PartPlayer::EndOfData() {
    if (handover || status.endQueued)
        return true;
    ForgetSnapshot();
    if (!Output::EndStream(source)) {
        Stop(State::Failed, Result::OutputFailed);
        return false;
    }
    status.endQueued = true;
    decoder.reset();
    converter.reset();
    ResetSpec();
    input.reset();
    return true;
}

// Each round submits what is pending and then decodes up to one block, so the second round sends
// what the first decoded, and frames decoded in the second stay pending for the next step. Done
// means that the part has ended and must not be reported; Report means that the caller goes on to
// Report.
PartPlayer::Flow PartPlayer::Feed(bool prefill) {
    (void)prefill;
    for (int iteration = 0; iteration < 2; ++iteration) {
        // Frames just decoded for a polled stream that plays with a block or more ahead wait for the next
        // pass's poll, which submits them in its round trip; the stream cannot run dry meanwhile.
        if (iteration == 1 && pendingFrames != 0 && polled && !sourcesDone && knownFresh &&
            known.state == Playing &&
            known.written - std::min(known.written, known.position) >= FramesAheadToWait) {
            submissionDeferred = true;
            return Flow::Report;
        }
        submissionDeferred = false;
        if (pendingFrames != 0) {
            const Output::Submission submitted =
                floatOutput ? Output::SubmitStreamFrames(source, samplesFloat.data(), pendingFrames)
                            : Output::SubmitStreamFrames(source, samples16.data(), pendingFrames);
            if (submitted != Output::Submission::Accepted)
                ForgetSnapshot();
            // The frames stay pending and are offered again in the next step.
            if (submitted == Output::Submission::NoRoom)
                return Flow::Report;
            if (submitted != Output::Submission::Accepted) {
                Stop(State::Failed, Result::OutputFailed);
                return Flow::Done;
            }
            if (knownFresh) { // what was just accepted
                // Keeps the snapshot usable without another query. From written 10000 and room
                // 5000, submitting 4096 frames gives 14096 and 904.
                known.written += pendingFrames;
                known.room = std::max(known.room - static_cast<std::int32_t>(pendingFrames), 0);
            }
            pendingFrames = 0;
        }
        if (sourcesDone)
            return EndOfData() ? Flow::Report : Flow::Done;
        const Output::Snapshot snapshot = Snapshot();
        // Nothing was submitted in this feed when it started with nothing pending.
        const bool quiet = iteration == 0 && pendingFrames == 0;
        if (snapshot.room <= 0) {
            idleFeed_ = quiet;
            return Flow::Report;
        }
        // The inner minimum keeps the unsigned difference from wrapping: a position beyond written
        // counts as no frames ahead.
        if (snapshot.state == Playing && snapshot.room < FeedThreshold &&
            snapshot.written - std::min(snapshot.written, snapshot.position) >= FramesAheadToWait) {
            idleFeed_ = quiet;
            return Flow::Report;
        }
        const std::uint32_t target = std::min(static_cast<std::uint32_t>(snapshot.room), BlockFrames);
        std::uint32_t sourcesFinished = 0;
        std::uint32_t converterCalls = 0;
        bool held = false; // waiting for data, or a cap reached
        while (pendingFrames < target && !sourcesDone) {
            if (sourcesFinished >= MaxSourcesPerStep ||
                (converter && converterCalls >= MaxConverterCallsPerStep)) {
                held = true;
                break;
            }
            const std::size_t at = std::size_t{pendingFrames} * channels;
            Decode::ReadStatus readStatus = Decode::ReadStatus::Failed;
            std::uint32_t produced = 0;
            // A converter applies the gain itself and writes only to samplesFloat, so a part that
            // uses one must have floatOutput set.
            if (converter) {
                const std::uint64_t fedBefore = converter->FramesFed();
                const Decode::Converted converted =
                    converter->ConvertDecoded(*decoder, sources[sourceIndex].channels, gain,
                                              samplesFloat.data() + at, target - pendingFrames);
                ++converterCalls;
                decoderFrames += converter->FramesFed() - fedBefore;
                readStatus = converted.status;
                produced = converted.frames;
            } else {
                const Decode::FramesRead read =
                    decoder->ReadFrames(samples16.data() + at, target - pendingFrames);
                decoderFrames += read.frames;
                readStatus = read.status;
                produced = read.frames;
                if (floatOutput) {
                    // Scales 16-bit samples to the range from -1 to 1 and applies the gain in one
                    // factor: 16384 at gain 0.5 becomes 0.25.
                    const float scale = gain / 32768.0f;
                    for (std::size_t i = 0; i < std::size_t{produced} * channels; ++i)
                        samplesFloat[at + i] = samples16[at + i] * scale;
                }
            }
            status.framesProduced += produced;
            pendingFrames += produced;
            if (readStatus == Decode::ReadStatus::Failed) {
                Stop(State::Failed, Result::DecodeFailed);
                return Flow::Done;
            }
            // Must be noted before NextSource runs, which fails a loop whose pass brought no
            // frames.
            if (looping && sourceIndex >= loopStartIndex && produced != 0)
                loopHadData = true;
            if (readStatus == Decode::ReadStatus::Finished) {
                if (!NextSource(sourcesFinished))
                    return Flow::Done;
            } else if (readStatus == Decode::ReadStatus::Waiting) {
                held = true;
                break;
            }
        }
        // Nothing to submit and nothing to decode, so a second round would be pointless. If the
        // data is done instead, the second round is needed to queue the end.
        if (pendingFrames == 0 && held)
            return Flow::Report;
    }
    return Flow::Report;
}

void PartPlayer::Report(bool groupStart, bool prefill) {
    Output::Snapshot snapshot = Snapshot();
    if (snapshot.state == Finished && !prefill) {
        Finish();
        return;
    }
    const bool playing = snapshot.state == Playing; // starting it again would change nothing
    // The start request comes last in the condition, so it is made only for a single, audible part
    // that is not already playing. Groups are started together by Instance::Step.
    if (prefill || groupStart || requested == State::Paused || playing || Output::PlaySource(source)) {
        if (!prefill && !groupStart && requested != State::Paused && !playing)
            ForgetSnapshot();
        snapshot = Snapshot();
        if (snapshot.state == Finished && !prefill) {
            Finish();
            return;
        }
        // Prefilled frames are not heard yet, so only the queued count moves on and the played
        // position stays.
        if (prefill)
            status.framesQueued = timelineStartFrame + snapshot.written;
        else
            TakeOverPosition(snapshot);
        status.state = requested == State::Paused  ? State::Paused
                       : snapshot.state == Playing ? State::Playing
                                                   : State::Starting;
        return;
    }
    // The start was refused. The stream may have played out in the meantime, so a fresh snapshot
    // decides between a normal end and a failure.
    ForgetSnapshot();
    snapshot = Snapshot();
    if (snapshot.state != Finished)
        Stop(State::Failed, Result::OutputFailed);
    else
        Finish();
}

void PartPlayer::Step(bool groupStart, bool prefill) {
    StepOnce(groupStart, prefill);
    ForgetSnapshot(); // the next step asks again, or is given the next pass's snapshot
    polled = false;
}

// Since Step forgets the snapshot at its end, a fresh one here was handed in through KnowSnapshot.
// When it and the status equal those of the last idle step, and nothing is pending, running the
// step again would give the same result.
bool PartPlayer::RepeatsIdleStep(bool groupStart, bool prefill) const {
    return idle_ && !groupStart && !prefill && knownFresh && known == idleSnapshot_ && status == idleStatus_ &&
           requested == State::Playing && admitted && !needsSlot && pendingFrames == 0 && !submissionDeferred &&
           !sourcesDone && source != 0 && decoder;
}

// The checks run from cheap to costly, and their order matters: a part without admission or slot
// neither decodes nor touches playback, and a lost or finished stream is settled before any frames
// are decoded for it.
void PartPlayer::StepOnce(bool groupStart, bool prefill) {
    if (RepeatsIdleStep(groupStart, prefill))
        return;
    idle_ = false;
    if (State::Ended(status.state) || requested == State::Created)
        return;
    if (!admitted) {
        status.state = requested == State::Paused ? State::Paused : State::Waiting;
        return;
    }
    // Prefilled successors take no slot of their own, and for a group Instance::Step has already
    // cleared the mark.
    if (needsSlot && !prefill) {
        ForgetSnapshot();
        if (!Output::AcquireVoiceSlot(source)) {
            status.state = State::Waiting;
            return;
        }
        needsSlot = false;
    }
    // Created only once the part may play, so a waiting part holds no decoder or buffers. The
    // buffers take a whole block, which is the most Feed decodes at a time.
    if (!decoder && !sourcesDone && !sources.empty()) {
        decoder = std::make_unique<Decode::PartDecoder>(sources.front());
        samples16.assign(std::size_t{channels} * BlockFrames, 0);
        if (floatOutput)
            samplesFloat.assign(std::size_t{channels} * BlockFrames, 0.0f);
        PrepareConverter();
    }
    Output::Snapshot snapshot = Snapshot();
    if (StreamLost(snapshot.state)) {
        Stop(State::Failed, Result::OutputFailed);
        return;
    }
    if (snapshot.state == Finished && !prefill) {
        Finish();
        return;
    }
    if (requested == State::Paused && !prefill) {
        // In a group Instance::Step has already paused all streams together. Either way the stream
        // must now be paused or finished; anything else is a failure.
        if (!groupStart)
            Output::PauseSource(source);
        ForgetSnapshot();
        snapshot = Snapshot();
        if (snapshot.state == Finished) {
            Finish();
            return;
        }
        if (snapshot.state != Paused) {
            Stop(State::Failed, Result::OutputFailed);
            return;
        }
        TakeOverPosition(snapshot);
        status.state = State::Paused;
        // A part that holds at its end goes on to be fed while paused, so its queue is ready when
        // it resumes.
        if (!holdAtEnd)
            return;
    }
    idleFeed_ = false;
    if (Feed(prefill) == Flow::Done)
        return;
    Report(groupStart, prefill);
    // A playing stream reported from the snapshot it was given (no start asked, no new snapshot taken).
    if (idleFeed_ && !groupStart && !prefill && !handover && !holdAtEnd && requested == State::Playing &&
        status.state == State::Playing && knownFresh && source != 0) {
        // The snapshot and the status are both stored, so a change to either one makes the next
        // step run in full.
        idle_ = true;
        idleSnapshot_ = known;
        idleStatus_ = status;
    }
}

} // namespace Engine::Audio::Playback
