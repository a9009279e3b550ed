#include "support/MovieWriter.h"

#include "support/ByteWriter.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace Karnwick::Testing {

namespace {

struct Muxer {
    AVFormatContext* context = nullptr;
    ~Muxer() {
        if (context && context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

void Check(int result, const char* what) {
    if (result < 0)
        throw std::runtime_error(std::string("movie writer: ") + what);
}

} // namespace

std::vector<std::uint8_t> WriteMovie(const MovieSpec& movie) {
    TempFolder folder(false);
    const std::string path = (folder / "movie.mov").string();
    Muxer muxer;
    Check(avformat_alloc_output_context2(&muxer.context, nullptr, "mov", path.c_str()), "no mov muxer");
    for (const MovieTrack& track : movie.tracks) {
        AVStream* stream = avformat_new_stream(muxer.context, nullptr);
        if (!stream)
            throw std::runtime_error("movie writer: no stream");
        AVCodecParameters* p = stream->codecpar;
        p->codec_type = AVMEDIA_TYPE_AUDIO;
        p->codec_id = AV_CODEC_ID_PCM_S16LE;
        av_channel_layout_default(&p->ch_layout, static_cast<int>(track.channels));
        p->sample_rate = static_cast<int>(track.rate);
        p->format = AV_SAMPLE_FMT_S16;
        p->bits_per_coded_sample = 16;
        p->block_align = static_cast<int>(2 * track.channels);
        stream->time_base = {1, static_cast<int>(track.rate)};
    }
    if (movie.video) {
        AVStream* stream = avformat_new_stream(muxer.context, nullptr);
        AVCodecParameters* p = stream->codecpar;
        p->codec_type = AVMEDIA_TYPE_VIDEO;
        p->codec_id = AV_CODEC_ID_RAWVIDEO;
        p->codec_tag = MKTAG('r', 'a', 'w', ' ');
        p->format = AV_PIX_FMT_RGB24;
        p->width = 4;
        p->height = 4;
        p->bits_per_coded_sample = 24;
        stream->time_base = {1, 10};
    }
    Check(avio_open(&muxer.context->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot create the file");
    Check(avformat_write_header(muxer.context, nullptr), "cannot write the header");
    AVPacket* packet = av_packet_alloc();
    for (std::size_t index = 0; index < movie.tracks.size(); ++index) {
        const MovieTrack& track = movie.tracks[index];
        const std::size_t frames = track.samples.size() / track.channels;
        for (std::size_t at = 0; at < frames; at += track.framesPerPacket) {
            const std::size_t count = std::min<std::size_t>(track.framesPerPacket, frames - at);
            Check(av_new_packet(packet, static_cast<int>(count * 2 * track.channels)), "no packet");
            std::memcpy(packet->data, track.samples.data() + at * track.channels, count * 2 * track.channels);
            packet->stream_index = static_cast<int>(index);
            packet->pts = packet->dts = track.firstStamp + static_cast<std::int64_t>(at);
            packet->duration = static_cast<std::int64_t>(count);
            packet->time_base = muxer.context->streams[index]->time_base;
            av_packet_rescale_ts(packet, AVRational{1, static_cast<int>(track.rate)},
                                 muxer.context->streams[index]->time_base);
            Check(av_interleaved_write_frame(muxer.context, packet), "cannot write a packet");
        }
    }
    if (movie.video) {
        const int index = static_cast<int>(movie.tracks.size());
        for (int frame = 0; frame < 3; ++frame) {
            Check(av_new_packet(packet, 48), "no packet");
            std::fill_n(packet->data, 48, static_cast<std::uint8_t>(frame * 40));
            packet->stream_index = index;
            packet->pts = packet->dts = frame;
            packet->duration = 1;
            av_packet_rescale_ts(packet, AVRational{1, 10}, muxer.context->streams[index]->time_base);
            Check(av_interleaved_write_frame(muxer.context, packet), "cannot write a packet");
        }
    }
    av_packet_free(&packet);
    Check(av_write_trailer(muxer.context), "cannot write the trailer");
    avio_closep(&muxer.context->pb);
    const std::string bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> WriteBinkWithoutAudio() {
    const std::vector<std::uint8_t> frame(64, 0);
    ByteWriter out;
    out.Bytes("BIKi");
    const std::size_t sizeAt = out.Size();
    out.U32(0);  // file size - 8, patched below
    out.U32(1);  // frames
    out.U32(64); // largest frame
    out.U32(1);  // frames again
    out.U32(32); // width
    out.U32(32); // height
    out.U32(10); // rate numerator
    out.U32(1);  // rate denominator
    out.U32(0);  // video flags
    out.U32(0);  // audio tracks
    // The frame table: the last frame runs to the end of the file.
    out.U32(static_cast<std::uint32_t>(out.Size() + 4) | 1); // frame 0, a key frame
    out.Bytes(frame);
    std::vector<std::uint8_t> bytes = out.Take();
    const auto size = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[sizeAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return bytes;
}

} // namespace Karnwick::Testing
