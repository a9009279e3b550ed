/*
 * Carries a movie's audio from the file through FFmpeg's container reader, decoder and converter
 * into the public samples vector. Open builds that chain and must succeed with HasAudio true
 * before DecodeNext or Seek, which use its pointers unchecked. Each DecodeNext replaces samples
 * and sets samplesStart and convertedEnd, while the player consumes them through readIndex and
 * nextOutput. Seek resets the decoder, converter and positions together, so that nothing from the
 * old place is mixed into the new one.
 */
#include "audio/media/MovieInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace Engine::Audio::Media {

MovieInput::MovieInput(OpenRequest request) : request_(std::move(request)) {}

MovieInput::~MovieInput() {
    // The container goes first because it reads through io_. It leaves a custom reader to its
    // owner, so io_ is freed here, with the buffer taken from io_ itself since FFmpeg may have
    // replaced the one it was given.
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    avcodec_free_context(&codec_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&resampler_);
}

// Returns false so that a caller can return the result directly. Nothing in this class clears the
// text, so one failure marks the input for the rest of its life.
bool MovieInput::Fail(const char* text) {
    error_ = text;
    return false;
}

int MovieInput::ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto& input = *static_cast<MovieInput*>(opaque);
    input.file_.read(reinterpret_cast<char*>(buffer), size);
    const auto count = static_cast<int>(input.file_.gcount());
    // A short read near the end of the file still delivers its bytes; the end is reported by the
    // next read, which gets none.
    if (count > 0)
        return count;
    return input.file_.bad() ? AVERROR(EIO) : AVERROR_EOF;
}

// Offsets here count from the movie's first byte: with the movie at byte 4096 of the file, a seek
// to 100 moves the file to 4196 and returns 100.
std::int64_t MovieInput::SeekInput(void* opaque, std::int64_t offset, int whence) {
    auto& input = *static_cast<MovieInput*>(opaque);
    if (whence == AVSEEK_SIZE)
        return input.available_;
    // A read that met the end leaves the stream in a failed state, in which tellg would give -1
    // and the seek would not work.
    input.file_.clear();
    whence &= ~AVSEEK_FORCE;
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<std::int64_t>(input.file_.tellg()) - input.request_.offset;
    else if (whence == SEEK_END)
        base = input.available_;
    else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    // Tests for overflow before the addition, since signed overflow is undefined.
    if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset))
        return AVERROR(EINVAL);
    const std::int64_t target = base + offset;
    if (target < 0 || target > input.available_)
        return AVERROR(EINVAL);
    input.file_.seekg(input.request_.offset + target);
    return input.file_.fail() ? AVERROR(EIO) : target;
}

bool MovieInput::Open() {
    // Opening at the end lets tellg give the file size; the position is set back to the movie's
    // start below.
    file_.open(std::filesystem::path(request_.path), std::ios::binary | std::ios::ate);
    const std::int64_t size = file_ ? static_cast<std::int64_t>(file_.tellg()) : -1;
    if (!file_ || size < 0 || request_.offset < 0 || request_.offset >= size)
        return Fail("Cannot open movie audio file");
    // Counts to the end of the file, so data after the movie in a larger file is within reach of
    // the reader too.
    available_ = size - request_.offset;
    file_.seekg(request_.offset);
    return OpenContainer() && (!HasAudio() || OpenDecoder());
}

bool MovieInput::OpenContainer() {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IoBufferBytes));
    if (!buffer)
        return Fail("Cannot allocate movie input buffer");
    io_ = avio_alloc_context(buffer, static_cast<int>(IoBufferBytes), 0, this, &MovieInput::ReadPacket,
                             nullptr, &MovieInput::SeekInput);
    if (!io_) {
        // No context owns the buffer yet, so it is freed here; after this point the destructor
        // does it through io_.
        av_free(buffer);
        return Fail("Cannot create movie input reader");
    }
    format_ = avformat_alloc_context();
    if (!format_)
        return Fail("Cannot create movie container reader");
    // The reader must be in place before the open call, which gets no file name to open by itself.
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* container = av_find_input_format(request_.bink ? "bink" : "mov");
    // On failure the format context is freed and its pointer cleared.
    if (avformat_open_input(&format_, nullptr, container, nullptr) < 0 ||
        avformat_find_stream_info(format_, nullptr) < 0)
        return Fail("Cannot read movie audio container");

    std::vector<int> audio;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audio.push_back(static_cast<int>(i));
    if (audio.empty())
        return true;
    // The track counts audio streams alone: with streams video, audio, audio, track 1 selects
    // stream 2.
    track_ =
        request_.track >= 0 && request_.track < static_cast<std::int32_t>(audio.size()) ? request_.track : 0;
    streamIndex_ = audio[static_cast<std::size_t>(track_)];
    return true;
}

bool MovieInput::OpenDecoder() {
    const AVStream* stream = format_->streams[streamIndex_];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder || !(codec_ = avcodec_alloc_context3(decoder)) ||
        avcodec_parameters_to_context(codec_, stream->codecpar) < 0)
        return Fail("Cannot create movie audio decoder");
    codec_->pkt_timebase = stream->time_base;
    // Limits the frame size the decoder accepts; ConvertFrame tests the same budget again before
    // it sizes its output.
    codec_->max_samples = DecodeBudget;
    if (avcodec_open2(codec_, decoder, nullptr) < 0 || codec_->sample_rate < 1 ||
        codec_->ch_layout.nb_channels < 1)
        return Fail("Invalid movie audio format");
    rate_ = codec_->sample_rate;
    // Mono stays mono and every other layout becomes stereo, so a six-channel track is mixed down.
    channels_ = codec_->ch_layout.nb_channels == 1 ? 1 : 2;

    AVChannelLayout in{};
    // A stream may give a channel count without saying which speakers they are; the default layout
    // for that count lets the converter mix them.
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, codec_->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&in, &codec_->ch_layout);
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels_);
    const bool converts = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, rate_, &in,
                                              codec_->sample_fmt, codec_->sample_rate, 0, nullptr) >= 0 &&
                          resampler_ && swr_init(resampler_) >= 0;
    // Both layouts are released before the result is tested, so the failing path frees them as
    // well.
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (!converts)
        return Fail("Cannot convert movie audio format");
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_)
        return Fail("Cannot allocate movie audio decoder state");
    return true;
}

bool MovieInput::ConvertFrame() {
    if (frame_->nb_samples > DecodeBudget)
        return Fail("Movie audio frame exceeds the decode budget");
    // A frame without a timestamp continues where the last conversion ended.
    std::int64_t position = convertedEnd;
    const std::int64_t stamp =
        frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
    if (stamp != AV_NOPTS_VALUE)
        position = av_rescale_q(stamp, format_->streams[streamIndex_]->time_base, AVRational{1, rate_}) -
                   std::llrint(rate_ * request_.startTime);
    // This is an upper bound that includes frames held in the converter, so samples is sized to it
    // first and cut to the real count afterwards.
    const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
    if (room < 0 || room > DecodeBudget)
        return Fail("Movie conversion exceeds the decode budget");
    samples.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels_));
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(samples.data())};
    const int converted = swr_convert(
        resampler_, out, room, const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
    if (converted < 0)
        return Fail("Movie audio conversion failed");
    samples.resize(static_cast<std::size_t>(converted) * static_cast<std::size_t>(channels_));
    // Unread samples have been overwritten by now, so the caller must use them up before it asks
    // for more.
    readIndex = 0;
    samplesStart = position;
    convertedEnd = position + converted;
    decodedFrames_ += static_cast<std::uint64_t>(converted);
    return converted > 0;
}

bool MovieInput::FlushConversion() {
    constexpr int Room = 4096;
    samples.resize(static_cast<std::size_t>(Room) * static_cast<std::size_t>(channels_));
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(samples.data())};
    // A null input drains what the converter still holds. The end is declared when a call yields
    // nothing, so DecodeNext has to be called again after a flush that gave frames.
    const int flushed = swr_convert(resampler_, out, Room, nullptr, 0);
    if (flushed < 0) {
        samples.clear();
        return Fail("Cannot finish movie audio conversion");
    }
    samples.resize(static_cast<std::size_t>(flushed) * static_cast<std::size_t>(channels_));
    readIndex = 0;
    samplesStart = convertedEnd;
    convertedEnd += flushed;
    decodedFrames_ += static_cast<std::uint64_t>(flushed);
    ended_ = flushed == 0;
    return flushed > 0;
}

bool MovieInput::DecodeNext() {
    // Bounds the packets read in one call, for instance through a long run of video. Running out
    // returns false with neither an error nor the end set, and the caller may try again.
    for (int round = 0; round < MaxRounds; ++round) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received >= 0) {
            const bool converted = ConvertFrame();
            av_frame_unref(frame_);
            return converted;
        }
        if (received == AVERROR_EOF)
            return FlushConversion();
        if (received != AVERROR(EAGAIN) || draining_)
            return Fail("Movie audio decoding failed");
        const int read = av_read_frame(format_, packet_);
        if (read == AVERROR_EOF) {
            // The null packet makes the decoder give out its delayed frames; it then reports the
            // end, which leads to FlushConversion.
            draining_ = true;
            if (avcodec_send_packet(codec_, nullptr) < 0)
                return Fail("Cannot drain movie audio decoder");
            continue;
        }
        if (read < 0)
            return Fail("Cannot read movie audio packet");
        const bool ours = packet_->stream_index == streamIndex_;
        const int sent = ours ? avcodec_send_packet(codec_, packet_) : 0;
        // The packet is released before the result is tested, whether it was ours, foreign or
        // refused.
        av_packet_unref(packet_);
        if (sent < 0)
            return Fail("Cannot submit movie audio packet");
    }
    return false;
}

bool MovieInput::Seek(double seconds) {
    const AVStream* stream = format_->streams[streamIndex_];
    const double start = request_.startTime + seconds;
    // Keeps the microsecond and frame values below within 64 bits. This refusal sets no error
    // text.
    if (!std::isfinite(start) || std::fabs(start) > 9223372036854.775 ||
        seconds > 9223372036854775808.0 / rate_)
        return false;
    // Decoding starts a little early so the decoder has settled at the target: 1024 frames at
    // 48000 Hz are about 0.021 s. The frames before nextOutput are skipped by the player.
    const int preroll = std::max(codec_->frame_size, stream->codecpar->seek_preroll);
    const double target = std::max(start - static_cast<double>(preroll) / rate_, request_.startTime);
    const std::int64_t stamp =
        av_rescale_q(std::llrint(target * 1000000.0), AVRational{1, 1000000}, stream->time_base);
    if (av_seek_frame(format_, streamIndex_, stamp, AVSEEK_FLAG_BACKWARD) < 0)
        return Fail("Cannot seek movie audio");
    // Also ends the draining state, so that a movie played to its end can decode again.
    avcodec_flush_buffers(codec_);
    av_packet_unref(packet_);
    av_frame_unref(frame_);
    swr_close(resampler_);
    if (swr_init(resampler_) < 0)
        return Fail("Cannot reset movie audio conversion");
    samples.clear();
    readIndex = 0;
    // samplesStart keeps its old value, which does no harm because samples is empty and the next
    // conversion sets it.
    nextOutput = convertedEnd = std::llrint(rate_ * seconds);
    draining_ = false;
    ended_ = false;
    decodedFrames_ = 0;
    return true;
}

} // namespace Engine::Audio::Media
