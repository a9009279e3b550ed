// The audio assets' decoders and lookup: the audio project plus the metadata of a 32 MiB bank (120000
// events, 120000 items of three kinds, 3 MiB of payload) decoded into their records, against a memcpy of
// the same bytes into new buffers in the same run, as the decode fills new records (the closing line
// gives the copy's time over the decode's; the goal is at least 0.1); and FindEvent over 64 loaded banks
// of 500 events each, for ids spread over all of them and for an id no bank holds (every bank asked).
//
// The decode fills about 60 MiB of fresh records. Where first touching a page is slow (about 8 ms per
// MiB on the shared build machines), that alone would swamp the decoder's work, so the program keeps
// freed memory in the process (mallopt) and both sides work in pages the process already holds, as a
// program that has loaded banks before does.
#include "audio/assets/BankRecords.h"
#include "audio/assets/Catalog.h"
#include "audio/streaming/Reader.h"
#include "audio/vusk/Project.h"

#include "TimeRatio.h"
#include "support/AudioAssetKit.h"
#include "support/AudioGameFolder.h"
#include "support/AudioProjectWriter.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Assets = Engine::Audio::Assets;
namespace Vusk = Engine::Audio::Vusk;
using namespace Karnwick::Testing;

constexpr int Format = 1;
constexpr std::uint32_t Events = 120000;
constexpr std::uint32_t Items = 120000;
constexpr std::uint32_t PayloadBytes = 3u << 20;

struct DecodeData {
    std::vector<std::uint8_t> project;
    std::vector<std::uint8_t> metadata;
    Assets::BankCounts counts;
};

AudioProjectWriter LargeProject() {
    AudioProjectWriter project(Format);
    Vusk::EnvironmentPreset preset;
    preset.decayTime = 1.0f;
    for (std::uint32_t k = 0; k < 32; ++k) {
        preset.id = k + 1;
        project.Preset(preset).Theme(static_cast<std::int32_t>(k));
    }
    for (std::uint32_t k = 0; k < 64; ++k)
        project.BankSet("set" + std::to_string(k), {"bank" + std::to_string(k), "common"});
    for (std::uint32_t k = 0; k < 4096; ++k)
        project.StreamedFile(k % 256, "stream/file" + std::to_string(k) + ".wav", k % 3 == 0);
    return project;
}

const DecodeData& Data() {
    static const DecodeData data = [] {
        DecodeData d;
        d.project = LargeProject().Build();
        AudioBankWriter bank(Format);
        for (std::uint32_t k = 0; k < Events; ++k)
            bank.Event(Vusk::Event{.eventId = k, .nodeType = k % 11 + 1, .index = k % Items});
        Vusk::Item sample;
        sample.kind = 1;
        sample.introBytes = 4096;
        sample.sampleRate = 22050;
        sample.bitsPerSample = 16;
        sample.channels = 1;
        Vusk::Item timed;
        timed.kind = 5;
        timed.duration = 2.0;
        Vusk::Item layered;
        layered.kind = 7;
        layered.children.resize(2);
        layered.children[0].curves.resize(1);
        layered.children[0].curves[0].points = {{0, 0}, {100, 65536}};
        for (std::uint32_t k = 0; k < Items; ++k)
            bank.Item(k % 8 == 7 ? layered : k % 8 == 6 ? timed : sample);
        const AudioBankBuild built = bank.Build();
        const std::size_t padding = PayloadBytes - built.payload.size();
        std::vector<std::uint8_t> bytes = built.bytes;
        // The payload grows to its size behind the item tables the writer put there.
        bytes.insert(bytes.begin() + 28 + built.metadataBytes, padding, 0x5A);
        d.counts = {Events, Items, 0, static_cast<std::uint32_t>(PayloadBytes)};
        d.metadata.assign(bytes.begin() + 28, bytes.end());
        return d;
    }();
    return data;
}

void DecodeProjectAndBank(benchmark::State& state) {
    const DecodeData& d = Data();
    for (auto _ : state) {
        auto project = std::make_unique<Vusk::Project>();
        if (!Vusk::DecodeProject(d.project, *project))
            state.SkipWithError("the project does not decode");
        auto bank = std::make_unique<Assets::Bank>();
        if (!Assets::DecodeBankRecords(d.metadata, d.counts, *project, *bank))
            state.SkipWithError("the bank does not decode");
        benchmark::DoNotOptimize(bank->items.data());
        // Freeing the records is not part of the decode.
        state.PauseTiming();
        bank.reset();
        project.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * (d.project.size() + d.metadata.size())));
}
BENCHMARK(DecodeProjectAndBank)->Unit(benchmark::kMillisecond);

// The reference: the same bytes copied into new buffers, as the decode fills new records.
void CopyProjectAndBank(benchmark::State& state) {
    const DecodeData& d = Data();
    for (auto _ : state) {
        std::vector<std::uint8_t> project(d.project.begin(), d.project.end());
        std::vector<std::uint8_t> metadata(d.metadata.begin(), d.metadata.end());
        benchmark::DoNotOptimize(project.data());
        benchmark::DoNotOptimize(metadata.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * (d.project.size() + d.metadata.size())));
}
BENCHMARK(CopyProjectAndBank)->Unit(benchmark::kMillisecond);

constexpr std::uint32_t Banks = 64;
constexpr std::uint32_t EventsPerBank = 500;

// 64 banks of 500 events each (ids bank * 1000 + k) loaded through the stream reader.
struct LoadedCatalog {
    TempFolder folder{false};
    std::optional<Assets::Catalog> catalog;

    LoadedCatalog() {
        AudioProjectWriter project(Format);
        std::vector<std::string> names;
        AudioGameFolder game;
        for (std::uint32_t b = 0; b < Banks; ++b) {
            AudioBankWriter bank(Format);
            for (std::uint32_t k = 0; k < EventsPerBank; ++k)
                bank.Event(Vusk::Event{.eventId = b * 1000 + k, .nodeType = 8});
            names.push_back("bank" + std::to_string(b));
            game.Sound("sound/" + names.back() + ".sb0", bank.Build().bytes);
        }
        project.BankSet("all", names);
        game.Write(folder.Path());
        auto decoded = std::make_shared<Vusk::Project>();
        Vusk::DecodeProject(project.Build(), *decoded);
        Engine::Audio::Streaming::StartReader({});
        catalog.emplace(GameFolderFiles(folder.Path()), decoded, Assets::FileLocations{"", "sound", {}});
        catalog->LoadBankSet("all", true);
        SettleCatalog(*catalog);
        Engine::Audio::Streaming::StopReader();
    }
};

Assets::Catalog& Loaded() {
    static LoadedCatalog loaded;
    return *loaded.catalog;
}

void FindEventSpread(benchmark::State& state) {
    Assets::Catalog& catalog = Loaded();
    std::uint32_t step = 0;
    for (auto _ : state) {
        step = (step + 7919) % (Banks * EventsPerBank);
        const std::uint32_t id = (step / EventsPerBank) * 1000 + step % EventsPerBank;
        auto found = catalog.FindEvent(id);
        if (!found)
            state.SkipWithError("an event is missing");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(FindEventSpread);

void FindEventAbsent(benchmark::State& state) {
    Assets::Catalog& catalog = Loaded();
    for (auto _ : state) {
        auto found = catalog.FindEvent(0xFFFFFFFFu);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(FindEventAbsent);

} // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double decode = reporter.Seconds("DecodeProjectAndBank");
    const double copy = reporter.Seconds("CopyProjectAndBank");
    if (decode > 0 && copy > 0)
        std::printf(
            "Project and 32 MiB bank metadata: decode %.2f ms, memcpy %.2f ms, copy/decode time ratio "
            "%.3f (goal at least 0.1)\n",
            decode * 1e3, copy * 1e3, copy / decode);
    const double spread = reporter.Seconds("FindEventSpread");
    const double absent = reporter.Seconds("FindEventAbsent");
    if (spread > 0 && absent > 0)
        std::printf(
            "FindEvent over %u banks of %u events: %.2f us per call spread over the events, %.2f us for "
            "an absent id\n",
            Banks, EventsPerBank, spread * 1e6, absent * 1e6);
    return 0;
}
