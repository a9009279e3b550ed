// F12 screenshots: the conversion of a 1920 x 1080 B8G8R8A8 capture to RGB24 rows against a memcpy of
// the same bytes (the goal is at most 4 times the copy's time), and the time of the JPEG encoding of
// that picture at quality 100.
#include "TimeRatio.h"
#include "render/Screenshot.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t Width = 1920;
constexpr std::uint32_t Height = 1080;

const std::vector<std::uint8_t>& Capture() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> bytes(std::size_t{Width} * Height * 4);
        // A smooth picture with some noise, as a rendered frame would be (JPEG time depends on content).
        std::mt19937 random(11);
        for (std::uint32_t y = 0; y < Height; ++y)
            for (std::uint32_t x = 0; x < Width; ++x) {
                std::uint8_t* p = &bytes[(std::size_t{y} * Width + x) * 4];
                p[0] = static_cast<std::uint8_t>(x / 8 + random() % 8);
                p[1] = static_cast<std::uint8_t>(y / 5 + random() % 8);
                p[2] = static_cast<std::uint8_t>((x + y) / 12);
                p[3] = 255;
            }
        return bytes;
    }();
    return pixels;
}

Engine::Render::ScreenshotImage Image() {
    const auto& pixels = Capture();
    return {pixels.data(), pixels.size(), Width, Height, std::uint64_t{Width} * 4, 0};
}

void ConvertToRgb24(benchmark::State& state) {
    const Engine::Render::ScreenshotImage image = Image();
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.ToRgb24(out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Capture().size()));
}
BENCHMARK(ConvertToRgb24)->Unit(benchmark::kMicrosecond);

void CopyCapture(benchmark::State& state) {
    const auto& pixels = Capture();
    std::vector<std::uint8_t> out(pixels.size());
    for (auto _ : state) {
        std::memcpy(out.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
}
BENCHMARK(CopyCapture)->Unit(benchmark::kMicrosecond);

void EncodeJpeg(benchmark::State& state) {
    const Engine::Render::ScreenshotImage image = Image();
    std::vector<std::uint8_t> jpeg;
    for (auto _ : state)
        benchmark::DoNotOptimize(image.EncodeJpeg(jpeg));
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(EncodeJpeg)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv, {{"ToRgb24 of 1920x1080 B8G8R8A8 against memcpy", "ConvertToRgb24", "CopyCapture"}});
}
