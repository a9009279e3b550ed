/*
 * Pulls packets from the Ogg layer, decodes them with FFmpeg and hands out clamped 16-bit frames.
 * The first three packets go through ProcessHeader, and the third opens the codec; later ones get
 * a duration from the parser, which ProcessPacket compares with the page granules to find the part
 * of the decoded frame to keep. That part is the window from windowFirst_ to windowEnd_ within
 * frame_, so one decoded packet can serve several NextFrames calls, and the next is fetched when
 * the window is empty. Waiting leaves the state as it is for a later call.
 */
#include "audio/decode/VorbisDecoder.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavutil/mem.h>
}

namespace Engine::Audio::Decode {

namespace {

constexpr std::uint64_t LargestExtradata = 2147483583; // 2^31 - 65: FFmpeg's limit with its padding

// Whether the comment header is well formed: a vendor string, a comment count, the comments (all lengths
// 32-bit little-endian, each inside the packet) and a framing byte with bit 0 set.
bool CommentHeaderValid(const std::vector<std::uint8_t>& packet) {
    // Skips the type byte and the "vorbis" mark; ProcessHeader has checked that the packet holds
    // these 7 bytes, so the subtractions below cannot wrap.
    std::uint64_t at = 7;
    const auto text = [&]() {
        if (packet.size() - at < 4)
            return false;
        const std::uint32_t length = LoadU32(packet.data() + at);
        at += 4;
        // Compares with the bytes left instead of adding to the position, which keeps at within
        // the packet for a length as large as 0xFFFFFFFF.
        if (packet.size() - at < length)
            return false;
        at += length;
        return true;
    };
    if (!text() || packet.size() - at < 4)
        return false;
    const std::uint32_t comments = LoadU32(packet.data() + at);
    at += 4;
    // A false, huge count ends early, because each comment takes at least the 4 bytes of its
    // length.
    for (std::uint32_t i = 0; i < comments; ++i)
        if (!text())
            return false;
    return at < packet.size() && (packet[at] & 1);
}

// Whether no sample is infinite or not a number: no exponent field is all ones.
bool AllFinite(const float* samples, std::uint32_t count) {
    std::uint32_t nonFinite = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, samples + i, sizeof bits);
        nonFinite |= (bits & 0x7F800000u) == 0x7F800000u;
    }
    return nonFinite == 0;
}

// A finite sample clamped to [-1, 1], scaled by 32767 and truncated toward zero.
std::int16_t ToSample16(float sample) {
    // 0.5 gives 16383 and -1.0 gives -32767, so -32768 does not occur. A NaN would pass through
    // the clamp and make the conversion undefined, hence the AllFinite check first.
    return static_cast<std::int16_t>(static_cast<double>(std::clamp(sample, -1.0f, 1.0f)) * 32767.0);
}

void AppendXiphLength(std::vector<std::uint8_t>& out, std::size_t length) {
    // A length of 600 becomes 255, 255, 90; a length of 255 becomes 255, 0, since a byte below 255
    // ends the number.
    for (; length >= 255; length -= 255)
        out.push_back(255);
    out.push_back(static_cast<std::uint8_t>(length));
}

} // namespace

// The channels and rate are read before the source is moved into ogg_, which holds because the
// class declares ogg_ after them.
VorbisDecoder::VorbisDecoder(Assets::PartSource source)
    : channels_(source.channels), rate_(source.sampleRate), ogg_(std::move(source)) {}

// These calls accept null pointers, so a decoder that never opened its codec, or failed halfway,
// is released the same way. The codec context frees its extradata too.
VorbisDecoder::~VorbisDecoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_vorbis_parse_free(&parser_);
    avcodec_free_context(&codec_);
}

StepStatus VorbisDecoder::ProcessHeader(const std::vector<std::uint8_t>& packet) {
    constexpr std::uint8_t Types[3] = {1, 3, 5};
    if (packet.size() < 7 || packet[0] != Types[headerCount_] ||
        std::memcmp(packet.data() + 1, "vorbis", 6) != 0)
        return StepStatus::Invalid;
    headers_[headerCount_++] = packet;
    if (headerCount_ < 3)
        return StepStatus::Done;
    ogg_.SetHeadersCollected(true);
    return OpenCodec();
}

StepStatus VorbisDecoder::OpenCodec() {
    const std::vector<std::uint8_t>& identification = headers_[0];
    // The size test comes first because the fixed offsets after it reach byte 29: version 0, the
    // channel count, the rate and the framing bit.
    if (identification.size() < 30 || LoadU32(identification.data() + 7) != 0 ||
        identification[11] != channels_ || LoadU32(identification.data() + 12) != rate_ ||
        !(identification[29] & 1))
        return StepStatus::Invalid;
    if (!CommentHeaderValid(headers_[1]))
        return StepStatus::Invalid;
    // The leading 2 is the packet count minus one. Two lengths are enough, as the third header
    // takes the rest of the bytes.
    std::vector<std::uint8_t> extradata{2};
    AppendXiphLength(extradata, headers_[0].size());
    AppendXiphLength(extradata, headers_[1].size());
    for (const std::vector<std::uint8_t>& header : headers_)
        extradata.insert(extradata.end(), header.begin(), header.end());
    if (extradata.size() > LargestExtradata)
        return StepStatus::Invalid;

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VORBIS);
    if (!codec || !(codec_ = avcodec_alloc_context3(codec)))
        return StepStatus::Invalid;
    // FFmpeg may read past the end of the data, so zeroed padding follows it; the memory must come
    // from FFmpeg's allocator because the context frees it.
    codec_->extradata =
        static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!codec_->extradata)
        return StepStatus::Invalid;
    std::memcpy(codec_->extradata, extradata.data(), extradata.size());
    codec_->extradata_size = static_cast<int>(extradata.size());
    parser_ = av_vorbis_parse_init(codec_->extradata, codec_->extradata_size);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!parser_ || !frame_ || !packet_ || avcodec_open2(codec_, codec, nullptr) < 0)
        return StepStatus::Invalid;
    if (codec_->ch_layout.nb_channels != static_cast<int>(channels_) ||
        codec_->sample_rate != static_cast<int>(rate_))
        return StepStatus::Invalid;
    return StepStatus::Done;
}

StepStatus VorbisDecoder::ProcessPacket() {
    if (ogg_.EndOfStream())
        return StepStatus::Done;
    const std::vector<std::uint8_t>& packet = ogg_.Packet();
    if (headerCount_ < 3)
        return ProcessHeader(packet);

    const int duration = av_vorbis_parse_frame(
        parser_, packet.data(), static_cast<int>(std::min<std::size_t>(packet.size(), INT32_MAX)));
    if (duration <= 0)
        return StepStatus::Invalid;
    ++audioPackets_;
    // A Vorbis block gives output once it overlaps the one before it, so the first audio packet
    // primes the decoder and yields no frames.
    std::int64_t count = audioPackets_ == 1 ? 0 : duration;
    std::int64_t first = 0;
    const std::int64_t granule = ogg_.PacketGranule();
    if (!tracking_ && granule != -1) {
        position_ = granule;
        tracking_ = true;
    } else if (tracking_) {
        if (position_ > std::numeric_limits<std::int64_t>::max() - duration)
            return StepStatus::Invalid;
        position_ += duration;
        // With position_ at 576 and a granule of 448, the excess is 128. On the second audio
        // packet the first 128 frames are dropped; on the last packet of the end page the final
        // 128 are.
        if (granule != -1 && position_ > granule && (ogg_.LastOfEndPage() || audioPackets_ == 2)) {
            const std::int64_t excess = position_ - granule;
            if (excess > count)
                return StepStatus::Invalid;
            count -= excess;
            if (!ogg_.LastOfEndPage())
                first = excess;
        }
        // The page's granule replaces the running sum, so a difference does not carry over to
        // later packets.
        if (granule != -1)
            position_ = granule;
    }
    return DecodePacket(packet, first, count);
}

StepStatus VorbisDecoder::DecodePacket(const std::vector<std::uint8_t>& packet, std::int64_t first,
                                       std::int64_t count) {
    av_packet_unref(packet_);
    if (av_new_packet(packet_, static_cast<int>(packet.size())) < 0)
        return StepStatus::Invalid;
    if (!packet.empty())
        std::memcpy(packet_->data, packet.data(), packet.size());
    if (avcodec_send_packet(codec_, packet_) < 0)
        return StepStatus::Invalid;
    // This releases the samples of the previous window, which NextFrames has used up before it
    // asks for another packet.
    av_frame_unref(frame_);
    const int received = avcodec_receive_frame(codec_, frame_);
    // No frame yet is normal while none is expected, as after the first audio packet; the window
    // then stays empty and NextFrames goes on.
    if (received == AVERROR(EAGAIN))
        return count == 0 ? StepStatus::Done : StepStatus::Invalid;
    if (received < 0)
        return StepStatus::Invalid;
    if (frame_->format != AV_SAMPLE_FMT_FLTP ||
        frame_->ch_layout.nb_channels != static_cast<int>(channels_) || frame_->nb_samples < first + count)
        return StepStatus::Invalid;
    windowFirst_ = first;
    windowEnd_ = first + count;
    return StepStatus::Done;
}

FrameResult VorbisDecoder::NextFrames(std::int16_t* out, std::uint32_t capacity) {
    if (failed_)
        return {StepStatus::Invalid, 0};
    // A run of packets without output ends with Waiting after 32, which bounds the work of one
    // call.
    for (int packets = 0; windowFirst_ >= windowEnd_; ++packets) {
        if (ogg_.EndOfStream())
            return {StepStatus::Done, 0};
        if (packets >= MaxPacketsPerFrame)
            return {StepStatus::Waiting, 0};
        StepStatus status = ogg_.NextPacket();
        if (status == StepStatus::Done)
            status = ProcessPacket();
        if (status != StepStatus::Done) {
            failed_ = status == StepStatus::Invalid;
            return {status, 0};
        }
    }
    // The capacity must be at least 1, because Done with 0 frames tells the caller that the stream
    // has ended.
    const auto frames =
        static_cast<std::uint32_t>(std::min<std::int64_t>(capacity, windowEnd_ - windowFirst_));
    std::array<const float*, 2> planes{};
    if (channels_ > planes.size()) {
        failed_ = true;
        return {StepStatus::Invalid, 0};
    }
    // All channels are checked before the first sample is written, so a failing call leaves out
    // untouched.
    for (std::uint32_t channel = 0; channel < channels_; ++channel) {
        planes[channel] = reinterpret_cast<const float*>(frame_->extended_data[channel]) + windowFirst_;
        if (!AllFinite(planes[channel], frames)) {
            failed_ = true;
            return {StepStatus::Invalid, 0};
        }
    }
    if (channels_ == 2)
        for (std::uint32_t i = 0; i < frames; ++i) {
            out[2 * i] = ToSample16(planes[0][i]);
            out[2 * i + 1] = ToSample16(planes[1][i]);
        }
    else
        for (std::uint32_t i = 0; i < frames; ++i)
            out[i] = ToSample16(planes[0][i]);
    windowFirst_ += frames;
    return {StepStatus::Done, frames};
}

} // namespace Engine::Audio::Decode
