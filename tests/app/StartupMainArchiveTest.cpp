/*
 * Runs the real start-up on game folders written by the tests and checks what it leaves in the
 * process-wide archive, loader, text and font state. A test fills folder, calls Startup, reads
 * that state through the engine's accessors and then calls Teardown itself. Two tests write small
 * archives by hand, one with whole tables and one with a table cut short; the other two use the
 * demo folder, once as it is and once with a language pack that spoils the menu font. The text
 * language index is put back by the tests that change it, because ShellState does not reset it.
 */
#include "app/Startup.h"

#include "archive/CampaignOverlays.h"
#include "archive/MainArchive.h"
#include "archive/ResourceKeys.h"
#include "core/AppState.h"
#include "app/Main.h"
#include "app/SpineTestSupport.h"
#include "input/BindingNames.h"
#include "resources/GameResourceLoader.h"
#include "support/AudioSessionKit.h"
#include "support/DemoFolder.h"
#include "support/PackWriter.h"
#include "support/MenuArchiveFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/VurDataWriter.h"
#include "text/MenuLocalization.h"
#include "text/TextLanguages.h"
#include "ui/fonts/MenuFont.h"
#include "support/GameConfigScope.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace Engine::Core;

// Start-up on a main archive written by the fixture writers: the mount reads its tables and starts its
// read-ahead thread, the loaders read from it, the teardown unmounts it.
class StartupMainArchiveThreaded : public ::testing::Test {
protected:
    void SetUp() override { Karnwick::Testing::ResetShell(); }
    Karnwick::Testing::GameConfigScope gameConfig;

    // Members are destroyed in reverse order, so this resets the shell only after folder and
    // driver are gone; Teardown therefore has to run inside the test body, while both still exist.
    Karnwick::Testing::ShellState shell;
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    Karnwick::Testing::TempFolder folder;
    char program[9] = "karnwick";
    char* argv[2] = {program, nullptr};
};

TEST_F(StartupMainArchiveThreaded, MountsTheArchiveWithItsTables) {
    Karnwick::Testing::MainArchiveWriter archive;
    archive.StartWorldKey(0x0A000001);
    archive.Entry(0x0A000001, Karnwick::Testing::PackWriter().Record(0x10, "world").Take());
    // These calls fill the tables that the checks below read back: the size given for the world's
    // pack, the world's list of resource keys, and the level list with its current index.
    archive.Size(0x0A000001, 33)
        .World(0x0A000001, {0x0A000002, 0x0A000003})
        .Levels(1, {0x0A000001, 0x0A000004});
    // Start-up also checks the menu resources and fails without them, so even an archive meant for
    // its tables needs these packs.
    Karnwick::Testing::AddMinimalMenuPacks(archive);
    archive.Write(folder.Path(), 1);
    Karnwick::Testing::WriteMinimalVurData(folder.Path());
    Karnwick::Testing::WriteMinimalSoundArchives(folder.Path(), 1);

    ASSERT_TRUE(Startup(1, argv));
    EXPECT_TRUE(vur::Archive::IsMainArchiveMounted());
    EXPECT_EQ(vur::Archive::StartWorldKey(), 0x0A000001u);
    EXPECT_NE(vur::Archive::MainArchive()->Streaming(), nullptr);
    EXPECT_EQ(vur::Archive::ResourceSize(0x0A000001), 33);
    ASSERT_NE(vur::Archive::FindWorldListEntry(0x0A000001), nullptr);
    EXPECT_EQ(vur::Archive::LevelList().keys, (std::vector<std::uint32_t>{0x0A000001, 0x0A000004}));
    EXPECT_EQ(vur::Archive::LevelList().currentIndex, 1);
    ASSERT_NE(Engine::Resource::GameResourceLoader::Instance(), nullptr);
    // Both loaders must point at the mounted archive object itself, not at a second one opened
    // from the same file, hence the comparison of addresses.
    EXPECT_EQ(Engine::Resource::GameResourceLoader::Instance()->Archive(), vur::Archive::MainArchive().get());
    ASSERT_NE(MenuLoader(), nullptr);
    EXPECT_EQ(MenuLoader()->Archive(), vur::Archive::MainArchive().get());
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(MenuLoader()->ReadResource(0x0A000001, bytes));
    Teardown();
    EXPECT_FALSE(vur::Archive::IsMainArchiveMounted());
    EXPECT_FALSE(Engine::Resource::PackOpened());
}

// The folder scripts/demo runs the program in: every level's world is listed and its pack opens.
TEST_F(StartupMainArchiveThreaded, MountsTheDemoFolder) {
    namespace kt = Karnwick::Testing;
    kt::WriteDemoFolder(folder.Path());
    ASSERT_TRUE(Startup(1, argv));
    EXPECT_EQ(CurrentGame(), kt::DemoGame);
    EXPECT_EQ(vur::Archive::StartWorldKey(), kt::DemoStartWorldKey);
    EXPECT_EQ(vur::Archive::LevelList().keys,
              (std::vector<std::uint32_t>(kt::DemoWorldKeys.begin(), kt::DemoWorldKeys.end())));
    EXPECT_EQ(vur::Archive::LevelList().currentIndex, 0);
    for (const std::uint32_t world : kt::DemoWorldKeys) {
        SCOPED_TRACE(world);
        const std::vector<std::uint32_t>* keys = vur::Archive::FindWorldListEntry(world);
        ASSERT_NE(keys, nullptr);
        EXPECT_EQ(keys->size(), kt::DemoTexturesPerWorld);
        // The world list is looked up by the key as the demo gives it, while sizes and packs go by
        // the normalized key.
        const std::uint32_t packKey = Engine::Resource::NormalizeKey(world);
        EXPECT_GT(vur::Archive::ResourceSize(packKey), 0);
        // The pack streams its records in the world list's order.
        Engine::Resource::GameResourceLoader& loader = *MenuLoader();
        ASSERT_TRUE(loader.OpenPack(packKey));
        // Each call streams one record and adds it to the loader's list; false ends the pack.
        while (loader.ReadNextPackRecord()) {
        }
        std::vector<std::uint32_t> streamed;
        for (const Engine::Resource::StreamedRecord& record : loader.StreamedRecords())
            streamed.push_back(record.key);
        EXPECT_EQ(streamed, *keys);
        // Ends this load before the next round opens another pack on the same loader.
        loader.EndLoad();
    }
    // The demo's menu texts are loaded, and the input names its bindings with them.
    EXPECT_EQ(Engine::Text::LookupMenuText("MainMenu", "NewGame"), kt::DemoNewGameText);
    // The name comes from the loaded menu texts: the same call gives "!MISSING!" once the teardown
    // below has released them.
    EXPECT_EQ(Engine::Input::BindingDisplayName(Engine::Input::MouseButtonBinding{1}, true),
              kt::DemoLeftMouseName);
    EXPECT_EQ(Engine::Input::BindingDisplayName(Engine::Input::MouseButtonBinding{3}, false),
              "[Right Mouse]");
    // Its settings name its language pack, whose overlay translates one record of a language pack of
    // the main archive and adds one.
    const Engine::Text::TextLanguage* language = Engine::Text::CurrentTextLanguage();
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->name, kt::DemoTextLanguage);
    EXPECT_EQ(language->ordinal, 0);
    const vur::Archive::PackRecords records = vur::Archive::ReadPackRecords(kt::DemoLanguagePackKey);
    // Two records of the main archive's pack and one added by the overlay make 3. The translated
    // record keeps its place at index 0, and the added one comes last, at index 2.
    ASSERT_EQ(records.records.size(), 3u);
    const auto translated = records.Payload(records.records[0]);
    EXPECT_EQ(std::string(translated.begin(), translated.end()), kt::DemoTranslatedText);
    EXPECT_EQ(records.records[2].key, kt::DemoAddedRecordKey);
    // Its menu resource pack gives the second game's menu font, with a glyph for each letter.
    const Engine::Resource::Textures::Texture* font = Engine::Text::CurrentMenuFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->width, 128u);
    EXPECT_EQ(font->font.glyphs['a'].defined, 1);
    EXPECT_EQ(font->font.glyphs['Z'].defined, 1);
    Teardown();
    EXPECT_EQ(Engine::Text::CurrentMenuFont(), nullptr) << "released by the teardown";
    // The log is read after the teardown, so this covers messages from the start-up and from the
    // release of the fonts.
    EXPECT_EQ(Karnwick::Testing::ReadLog(folder.Path()).find("ui:"), std::string::npos);
    EXPECT_EQ(Engine::Text::CurrentTextLanguage(), nullptr);
    // The index is process-wide and not among the things ShellState::Reset restores, so a value
    // left here would reach the next test.
    Engine::Text::CurrentTextLanguageIndex() = 0;
    EXPECT_NE(
        Karnwick::Testing::ReadLog(folder.Path())
            .find("[info] text language: Languages/Demo, ordinal 0, 1 translated and 1 added resources"),
        std::string::npos);
    EXPECT_EQ(Engine::Text::LookupMenuText("MainMenu", "NewGame"), "!MISSING!") << "released by the teardown";
    EXPECT_EQ(Engine::Input::BindingDisplayName(Engine::Input::MouseButtonBinding{1}, true), "!MISSING!");
}

// A language pack whose translated resources damage the menu font: start-up falls back to the game
// folder's own language, in which the menu resources load.
TEST_F(StartupMainArchiveThreaded, ALanguagePackWithADamagedMenuPackFallsBackToTheGamesLanguage) {
    namespace kt = Karnwick::Testing;
    kt::WriteDemoFolder(folder.Path());
    kt::MainArchiveWriter translated;
    translated.Pack(kt::DemoLanguagePackKey, kt::PackWriter().Record(kt::DemoTranslatedRecordKey, "x").Take());
    // The payload under the menu font's key is just the word "damaged", which cannot be read as a
    // font; the pack before it holds an ordinary translation.
    translated.Pack(kt::DemoMenuPackKey, kt::PackWriter().Record(kt::DemoMenuFontKey, "damaged").Take());
    // Goes into the folder that the demo's settings name as the language pack, so start-up picks
    // it up with no other change.
    translated.Write(folder / "Languages" / "Demo", kt::DemoGame);

    ASSERT_TRUE(Startup(1, argv)) << kt::ReadLog(folder.Path());
    const std::string log = kt::ReadLog(folder.Path());
    EXPECT_NE(log.find("[error] ui: font resource or texture is unavailable"), std::string::npos) << log;
    EXPECT_NE(log.find("[error] ui: the language pack 'Languages/Demo' has unusable menu fonts or images; "
                       "using the game folder's own language"),
              std::string::npos)
        << log;
    const Engine::Text::TextLanguage* language = Engine::Text::CurrentTextLanguage();
    ASSERT_NE(language, nullptr);
    // An empty pack folder marks the game folder's own language.
    EXPECT_TRUE(language->packFolder.empty()) << language->name;
    ASSERT_NE(Engine::Text::CurrentMenuFont(), nullptr);
    EXPECT_EQ(Engine::Text::CurrentMenuFont()->width, 128u);
    Teardown();
    Engine::Text::CurrentTextLanguageIndex() = 0;
    Engine::Text::InstalledTextLanguageIndex() = 0;
}

TEST_F(StartupMainArchiveThreaded, DamagedTablesEndStartUp) {
    Karnwick::Testing::MainArchiveWriter archive;
    // The four bytes are the count 9 in little-endian order with nothing behind it, so reading the
    // first world already runs past the end of the table.
    archive.Entry(0xFC000001, std::vector<std::uint8_t>{9, 0, 0, 0}); // nine worlds announced, none there
    archive.Write(folder.Path(), 1);
    Karnwick::Testing::WriteMinimalVurData(folder.Path());
    Karnwick::Testing::WriteMinimalSoundArchives(folder.Path(), 1);
    EXPECT_FALSE(Startup(1, argv));
    // Teardown is also called after a failed Startup, when only the services that come before the
    // archive step have started.
    Teardown();
}

} // namespace
