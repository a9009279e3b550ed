#include "movies/MovieDecoder.h"

#include "core/Log.h"
#include "core/config/GameSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace Engine::Movies {

namespace {

bool PictureSizeFits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= MaxPicturePixels;
}

// Where the Bink data starts: 0 or 30 when "BIK" stands there; -1 otherwise.
std::int64_t BinkBaseOffset(const std::filesystem::path& path) {
    Files::InputFile file;
    if (!file.Open(path))
        return -1;
    for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{30}}) {
        char magic[3] = {};
        if (file.Seek(offset) && file.Read(magic, 3) == 3 && std::memcmp(magic, "BIK", 3) == 0)
            return offset;
    }
    return -1;
}

const AVStream* VideoStream(const MovieDecoder& decoder) {
    return decoder.format->streams[decoder.stream];
}

bool CountVideoPackets(MovieDecoder& decoder) {
    const AVStream* stream = VideoStream(decoder);
    std::int64_t count = 0;
    while (av_read_frame(decoder.format, decoder.packet) >= 0) {
        if (decoder.packet->stream_index == decoder.stream)
            ++count;
        av_packet_unref(decoder.packet);
    }
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (count < 1 || count > INT32_MAX || !SeekVideoStream(start))
        return false;
    decoder.frameCount = static_cast<std::uint32_t>(count);
    return true;
}

bool FindFrameCount(MovieDecoder& decoder) {
    const AVStream* stream = VideoStream(decoder);
    std::int64_t count = stream->nb_frames;
    if (count < 1 && stream->duration != AV_NOPTS_VALUE && stream->duration >= 1)
        count = av_rescale_q(stream->duration, stream->time_base,
                             AVRational{static_cast<int>(decoder.rateDen), static_cast<int>(decoder.rateNum)});
    if (count < 1)
        return CountVideoPackets(decoder);
    if (count > INT32_MAX)
        return false;
    decoder.frameCount = static_cast<std::uint32_t>(count);
    return true;
}

bool OpenContainer(MovieDecoder& decoder, const std::filesystem::path& path, bool bink) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IoBufferBytes));
    if (!buffer)
        return false;
    decoder.io = avio_alloc_context(buffer, IoBufferBytes, 0, &decoder.input, &ReadPacket, nullptr, &SeekInput);
    if (!decoder.io) {
        av_free(buffer);
        return false;
    }
    decoder.format = avformat_alloc_context();
    if (!decoder.format)
        return false;
    decoder.format->pb = decoder.io;
    decoder.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* container = av_find_input_format(bink ? "bink" : "mov");
    if (avformat_open_input(&decoder.format, nullptr, container, nullptr) < 0) {
        Log::WarnFormatted("movie-dec: avformat_open_input failed for '%s' (+%lld)",
                           reinterpret_cast<const char*>(path.u8string().c_str()),
                           static_cast<long long>(decoder.input.baseOffset));
        return false;
    }
    return true;
}

bool OpenVideoDecoder(MovieDecoder& decoder) {
    if (avformat_find_stream_info(decoder.format, nullptr) < 0)
        return false;
    decoder.stream = av_find_best_stream(decoder.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (decoder.stream < 0)
        return false;
    AVStream* stream = decoder.format->streams[decoder.stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    const int width = stream->codecpar->width;
    const int height = stream->codecpar->height;
    if (!codec || !PictureSizeFits(width, height) || av_image_check_size(width, height, 0, nullptr) < 0)
        return false;
    decoder.width = static_cast<std::uint32_t>(width);
    decoder.height = static_cast<std::uint32_t>(height);
    decoder.codec = avcodec_alloc_context3(codec);
    if (!decoder.codec || avcodec_parameters_to_context(decoder.codec, stream->codecpar) < 0)
        return false;
    decoder.codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder.codec, codec, nullptr) < 0)
        return false;
    decoder.frame = av_frame_alloc();
    decoder.packet = av_packet_alloc();
    if (!decoder.frame || !decoder.packet)
        return false;
    const AVRational rate = av_guess_frame_rate(decoder.format, stream, nullptr);
    if (rate.num >= 1 && rate.den >= 1) {
        decoder.rateNum = static_cast<std::uint32_t>(rate.num);
        decoder.rateDen = static_cast<std::uint32_t>(rate.den);
    }
    const AVRational aspect = av_guess_sample_aspect_ratio(decoder.format, stream, nullptr);
    if (aspect.num > 0 && aspect.den > 0)
        decoder.pixelAspect = static_cast<float>(av_q2d(aspect));
    return true;
}

void OpenSoundtrack(MovieDecoder& decoder, const std::filesystem::path& path, bool bink, std::int32_t track) {
    const AVStream* stream = VideoStream(decoder);
    Audio::Media::OpenRequest request;
    request.path = path.wstring();
    request.offset = static_cast<std::int64_t>(decoder.input.baseOffset);
    request.bink = bink;
    request.track = track;
    const float volume = Config::MusicVolume();
    request.volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    request.startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * av_q2d(stream->time_base) : 0.0;
    std::string error;
    if (!MovieAudio().open(std::move(request), error))
        Log::WarnFormatted("movie-audio: %s", error.c_str());
}

void ResetDecoderFields(MovieDecoder& decoder) {
    std::vector<std::uint8_t> released;
    released.swap(decoder.pixels);
    decoder.input.file.Close();
    decoder.input.baseOffset = decoder.input.length = 0;
    decoder.format = nullptr;
    decoder.io = nullptr;
    decoder.codec = nullptr;
    decoder.scaler = nullptr;
    decoder.frame = nullptr;
    decoder.packet = nullptr;
    decoder.stream = -1;
    decoder.width = decoder.height = decoder.frameCount = 0;
    decoder.rateNum = 30;
    decoder.rateDen = 1;
    decoder.pixelAspect = 1.0f;
    decoder.still = decoder.frameReady = decoder.eofSent = false;
    decoder.frameDuration = 0.0;
    decoder.lastPts = NoTimestamp;
    decoder.audioFirstFrame = decoder.audioStarted = decoder.audioPaused = false;
    decoder.audioRestartPending = decoder.audioErrorReported = false;
}

} // namespace

MovieDecoder& Decoder() {
    static MovieDecoder decoder;
    return decoder;
}

bool OpenVideoSource(const std::filesystem::path& path, bool bink, std::int32_t audioTrack) {
    MovieDecoder& decoder = Decoder();
    std::int64_t base = 0;
    if (bink && (base = BinkBaseOffset(path)) < 0)
        return false;
    MovieInput& input = decoder.input;
    if (!input.file.Open(path) || base >= input.file.Size())
        return false;
    input.baseOffset = static_cast<std::uint64_t>(base);
    input.length = static_cast<std::uint64_t>(input.file.Size() - base);
    if (!input.file.Seek(base) || !OpenContainer(decoder, path, bink) || !OpenVideoDecoder(decoder) ||
        !FindFrameCount(decoder))
        return false;
    decoder.pixels.assign(std::size_t{decoder.width} * decoder.height * 4 + FrameBufferSlack(decoder.width), 0);
    if (!DecodeNextFrame())
        return false;
    decoder.frameReady = true;
    OpenSoundtrack(decoder, path, bink, audioTrack);
    return true;
}

bool DecodeNextFrame() {
    MovieDecoder& decoder = Decoder();
    if (!decoder.codec)
        return false;
    for (;;) {
        const int received = avcodec_receive_frame(decoder.codec, decoder.frame);
        if (received == 0)
            break;
        if (received != AVERROR(EAGAIN) || decoder.eofSent)
            return false;
        bool sendEnd = false;
        for (;;) {
            av_packet_unref(decoder.packet);
            const int read = av_read_frame(decoder.format, decoder.packet);
            if (read == AVERROR_EOF) {
                sendEnd = true;
                break;
            }
            if (read < 0)
                return false;
            if (decoder.packet->stream_index == decoder.stream)
                break;
        }
        decoder.eofSent = decoder.eofSent || sendEnd;
        const int sent = avcodec_send_packet(decoder.codec, sendEnd ? nullptr : decoder.packet);
        av_packet_unref(decoder.packet);
        if (sent < 0)
            return false;
    }
    AVFrame* frame = decoder.frame;
    decoder.scaler = sws_getCachedContext(decoder.scaler, frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), static_cast<int>(decoder.width),
                                          static_cast<int>(decoder.height), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                          nullptr, nullptr);
    if (!decoder.scaler) {
        av_frame_unref(frame);
        return false;
    }
    std::uint8_t* const planes[4] = {decoder.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(decoder.width * 4), 0, 0, 0};
    const int rows = sws_scale(decoder.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    decoder.lastPts = frame->best_effort_timestamp;
    const AVStream* stream = VideoStream(decoder);
    decoder.frameDuration = frame->pkt_duration >= 1 ? frame->pkt_duration * av_q2d(stream->time_base)
                                                     : static_cast<double>(decoder.rateDen) / decoder.rateNum;
    av_frame_unref(frame);
    return rows == static_cast<int>(decoder.height);
}

const std::uint8_t* CurrentFrame(std::uint32_t& width, std::uint32_t& height, double& frameDuration) {
    MovieDecoder& decoder = Decoder();
    if (!decoder.frameReady && (!decoder.codec || !DecodeNextFrame()))
        return nullptr;
    decoder.frameReady = false;
    width = decoder.width;
    height = decoder.height;
    frameDuration = decoder.frameDuration;
    decoder.audioFirstFrame = true;
    const MovieAudioPort& audio = MovieAudio();
    if (decoder.audioRestartPending) {
        decoder.audioRestartPending = false;
        if (!audio.seek(0.0))
            Log::Warn("movie-audio: loop restart failed");
        decoder.audioStarted = false;
        if (!decoder.audioPaused) {
            audio.start();
            decoder.audioStarted = true;
        }
    } else if (!decoder.audioStarted && !decoder.audioPaused) {
        audio.start();
        decoder.audioStarted = true;
    }
    if (!decoder.audioErrorReported) {
        const Audio::Media::Status status = audio.status();
        if (status.state == Audio::Media::PlayerState::Failed) {
            Log::WarnFormatted("movie-audio: %s", status.error.c_str());
            decoder.audioErrorReported = true;
        }
    }
    return decoder.pixels.data();
}

const std::uint8_t* SeekToFrame(std::uint32_t n, std::uint32_t& width, std::uint32_t& height) {
    MovieDecoder& decoder = Decoder();
    double duration = 0.0;
    if (decoder.still) {
        decoder.frameReady = true;
        return CurrentFrame(width, height, duration);
    }
    if (!decoder.codec || decoder.frameCount == 0)
        return nullptr;
    const std::uint32_t target = std::min(decoder.frameCount, std::max(n, 1u));
    const AVStream* stream = VideoStream(decoder);
    std::int64_t ts = av_rescale_q(target - 1,
                                   AVRational{static_cast<int>(decoder.rateDen), static_cast<int>(decoder.rateNum)},
                                   stream->time_base);
    if (stream->start_time != AV_NOPTS_VALUE)
        ts += stream->start_time;
    if (ts == decoder.lastPts) {
        width = decoder.width;
        height = decoder.height;
        return decoder.pixels.data();
    }
    const bool wasPaused = decoder.audioPaused;
    decoder.audioPaused = true;
    MovieAudio().setPaused(true);
    if (!SeekVideoStream(ts)) {
        decoder.audioPaused = wasPaused;
        MovieAudio().setPaused(wasPaused);
        Log::WarnFormatted("movie-dec: seek to frame %u failed", target);
        return nullptr;
    }
    avcodec_flush_buffers(decoder.codec);
    decoder.frameReady = decoder.eofSent = false;
    decoder.lastPts = NoTimestamp;
    const std::uint8_t* picture = nullptr;
    while (const std::uint8_t* next = CurrentFrame(width, height, duration)) {
        picture = next;
        if (decoder.lastPts != NoTimestamp && decoder.lastPts >= ts)
            break;
    }
    if (picture && !MovieAudio().seek(static_cast<double>(target - 1) * decoder.rateDen / decoder.rateNum))
        Log::WarnFormatted("movie-audio: seek to frame %u failed", target);
    decoder.audioPaused = wasPaused;
    MovieAudio().setPaused(wasPaused);
    if (!picture)
        return nullptr;
    StartMovieAudioIfDue();
    Log::InfoFormatted("movie-dec: seeked to frame %u/%u", target, decoder.frameCount);
    return picture;
}

bool SeekVideoStream(std::int64_t timestamp) {
    MovieDecoder& decoder = Decoder();
    if (!decoder.format || decoder.stream < 0)
        return false;
    AVStream* stream = decoder.format->streams[decoder.stream];
    // FFmpeg's Bink demuxer seeks through the first index entry without checking that there is one.
    if (std::strcmp(decoder.format->iformat->name, "bink") == 0 && avformat_index_get_entries_count(stream) < 1)
        return false;
    return av_seek_frame(decoder.format, decoder.stream, timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool RewindDecoder() {
    MovieDecoder& decoder = Decoder();
    if (!decoder.codec)
        return false;
    const AVStream* stream = VideoStream(decoder);
    if (!SeekVideoStream(stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0))
        return false;
    avcodec_flush_buffers(decoder.codec);
    decoder.frameReady = decoder.eofSent = false;
    decoder.lastPts = NoTimestamp;
    decoder.audioRestartPending = true;
    return true;
}

void CloseDecoder() {
    MovieDecoder& decoder = Decoder();
    MovieAudio().close();
    sws_freeContext(decoder.scaler);
    av_frame_free(&decoder.frame);
    av_packet_free(&decoder.packet);
    avcodec_free_context(&decoder.codec);
    if (decoder.format) {
        decoder.format->pb = nullptr;
        avformat_close_input(&decoder.format);
    }
    if (decoder.io) {
        av_freep(&decoder.io->buffer);
        avio_context_free(&decoder.io);
    }
    ResetDecoderFields(decoder);
}

} // namespace Engine::Movies
