// The menu texts: LookupMenuText over 2,000 texts against a std::unordered_map<std::string, std::string>
// keyed by section and key joined (joined per lookup, the text copied out as the engine copies it);
// reading the 40 ".tqm" packages that hold those 2,000 texts against inserting the same texts into such
// a map; and the whole load of a game folder with them (data archive, folder walk, packages, accent
// restoration). Closes with one line per pair: the engine's time over the reference's.
#include "TimeRatio.h"
#include "core/AppState.h"
#include "support/TempFolder.h"
#include "support/TqmText.h"
#include "support/VurDataWriter.h"
#include "text/MenuLocalization.h"
#include "text/TqmPackage.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace kt = Karnwick::Testing;

// Times menu text lookup and package reading, each against a plain hash map holding the same
// strings, and the loading of a whole game folder by itself. One Data object generates all the
// texts and keeps them in three forms: as a list, as package bytes in memory and as files on disk.
// The lookup benchmark must load the folder before it can ask for a text, and clears the loaded
// texts afterwards. Only the two pairs named in main get a ratio.
constexpr int PackageCount = 40;
constexpr int SectionsPerPackage = 2;
constexpr int TextsPerSection = 25; // 40 x 2 x 25 = 2,000

struct Text {
    std::string section;
    std::string key;
    std::string text;
};

// The texts, packages and game folder, made once.
struct Data {
    // The list drives the lookups and fills the reference maps, so both sides handle identical
    // strings in the same order.
    std::vector<Text> texts;
    std::vector<std::string> packages;
    kt::TempFolder folder{false};

    Data() {
        std::string ini = "[General]\r\nLanguage=French\r\n";
        for (int p = 0; p < PackageCount; ++p) {
            std::vector<kt::TqmSection> sections;
            for (int s = 0; s < SectionsPerPackage; ++s) {
                // The reference stays valid because nothing more is added to sections until this
                // pass of the loop ends.
                kt::TqmSection& section = sections.emplace_back();
                section.name = "P_Menu" + std::to_string(p) + "_Page" + std::to_string(s);
                for (int t = 0; t < TextsPerSection; ++t) {
                    // For p = 3, s = 1, t = 4 the section is P_Menu3_Page1, the key Text_4 and the
                    // number in the text 304. Keys repeat in every section, so only section and
                    // key together identify a text.
                    Text text{section.name, "Text_" + std::to_string(t),
                              "Param{232}tres du menu " + std::to_string(p * 100 + t) + " d{233}j{224} vu"};
                    section.texts.emplace_back(text.key, text.text);
                    // Moved last, since the line above still copies the key and the text out of
                    // it.
                    texts.push_back(std::move(text));
                }
            }
            packages.push_back(kt::TqmPackage("Package" + std::to_string(p), sections));
            // The bytes are also kept in memory, so the package benchmark times the reading of
            // their content without any file access.
            kt::WriteFixtureFile(folder / ("Menu/Pack" + std::to_string(p) + ".tqm"), packages.back());
        }
        // Gives the archive a text under the same section and key as the very first packaged one,
        // spelled without accents.
        ini += "[P_Menu0_Page0]\r\nText_0=Parametres du menu 0 deja vu\r\n";
        kt::VurDataWriter archive;
        archive.Ini(ini);
        archive.Write(folder.Path());
    }
};

// Built on the first call and shared by the benchmarks, which only read it.
const Data& BenchData() {
    static const Data data;
    return data;
}

// Reserving the exact length avoids growing the string while joining: P_Menu0_Page0 and Text_0
// need 13 + 1 + 6 = 20 characters.
std::string Joined(const std::string& section, const std::string& key) {
    std::string joined;
    joined.reserve(section.size() + 1 + key.size());
    joined.append(section).append(1, '.').append(key);
    return joined;
}

bool LoadFolder() {
    const Data& data = BenchData();
    return Engine::Text::LoadMenuLocalization(data.folder / "VURData.bf", std::nullopt, data.folder / "Menu");
}

void EngineLookup(benchmark::State& state) {
    const Data& data = BenchData();
    if (!LoadFolder()) {
        state.SkipWithError("the menu localisation did not load");
        return;
    }
    for (auto _ : state)
        for (const Text& text : data.texts)
            benchmark::DoNotOptimize(Engine::Text::LookupMenuText(text.section, text.key));
    // One iteration looks up all the texts, so the rate comes out per text and not per pass.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * data.texts.size()));
    Engine::Text::ClearMenuLocalization();
}
BENCHMARK(EngineLookup);

void ReferenceLookup(benchmark::State& state) {
    const Data& data = BenchData();
    std::unordered_map<std::string, std::string> map;
    for (const Text& text : data.texts)
        map.emplace(Joined(text.section, text.key), text.text);
    for (auto _ : state)
        for (const Text& text : data.texts) {
            // The key is joined inside the timed loop because the engine, too, is handed section
            // and key separately.
            const auto found = map.find(Joined(text.section, text.key));
            // The two branches differ in value category, so the expression yields a new string and
            // the copy of the found text is part of the measured time.
            benchmark::DoNotOptimize(found != map.end() ? found->second : std::string("!MISSING!"));
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * data.texts.size()));
}
BENCHMARK(ReferenceLookup);

void EngineReadPackages(benchmark::State& state) {
    const Data& data = BenchData();
    for (auto _ : state)
        for (const std::string& package : data.packages)
            benchmark::DoNotOptimize(Engine::Text::ReadTqmMenuPackage(package));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * data.texts.size()));
}
BENCHMARK(EngineReadPackages);

void ReferenceInsertTexts(benchmark::State& state) {
    const Data& data = BenchData();
    for (auto _ : state) {
        // Made anew in each iteration, so the time includes destroying the map as well as filling
        // it.
        std::unordered_map<std::string, std::string> map;
        for (const Text& text : data.texts)
            map.emplace(Joined(text.section, text.key), text.text);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * data.texts.size()));
}
BENCHMARK(ReferenceInsertTexts);

void WholeLoad(benchmark::State& state) {
    for (auto _ : state)
        if (!LoadFolder())
            state.SkipWithError("the menu localisation did not load");
    Engine::Text::ClearMenuLocalization();
}
BENCHMARK(WholeLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must be set before the benchmarks run, since packages are read and the folder is loaded
    // inside them.
    Engine::Core::App().gameIndex = 1; // tagged-text packages
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"LookupMenuText over 2000 texts", "EngineLookup", "ReferenceLookup"},
         {"Reading 40 .tqm packages of 2000 texts", "EngineReadPackages", "ReferenceInsertTexts"}});
}
