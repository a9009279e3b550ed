// The menu resources of each game, loaded from a data archive and a main archive that the menu archive
// fixture writes: which images each game keeps, the lines and results of missing or damaged ones, the
// reload after a language change, and the subtitle file's menu translations.
#include "menus/MenuResources.h"

#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "menus/MenuImages.h"
#include "profiles/RaceRecords.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"
#include "subtitles/Subtitles.h"
#include "support/MenuArchiveFixture.h"
#include "support/MenuTextsScope.h"
#include "support/MenuTree.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "ui/widgets/Records.h"
#include "ui/widgets/TextureCache.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace tx = Engine::Resource::Textures;
namespace kt = Karnwick::Testing;
namespace Menu = Engine::Menu;

// Each test writes the archives it needs into a temporary folder, mounts them, runs the load and
// then reads the global image stores and the log. The stores, fonts, registry, log and mounted
// archive are process-wide, so SetUp starts them afresh and TearDown takes them down.
class MenuResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kt::ResetResourceState(0);
        // Every reading moves the clock on by 2'000'000'000, so no two readings are equal. The
        // lambda holds this fixture's address, which is why TearDown replaces it before the
        // fixture is destroyed.
        Engine::Log::SetClockForTesting([this] { return now += 2'000'000'000; });
        ASSERT_TRUE(Engine::Log::Open());
        // A fresh store and an empty registry keep a texture key resolved in one test from
        // answering in the next.
        tx::InstallStore(std::make_unique<tx::Store>());
        tx::ResetRegistry();
    }
    void TearDown() override {
        // The loader goes before the texture store is taken away, and the log stays open until the
        // other state has been released.
        Engine::Subtitles::LoadedDocument().reset();
        Engine::Text::InstallEngineTextTranslations({});
        Menu::ReleaseMenuImages();
        Engine::Text::ReleaseMenuFonts();
        Engine::UI::ClearFontSets();
        Engine::UI::EndTextFrame();
        loader.reset();
        tx::InstallStore(nullptr);
        tx::ResetRegistry();
        tx::ClearDecodesInProgress();
        Engine::Profiles::ChariotRacesAvailable = races;
        Engine::Log::Close();
        Engine::Log::SetClockForTesting({});
        kt::ResetResourceState();
    }

    // The first game's data archive with the fixture's entries, loaded as the menu texts' archive.
    void WriteDataArchive() {
        // Can be called again after the fixture's entries were changed: it writes the archive anew
        // in the same folder and loads the localization from it. An ASSERT that fails in here ends
        // only this helper, not the calling test.
        kt::VurDataWriter data;
        data.Ini(kt::MinimalLocalIni);
        menus.AddDataEntries(data);
        data.Write(folder.Path());
        kt::MenuTree(folder.Path());
        ASSERT_TRUE(Engine::Text::LoadMenuLocalization(folder / "VURData.bf", 0, folder / "Menu"));
    }
    // A main archive of the game with the fixture's packs, mounted, and the menus' loader over it.
    void MountPacks(int game) {
        // The game index is set before the archive is written and mounted, so packs, file and
        // mount all speak of the same game. The loader gets a plain pointer to the mounted
        // archive, so a test that mounts a second one unmounts the first and drops its loader
        // beforehand.
        Engine::Core::App().gameIndex = game;
        kt::MainArchiveWriter archive;
        menus.AddPacks(archive, game);
        archive.Write(folder.Path(), game);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        loader = std::make_unique<Engine::Resource::GameResourceLoader>(vur::Archive::MainArchive().get());
    }
    // Dereferences the loader, so MountPacks has to come first.
    bool Load() { return Menu::LoadMenuResources(*loader); }
    std::string LogText() const { return kt::ReadLog(); }
    // Searches the whole log since SetUp, so a line from an earlier step of the same test also
    // counts as found.
    bool Logged(const std::string& line) const { return LogText().find(line) != std::string::npos; }

    kt::MenuTextsScope texts{0};
    kt::TempFolder folder;
    kt::MenuArchiveFixture menus;
    std::unique_ptr<Engine::Resource::GameResourceLoader> loader;
    std::int64_t now = 0;
    // Read when the fixture is constructed, before a test body can change the flag; TearDown
    // writes it back.
    bool races = Engine::Profiles::ChariotRacesAvailable;
};

TEST_F(MenuResourcesTest, TheFirstGameKeepsItsTwelveImagesAndFortyThreeSavepoints) {
    WriteDataArchive();
    MountPacks(0);
    const std::uint64_t generation = Menu::ImageGeneration();
    ASSERT_TRUE(Load()) << LogText();
    EXPECT_GT(Menu::ImageGeneration(), generation);
    // Twelve images take the indices 0 to 11, which is why index 12 gives null further down.
    EXPECT_EQ(Menu::MenuImages().size(), 12u);
    EXPECT_EQ(Menu::SavepointImages().size(), 43u);
    ASSERT_NE(Menu::MenuImage(3), nullptr);
    EXPECT_EQ(Menu::MenuImage(3)->width, 4u);
    EXPECT_EQ(Menu::MenuImage(3)->pixelKind, tx::PixelsDxt1);
    // Savepoint numbers are not positions in the store: there are 43 pictures, yet number 42 is
    // absent while 99 is present.
    EXPECT_NE(Menu::SavepointImage(41), nullptr);
    EXPECT_NE(Menu::SavepointImage(99), nullptr);
    EXPECT_EQ(Menu::SavepointImage(42), nullptr);
    EXPECT_EQ(Menu::MenuImage(12), nullptr);
    // The menu font is menu image 0.
    ASSERT_NE(Engine::Text::CurrentMenuFont(), nullptr);
    EXPECT_EQ(Engine::Text::CurrentMenuFont()->font.sizeValue, 36.0f);
    // No line with the menus' prefix at all means the load had nothing to complain about.
    EXPECT_EQ(LogText().find("ui:"), std::string::npos) << LogText();
}

TEST_F(MenuResourcesTest, AMissingSavepointKeepsTheOldStores) {
    WriteDataArchive();
    MountPacks(0);
    ASSERT_TRUE(Load());
    // The addresses are kept, not the contents: finding the same objects after the failed load
    // proves that the stores were not rebuilt with equal images.
    const tx::Texture* oldPointer = Menu::MenuImage(3);
    const tx::Texture* oldSavepoint = Menu::SavepointImage(7);

    // The set only takes effect when the archive is written again. The packs stay mounted, so the
    // one difference from the first load is the absent savepoint 41.
    menus.missing.insert(kt::SavepointEntryName(41));
    WriteDataArchive();
    const std::uint64_t generation = Menu::ImageGeneration();
    EXPECT_FALSE(Load());
    // A failed load raises the generation too, although the images stay the same. A changed
    // generation is therefore no proof of new images.
    EXPECT_GT(Menu::ImageGeneration(), generation);
    EXPECT_TRUE(Logged("ui: VURData savepoint resource 'menu/texture/savepoints/sp_41.dds' is missing or invalid"))
        << LogText();
    EXPECT_TRUE(Logged("ui: menu images are unavailable"));
    EXPECT_EQ(Menu::MenuImage(3), oldPointer);
    EXPECT_EQ(Menu::SavepointImage(7), oldSavepoint);
    EXPECT_EQ(Menu::SavepointImages().size(), 43u);
}

TEST_F(MenuResourcesTest, ADamagedMenuImageNamesItsEntry) {
    struct Case {
        const char* entry;
        const char* line;
    };
    // Index 8 is an ordinary texture and index 0 the font file; both are reported by entry name in
    // the same form.
    const Case cases[] = {
        {kt::MenuImageEntryNames[8], "ui: VURData menu resource 'menu/texture/header.dds' is missing or invalid"},
        {kt::MenuImageEntryNames[0],
         "ui: VURData menu resource 'menu/fonts/kestrelfont 36.tqf' is missing or invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Assigned, not inserted, so each round damages one entry and the previous round's entry
        // is whole again.
        menus.damaged = {c.entry};
        WriteDataArchive();
        MountPacks(0);
        EXPECT_FALSE(Load());
        EXPECT_TRUE(Logged(c.line)) << LogText();
        // No load has succeeded yet in this test, so there are no old images to keep, and the
        // entries that were sound must not show up as a partial set.
        EXPECT_TRUE(Menu::MenuImages().empty());
        // The next round writes and mounts another archive in the same folder, so this one is let
        // go first.
        vur::Archive::UnmountMainArchive();
        loader.reset();
    }
}

TEST_F(MenuResourcesTest, TheSecondGameNeedsOneMenuResourcePack) {
    // No data archive is written here: this game's menu font comes out of the mounted packs.
    MountPacks(1);
    ASSERT_TRUE(Load()) << LogText();
    ASSERT_NE(Engine::Text::CurrentMenuFont(), nullptr);
    EXPECT_EQ(Engine::Text::CurrentMenuFont()->width, 128u);
    // Success does not imply menu images: in this game the numbered store stays empty and textures
    // are found by key through PackImage.
    EXPECT_TRUE(Menu::MenuImages().empty());
    EXPECT_FALSE(loader->IsStreaming()) << "the load is ended";
    vur::Archive::UnmountMainArchive();
    loader.reset();

    // With both packs left out there is no source for the menu resources, and the load fails with
    // a single line for the pair.
    menus.missingPacks = {Menu::MenuResourcePacks[0], Menu::MenuResourcePacks[1]};
    MountPacks(1);
    EXPECT_FALSE(Load());
    EXPECT_TRUE(Logged("ui: menu resource pack is unavailable")) << LogText();
}

TEST_F(MenuResourcesTest, PackTexturesAreStoredUnderTheKeyAskedFor) {
    constexpr std::uint32_t Pointer = 0x0E002EB9u;
    // The fixture still writes a record for this key but without pixels, so the lookup succeeds
    // and the failure comes later than for an unknown key.
    menus.emptyTextures = {Pointer};
    MountPacks(1);
    EXPECT_FALSE(Menu::LoadPackTexture(*loader, 0xFF0E01F5u, Pointer));
    EXPECT_TRUE(Logged("ui: texture 0E002EB9 has no pixels")) << LogText();
    EXPECT_EQ(Menu::PackImage(Pointer), nullptr);
    // A failure must also end the load it began; otherwise the loader would still be streaming
    // when the next pack is asked for.
    EXPECT_FALSE(loader->IsStreaming());

    // Two earlier failures: a key the pack does not hold, then a pack the archive does not hold.
    // The second uses the known pointer key, so the pack alone is at fault.
    EXPECT_FALSE(Menu::LoadPackTexture(*loader, 0xFF0E01F5u, 0x0E002EBAu));
    EXPECT_TRUE(Logged("ui: texture 0E002EBA is unavailable")) << LogText();
    EXPECT_FALSE(Menu::LoadPackTexture(*loader, 0xFF0E0165u, Pointer));
    EXPECT_TRUE(Logged("ui: texture pack FF0E0165 is unavailable")) << LogText();
    vur::Archive::UnmountMainArchive();
    loader.reset();

    menus.emptyTextures.clear();
    // Store and registry are replaced so that nothing left by the failed attempts can answer for
    // the second archive.
    tx::InstallStore(std::make_unique<tx::Store>());
    tx::ResetRegistry();
    MountPacks(1);
    ASSERT_TRUE(Menu::LoadPackTexture(*loader, 0xFF0E01F5u, Pointer)) << LogText();
    ASSERT_NE(Menu::PackImage(Pointer), nullptr);
    EXPECT_EQ(Menu::PackImage(Pointer)->width, 4u);
    // 4 x 4 texels of 4 bytes each make 64.
    EXPECT_EQ(Menu::PackImage(Pointer)->pixels.size(), 64u);
    const tx::Slot* slot = tx::FindSlotByKey(Pointer);
    ASSERT_NE(slot, nullptr);
    // The state is a set of bits, so the flag is masked out instead of comparing the whole value.
    EXPECT_NE(slot->state & tx::SlotLoaded, 0u) << "resident";
    EXPECT_FALSE(loader->IsStreaming());
}

TEST_F(MenuResourcesTest, TheMenuPacksPageTexturesResolveAfterTheLoadHasEnded) {
    struct Expected {
        std::uint32_t key;
        std::uint8_t texel; // every byte of the 4 x 4 texels
    };
    // The logo and the backdrop in the first menu resource pack beside the font, the pointer in the second.
    const Expected textures[] = {{0xAC0011ECu, 0x11}, {0x2F008568u, 0x22}, {0x0E002EB9u, 0x40}};
    // Only the first two are added; the pointer is already among the fixture's own records, with
    // the byte 0x40 expected above.
    for (const Expected& e : {textures[0], textures[1]}) {
        const std::vector<std::uint8_t> texture = kt::MenuTexture(e.key, e.texel);
        menus.menuPackRecords.push_back({e.key, texture});
        menus.menuPackRecords.push_back({e.key, texture});
    }
    // A record that begins with its key but has no texture header's markers is no texture.
    constexpr std::uint32_t NotATexture = 0x2F00F00Du;
    // 48 zero bytes whose first four become the key, lowest byte first: 0x2F00F00D is written as
    // 0D F0 00 2F.
    std::vector<std::uint8_t> table(48, 0);
    for (int i = 0; i < 4; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(NotATexture >> (8 * i));
    menus.menuPackRecords.push_back({NotATexture, table});
    // A texture whose pixels are cut short is left out; the load goes on.
    constexpr std::uint32_t CutShort = 0x2F00F00Eu;
    std::vector<std::uint8_t> damaged = kt::MenuTexture(CutShort, 0x33);
    // Twenty bytes are taken off the end, so the header stays readable but promises more pixels
    // than follow.
    damaged.resize(damaged.size() - 20);
    menus.menuPackRecords.push_back({CutShort, damaged});
    menus.menuPackRecords.push_back({CutShort, damaged});
    MountPacks(1);
    ASSERT_TRUE(Load()) << LogText();
    // Checked before anything is resolved: from here on the textures have to come from what the
    // load kept, not from a pack still open.
    ASSERT_FALSE(loader->IsStreaming());
    for (const Expected& e : textures) {
        SCOPED_TRACE(e.key);
        // As a page's Texture widget asks for it, with the menus' loader at hand.
        const tx::Texture* shown = Engine::UI::ResolveImage({e.key, 0}, loader.get());
        ASSERT_NE(shown, nullptr);
        // The widget's lookup gives the stored object itself, not a second decoded copy.
        EXPECT_EQ(shown, Menu::PackImage(e.key));
        EXPECT_EQ(shown->width, 4u);
        ASSERT_EQ(shown->pixels.size(), 64u);
        EXPECT_EQ(std::count(shown->pixels.begin(), shown->pixels.end(), e.texel), 64);
    }
    EXPECT_EQ(Menu::PackImage(NotATexture), nullptr);
    EXPECT_EQ(Menu::PackImage(CutShort), nullptr);
    // This complaint comes from the texture code and lacks the menus' prefix, so the search for
    // "ui:" below can still demand that nothing is found.
    EXPECT_TRUE(Logged("Texture 2F00F00E: malformed")) << LogText();
    EXPECT_EQ(LogText().find("ui:"), std::string::npos) << LogText();
}

TEST_F(MenuResourcesTest, TheThirdGameKeepsItsPreviewsAndNeedsTheChariotPackWithItsContent) {
    // With the flag set the chariot pack is required, so leaving it out of the archive makes the
    // whole load fail.
    Engine::Profiles::ChariotRacesAvailable = true;
    menus.missingPacks = {0xFF0C4A10u};
    MountPacks(2);
    EXPECT_FALSE(Load());
    EXPECT_TRUE(Logged("ui: texture pack FF0C4A10 is unavailable")) << LogText();
    EXPECT_TRUE(Logged("ui: menu images are unavailable"));
    // The previews 12 to 15 are present although the load returned false: what was stored before
    // the chariot pack failed is kept.
    for (std::uint32_t kind = 12; kind <= 15; ++kind) {
        SCOPED_TRACE(kind);
        const tx::Texture* preview = Menu::MenuImage(kind);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->pixelKind, tx::PixelsDxt5);
        EXPECT_FALSE(preview->pixels.empty());
    }
    for (const std::uint32_t key : Menu::ThirdGameMenuTextures)
        EXPECT_NE(Menu::PackImage(key), nullptr);
    EXPECT_EQ(Menu::PackImage(Menu::ChariotPreviewTextures[0]), nullptr);
}

TEST_F(MenuResourcesTest, ReleasingEmptiesTheStoresAndRaisesTheGeneration) {
    WriteDataArchive();
    MountPacks(0);
    ASSERT_TRUE(Load());
    // Taken after the load, which raises the number itself, so the exact step of one belongs to
    // the release alone. TearDown then releases the empty stores once more.
    const std::uint64_t generation = Menu::ImageGeneration();
    Menu::ReleaseMenuImages();
    EXPECT_EQ(Menu::ImageGeneration(), generation + 1);
    EXPECT_TRUE(Menu::MenuImages().empty());
    EXPECT_TRUE(Menu::SavepointImages().empty());
    EXPECT_TRUE(Menu::PackImages().empty());
}

TEST_F(MenuResourcesTest, ReloadingTexturesReloadsChangedOnesAndLogsThoseThatDoNotResolve) {
    constexpr std::uint32_t Changed = 0x2F00AA01u;
    constexpr std::uint32_t Broken = 0x2F00AA02u;
    // The broken record is three bytes long, too short even for a four-byte key.
    menus.menuPackRecords = {{Changed, kt::MenuTexture(Changed, 0x11)}, {Changed, kt::MenuTexture(Changed, 0x11)},
                             {Broken, std::vector<std::uint8_t>{1, 2, 3}}};
    MountPacks(1);
    ASSERT_TRUE(Load());
    // Both keys known to the registry; the changed one loaded with other pixels, the broken one pending.
    ASSERT_TRUE(loader->OpenPack(Menu::MenuResourcePacks[0]));
    ASSERT_TRUE(loader->LoadTexture(Changed));
    loader->EndLoad();
    // The pixels in memory now differ from the pack's 0x11, so reading 0x11 after the reload can
    // only come from decoding the record again.
    tx::Find(Changed)->pixels.assign(64, 0x99);
    tx::RegisterKey(Broken, false);

    Menu::ReloadMenuTextures(*loader, {Changed, Broken});
    // Looked up anew, so the test does not depend on the reload keeping the texture at its old
    // address.
    ASSERT_NE(tx::Find(Changed), nullptr);
    EXPECT_EQ(tx::Find(Changed)->pixels[0], 0x11) << "decoded again";
    EXPECT_TRUE(Logged("ui: menu texture 0x2F00AA02 did not reload")) << LogText();
    EXPECT_FALSE(Logged("ui: menu texture 0x2F00AA01 did not reload"));
    EXPECT_FALSE(loader->IsStreaming());
}

TEST_F(MenuResourcesTest, FallingBackInTheGameFoldersOwnLanguageFailsAtOnce) {
    MountPacks(1);
    // There is no other language to change to, so the call returns false without a line about a
    // language pack.
    EXPECT_FALSE(Menu::FallBackToGameLanguage(*loader));
    EXPECT_FALSE(Logged("ui: the language pack"));
}

TEST_F(MenuResourcesTest, SubtitleMenuTranslationsKeepKnownKeysWithTheirEscapesDecoded) {
    Engine::Subtitles::Document document;
    // Three entries, one with an unknown key, so two are installed. The escape {E9} becomes the
    // single byte 0xE9.
    document.menu = {{"Common.Auto", "Auto{E9}"}, {"No.Such.Key", "x"}, {"Difficulty.Impossible", "Imposible"}};
    Engine::Subtitles::LoadedDocument() = document;
    Menu::InstallSubtitleMenuTranslations();
    const Engine::Text::TranslationMap& installed = Engine::Text::EngineTextTranslations();
    EXPECT_EQ(installed.size(), 2u);
    EXPECT_EQ(Engine::Text::LookupEngineText("Common.Auto"), "Auto\xE9");
    EXPECT_EQ(Engine::Text::LookupEngineText("Difficulty.Impossible"), "Imposible");
    EXPECT_TRUE(Logged("[warn] ui: the subtitle file translates an unknown menu entry 'No.Such.Key'"))
        << LogText();
    EXPECT_EQ(installed.count("No.Such.Key"), 0u);

    // Installing replaces the whole map instead of adding to it: without a document the two
    // earlier translations vanish.
    Engine::Subtitles::LoadedDocument().reset();
    Menu::InstallSubtitleMenuTranslations();
    EXPECT_TRUE(Engine::Text::EngineTextTranslations().empty()) << "no subtitle set: nothing translated";
}

} // namespace
