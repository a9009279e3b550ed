/*
 * Produces movie files and stills for tests. The two libav writers mux into a file in a temporary
 * folder and return its bytes, while the Bink writer lays out its bytes by hand in memory. Both
 * libav paths follow the same order: streams are described, the file is opened, the header
 * written, packets sent, the trailer written and the file closed before it is read back. Failures
 * become exceptions, and small owner structs release the libav objects when one passes through.
 */
#include "support/MovieWriter.h"

#include "support/ByteWriter.h"
#include "support/TempFolder.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace Karnwick::Testing {

namespace {

// Owns the format context and its open file, also while an exception unwinds. avio_closep sets pb
// to null, so after the writers' own close this destructor only frees the context.
struct Muxer {
    AVFormatContext* context = nullptr;
    ~Muxer() {
        if (context && context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

// libav reports failure as a negative number; zero and positive results are both success, as with
// avformat_write_header, which may return 1.
void Check(int result, const char* what) {
    if (result < 0)
        throw std::runtime_error(std::string("movie writer: ") + what);
}

} // namespace

std::vector<std::uint8_t> WriteMovie(const MovieSpec& movie) {
    // Declared before the muxer and therefore destroyed after it, so the file is closed before the
    // folder object goes.
    TempFolder folder(false);
    const std::string path = (folder / "movie.mov").string();
    Muxer muxer;
    Check(avformat_alloc_output_context2(&muxer.context, nullptr, "mov", path.c_str()), "no mov muxer");
    // Streams are numbered in order of creation. Audio comes first, so a track's index is also its
    // stream index, and the video stream gets the number after the last track.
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
        // Bytes in one sample frame: 2 for mono, 4 for stereo.
        p->block_align = static_cast<int>(2 * track.channels);
        // This is a request; writing the header may replace it, which is why packet stamps are
        // rescaled later.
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
        // Samples are interleaved, so 2000 values in two channels are 1000 frames. channels must
        // not be zero here, and framesPerPacket must not be zero or the loop would not advance. An
        // empty track writes no packets.
        const std::size_t frames = track.samples.size() / track.channels;
        for (std::size_t at = 0; at < frames; at += track.framesPerPacket) {
            // The last packet takes the remainder: 2500 frames at 1024 a packet give 1024, 1024
            // and 452.
            const std::size_t count = std::min<std::size_t>(track.framesPerPacket, frames - at);
            Check(av_new_packet(packet, static_cast<int>(count * 2 * track.channels)), "no packet");
            std::memcpy(packet->data, track.samples.data() + at * track.channels, count * 2 * track.channels);
            packet->stream_index = static_cast<int>(index);
            // Stamps count sample frames from firstStamp: a first stamp of 100 gives 100, then
            // 1124 with packets of 1024.
            packet->pts = packet->dts = track.firstStamp + static_cast<std::int64_t>(at);
            packet->duration = static_cast<std::int64_t>(count);
            packet->time_base = muxer.context->streams[index]->time_base;
            av_packet_rescale_ts(packet, AVRational{1, static_cast<int>(track.rate)},
                                 muxer.context->streams[index]->time_base);
            // The muxer takes over the packet's data and leaves it blank, so the same packet can
            // be allocated again on the next pass.
            Check(av_interleaved_write_frame(muxer.context, packet), "cannot write a packet");
        }
    }
    if (movie.video) {
        const int index = static_cast<int>(movie.tracks.size());
        for (int frame = 0; frame < 3; ++frame) {
            // 4 by 4 pixels of 3 bytes each make 48. The three pictures are filled with 0, 40 and
            // 80.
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
    // Closing flushes the buffered output, without which the bytes read back could be incomplete.
    avio_closep(&muxer.context->pb);
    const std::string bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> WriteBinkWithoutAudio() {
    BinkSpec movie;
    movie.frames = 1;
    return WriteBink(movie);
}

std::vector<std::uint8_t> WriteBink(const BinkSpec& movie) {
    constexpr std::uint32_t frameBytes = 64;
    ByteWriter out;
    out.Bytes(std::string(movie.prefix, ' '));
    // Offsets in the index and the size field count from here, so the prefix does not affect them.
    const std::size_t start = out.Size();
    out.Bytes("BIKi");
    const std::size_t sizeAt = out.Size();
    out.U32(0); // file size - 8, patched below
    out.U32(movie.frames);
    out.U32(frameBytes); // largest frame
    out.U32(movie.frames);
    out.U32(movie.width);
    out.U32(movie.height);
    out.U32(movie.rateNum);
    out.U32(movie.rateDen);
    out.U32(0); // video flags
    out.U32(0); // audio tracks
    // The frame index, relative to the Bink data: the first frame is a key frame, the last runs to the
    // end of the file.
    const auto first = static_cast<std::uint32_t>(out.Size() - start + 4 * movie.frames);
    // The eleven header fields take 44 bytes, so three frames put the first picture at 44 + 12 =
    // 56 and the entries are 57, 120 and 184. Offsets are multiples of four, which leaves the low
    // bit free for the key frame mark.
    for (std::uint32_t frame = 0; frame < movie.frames; ++frame)
        out.U32((first + frame * frameBytes) | (frame == 0 ? 1u : 0u));
    out.Bytes(std::string(std::size_t{frameBytes} * movie.frames, '\0'));
    std::vector<std::uint8_t> bytes = out.Take();
    // Leaves out the prefix, the signature and the size field itself: three frames make 248 bytes
    // of Bink data and a size of 240.
    const auto size = static_cast<std::uint32_t>(bytes.size() - start - 8);
    for (int i = 0; i < 4; ++i)
        bytes[sizeAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return bytes;
}

namespace {

// Owns the encoder's objects. The free functions accept null members, so a throw halfway through
// the set-up is handled too.
struct ColourEncoder {
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~ColourEncoder() {
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

// Adding 0.5 makes the cast round to nearest, and clamping beforehand keeps it within a byte.
std::uint8_t ClampByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

// Limited-range BT.601, as swscale converts back by default.
void FillSolid(AVFrame* frame, Rgb colour) {
    // Pure red (255, 0, 0) gives 81.5, 90.3 and 239.9, stored as 82, 90 and 240.
    const double y = 16.0 + 0.257 * colour.r + 0.504 * colour.g + 0.098 * colour.b;
    const double u = 128.0 - 0.148 * colour.r - 0.291 * colour.g + 0.439 * colour.b;
    const double v = 128.0 + 0.439 * colour.r - 0.368 * colour.g - 0.071 * colour.b;
    const std::uint8_t values[3] = {ClampByte(y), ClampByte(u), ClampByte(v)};
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes have half the rows, rounded up: 48 rows of luma go with 24 of chroma.
        const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
        for (int row = 0; row < rows; ++row)
            std::memset(frame->data[plane] + static_cast<std::ptrdiff_t>(row) * frame->linesize[plane],
                        values[plane], static_cast<std::size_t>(frame->linesize[plane]));
    }
}

void DrainPackets(AVCodecContext* codec, AVPacket* packet, AVFormatContext* muxer, AVStream* stream) {
    // One picture may yield no packet or several, so this reads until the encoder has none to
    // give. Needing more input and reaching the end both finish the loop.
    while (avcodec_receive_packet(codec, packet) == 0) {
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        Check(av_interleaved_write_frame(muxer, packet), "cannot write a picture");
    }
}

} // namespace

std::vector<std::uint8_t> WriteColourMp4(const ColourMovieSpec& movie) {
    TempFolder folder(false);
    const std::string path = (folder / "colours.mp4").string();
    Muxer muxer;
    Check(avformat_alloc_output_context2(&muxer.context, nullptr, "mp4", path.c_str()), "no mp4 muxer");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        throw std::runtime_error("movie writer: no MPEG-4 encoder");
    ColourEncoder encoder;
    encoder.codec = avcodec_alloc_context3(codec);
    encoder.codec->width = static_cast<int>(movie.width);
    encoder.codec->height = static_cast<int>(movie.height);
    encoder.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // The inverse of the frame rate, so a stamp of 1 is one picture and the frame index can serve
    // as pts.
    encoder.codec->time_base = AVRational{movie.rateDen, movie.rateNum};
    encoder.codec->framerate = AVRational{movie.rateNum, movie.rateDen};
    encoder.codec->gop_size = 1;
    encoder.codec->max_b_frames = 0;
    encoder.codec->bit_rate = 4000000;
    // MP4 keeps the codec's headers in the container rather than in the packets. The flag has to
    // be set before the encoder is opened.
    encoder.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(encoder.codec, codec, nullptr), "cannot open the MPEG-4 encoder");
    AVStream* stream = avformat_new_stream(muxer.context, nullptr);
    if (!stream)
        throw std::runtime_error("movie writer: no stream");
    // Done after opening, since the encoder creates those headers then and they are copied along
    // with the other parameters.
    Check(avcodec_parameters_from_context(stream->codecpar, encoder.codec), "no stream parameters");
    stream->time_base = encoder.codec->time_base;
    stream->avg_frame_rate = encoder.codec->framerate;
    Check(avio_open(&muxer.context->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot create the file");
    Check(avformat_write_header(muxer.context, nullptr), "cannot write the header");
    encoder.frame = av_frame_alloc();
    encoder.packet = av_packet_alloc();
    encoder.frame->format = AV_PIX_FMT_YUV420P;
    encoder.frame->width = encoder.codec->width;
    encoder.frame->height = encoder.codec->height;
    Check(av_frame_get_buffer(encoder.frame, 0), "no picture buffer");
    for (std::size_t index = 0; index < movie.frames.size(); ++index) {
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame a buffer of its own before it is overwritten.
        Check(av_frame_make_writable(encoder.frame), "picture not writable");
        FillSolid(encoder.frame, movie.frames[index]);
        encoder.frame->pts = static_cast<std::int64_t>(index);
        Check(avcodec_send_frame(encoder.codec, encoder.frame), "cannot encode a picture");
        DrainPackets(encoder.codec, encoder.packet, muxer.context, stream);
    }
    // A null picture starts draining. Packets the encoder held back come out now and must be
    // written before the trailer.
    Check(avcodec_send_frame(encoder.codec, nullptr), "cannot flush the encoder");
    DrainPackets(encoder.codec, encoder.packet, muxer.context, stream);
    Check(av_write_trailer(muxer.context), "cannot write the trailer");
    avio_closep(&muxer.context->pb);
    const std::string bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void WriteStill(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, Rgb colour) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        throw std::runtime_error("movie writer: no surface");
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, 255));
    std::filesystem::create_directories(path.parent_path());
    const std::string extension = path.extension().string();
    // The extension is matched exactly, so any other one, or none, gets PNG data. 95 is the JPEG
    // quality.
    const int result = extension == ".jpg" || extension == ".jpeg" ? IMG_SaveJPG(surface, path.string().c_str(), 95)
                                                                   : IMG_SavePNG(surface, path.string().c_str());
    // Freed before the result is tested, so a failed save releases the surface too.
    SDL_FreeSurface(surface);
    if (result != 0)
        throw std::runtime_error("movie writer: cannot write the still");
}

} // namespace Karnwick::Testing
