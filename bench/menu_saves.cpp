// The saved-game list of the load and save pages over 500 saves: reading the active profile's saves
// newest first and building their rows (dates, location texts, percents) against the save scan alone
// (goal: at most 1.3 times the scan).
#include "AlternatingTimes.h"
#include "TimeRatio.h"
#include "core/AppState.h"
#include "menus/pages/SaveEntries.h"
#include "profiles/ProfileLayout.h"
#include "profiles/ProfileList.h"
#include "profiles/SaveFiles.h"
#include "resources/GameResourceLoader.h"
#include "support/ProfileFixtures.h"
#include "support/StringTableFake.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Weighs building the saved-game list against the bare scan it rests on, both over the same folder
// of save files. A SaveFolder writes the files and makes its profile the active one, so the two
// timed lambdas need no path of their own beyond the active profile. Each lambda adds up how many
// saves it saw, and the sums are compared once the timing is over. The program's main then fetches
// the figures by benchmark and counter name and prints them.
constexpr int Saves = 500;

// A first-game profile with 500 saves of scattered times and savepoints, active while it lives.
struct SaveFolder {
    SaveFolder() {
        // Chosen before the layout is asked for its folder name, so the profile path is built with
        // the first game selected.
        Engine::Core::App().gameIndex = 0;
        const std::filesystem::path profile =
            folder.Path() / std::string(Engine::Profiles::CurrentLayout().folderName) / "Ann";
        std::filesystem::create_directories(profile);
        Karnwick::Testing::SaveFixture save = Karnwick::Testing::ValidSave(0, 1, "SAV4");
        for (int i = 0; i < Saves; ++i) {
            // 7919 shares no factor with 500, so n takes each value from 0 to 499 once, in
            // scattered order: i = 1 gives 419, i = 2 gives 338. The saves are thus not written in
            // time order and the sort has work to do.
            const auto n = static_cast<std::uint16_t>(i * 7919 % Saves);
            save.location = i % 44;
            // With n = 419 this is year 2024, month 12, day 28, 11:59. Days stop at 28 so that
            // they exist in every month, and the last field holds n itself, so no two saves share
            // a time.
            save.time = {static_cast<std::uint16_t>(2020 + n % 5),
                         static_cast<std::uint16_t>(1 + n % 12),
                         0,
                         static_cast<std::uint16_t>(1 + n % 28),
                         static_cast<std::uint16_t>(n % 24),
                         static_cast<std::uint16_t>(n % 60),
                         0,
                         static_cast<std::uint16_t>(n)};
            const Karnwick::Testing::ByteVector bytes = Karnwick::Testing::SaveFileBytes(save);
            Karnwick::Testing::WriteFixtureFile(
                profile / ("Save" + std::to_string(i) + ".SAV"),
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        std::vector<std::string> names;
        // Indexes 0 to 43 cover exactly the range that i % 44 gives the saves.
        for (int i = 0; i < 44; ++i)
            names.push_back("Savepoint " + std::to_string(i));
        Karnwick::Testing::AddStringTable(loader, 0x0B004F7D, names);
        Engine::Profiles::SetActiveProfile("Ann", profile / "Profile.DAT", Saves);
    }
    // The body of a destructor runs before the members go, so the profile is deactivated while its
    // folder still exists.
    ~SaveFolder() { Engine::Profiles::DeactivateProfile(); }

    Karnwick::Testing::TempFolder folder;
    Engine::Resource::GameResourceLoader loader{nullptr};
};

void SavedGameList(benchmark::State& state) {
    SaveFolder saves;
    std::vector<Engine::Saves::SaveEntry> entries;
    std::size_t rows = 0;
    std::size_t scanned = 0;
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            Engine::Menu::ReloadSaveEntries(entries);
            rows += Engine::Menu::BuildSavedGameRows(&saves.loader, entries).size();
        },
        [&] { scanned += Engine::Saves::ScanSaveArchive(Engine::Profiles::ActiveSaveFolder()).size(); });
    // Comparing sums instead of single passes relies on both lambdas having run equally often.
    if (rows != scanned)
        state.SkipWithError("the list and the scan disagree");
}
BENCHMARK(SavedGameList)->UseManualTime()->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ratio = reporter.Counter("SavedGameList", "engine_per_reference");
    // Without a positive ratio nothing is printed, yet the exit code stays 0. The engine time is
    // in seconds and the reference in microseconds, hence the two different factors to reach
    // milliseconds.
    if (ratio > 0.0)
        std::printf(
            "saved-game list of %d saves (scan, newest-first sort and rows): engine %.2f ms, reference "
            "(the save scan alone) %.2f ms, engine/reference time ratio %.3f (goal at most 1.3; median "
            "of the repetitions)\n",
            Saves, reporter.Seconds("SavedGameList") * 1e3,
            reporter.Counter("SavedGameList", "reference_us") / 1e3, ratio);
    return 0;
}
