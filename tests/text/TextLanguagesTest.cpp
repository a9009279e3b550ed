/*
 * Checks how the selectable text languages are found, loaded and switched. Discovery turns the
 * installed language, the third game's Menu folders and the language packs into one list, so the
 * tests write those files first and then call DiscoverTextLanguages. The probing fixture adds a
 * mounted main archive, against which a pack's own archive is compared to settle its ordinal. The
 * switching fixtures build on that: loading lays a pack's records over the main archive, and
 * switching reports which resource keys went stale. Configuration and resource state are shared by
 * the whole process, so the base fixture puts them back.
 */
#include "text/TextLanguages.h"

#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "resources/GameResourceLoader.h"
#include "support/LanguagePackTree.h"
#include "support/MenuTextsScope.h"
#include "support/MenuTree.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"
#include "support/TqbWriter.h"
#include "support/VurDataWriter.h"
#include "support/WorldBuilder.h"
#include "text/MenuLocalization.h"
#include "world/decode/WorldResource.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingFlags.h"
#include "world/streaming/WorldStreamer.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace Engine::Text;
namespace kt = Karnwick::Testing;

// A game folder of one game with its "VURData.bf" naming the installed language, the log open; the
// configured text language, the text-language state and the resource state put back afterwards.
class TextLanguagesTest : public ::testing::Test {
protected:
    // The default game lets the test framework construct the fixture without arguments; derived
    // fixtures pass another game. The configured language is saved here because tests overwrite it
    // freely.
    explicit TextLanguagesTest(int game = 1) : scope(game) {
        kt::ResetResourceState(game);
        savedLanguage = Engine::Config::CurrentSettings().game.textLanguage;
    }
    // Runs after TearDown but before the members are destroyed, so the temporary folder still
    // exists while the resource state is reset.
    ~TextLanguagesTest() override {
        Engine::Resource::CurrentTextureGroupKey() = -1;
        kt::ResetResourceState();
        Engine::Config::CurrentSettings().game.textLanguage = savedLanguage;
    }
    void SetUp() override { ASSERT_TRUE(Engine::Log::Open()); }
    void TearDown() override { Engine::Log::Close(); }

    // Writes the local data archive anew, so a later call replaces the installed language.
    // Discovery has to run again before the list shows it.
    void Installed(const std::string& language) {
        kt::VurDataWriter data;
        data.Ini("[General]\r\nLanguage=" + language + "\r\n");
        data.Write(folder.Path());
    }
    // The log is closed while its file is read and opened again afterwards, so later steps and
    // TearDown still find it open.
    std::string Log() {
        Engine::Log::Close();
        std::string log = kt::ReadLog(folder.Path());
        EXPECT_TRUE(Engine::Log::Open());
        return log;
    }
    // Flattens each entry to "name / display name / ordinal", so that one comparison covers the
    // order, the number and the main fields of the entries.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const TextLanguage& language : TextLanguages())
            names.push_back(language.name + " / " + language.displayName + " / " +
                            std::to_string(language.ordinal));
        return names;
    }
    // A missing name is recorded as a failure without stopping the test, which then goes on with
    // entry 0.
    static std::size_t IndexOf(std::string_view name) {
        for (std::size_t i = 0; i < TextLanguages().size(); ++i)
            if (TextLanguages()[i].name == name)
                return i;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }

    // The folder comes before packs because packs is built from its path.
    kt::TempFolder folder;
    kt::MenuTextsScope scope;
    kt::LanguagePackTree packs{folder.Path()};
    std::string savedLanguage;
};

class TextLanguagesFirstGameTest : public TextLanguagesTest {
protected:
    TextLanguagesFirstGameTest() : TextLanguagesTest(0) {}
};

class TextLanguagesThirdGameTest : public TextLanguagesTest {
protected:
    TextLanguagesThirdGameTest() : TextLanguagesTest(2) {}
};

TEST_F(TextLanguagesFirstGameTest, WithoutPacksTheInstalledLanguageIsTheOnlyEntry) {
    // Takes away the pack folder itself, so discovery also has to cope with a folder that does not
    // exist.
    std::filesystem::remove(packs.Path());
    Installed("English");
    DiscoverTextLanguages();
    EXPECT_EQ(Names(), (std::vector<std::string>{"English / English / 0"}));
    EXPECT_EQ(InstalledTextLanguageIndex(), 0u);

    std::filesystem::remove(folder / "VURData.bf"); // unreadable local data: the same entry
    DiscoverTextLanguages();
    EXPECT_EQ(Names(), (std::vector<std::string>{"English / English / 0"}));
}

TEST_F(TextLanguagesThirdGameTest, EveryMenuLanguageWithFontAndPackageIsListed) {
    Installed("French");
    kt::MenuTree menu(folder.Path());
    // The folder names differ in case on purpose: "french" still has to be listed as French.
    // ITALIAN gets a font only and must stay out of the list.
    for (const char* language : {"ENGLISH", "french", "GERMAN", "ITALIAN"}) {
        menu.Font(language, std::vector<std::uint16_t>{});
        if (std::string_view(language) != "ITALIAN") // a font without a package does not count
            menu.Write(std::string(language) + "/main.TQB", kt::TqbWriter().Bytes());
    }
    DiscoverTextLanguages();
    // The literal is split after \xA7 because the "a" that follows is a hex digit and would be
    // read as part of the escape.
    EXPECT_EQ(Names(), (std::vector<std::string>{"English / English / 0",
                                                 "French / Fran\xC3\xA7"
                                                 "ais / 1",
                                                 "German / Deutsch / 4"}));
    // The index counts listed entries and is not the ordinal; both happen to be 1 for French here.
    EXPECT_EQ(InstalledTextLanguageIndex(), 1u);
}

TEST_F(TextLanguagesTest, TheInstalledLanguageShowsItsOwnPrintableName) {
    struct Case {
        const char* installed;
        const char* entry;
    };
    // A name the game does not know takes the English entry with ordinal 0 but keeps its own
    // spelling for display, as long as its bytes are printable. A known name is matched without
    // regard to case and shown in its own language, so "german" gives Deutsch.
    const Case cases[] = {
        {"Polski", "English / Polski / 0"},
        {"Polsk\xC3\xAD", "English / English / 0"}, // a byte above 0x7E
        {"german", "German / Deutsch / 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        Installed(c.installed);
        DiscoverTextLanguages();
        EXPECT_EQ(Names(), (std::vector<std::string>{c.entry}));
    }
}

TEST_F(TextLanguagesTest, PacksAreSortedWithoutRegardToCaseAndNeedTextsOfTheirOwn) {
    // Three kinds of pack: beta brings local data only, Alpha a menu folder only, and the third
    // just subtitles, which does not earn an entry. The plain file beside them is ignored as well.
    Installed("English");
    packs.Data("beta", "English");
    packs.Menu("Alpha", "mEnU");
    packs.File("Subtitles only", "Subtitles/vth.json", "{}");
    kt::WriteFixtureFile(packs.Path() / "Not a folder.txt", "");
    DiscoverTextLanguages();
    EXPECT_EQ(Names(), (std::vector<std::string>{"English / English / 0", "Languages/Alpha / Alpha / 0",
                                                 "Languages/beta / beta / 0"}));
    const TextLanguage& alpha = TextLanguages()[1];
    // The path keeps the spelling found on disk. Alpha has no local data of its own, so its data
    // path falls back to the installed archive, while beta's points into its pack.
    EXPECT_EQ(alpha.menuFolder, packs.Path() / "Alpha" / "mEnU");
    EXPECT_EQ(alpha.dataPath, folder / "VURData.bf");
    EXPECT_EQ(alpha.packFolder, packs.Path() / "Alpha");
    EXPECT_EQ(TextLanguages()[2].dataPath, packs.Path() / "beta" / "VURData.bf");
}

TEST_F(TextLanguagesTest, NamesAndPathsMatchWithoutRegardToCase) {
    Installed("English");
    packs.Data("Alpha", "English");
    packs.Menu("Alpha").Write("Fonts/a.txt", "x");
    const std::filesystem::path pack = packs.Path() / "Alpha";
    // The result carries the spelling on disk, whichever case was asked for, and both slash
    // directions separate parts. A part that is not found gives an empty path, whereas an empty
    // request gives the starting folder.
    EXPECT_EQ(ResolvePathIgnoringCase(pack, "menu/FONTS"), pack / "Menu" / "Fonts");
    EXPECT_EQ(ResolvePathIgnoringCase(pack, "menu\\fonts\\A.TXT"), pack / "Menu" / "Fonts" / "a.txt");
    EXPECT_EQ(ResolvePathIgnoringCase(pack, "menu/missing"), std::filesystem::path());
    EXPECT_EQ(ResolvePathIgnoringCase(pack, ""), pack);

    DiscoverTextLanguages();
    struct Case {
        const char* configured;
        const char* selected;
    };
    // An unknown or empty setting selects the installed language and is no error, so a removed
    // pack leaves the game with usable texts.
    const Case cases[] = {{"languages/ALPHA", "Languages/Alpha"},
                          {"ENGLISH", "English"},
                          {"Languages/Gamma", "English"},
                          {"", "English"}};
    for (const Case& c : cases) {
        Engine::Config::CurrentSettings().game.textLanguage = c.configured;
        EXPECT_EQ(TextLanguages()[SelectedTextLanguageIndex()].name, c.selected) << c.configured;
    }
}

// Probing packs on a mounted main archive that holds language packs of English, French and Spanish
// (0xFD1..., 0xFD2..., 0xFD3...) and, in some cases, German (0xFD5...).
class TextLanguageProbeThreaded : public TextLanguagesTest {
protected:
    // The size is set separately from the contents. Packs with the same record can therefore
    // differ in size alone, 100 against 101, which is what the probe has to notice.
    static void AddPack(kt::MainArchiveWriter& archive, std::uint32_t key, std::uint32_t size) {
        archive.Pack(key, kt::PackWriter().Record(0x100, "text").Take(), kt::BlockKind::Lzo, 0x20000, false)
            .Size(key, size);
    }
    // The digit after 0xFD is the ordinal plus one: 0xFD1 is English with ordinal 0, 0xFD3 Spanish
    // with 2 and 0xFD5 German with 4.
    void Mount(bool german) {
        kt::MainArchiveWriter main;
        for (const std::uint32_t key : {0xFD1A0001u, 0xFD2A0001u, 0xFD3A0001u})
            AddPack(main, key, 100);
        if (german)
            AddPack(main, 0xFD5A0001, 100);
        main.Write(folder.Path(), 1);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
    }
    // A pack archive whose sizes differ from the main archive's for these keys.
    void PackArchive(std::string_view pack, const std::vector<std::uint32_t>& changed) {
        // The English pack is added with the main archive's size of 100, so that the archive is
        // never empty and holds a key that must not count as changed.
        kt::MainArchiveWriter archive;
        for (const std::uint32_t key : changed)
            AddPack(archive, key, 101);
        AddPack(archive, 0xFD1A0001, 100); // unchanged
        packs.Archive(pack, archive, 1);
    }
    // Discovers anew on each call, so the ordinal reflects the packs on disk and the main archive
    // mounted at that moment.
    int Probe(std::string_view name) {
        DiscoverTextLanguages();
        return TextLanguages()[IndexOf("Languages/" + std::string(name))].ordinal;
    }
};

TEST_F(TextLanguageProbeThreaded, TheNamedLanguageCountsWhenTheMainArchiveHasIt) {
    // Italian has ordinal 3, which differs from both English and German, so the fallback cannot be
    // mistaken for a default of 0 or for the named language.
    Installed("Italian");
    packs.Data("Deutsch", "German");
    Mount(false);
    EXPECT_EQ(Probe("Deutsch"), 3) << "no 0xFD5 key: the installed ordinal";
    // Unmounted first, because Mount writes the main archive again before mounting it.
    vur::Archive::UnmountMainArchive();
    Mount(true);
    EXPECT_EQ(Probe("Deutsch"), 4);
}

TEST_F(TextLanguageProbeThreaded, ChangedSizesDecideAgainstTheNamedLanguage) {
    Installed("English");
    Mount(true);
    struct Case {
        const char* pack;
        std::vector<std::uint32_t> changed;
        int ordinal;
    };
    // The packs name French, ordinal 1. With only Spanish changed, the sizes outweigh that name
    // and give 2. When French is among the changed packs, or nothing changed, the named language
    // stays.
    const Case cases[] = {
        {"OnlySpanish", {0xFD3A0001}, 2},
        {"FrenchAndSpanish", {0xFD2A0001, 0xFD3A0001}, 1},
        {"Nothing", {}, 1},
    };
    for (const Case& c : cases) {
        packs.Data(c.pack, "French");
        PackArchive(c.pack, c.changed);
    }
    for (const Case& c : cases)
        EXPECT_EQ(Probe(c.pack), c.ordinal) << c.pack;
}

TEST_F(TextLanguageProbeThreaded, AnArchiveThatDoesNotOpenWarnsAndKeepsTheNamedLanguage) {
    Installed("English");
    Mount(true);
    // The pack name holds an escape character, which must reach the log as a question mark so that
    // printing the log cannot send a control sequence to a terminal.
    packs.Data("Bad\x1b[2J", "German");
    packs.File("Bad\x1b[2J", "TOVRIN.BF", "not an archive");
    EXPECT_EQ(Probe("Bad\x1b[2J"), 4);
    const std::string log = Log();
    EXPECT_NE(log.find("[warn] text language: Bad?[2J: "), std::string::npos) << log;
}

// Loading and switching on a main archive with an English pack of one record that pack Alpha translates
// (and adds to); Beta brings texts only, Broken an unreadable "VURData.bf".
class TextLanguageSwitchThreaded : public TextLanguageProbeThreaded {
protected:
    static constexpr std::uint32_t Pack = 0xFD1A0001;
    static constexpr std::int32_t TextureGroup = 0x0A000500;
    // The low half 0x0500 of the texture group key joined to the English prefix 0xFD1A. The French
    // counterpart would start with 0xFD2A.
    static constexpr std::uint32_t TextureGroupPack = 0xFD1A0500;

    // The main archive is mounted before the list is discovered, since probing Alpha's archive
    // compares it with the mounted one. The four entries are English, Alpha, Beta and Broken: an
    // unreadable data archive does not keep a pack off the list and shows up only when it is
    // loaded.
    void SetUp() override {
        TextLanguageProbeThreaded::SetUp();
        Installed("English");
        kt::MainArchiveWriter main;
        main.Pack(Pack, kt::PackWriter().Record(0x100, "hello").Take(), kt::BlockKind::Lzo, 0x20000, false)
            .Size(Pack, 100);
        main.Write(folder.Path(), 1);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        // Record 0x100 exists in the main archive and counts as translated; 0x101 does not and
        // counts as added.
        kt::MainArchiveWriter alpha;
        alpha
            .Pack(Pack, kt::PackWriter().Record(0x100, "bonjour").Record(0x101, "added").Take(),
                  kt::BlockKind::Lzo, 0x20000, false)
            .Size(Pack, 101);
        packs.Archive("Alpha", alpha, 1);
        packs.Data("Beta", "English");
        packs.File("Broken", "VURData.bf", "broken");
        DiscoverTextLanguages();
        ASSERT_EQ(TextLanguages().size(), 4u);
    }
    // Reads through the mounted archive, not through a pack's files, so the texts show whether an
    // overlay is in effect.
    static std::vector<std::string> PackTexts() {
        const vur::Archive::PackRecords records = vur::Archive::ReadPackRecords(Pack);
        std::vector<std::string> texts;
        for (const vur::Archive::PackRecord& record : records.records) {
            const auto payload = records.Payload(record);
            texts.emplace_back(payload.begin(), payload.end());
        }
        return texts;
    }
};

TEST_F(TextLanguageSwitchThreaded, ALoadInstallsTheOverlayAndAFailedOneKeepsEverything) {
    // Alpha goes first so that the failed load after it has an overlay, keys and a current
    // language to lose.
    ASSERT_TRUE(LoadTextLanguage(IndexOf("Languages/Alpha")));
    EXPECT_EQ(PackTexts(), (std::vector<std::string>{"bonjour", "added"}));
    EXPECT_EQ(TranslatedResourceKeys(), (std::set<std::uint32_t>{0x100, 0x101}));
    EXPECT_EQ(CurrentTextLanguage()->name, "Languages/Alpha");

    EXPECT_FALSE(LoadTextLanguage(IndexOf("Languages/Broken")));
    EXPECT_EQ(PackTexts(), (std::vector<std::string>{"bonjour", "added"}));
    EXPECT_EQ(TranslatedResourceKeys(), (std::set<std::uint32_t>{0x100, 0x101}));
    EXPECT_EQ(CurrentTextLanguage()->name, "Languages/Alpha");
    // Still the installed archive: Alpha has no data of its own, and the path of the failed pack
    // must not stick.
    EXPECT_EQ(LocalDataArchivePath(), folder / "VURData.bf");

    // Beta has no archive, so loading it must remove Alpha's overlay and bring "hello" back.
    ASSERT_TRUE(LoadTextLanguage(IndexOf("Languages/Beta")));
    EXPECT_EQ(PackTexts(), (std::vector<std::string>{"hello"}));
    EXPECT_TRUE(TranslatedResourceKeys().empty());
    const std::string log = Log();
    EXPECT_NE(
        log.find("[info] text language: Languages/Alpha, ordinal 0, 1 translated and 1 added resources"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("[error] text language: cannot load 'Languages/Broken'"), std::string::npos) << log;
    EXPECT_NE(log.find("text language: Languages/Beta, ordinal 0, 0 translated and 0 added resources"),
              std::string::npos);
    // Unloading clears the discovered list as well as the current language, so
    // DiscoverTextLanguages has to run again before another load by index.
    UnloadTextLanguage();
    EXPECT_TRUE(TextLanguages().empty());
    EXPECT_EQ(CurrentTextLanguage(), nullptr);
    EXPECT_EQ(PackTexts(), (std::vector<std::string>{"hello"}));
}

TEST_F(TextLanguageSwitchThreaded, SwitchingReturnsTheStaleKeysAndReloadsTheWorldsLanguageTextures) {
    ASSERT_TRUE(Engine::Resource::CreateGameResourceLoader(vur::Archive::MainArchive().get()));
    Engine::Resource::GameResourceLoader* loader = Engine::Resource::GameResourceLoader::Instance();
    // Stands in for a world whose texture group is loaded; from this key the switch finds the
    // language pack to reload.
    Engine::Resource::CurrentTextureGroupKey() = TextureGroup;
    Engine::Config::CurrentSettings().game.textLanguage.clear();

    // Nothing has been loaded yet: after discovery alone the installed language already counts as
    // current, so there is nothing to switch.
    EXPECT_FALSE(SwitchTextLanguage()) << "the installed language is current";
    Engine::Config::CurrentSettings().game.textLanguage = "Languages/Alpha";
    // The result is optional. No value means that no switch took place, while a set, even an empty
    // one, means that it did.
    EXPECT_EQ(SwitchTextLanguage(), (std::set<std::uint32_t>{0x100, 0x101}));
    EXPECT_EQ(loader->CurrentPackKey(), TextureGroupPack) << "a pack is involved";
    EXPECT_FALSE(SwitchTextLanguage()) << "already current";

    // Between two packs of the same ordinal the textures are reloaded all the same.
    loader->EndLoad();
    // Moves the loader to a different pack. Otherwise TextureGroupPack would still be open from
    // the last switch and the check below could not prove a reload.
    loader->OpenPack(0xFD2A0500);
    Engine::Config::CurrentSettings().game.textLanguage = "languages/beta";
    // Beta translates nothing, but 0x100 and 0x101 were loaded with Alpha's texts, so they are
    // stale all the same.
    EXPECT_EQ(SwitchTextLanguage(), (std::set<std::uint32_t>{0x100, 0x101}))
        << "the keys of the language left";
    EXPECT_EQ(loader->CurrentPackKey(), TextureGroupPack);
    EXPECT_EQ(CurrentTextLanguage()->name, "Languages/Beta");

    Engine::Config::CurrentSettings().game.textLanguage = "Languages/Broken";
    // A failed load looks like no switch to the caller, and the language in use before stays
    // current.
    EXPECT_FALSE(SwitchTextLanguage());
    EXPECT_EQ(CurrentTextLanguage()->name, "Languages/Beta");

    Engine::Config::CurrentSettings().game.textLanguage.clear();
    // Neither Beta nor English has translated keys, so the set is empty, yet the switch did
    // happen.
    EXPECT_EQ(SwitchTextLanguage(), std::set<std::uint32_t>());
    EXPECT_EQ(CurrentTextLanguage()->name, "English");
}

// A language switch while the world streamer's loader thread has a streamed read of a translated pack
// parked between two slices: the read ends with the language it began with before the overlay changes, and
// the switch returns the pack's translated keys for reloading.
namespace streamed {

constexpr std::uint32_t Pack = 0xFD1A0001;
// The test's own clock, in nanoseconds. It advances only when ReadPack adds to it, so where a
// slice ends does not depend on the speed of the machine.
std::uint64_t ticks = 0;
std::uint64_t Ticks() {
    return ticks;
}
std::vector<std::string> texts; // the payloads the streamed read got, in order

// The pack's records one by one through the game resource loader, a millisecond of work each.
vur::ziz::WorldContainer* ReadPack(std::uint32_t, bool onLoader) {
    // A call from outside the loader thread reads nothing, so it adds no texts to the recorded
    // order.
    if (!onLoader)
        return nullptr;
    Engine::Resource::GameResourceLoader& loader = *Engine::Resource::GameResourceLoader::Instance();
    loader.BeginLoad(Pack);
    while (loader.ReadNextPackRecord()) {
        const std::span<const std::uint8_t> payload = loader.LastRecordPayload();
        texts.emplace_back(payload.begin(), payload.end());
        ticks += 1'000'000;
        // The payload is copied and the clock advanced before the yield, so a parked read has
        // already recorded the records it got.
        Engine::World::Streaming::YieldIfOverBudget();
    }
    loader.EndLoad();
    return nullptr;
}

} // namespace streamed

class TextLanguageStreamedSwitchThreaded : public TextLanguageProbeThreaded {
protected:
    static std::vector<std::uint8_t> Records(const std::vector<std::pair<std::uint32_t, std::string>>& records) {
        kt::PackWriter writer;
        for (const auto& [key, text] : records)
            writer.Record(key, text);
        return writer.Take();
    }
    // The hooks and the clock are set before a test starts the streamer, so its loader thread
    // finds them in place. The recorded texts are cleared here because they live outside the
    // fixture and would carry over from an earlier test.
    void SetUp() override {
        TextLanguageProbeThreaded::SetUp();
        Installed("English");
        kt::MainArchiveWriter main;
        main.Pack(streamed::Pack, Records({{0x100, "hello"}, {0x102, "two"}, {0x103, "three"}, {0x104, "four"},
                                           {0x105, "five"}}));
        main.Write(folder.Path(), 1);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        // Each language translates the first and the last record and adds one at the end.
        const auto language = [&](const char* name, const char* first, const char* last, const char* added) {
            kt::MainArchiveWriter archive;
            archive
                .Pack(streamed::Pack,
                      Records({{0x100, first}, {0x102, "two"}, {0x103, "three"}, {0x104, "four"}, {0x105, last},
                               {0x106, added}}),
                      kt::BlockKind::Lzo, 0x20000, false)
                .Size(streamed::Pack, 1);
            packs.Archive(name, archive, 1);
        };
        language("Alpha", "bonjour", "cinq", "ajout");
        language("Gamma", "hallo", "fuenf", "zusatz");
        DiscoverTextLanguages();
        ASSERT_TRUE(Engine::Resource::CreateGameResourceLoader(vur::Archive::MainArchive().get()));

        streamed::texts.clear();
        streamed::ticks = 1'000'000'000;
        Engine::Core::Clock::SetTickSourceForTesting(&streamed::Ticks);
        Engine::World::Streaming::SetPackLoaderForTesting(&streamed::ReadPack);
        savedLoading = Engine::Core::App().loadingActive;
        Engine::Core::App().loadingActive = false;
        savedClock = Engine::Core::Clock::Data();
    }
    // The streamer stops first, as its thread still calls the pack loader and the clock that are
    // taken away below. The flags are shared by the process and are cleared for later tests.
    void TearDown() override {
        Engine::World::Streaming::Stop();
        Engine::World::Streaming::FirstPackPending() = false;
        Engine::World::Streaming::ClearScriptFunctionsOnNextPack() = false;
        Engine::World::Streaming::WorldRewindAllowed() = false;
        Engine::World::Streaming::SetPackLoaderForTesting(nullptr);
        Engine::Core::Clock::SetTickSourceForTesting(nullptr);
        Engine::Core::Clock::Data() = savedClock;
        Engine::Core::App().loadingActive = savedLoading;
        TextLanguageProbeThreaded::TearDown();
    }

    // Destroyed after TearDown, so the world outlives the streamer that was started on it.
    kt::WorldBuilder world;
    bool savedLoading = false;
    Engine::Core::Clock::State savedClock;
};

TEST_F(TextLanguageStreamedSwitchThreaded, AParkedPackReadEndsWithItsLanguageBeforeASwitch) {
    namespace Streaming = Engine::World::Streaming;
    ASSERT_TRUE(LoadTextLanguage(IndexOf("Languages/Alpha")));
    ASSERT_TRUE(Streaming::Start(&world.World()));
    // The requested key does not choose what is read: ReadPack ignores it and reads
    // streamed::Pack.
    ASSERT_TRUE(Streaming::RequestNearbyPack(0x47000010, false)); // the first turn runs no job
    Streaming::Continue();                                         // the first slice of 2 ms, then parked
    ASSERT_FALSE(Streaming::CurrentStreamer()->idle.load());
    ASSERT_FALSE(streamed::texts.empty());
    // Six records at 1 ms each cannot fit into a 2 ms slice, so the read has begun but not ended.
    // Without this check the switch below might meet a finished read and prove nothing.
    ASSERT_LT(streamed::texts.size(), 6u) << "parked within the pack";

    Engine::Config::CurrentSettings().game.textLanguage = "Languages/Gamma";
    // Called while the read is parked. The switch has to let the read run to its end before it
    // replaces Alpha's overlay; otherwise the last records would come out as "fuenf" and "zusatz".
    const std::optional<std::set<std::uint32_t>> keys = SwitchTextLanguage();
    ASSERT_TRUE(keys);
    EXPECT_EQ(CurrentTextLanguage()->name, "Languages/Gamma");
    // Runs the remaining turns until the streamer is idle, so the texts are compared when no read
    // can add to them.
    while (!Streaming::CurrentStreamer()->idle.load())
        Streaming::Continue();
    EXPECT_EQ(streamed::texts,
              (std::vector<std::string>{"bonjour", "two", "three", "four", "cinq", "ajout"}))
        << "every record in the language the read began with";
    // Alpha and Gamma change the same three keys. The untranslated records 0x102 to 0x104 are left
    // open here.
    for (const std::uint32_t key : {0x100u, 0x105u, 0x106u})
        EXPECT_TRUE(keys->contains(key)) << std::hex << key;
}

} // namespace
