// The subtitles: Subtitles::Update with 32 playing positions over a document of 1,000 sound lines of 8
// cues each, against the same lookups written plainly (std::unordered_map::find of the sound id,
// std::upper_bound on the line's starts, the end checked, each cue once, the last three kept); and
// ParseDocument of a 1 MB subtitle file against nlohmann::json::parse of the same text alone. Engine and
// reference run in turn within each iteration (bench/AlternatingTimes.h); the program closes with the
// median engine/reference time ratio of each pair and the heap allocations per Update.
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/config/Settings.h"
#include "subtitles/Subtitles.h"
#include "support/PlayingSounds.h"
#include "support/SubtitleFileWriter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace kt = Karnwick::Testing;
namespace subtitles = Engine::Subtitles;

constexpr std::uint32_t LineCount = 1000;
constexpr int CuesPerLine = 8;
constexpr int PositionCount = 32;
constexpr std::uint32_t FirstSound = 0x1100000;
constexpr std::size_t FileBytes = 1 << 20;

// Cue c of every line runs from 2c to 2c + 1.5 seconds.
subtitles::Document Document() {
    subtitles::Document document;
    for (std::uint32_t l = 0; l < LineCount; ++l) {
        subtitles::Line& line = document.soundLines[FirstSound + l];
        for (int c = 0; c < CuesPerLine; ++c) {
            subtitles::Cue& cue = line.cues.emplace_back();
            cue.start = 2.0f * static_cast<float>(c);
            cue.end = cue.start + 1.5f;
            cue.hasEnd = true;
            cue.text = "Line " + std::to_string(l) + ", cue " + std::to_string(c);
        }
    }
    return document;
}

// Sounds spread over the lines, some held, some between cues, some repeated, some without a line.
void PlaySounds(kt::PlayingSounds& sounds) {
    for (int p = 0; p < PositionCount; ++p)
        sounds.Play(FirstSound + static_cast<std::uint32_t>(p * 37 % (LineCount + 50)), 0.4 * p, p % 7 == 3);
}

struct PlainLine {
    std::vector<float> starts;
    std::vector<float> ends;
    std::vector<std::string> texts;
};

// The frame written plainly over its own copy of the lines.
class PlainCues {
public:
    explicit PlainCues(const subtitles::Document& document) {
        for (const auto& [id, line] : document.soundLines) {
            PlainLine& plain = lines_[id];
            for (const subtitles::Cue& cue : line.cues) {
                plain.starts.push_back(cue.start);
                plain.ends.push_back(cue.end);
                plain.texts.push_back(cue.text);
            }
        }
        shown_.reserve(PositionCount);
    }

    void Frame(const std::vector<Engine::Audio::Session::PlayingSound>& sounds) {
        playing_.assign(sounds.begin(), sounds.end());
        shown_.clear();
        for (const auto& sound : playing_) {
            if (sound.held)
                continue;
            const auto found = lines_.find(sound.soundId);
            if (found == lines_.end())
                continue;
            const PlainLine& line = found->second;
            const auto after =
                std::upper_bound(line.starts.begin(), line.starts.end(), sound.position,
                                 [](double t, float start) { return t < static_cast<double>(start); });
            if (after == line.starts.begin())
                continue;
            const std::size_t index = static_cast<std::size_t>(after - line.starts.begin()) - 1;
            if (!(sound.position < static_cast<double>(line.ends[index])))
                continue;
            const std::string* text = &line.texts[index];
            if (std::find(shown_.begin(), shown_.end(), text) == shown_.end())
                shown_.push_back(text);
        }
        if (shown_.size() > 3)
            shown_.erase(shown_.begin(), shown_.end() - 3);
        benchmark::DoNotOptimize(shown_.data());
    }

private:
    std::unordered_map<std::uint32_t, PlainLine> lines_;
    std::vector<Engine::Audio::Session::PlayingSound> playing_;
    std::vector<const std::string*> shown_;
};

// Frames per timed turn, so that a turn is long against the clock's reading.
constexpr int FramesPerTurn = 64;

void Update(benchmark::State& state) {
    subtitles::LoadedDocument() = Document();
    PlainCues plain(*subtitles::LoadedDocument());
    kt::PlayingSounds sounds;
    PlaySounds(sounds);
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            for (int f = 0; f < FramesPerTurn; ++f) {
                subtitles::Update();
                benchmark::DoNotOptimize(subtitles::ActiveCues().data());
            }
        },
        [&] {
            for (int f = 0; f < FramesPerTurn; ++f)
                plain.Frame(sounds.sounds);
        });
    subtitles::ResetSelection();
}
BENCHMARK(Update)->UseManualTime()->Repetitions(5);

std::string SubtitleText(std::uint32_t lineCount) {
    kt::SubtitleFileWriter file;
    for (std::uint32_t l = 0; l < lineCount; ++l) {
        std::vector<kt::SubtitleCueSpec> cues;
        for (int c = 0; c < CuesPerLine; ++c) {
            const double start = 2.0 * c;
            cues.push_back({start, start + 1.5,
                            "Line " + std::to_string(l) + ", the cue number " + std::to_string(c),
                            c % 3 == 0 ? "Speaker" : ""});
        }
        char id[16];
        std::snprintf(id, sizeof id, "%X", FirstSound + l);
        file.Sound(id, cues, l % 5 == 0);
    }
    return file.Text(/*indented=*/true);
}

// About 1 MB: the line count scaled from the size of 100 lines.
const std::string& BigFile() {
    static const std::string text =
        SubtitleText(static_cast<std::uint32_t>(FileBytes * 100 / SubtitleText(100).size()));
    return text;
}

void Parse(benchmark::State& state) {
    const std::string& text = BigFile();
    std::string error;
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            const std::optional<subtitles::Document> document = subtitles::ParseDocument(text, error);
            benchmark::DoNotOptimize(document.has_value());
        },
        [&] {
            const nlohmann::json value = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(value.size());
        });
    if (!error.empty())
        state.SkipWithError(error.c_str());
}
BENCHMARK(Parse)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

double AllocationsPerUpdate() {
    subtitles::LoadedDocument() = Document();
    kt::PlayingSounds sounds;
    PlaySounds(sounds);
    subtitles::Update();
    constexpr int Frames = 100;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int n = 0; n < Frames; ++n)
        subtitles::Update();
    const double perFrame = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Frames;
    subtitles::ResetSelection();
    return perFrame;
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const auto ratioLine = [&](const char* label, const char* name, double perTurn, const char* unit,
                               double goal) {
        const double ratio = reporter.Counter(name, "engine_per_reference");
        if (ratio <= 0.0)
            return;
        std::printf(
            "%s: engine %.3f %s, reference %.3f %s, engine/reference time ratio %.3f (engine speed %.2f x "
            "the reference's; goal %.1f; median of the repetitions' ratios)\n",
            label, reporter.Seconds(name) * perTurn, unit,
            reporter.Counter(name, "reference_us") * 1e-6 * perTurn, unit, ratio, 1.0 / ratio, goal);
    };
    ratioLine("Subtitles::Update, 32 positions over 1000 lines of 8 cues", "Update", 1e6 / FramesPerTurn,
              "us per frame", 0.8);
    ratioLine("ParseDocument of a 1 MB subtitle file", "Parse", 1e3, "ms", 0.5);
    std::printf("subtitle file: %zu bytes\n", BigFile().size());
    std::printf("Subtitles::Update: heap allocations per frame after the first: %.2f\n",
                AllocationsPerUpdate());
    return 0;
}
