// The translated-resource overlay: DiffResourcePack over a language pack and its base pack of 20 MB each
// (10,000 records of 2,000 bytes, 1 % of them translated) in two archives, against reading both entries
// and comparing them with memcmp. Closes with the engine's time over the reference's.
#include "TimeRatio.h"
#include "archive/BigFile.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "support/PackWriter.h"
#include "support/TempFolder.h"
#include "text/TranslatedResources.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace kt = Karnwick::Testing;

// Builds two archives in a temporary folder, mounts one as the main archive and opens the other as
// the language archive, then times both ways of comparing their packs. The benchmarks reach this
// data through BenchData, whose first call creates it outside the timed loops. main unmounts the
// main archive only after the benchmarks have run, since both need it.
constexpr std::uint32_t PackKey = 0xFD1A0001;
constexpr int RecordCount = 10000;
constexpr std::size_t PayloadSize = 2000;

std::vector<std::uint8_t> Pack(bool translated) {
    kt::PackWriter writer;
    std::vector<std::uint8_t> payload(PayloadSize);
    for (int r = 0; r < RecordCount; ++r) {
        // Bytes depend only on record and position, so both packs agree except where translated.
        // Record 50 has 0x66 at offset 1000, which the translated pack turns into 0x99.
        for (std::size_t i = 0; i < PayloadSize; ++i)
            payload[i] = static_cast<std::uint8_t>(r * 31 + i * 7);
        // Picks records 50, 150 up to 9950, 100 in all. One byte is inverted, so the record keeps
        // its length.
        if (translated && r % 100 == 50)
            payload[PayloadSize / 2] ^= 0xFF;
        // Ids run from 0x1000 to 0x370F and match between the two packs.
        writer.Record(0x1000u + static_cast<std::uint32_t>(r), payload);
    }
    return writer.Take();
}

// The main archive (mounted, as the working folder's) and the language archive, made once.
struct Data {
    // Declared before language, so it is destroyed after the archive opened inside it.
    kt::TempFolder folder{true};
    vur::Archive::BigFile language;

    Data() {
        Engine::Core::App().gameIndex = 1;
        kt::MainArchiveWriter main;
        main.Pack(PackKey, Pack(false), kt::BlockKind::Verbatim);
        main.Write(folder.Path(), 1);
        kt::MainArchiveWriter translated;
        translated.Pack(PackKey, Pack(true), kt::BlockKind::Verbatim);
        const std::filesystem::path path = translated.Write(folder / "pack", 1);
        std::string error;
        if (!vur::Archive::MountMainArchive() || !language.Open(path, error))
            std::abort();
    }
};

Data& BenchData() {
    static Data data;
    return data;
}

void EngineDiffResourcePack(benchmark::State& state) {
    Data& data = BenchData();
    std::size_t translations = 0;
    for (auto _ : state) {
        // A new overlay in each pass makes the engine build the whole result again.
        vur::Archive::ResourceOverlay overlay;
        Engine::Text::DiffResourcePack(data.language, PackKey, overlay);
        translations = overlay.translations.size();
        benchmark::DoNotOptimize(overlay.translations);
    }
    // Checks the last pass against 10000 / 100 = 100 translations.
    if (translations != RecordCount / 100)
        state.SkipWithError("wrong number of translations");
}
BENCHMARK(EngineDiffResourcePack)->Unit(benchmark::kMillisecond);

void ReferenceReadAndMemcmp(benchmark::State& state) {
    Data& data = BenchData();
    for (auto _ : state) {
        // The buffers start empty in each pass, so their allocation is part of the reference's
        // time.
        std::vector<std::uint8_t> language;
        std::vector<std::uint8_t> base;
        data.language.ReadRawEntry(PackKey, language);
        vur::Archive::MainArchive()->ReadRawEntry(PackKey, base);
        const bool same =
            language.size() == base.size() && std::memcmp(language.data(), base.data(), base.size()) == 0;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(ReferenceReadAndMemcmp)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const int result = Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"DiffResourcePack over two 20 MB packs", "EngineDiffResourcePack", "ReferenceReadAndMemcmp"}});
    vur::Archive::UnmountMainArchive();
    return result;
}
