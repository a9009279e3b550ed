// The movie decoder: the pictures of a 1280x720 MPEG-4 MP4 (30 frames at 30 per second) through
// CurrentFrame, which reads the file through our own file window, against FFmpeg's own loop on the same
// file (opened by path, the same decoder, sws_scale to BGRA). Goal: engine speed at least 0.9 of the
// reference's (time ratio at most 1.11). Also the operator-new allocations per picture after the first.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "movies/MovieDecoder.h"
#include "support/MovieWriter.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace Karnwick::Testing;

// Decodes one generated movie from start to end in two ways, through the engine's decoder and
// through a hand-written FFmpeg loop, and reports the ratio of their times. MoviePath writes the
// file on first use and both benchmarks open that same file. Each iteration includes opening,
// decoding every picture and closing, so neither side gains from a decoder left open. Either
// benchmark reports an error if the number of pictures differs from what was written.
constexpr int Frames = 30;

const std::filesystem::path& MoviePath() {
    // Declared before the path because the path's initialiser writes into this folder. Being
    // static, it lasts until the program ends, so the file is there for every benchmark.
    static const TempFolder folder(false);
    static const std::filesystem::path path = [] {
        ColourMovieSpec movie;
        movie.width = 1280;
        movie.height = 720;
        movie.rateNum = 30;
        // Each picture gets its own colour and no component leaves the range of a byte: the last
        // one, i = 29, is (232, 23, 185).
        for (int i = 0; i < Frames; ++i)
            movie.frames.push_back(Rgb{static_cast<std::uint8_t>(i * 8), static_cast<std::uint8_t>(255 - i * 8),
                                       static_cast<std::uint8_t>(i * 5 + 40)});
        return folder.Write("hd.mp4", WriteColourMp4(movie));
    }();
    return path;
}

// The soundtrack posts go nowhere: the movie audio service is not started.
void EngineCurrentFrame(benchmark::State& state) {
    // Fetched before the loop, so writing the movie is not timed.
    const std::filesystem::path& path = MoviePath();
    double allocationsPerPicture = 0;
    for (auto _ : state) {
        if (!Engine::Movies::OpenVideoSource(path, false, 0)) {
            state.SkipWithError("the movie does not open");
            return;
        }
        std::uint32_t width = 0, height = 0;
        double duration = 0;
        int pictures = 0;
        std::uint64_t warm = 0;
        // A null pointer ends the movie, and the count below tells whether it came too early.
        while (const std::uint8_t* pixels = Engine::Movies::CurrentFrame(width, height, duration)) {
            benchmark::DoNotOptimize(pixels);
            // The count is noted after the first picture, which leaves out the allocations made by
            // opening the file and starting the decoder.
            if (++pictures == 1)
                warm = Karnwick::Bench::HeapAllocations();
        }
        // Thirty pictures give a divisor of 29. The maximum avoids dividing by zero when a single
        // picture came. The count is read before closing, so the allocations of closing stay out
        // of it.
        allocationsPerPicture =
            static_cast<double>(Karnwick::Bench::HeapAllocations() - warm) / std::max(1, pictures - 1);
        // Closed before the picture count is checked, so the early return leaves no decoder open.
        Engine::Movies::CloseDecoder();
        if (pictures != Frames) {
            state.SkipWithError("not every picture came");
            return;
        }
    }
    state.counters["allocs/picture"] = allocationsPerPicture;
}
BENCHMARK(EngineCurrentFrame)->Unit(benchmark::kMillisecond);

void FfmpegOwnLoop(benchmark::State& state) {
    const std::string path = MoviePath().string();
    // One buffer of 3,686,400 bytes takes every picture, so the reference does not allocate output
    // memory per frame.
    std::vector<std::uint8_t> pixels(1280 * 720 * 4);
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("the movie does not open");
            return;
        }
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
        context->pkt_timebase = format->streams[stream]->time_base;
        avcodec_open2(context, codec, nullptr);
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        SwsContext* scaler = nullptr;
        int pictures = 0;
        // Called after each packet and once more at the end. A packet may yield no picture or
        // several, so it takes frames until the decoder has none to give, either because it wants
        // more input or because it is finished.
        const auto drain = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                // Creates the scaler on the first frame and hands the same one back as long as
                // size and format stay unchanged.
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), 1280, 720, AV_PIX_FMT_BGRA,
                                              SWS_BILINEAR, nullptr, nullptr, nullptr);
                std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
                // BGRA is packed into a single plane, so only the first stride is used: 5,120
                // bytes per row.
                const int strides[4] = {1280 * 4, 0, 0, 0};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                benchmark::DoNotOptimize(pixels.data());
                ++pictures;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            // The file's packets may belong to other streams, and those are skipped. Each packet
            // read must still be released, whether it was sent or not.
            if (packet->stream_index == stream)
                avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            drain();
        }
        // A null packet tells the decoder that the input is over, so it gives out the pictures it
        // still holds back. Without it the count could fall short of 30.
        avcodec_send_packet(context, nullptr);
        drain();
        // Releasing everything belongs to the timed work, as closing does on the engine's side.
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
        if (pictures != Frames) {
            state.SkipWithError("not every picture came");
            return;
        }
    }
}
BENCHMARK(FfmpegOwnLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Removes the library's own options from the arguments, so whatever remains is unknown and
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The names must match the benchmark functions, as they are how the two results of a pair are
    // found.
    Karnwick::Bench::TimeRatioReporter reporter({
        {"Movie decoder CurrentFrame vs FFmpeg's own loop, 1280x720 MP4 (goal: ratio at most 1.11)",
         "EngineCurrentFrame", "FfmpegOwnLoop"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
