// Game text drawing: Subtitles::Draw of three cues of 200 code points each in a DejaVuSans face on a
// 1920 x 1080 frame (laid out, balanced and drawn with its backdrop every call, as every frame does), as
// a share of a 60 Hz frame (goal: under 1 %).
#include "TimeRatio.h"

#include "subtitles/SubtitleFile.h"
#include "subtitles/Subtitles.h"
#include "support/TrueTypeFonts.h"
#include "ui/faces/TrueTypeFace.h"
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/subtitles/SubtitleFaceState.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 200 code points of words of two to nine letters, with a few accented letters.
std::string CueText(int seed) {
    std::string text;
    std::size_t points = 0;
    unsigned x = static_cast<unsigned>(seed) * 2654435761u + 1u;
    while (points < 200) {
        x = x * 1103515245u + 12345u;
        const unsigned letters = 2 + (x >> 16) % 8;
        for (unsigned i = 0; i < letters && points < 199; ++i, ++points) {
            x = x * 1103515245u + 12345u;
            if ((x >> 20) % 13 == 0)
                text += "\xC3\xA9";
            else
                text += static_cast<char>('a' + (x >> 16) % 26);
        }
        text += ' ';
        ++points;
    }
    return text;
}

void SubtitleDraw(benchmark::State& state) {
    namespace sub = Engine::Subtitles;
    sub::Faces().subtitleFace = Engine::UI::TrueType::CreateFromBytes(
        {Karnwick::Testing::ReadFontFile(Karnwick::Testing::DejaVuSansPath())});
    std::vector<sub::Cue> cues(3);
    for (int i = 0; i < 3; ++i) {
        cues[static_cast<std::size_t>(i)].speaker = i == 1 ? "Deck" : "";
        cues[static_cast<std::size_t>(i)].text = CueText(i);
    }
    sub::ActiveCues() = {&cues[0], &cues[1], &cues[2]};
    Engine::Render::UIFrame frame;
    frame.width = 1920;
    frame.height = 1080;
    for (auto _ : state) {
        frame.vertices.clear();
        frame.batches.clear();
        sub::Draw(frame);
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    sub::ActiveCues().clear();
    sub::DestroyFonts();
}
BENCHMARK(SubtitleDraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    const double draw = seconds.Seconds("SubtitleDraw");
    if (draw > 0.0)
        std::printf("Subtitles::Draw of three 200-code-point cues at 1080 px: %.1f us, %.2f %% of a 16.67 ms "
                    "frame (goal under 1 %%)\n",
                    draw * 1e6, draw / (1.0 / 60.0) * 100.0);
    return 0;
}
