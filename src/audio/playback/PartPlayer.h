// One part of an instance on the playback thread: decodes its sources in turn, converts them when the
// stream's format or gain asks for it, feeds its output stream, starts, pauses and ends that stream and
// records what the stream reports.
#pragma once

#include "audio/decode/FormatConverter.h"
#include "audio/decode/PartDecoder.h"
#include "audio/output/Records.h"
#include "audio/playback/Records.h"
#include "audio/playback/ResidentBudget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Audio::Playback {

struct PartEntry {
    std::shared_ptr<ResidentInput> input;
    PartSpec spec;
    Output::SourceParameters parameters;
};

struct PartPlayer {
    static constexpr std::uint32_t BlockFrames = 4096;

    PartPlayer() = default;
    ~PartPlayer();
    PartPlayer(const PartPlayer&) = delete;
    PartPlayer& operator=(const PartPlayer&) = delete;

    // Takes the entry's input, sources and spec fields; the format comes from the override or the first
    // source.
    void Assign(PartEntry& entry);

    // One step: group start G when the instance starts and pauses its streams together, prefill P for a
    // successor that only fills its stream.
    void Step(bool groupStart, bool prefill);
    void Stop(std::int32_t state, std::int32_t result);
    void TakeOverPosition(const Output::Snapshot& snapshot);
    void PrepareConverter();

    // The stream's format and mode.
    std::int32_t SampleType() const;
    std::int32_t StreamMode() const;
    // Binds the decoder (made when missing) to a copy of the source.
    void BindDecoder(const Assets::PartSource& source);
    // Room for more frames now: the stream's room and the buffer's, less what is pending.
    std::uint32_t FreeRoom(const Output::Snapshot& snapshot) const;
    // Zero frames after the pending ones, counted as produced.
    void AppendSilence(std::uint32_t frames);
    void ResetSpec();
    // The stream's snapshot: the one given for this pass (kept up to date with what the player submitted
    // since), else a new one from the output.
    Output::Snapshot Snapshot();
    void KnowSnapshot(const Output::Snapshot& snapshot);
    void ForgetSnapshot() { knownFresh = false; }

    std::shared_ptr<ResidentInput> input;
    std::vector<Assets::PartSource> sources;
    std::uint64_t loopStartIndex = 0;
    std::uint64_t loopCount = 0;
    bool loopCountLimited = false;
    bool looping = false;
    float gain = 1.0f;
    std::uint32_t channelsOverride = 0;
    std::uint32_t rateOverride = 0;
    bool formatOverride = false;
    Output::SourceParameters parameters;

    std::unique_ptr<Decode::PartDecoder> decoder;
    std::unique_ptr<Decode::FormatConverter> converter;
    std::uint32_t converterRate = 0; // the converter's input rate
    bool converterDraining = false;
    std::vector<std::int16_t> samples16;
    std::vector<float> samplesFloat;
    bool floatOutput = false;
    std::uint32_t pendingFrames = 0;
    std::uint64_t sourceIndex = 0;
    std::uint64_t loopsDone = 0;
    std::uint64_t loopStartFrame = 0;
    std::uint64_t loopLengthFrames = 0;
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    bool loopHadData = false;
    bool sourcesDone = false;
    std::int32_t requested = State::Created;
    PartStatus status{State::Created};
    Output::Handle source = 0;
    bool needsSlot = false;
    bool admitted = false;
    bool handover = false;
    bool holdAtEnd = false;
    std::uint64_t startFrame = 0;
    std::uint64_t segmentFrames = 0;
    std::uint64_t decoderFrames = 0;
    std::uint64_t silenceFedFrames = 0;
    std::uint64_t timelineStartFrame = 0;
    std::uint32_t firstSourceRate = 0; // of the current segment's sources
    Output::Snapshot known;
    bool knownFresh = false;
    // Set while this pass's snapshot came with the pass's poll: frames decoded for a stream that plays
    // well ahead may then wait for the next pass's poll, which submits them in the same round trip.
    bool polled = false;
    bool submissionDeferred = false; // the pending frames wait for the next poll

private:
    enum class Flow { Continue, Report, Done };
    // True when the step would repeat the last one, which only reported a stream fed well ahead: the same
    // snapshot, status and request give the same report again and no call to the output.
    bool RepeatsIdleStep(bool groupStart, bool prefill) const;

    // The last step that only reported (no submission, no decoding, no call to the output): its snapshot
    // and the status it left.
    bool idle_ = false;
    bool idleFeed_ = false; // set by a feed that found the stream full and nothing to submit
    Output::Snapshot idleSnapshot_;
    PartStatus idleStatus_;

    void StepOnce(bool groupStart, bool prefill);
    Flow Feed(bool prefill);
    // A finished source; false when the part stopped.
    bool NextSource(std::uint32_t& sourcesFinished);
    bool EndOfData();
    void Finish();
    void Report(bool groupStart, bool prefill);
};

void DestroyPartPlayer(std::unique_ptr<PartPlayer>& player);

} // namespace Engine::Audio::Playback
