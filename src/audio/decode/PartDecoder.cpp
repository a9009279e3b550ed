/*
 * Delivers 16-bit frames from a part in one of five codecs, behind one call that can stop and
 * resume. ReadFrames prepares the codec once, then takes whole runs from DecodeRun where the bytes
 * lie together and single frames from ReadFrame elsewhere. frameIndex_ is the position all byte
 * offsets are derived from, and just ReadFrames advances it. total_ is the length once known:
 * Prepare sets it where the part's size or header gives it, otherwise the read that meets the end
 * does. ReadBytes hides whether bytes come straight from the part or through the interleaved
 * reader.
 */
#include "audio/decode/PartDecoder.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Engine::Audio::Decode {

namespace {

using Assets::CodecKind;

bool Is(const Assets::PartSource& source, CodecKind kind) {
    return source.codecKind == static_cast<std::uint32_t>(kind);
}

bool PartValid(const Assets::PartSource& source) {
    if ((source.channels != 1 && source.channels != 2) || source.sampleRate == 0 || source.streamCount < 1 ||
        source.streamCount > InterleavedStreams::MaxStreams || source.streamIndex >= source.streamCount)
        return false;
    // Silence carries no bytes at all, just a length; every other codec needs bytes and must leave
    // silenceLength at zero.
    if (Is(source, CodecKind::Silence))
        return source.streamCount == 1 && !source.residentData && !source.streamFile && source.offset == 0 &&
               source.size == 0;
    if (source.silenceLength != 0 || source.size == 0 || (!source.residentData && !source.streamFile))
        return false;
    const std::uint64_t length = source.residentData ? source.residentData->size() : source.streamFile->size;
    // Written as a subtraction because offset + size could wrap around and pass the test.
    return source.offset <= length && source.size <= length - source.offset;
}

} // namespace

PartDecoder::PartDecoder(Assets::PartSource source) {
    BindSource(std::move(source));
}

// Returns the decoder to its unprepared state for a new part. Codec state, stash and gathering
// state all belong to the old part and must go together: a stashed sample left behind would be
// played as a frame of the new one.
void PartDecoder::BindSource(Assets::PartSource source) {
    source_ = std::move(source);
    interleaved_.reset();
    vorbis_.reset();
    adpcmHeader_ = AdpcmHeader{};
    adpcm_.Reset();
    ima_ = ImaDecoder{};
    total_.reset();
    frameIndex_ = 0;
    stash_.reset();
    gather_ = {};
    gatherOffset_ = 0;
    gatherSize_ = 0;
    gathered_ = 0;
    gatherComplete_ = false;
    gatherStarted_ = false;
    prepared_ = false;
    failed_ = !PartValid(source_);
    // Vorbis is left out because OggPackets makes its own interleaved reader. The other codecs
    // share this one through ReadBytes.
    if (!failed_ && source_.streamCount > 1 && !Is(source_, CodecKind::Vorbis))
        interleaved_ = std::make_unique<InterleavedStreams>(source_, source_.streamCount, BlockQueue{});
}

// Failure is permanent until the next BindSource, but the frames written before it are still
// reported to the caller.
FramesRead PartDecoder::Fail(std::uint32_t frames) {
    failed_ = true;
    return {ReadStatus::Failed, frames};
}

// Writes up to count interleaved frames, so out needs room for count times channels samples. A
// waiting result can carry frames too: they are already counted in frameIndex_, and the next call
// goes on after them.
FramesRead PartDecoder::ReadFrames(std::int16_t* out, std::uint32_t count) {
    if (failed_ || !out || count == 0)
        return {ReadStatus::Failed, 0};
    if (!prepared_) {
        const StepStatus status = Prepare();
        if (status == StepStatus::Invalid)
            return Fail(0);
        if (status == StepStatus::Waiting)
            return {ReadStatus::Waiting, 0};
        prepared_ = true;
    }
    const std::uint32_t limit = std::min(count, MaxFramesPerRead);
    const std::uint32_t channels = source_.channels;
    std::uint32_t written = 0;
    // Vorbis frames come a decoded packet at a time.
    while (vorbis_ && written < limit && !total_) {
        const FrameResult result =
            vorbis_->NextFrames(out + std::size_t{written} * channels, limit - written);
        written += result.frames;
        frameIndex_ += result.frames;
        if (result.status == StepStatus::Invalid)
            return Fail(written);
        if (result.status == StepStatus::Waiting)
            return {ReadStatus::Waiting, written};
        // Done without frames means the stream is over. Setting total_ to the current index ends
        // this loop and also keeps the loop below from running.
        if (result.frames == 0)
            total_ = frameIndex_;
    }
    // Room for two samples even in mono, since ReadFrame may write both; decoding straight into
    // out could write one sample past its end.
    std::array<std::int16_t, 2> frame{};
    while (written < limit && (!total_ || frameIndex_ < *total_)) {
        // Whole runs of frames whose bytes lie together; the frames around them one at a time.
        const std::uint32_t run = DecodeRun(out + std::size_t{written} * channels, limit - written);
        if (run > 0) {
            frameIndex_ += run;
            written += run;
            continue;
        }
        const StepStatus status = ReadFrame(frame.data());
        if (status == StepStatus::Invalid)
            return Fail(written);
        if (status == StepStatus::Waiting)
            return {ReadStatus::Waiting, written};
        // ReadFrame can discover the end while asked for a frame. It then sets total_ to the
        // current index, and what is in frame must not be delivered.
        if (total_ && *total_ == frameIndex_)
            break;
        std::memcpy(out + std::size_t{written} * channels, frame.data(), channels * sizeof(std::int16_t));
        ++frameIndex_;
        ++written;
    }
    // The last frames come with the finished status when the length is known. If it is not, a read
    // that fills up exactly at the end reports delivered, and the next one finds the end with no
    // frames.
    if (!total_ || frameIndex_ < *total_)
        return {ReadStatus::Delivered, written};
    // If this check waits, later calls skip decoding because frameIndex_ already equals total_,
    // and just repeat the check.
    if (Is(source_, CodecKind::Adpcm46) && interleaved_) {
        const ReadStatus status = CheckInterleavedEnd();
        if (status == ReadStatus::Failed)
            return Fail(written);
        return {status, written};
    }
    return {ReadStatus::Finished, written};
}

// An interleaved stream of 4/6-bit codes must end exactly where its header says.
ReadStatus PartDecoder::CheckInterleavedEnd() {
    // Asks for one byte beyond the stated size. Done without data is the one good answer: a byte
    // there means the stream is longer than its header says.
    const Bytes extra = ReadBytes(adpcmHeader_.totalSize, 1, true);
    if (extra.status == StepStatus::Waiting)
        return ReadStatus::Waiting;
    if (extra.status == StepStatus::Invalid || extra.data)
        return ReadStatus::Failed;
    return ReadStatus::Finished;
}

// After a wait this runs again from the start, so each codec stores its results only once the
// reads they depend on are done.
StepStatus PartDecoder::Prepare() {
    const std::uint32_t channels = source_.channels;
    switch (static_cast<CodecKind>(source_.codecKind)) {
    case CodecKind::Pcm16:
        // The size of an interleaved part covers all its streams, so it says nothing about the
        // length of this one. total_ stays unset and ReadPcmFrame finds the end.
        if (!interleaved_) {
            if (source_.size % (2 * channels) != 0)
                return StepStatus::Invalid;
            total_ = source_.size / (2 * channels);
        }
        return StepStatus::Done;
    case CodecKind::Adpcm46: {
        const Bytes header = ReadBytes(0, AdpcmDecoder::HeaderSize, false);
        if (header.status != StepStatus::Done)
            return header.status;
        const AdpcmHeader parsed = AdpcmDecoder::ParseHeader(header.data, AdpcmDecoder::HeaderSize, channels);
        if (!parsed.valid || (!interleaved_ && parsed.totalSize != source_.size))
            return StepStatus::Invalid;
        const std::size_t channelBytes = AdpcmDecoder::ChannelHeaderSize * channels;
        const Bytes channelHeaders = ReadBytes(AdpcmDecoder::HeaderSize, channelBytes, false);
        if (channelHeaders.status != StepStatus::Done)
            return channelHeaders.status;
        // The channel headers follow the main header directly and give each channel's starting
        // state, so no frame can be decoded before this.
        if (!adpcm_.InitChannels(parsed, channelHeaders.data, channelBytes))
            return StepStatus::Invalid;
        adpcmHeader_ = parsed;
        total_ = parsed.totalFrames;
        return StepStatus::Done;
    }
    case CodecKind::ImaAdpcm: {
        // The header is followed by RawFrames frames of plain 16-bit samples, which must fit in
        // the part. An interleaved part is not tested here; its reads fail if the stream is too
        // short.
        if (!interleaved_ && source_.size < ImaDecoder::HeaderSize + 2ull * ImaDecoder::RawFrames * channels)
            return StepStatus::Invalid;
        const Bytes header = ReadBytes(0, ImaDecoder::HeaderSize, false);
        if (header.status != StepStatus::Done)
            return header.status;
        if (!ima_.ParseHeader(header.data, ImaDecoder::HeaderSize, channels))
            return StepStatus::Invalid;
        if (!interleaved_)
            total_ = ImaDecoder::FrameCount(source_.size, channels, ima_.finalSampleFlag);
        return StepStatus::Done;
    }
    case CodecKind::Vorbis:
        vorbis_ = std::make_unique<VorbisDecoder>(source_);
        return StepStatus::Done;
    case CodecKind::Silence:
        total_ = source_.silenceLength;
        return StepStatus::Done;
    }
    return StepStatus::Invalid;
}

// Decodes the frame at frameIndex_ without advancing it. At an end found on the way it sets total_
// and still returns done, so the caller has to compare total_ before using the frame.
StepStatus PartDecoder::ReadFrame(std::int16_t* frame) {
    switch (static_cast<CodecKind>(source_.codecKind)) {
    case CodecKind::Silence:
        frame[0] = frame[1] = 0;
        return StepStatus::Done;
    case CodecKind::Vorbis: {
        const FrameResult result = vorbis_->NextFrames(frame, 1);
        if (result.status == StepStatus::Done && result.frames == 0)
            total_ = frameIndex_;
        return result.status;
    }
    case CodecKind::Adpcm46:
        return ReadAdpcmFrame(frame);
    case CodecKind::ImaAdpcm:
        // The first RawFrames frames are plain samples behind the header; codes start after them.
        // The stream may not end among the plain samples, hence the false below.
        if (frameIndex_ >= ImaDecoder::RawFrames)
            return ReadImaFrame(frame);
        return ReadPcmFrame(frame, ImaDecoder::HeaderSize, false);
    case CodecKind::Pcm16:
        return ReadPcmFrame(frame, 0, true);
    }
    return StepStatus::Invalid;
}

StepStatus PartDecoder::ReadPcmFrame(std::int16_t* frame, std::uint64_t start, bool endAllowed) {
    const std::uint32_t channels = source_.channels;
    // Two bytes per sample: with start 0, stereo frame 10 begins at byte 2 * 2 * 10 = 40.
    const Bytes bytes = ReadBytes(start + 2ull * channels * frameIndex_, 2 * channels, endAllowed);
    if (bytes.status != StepStatus::Done)
        return bytes.status;
    if (!bytes.data) {
        total_ = frameIndex_;
        return StepStatus::Done;
    }
    for (std::uint32_t channel = 0; channel < channels; ++channel)
        frame[channel] = static_cast<std::int16_t>(LoadU16(bytes.data + 2 * channel));
    return StepStatus::Done;
}

StepStatus PartDecoder::ReadAdpcmFrame(std::int16_t* frame) {
    const std::uint32_t channels = source_.channels;
    const std::uint32_t bits = adpcmHeader_.sixBit ? 6 : 4;
    // A block's codes are shared among the channels, so stereo gets half as many frames from it as
    // mono.
    const std::uint64_t framesPerBlock = adpcmHeader_.codesPerBlock / channels;
    const auto block = static_cast<std::uint32_t>(frameIndex_ / framesPerBlock);
    const std::uint64_t bitOffset = frameIndex_ % framesPerBlock * bits * channels;
    // Codes are packed into 32-bit words, and a frame may straddle two. For stereo 6-bit codes,
    // frame 5 of a block starts at bit 60: bit 28 of word 1. Its 12 bits need (12 + 31 + 28) / 32
    // = 2 words, so 8 bytes are read from 4 bytes into the block.
    const std::size_t length = (bits * channels + 31 + bitOffset % 32) / 32 * 4;
    const std::uint64_t offset =
        std::uint64_t{AdpcmDecoder::BlockOffset(adpcmHeader_, block)} + bitOffset / 32 * 4;
    const Bytes bytes = ReadBytes(offset, length, false);
    if (bytes.status != StepStatus::Done)
        return bytes.status;
    // Runs only with all bytes at hand, because decoding builds on the samples before it and a
    // frame must not be decoded twice after a wait.
    if (!adpcm_.DecodeFrame(bytes.data, length, static_cast<std::uint32_t>(bitOffset % 32), frame, 2))
        return StepStatus::Invalid;
    return StepStatus::Done;
}

StepStatus PartDecoder::ReadImaFrame(std::int16_t* frame) {
    const std::uint32_t channels = source_.channels;
    // Tested before the stash and the data: when the header replaces the last sample, neither may
    // supply that frame.
    if (ima_.finalSampleFlag && total_ && frameIndex_ + 1 == *total_) {
        frame[0] = ima_.finalSample;
        return StepStatus::Done;
    }
    if (stash_) {
        frame[0] = *stash_;
        stash_.reset();
        return StepStatus::Done;
    }
    const Bytes byte = ReadBytes(ImaDecoder::FrameByte(frameIndex_, channels), 1, true);
    if (byte.status != StepStatus::Done)
        return byte.status;
    if (!byte.data) {
        // With a stored final sample the length becomes one more than the current index, so
        // ReadFrames delivers this frame. Without one the length is the current index and the
        // frame is discarded.
        total_ = frameIndex_ + (ima_.finalSampleFlag ? 1 : 0);
        frame[0] = frame[1] = ima_.finalSample;
        return StepStatus::Done;
    }
    const std::array<std::int16_t, 2> samples = ima_.DecodeByte(*byte.data);
    frame[0] = samples[0];
    // A byte holds two codes: one frame in stereo, two frames in mono. The second mono sample
    // waits in stash_ and is handed out before another byte is read.
    if (channels == 2)
        frame[1] = samples[1];
    else
        stash_ = samples[1];
    return StepStatus::Done;
}

// Frames in a row from bytes that lie together in memory, as ReadFrame would give them one by one. Only for
// parts of known length read without an interleaved reader; 0 where the next frame needs ReadFrame (its
// bytes cross a chunk or are not loaded, a stored or stashed IMA sample, the replaced first 4/6-bit frame,
// an invalid code), which then reports what stops there.
std::uint32_t PartDecoder::DecodeRun(std::int16_t* out, std::uint32_t capacity) {
    if (interleaved_ || !total_ || frameIndex_ >= *total_)
        return 0;
    // Capped by the frames left, so a run cannot pass the end of the part.
    const std::uint64_t frames = std::min<std::uint64_t>(capacity, *total_ - frameIndex_);
    switch (static_cast<CodecKind>(source_.codecKind)) {
    case CodecKind::Silence:
        std::fill_n(out, frames * source_.channels, std::int16_t{0});
        return static_cast<std::uint32_t>(frames);
    case CodecKind::Pcm16:
        return DecodePcmRun(out, frames);
    case CodecKind::ImaAdpcm:
        return DecodeImaRun(out, frames);
    case CodecKind::Adpcm46:
        return DecodeAdpcmRun(out, frames);
    case CodecKind::Vorbis:
        break;
    }
    return 0;
}

// The span may be shorter than maxLength where the bytes stop lying together. Callers must work
// out their frames from the returned length.
PartSpan PartDecoder::SpanAt(std::uint64_t offset, std::uint64_t maxLength) {
    queue_.Prefetch(source_, offset);
    return ReadPartSpan(queue_, source_, offset, maxLength);
}

std::uint32_t PartDecoder::DecodePcmRun(std::int16_t* out, std::uint64_t frames) {
    const std::uint32_t frameBytes = 2 * source_.channels;
    const PartSpan span = SpanAt(frameIndex_ * frameBytes, frames * frameBytes);
    if (span.status != StepStatus::Done)
        return 0;
    // Rounds down to whole frames: 10 bytes of stereo give 2 frames. The frame cut in two is left
    // for ReadFrame, as the next run then has a count of 0.
    const std::size_t count = span.length / frameBytes;
    // The stored samples are little-endian, as the host's are: one block copy.
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(out, span.data, count * frameBytes);
    else
        for (std::size_t i = 0; i < count * source_.channels; ++i)
            out[i] = static_cast<std::int16_t>(LoadU16(span.data + 2 * i));
    return static_cast<std::uint32_t>(count);
}

std::uint32_t PartDecoder::DecodeImaRun(std::int16_t* out, std::uint64_t frames) {
    // Plain samples and a stashed sample both come from ReadFrame; starting a run over a stash
    // would drop that sample.
    if (frameIndex_ < ImaDecoder::RawFrames || stash_)
        return 0;
    // Frames of whole data bytes before the stored final sample; with no stash a mono frame starts a byte.
    const std::uint64_t dataFrames = *total_ - frameIndex_ - (ima_.finalSampleFlag ? 1 : 0);
    const std::uint32_t framesPerByte = source_.channels == 1 ? 2 : 1;
    // Whole bytes only: 7 mono frames give 3 bytes and so 6 frames. ReadFrame then decodes the
    // seventh and stashes its partner.
    const std::uint64_t bytes = std::min(frames, dataFrames) / framesPerByte;
    if (bytes == 0)
        return 0;
    const PartSpan span = SpanAt(ImaDecoder::FrameByte(frameIndex_, source_.channels), bytes);
    if (span.status != StepStatus::Done || span.length == 0)
        return 0;
    ima_.DecodeBytes(span.data, span.length, out);
    return static_cast<std::uint32_t>(span.length * framesPerByte);
}

std::uint32_t PartDecoder::DecodeAdpcmRun(std::int16_t* out, std::uint64_t frames) {
    const std::uint32_t channels = source_.channels;
    const std::uint32_t frameBits = (adpcmHeader_.sixBit ? 6 : 4) * channels;
    const std::uint64_t framesPerBlock = adpcmHeader_.codesPerBlock / channels;
    const auto block = static_cast<std::uint32_t>(frameIndex_ / framesPerBlock);
    const std::uint64_t inBlock = frameIndex_ % framesPerBlock;
    // A run stops at the end of its block, because BlockOffset gives the next block's place; the
    // next run starts there.
    frames = std::min(frames, framesPerBlock - inBlock);
    const std::uint64_t firstBit = inBlock * frameBits;
    // The end is rounded up to a whole word. Stereo 6-bit codes from frame 5 for 10 frames cover
    // bits 60 to 179, so words 1 to 5 are read: 20 bytes, with decoding starting at bit 28.
    const std::uint64_t endWord = (firstBit + frames * frameBits + 31) / 32;
    const std::uint64_t offset =
        std::uint64_t{AdpcmDecoder::BlockOffset(adpcmHeader_, block)} + firstBit / 32 * 4;
    const PartSpan span = SpanAt(offset, (endWord - firstBit / 32) * 4);
    if (span.status != StepStatus::Done)
        return 0;
    // The decoder's own count is returned, since the span may hold fewer frames than asked for;
    // ReadFrames advances by just that many.
    return static_cast<std::uint32_t>(
        adpcm_.DecodeFrames(span.data, span.length, static_cast<std::uint32_t>(firstBit % 32), frames, out));
}

// Done with data means all size bytes are there; done with null means the stream ends exactly at
// offset, which only callers passing endAllowed accept.
PartDecoder::Bytes PartDecoder::ReadBytes(std::uint64_t offset, std::size_t size, bool endAllowed) {
    if (interleaved_)
        return GatherBytesAt(offset, size, endAllowed);
    if (endAllowed && offset == source_.size)
        return {StepStatus::Done, nullptr};
    if (offset > source_.size)
        return {};
    queue_.Prefetch(source_, offset);
    const PartBytes bytes = ReadPartBytes(queue_, source_, offset, size);
    return {bytes.status, bytes.data};
}

// Reads through the interleaved reader collect the bytes in the gathering buffer; a read that got only
// part of them continues where it stopped on the next call.
PartDecoder::Bytes PartDecoder::GatherBytesAt(std::uint64_t offset, std::size_t size, bool endAllowed) {
    if (size > GatherBytes)
        return {};
    // Offset and size identify a request. Repeating them after a wait keeps the bytes gathered so
    // far: a 4-byte read that got 3 asks for 1 more at offset + 3. Another request starts over and
    // overwrites the buffer, so a returned pointer must be used before then.
    if (!gatherStarted_ || offset != gatherOffset_ || size != gatherSize_) {
        gatherStarted_ = true;
        gatherOffset_ = offset;
        gatherSize_ = size;
        gathered_ = 0;
        gatherComplete_ = false;
    }
    while (!gatherComplete_) {
        const InterleavedRead read = interleaved_->Read(source_.streamIndex, offset + gathered_,
                                                        gather_.data() + gathered_, size - gathered_);
        gathered_ += read.copied;
        if (read.status != StepStatus::Done)
            return {read.status, nullptr};
        // An end before the first byte completes the request without data. An end after some of
        // the bytes cuts a value in two and is refused.
        if (gathered_ == size || (read.ended && gathered_ == 0))
            gatherComplete_ = true;
        else
            return {};
    }
    if (gathered_ < size)
        return endAllowed ? Bytes{StepStatus::Done, nullptr} : Bytes{};
    return {StepStatus::Done, gather_.data()};
}

} // namespace Engine::Audio::Decode
