// Decodes one sound part into interleaved 16-bit frames of the part's channels, for every codec kind of
// the banks: 16-bit PCM, the 4/6-bit ADPCM, IMA ADPCM, Ogg Vorbis and silence, from resident bytes or
// streamed chunks, also from one stream of an interleaved part. Never waits for the disk: a read whose
// bytes are not loaded reports waiting and continues from the same frame on a later call. A damaged part
// fails its decoder alone, for good until the next binding. Lives on the playback thread.
#pragma once

#include "audio/assets/PartSource.h"
#include "audio/decode/AdpcmDecoder.h"
#include "audio/decode/BlockQueue.h"
#include "audio/decode/ImaDecoder.h"
#include "audio/decode/InterleavedStreams.h"
#include "audio/decode/Status.h"
#include "audio/decode/VorbisDecoder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace Engine::Audio::Decode {

struct FramesRead {
    ReadStatus status = ReadStatus::Failed;
    std::uint32_t frames = 0;
};

class PartDecoder {
public:
    static constexpr std::uint32_t MaxFramesPerRead = 4096;
    static constexpr std::size_t GatherBytes = 104;

    explicit PartDecoder(Assets::PartSource source);

    // Takes a part (or the same one again, to restart it from its first frame).
    void BindSource(Assets::PartSource source);
    // Writes up to min(count, 4096) frames.
    FramesRead ReadFrames(std::int16_t* out, std::uint32_t count);

    const Assets::PartSource& Source() const { return source_; }

private:
    struct Bytes {
        StepStatus status = StepStatus::Invalid;
        const std::uint8_t* data = nullptr; // null at the end of the part
    };

    StepStatus Prepare();
    StepStatus ReadFrame(std::int16_t* frame);
    std::uint32_t DecodeRun(std::int16_t* out, std::uint32_t capacity);
    std::uint32_t DecodePcmRun(std::int16_t* out, std::uint64_t frames);
    std::uint32_t DecodeImaRun(std::int16_t* out, std::uint64_t frames);
    std::uint32_t DecodeAdpcmRun(std::int16_t* out, std::uint64_t frames);
    PartSpan SpanAt(std::uint64_t offset, std::uint64_t maxLength);
    Bytes ReadBytes(std::uint64_t offset, std::size_t size, bool endAllowed);
    Bytes GatherBytesAt(std::uint64_t offset, std::size_t size, bool endAllowed);
    StepStatus ReadAdpcmFrame(std::int16_t* frame);
    StepStatus ReadImaFrame(std::int16_t* frame);
    StepStatus ReadPcmFrame(std::int16_t* frame, std::uint64_t start, bool endAllowed);
    ReadStatus CheckInterleavedEnd();
    FramesRead Fail(std::uint32_t frames);

    Assets::PartSource source_;
    BlockQueue queue_;
    std::unique_ptr<InterleavedStreams> interleaved_;
    std::unique_ptr<VorbisDecoder> vorbis_;
    bool failed_ = false;
    bool prepared_ = false;

    AdpcmHeader adpcmHeader_;
    AdpcmDecoder adpcm_;
    ImaDecoder ima_;
    std::optional<std::uint64_t> total_; // frames, once known
    std::uint64_t frameIndex_ = 0;
    std::optional<std::int16_t> stash_; // the second frame of an IMA byte in mono

    std::array<std::uint8_t, GatherBytes> gather_{};
    std::uint64_t gatherOffset_ = 0;
    std::size_t gatherSize_ = 0;
    std::size_t gathered_ = 0;
    bool gatherComplete_ = false;
    bool gatherStarted_ = false;
};

} // namespace Engine::Audio::Decode
