// The menu font of each game, installed through a main archive whose menu resource pack holds the page
// textures, materials and key lists the fixture writers make; the third game's font file lies in the menu
// language folder.
#include "ui/fonts/MenuFont.h"

#include "archive/MainArchive.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Fonts.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"
#include "support/ByteWriter.h"
#include "support/MaterialFixtures.h"
#include "support/MenuImageDouble.h"
#include "support/MenuTextsScope.h"
#include "support/MenuTree.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"
#include "support/TextureFixtures.h"
#include "support/VurDataWriter.h"
#include "ui/TextFrame.h"
#include "ui/fonts/MenuFontPages.h"

#include <gtest/gtest.h>

namespace {

namespace tx = Engine::Resource::Textures;
namespace kt = Karnwick::Testing;
using Bytes = std::vector<std::uint8_t>;
using Engine::Text::CurrentMenuFont;
using Engine::Text::MenuFontGeneration;
using Engine::Text::SecondMenuFont;

constexpr std::uint32_t MenuPack = 0xFF0B5CBAu;
constexpr std::uint32_t FixedPages[] = {0x2F00E5AFu, 0x2F00E5B2u, 0x2F00E5B3u};
constexpr std::uint32_t ListedPages[] = {0x2F00F004u, 0x2F00F005u, 0x2F00F006u};
constexpr std::uint32_t Materials[] = {0x3A000001u, 0x3A000002u, 0x3A000003u, 0x3A000004u};
constexpr std::uint32_t KeyList = 0x3A000100u;
constexpr std::uint32_t SecondFont = 0x6800FC12u;
constexpr std::uint32_t SecondGameFont = 0x2F008574u;
constexpr std::uint32_t Descriptor = 0x2F008575u;

// An 8 x 4 page of 32-bit texels, each byte the page's number.
Bytes PageTexture(std::uint32_t key, std::uint8_t number) {
    return kt::LevelChainResource(key, 1, 0, 8, 4, 1, 0, Bytes(8 * 4 * 4, number));
}

// A font of `pages` 8 x 4 pages: glyph 0 the top-left quarter of page 0, 'A' the whole of the last page.
Bytes FontFile(std::size_t pages) {
    kt::MultiPageFont font;
    font.sizeValue = 54;
    const float last = static_cast<float>(pages - 1);
    font.glyphs = {kt::PageGlyph(0, 0, 0, 0.5f, 0.5f, 3), kt::PageGlyph(last, 0, 0, 1, 1, 9)};
    std::vector<std::uint16_t> page0(256, 0);
    page0['A'] = 1;
    font.codePages[0] = page0;
    font.pageSizes.assign(pages, {8, 4});
    return kt::MultiPageFontFile(font);
}

// A texture of 4 x 4 texels with a FONTDESC glyph table. As packs hold textures, its record comes twice
// (the second is the one decoded), its glyph table right after it.
void AddDescribedFont(kt::PackWriter& pack, std::uint32_t key, std::uint32_t descriptor) {
    const kt::FontDescGlyph glyphs[] = {{65, 0.0f, 0.0f, 0.5f, 0.5f}};
    const Bytes texture = kt::TextureResource({key, 6, 16, 0x40, 4, 4, descriptor}, Bytes(4 * 4 * 4, 0xFF));
    pack.Record(key, texture).Record(key, texture);
    pack.Record(descriptor, kt::FontDescriptorResource(glyphs, {}, false));
}

class MenuFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        kt::ResetResourceState(2);
        Engine::Log::SetClockForTesting([this] { return now += 2'000'000'000; });
        ASSERT_TRUE(Engine::Log::Open());
        tx::InstallStore(std::make_unique<tx::Store>());
        tx::ResetRegistry();
    }
    void TearDown() override {
        Engine::Text::ReleaseMenuFonts();
        Engine::UI::EndTextFrame();
        loader.reset();
        tx::InstallStore(nullptr);
        tx::ResetRegistry();
        tx::ClearDecodesInProgress();
        Engine::Log::Close();
        Engine::Log::SetClockForTesting({});
        kt::ResetResourceState();
    }
    // The menu pack: the three fixed pages, three listed pages with their materials (a fourth material
    // names no texture record) and, unless left out, the key list chaining them after the last fixed page.
    // As packs hold textures, each page's record comes twice (the second is the one decoded).
    kt::PackWriter MenuPackWriter(bool withList = true) {
        kt::PackWriter pack;
        for (std::uint8_t i = 0; i < 3; ++i)
            pack.Record(FixedPages[i], PageTexture(FixedPages[i], i))
                .Record(FixedPages[i], PageTexture(FixedPages[i], i));
        for (std::uint8_t i = 0; i < 3; ++i) {
            const Bytes page = PageTexture(ListedPages[i], static_cast<std::uint8_t>(3 + i));
            pack.Record(ListedPages[i], page).Record(ListedPages[i], page);
        }
        pack.Record(Materials[0], kt::SingleLayerMaterial(FixedPages[2]));
        pack.Record(Materials[1], kt::SingleLayerMaterial(ListedPages[0]));
        pack.Record(Materials[2], kt::SingleLayerMaterial(ListedPages[1]));
        pack.Record(Materials[3], kt::SingleLayerMaterial(0x2F00FFFFu));
        if (withList)
            pack.Record(KeyList, kt::KeyListRecord({0x3A0000FFu, Materials[0], Materials[1], Materials[2],
                                                    0x3A0000FEu, Materials[3]}));
        return pack;
    }
    void Mount(kt::PackWriter pack) {
        kt::MainArchiveWriter archive;
        archive.Pack(MenuPack, pack.Take());
        archive.Write(folder.Path(), Engine::Core::CurrentGame());
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        loader = std::make_unique<Engine::Resource::GameResourceLoader>(vur::Archive::MainArchive().get());
    }
    bool Load(const Bytes& file, tx::Texture& out) {
        const std::filesystem::path path = folder.Write("VUR3_54.TQF", file);
        loader->OpenPack(MenuPack);
        const bool loaded = Engine::Text::LoadMenuFont(*loader, path, out);
        loader->EndLoad();
        return loaded;
    }
    // The third game's menu localisation with its language folder "ENGLISH" and the font file in it.
    void MenuFolder(const Bytes& file) {
        kt::WriteMinimalVurData(folder.Path());
        kt::MenuTree(folder.Path()).Write("ENGLISH/Fonts/VUR3_54.TQF", file);
        ASSERT_TRUE(Engine::Text::LoadMenuLocalization(folder / "VURData.bf", 0, folder / "Menu"));
    }
    bool Select() {
        loader->OpenPack(MenuPack);
        const bool selected = Engine::Text::SelectMenuFont(*loader);
        loader->EndLoad();
        return selected;
    }
    std::string LogText() const { return kt::ReadLog(); }

    kt::MenuTextsScope texts{2};
    kt::TempFolder folder;
    std::unique_ptr<Engine::Resource::GameResourceLoader> loader;
    std::int64_t now = 0;
};

TEST_F(MenuFontTest, PagesAreTheFixedKeysThenTheKeyListFromTheLastKeyFound) {
    Mount(MenuPackWriter());
    EXPECT_EQ(Engine::Text::FindMenuFontPages(0), std::vector<std::uint32_t>{});
    EXPECT_EQ(Engine::Text::FindMenuFontPages(2), (std::vector<std::uint32_t>{FixedPages[0], FixedPages[1]}));
    EXPECT_EQ(Engine::Text::FindMenuFontPages(5),
              (std::vector<std::uint32_t>{FixedPages[0], FixedPages[1], FixedPages[2], ListedPages[0],
                                          ListedPages[1]}));
    // The list stops at the first key no material maps.
    EXPECT_EQ(Engine::Text::FindMenuFontPages(8).size(), 5u);
    // The fixed keys pass through the key replacement map.
    vur::Archive::LanguageOverlay().remaps[FixedPages[1]] = 0x2F00E5B9u;
    EXPECT_EQ(Engine::Text::FindMenuFontPages(2), (std::vector<std::uint32_t>{FixedPages[0], 0x2F00E5B9u}));
    vur::Archive::LanguageOverlay().remaps.clear();
}

// The key list is a function over a pack's records: the first list entry mapping to the last key found
// starts the chain, later lists continue it.
TEST_F(MenuFontTest, KeyListsContinueFromTheLastKeyFound) {
    vur::Archive::ResourcePack pack;
    vur::Archive::AppendPackRecord(pack, 0x10, kt::SingleLayerMaterial(0xA1));
    vur::Archive::AppendPackRecord(pack, 0x11, kt::SingleLayerMaterial(0xA2));
    vur::Archive::AppendPackRecord(pack, 0x11,
                                   kt::SingleLayerMaterial(0xEE)); // a later record of a key is ignored
    vur::Archive::AppendPackRecord(pack, 0x12, kt::SingleLayerMaterial(0xA3));
    vur::Archive::AppendPackRecord(pack, 0x20, kt::KeyListRecord({0x11, 0x12}));
    vur::Archive::AppendPackRecord(pack, 0x21, kt::KeyListRecord({0x10, 0x11}));
    vur::Archive::AppendPackRecord(pack, 0x22, kt::KeyListRecord({0x12, 0x10}));
    const Bytes counted = kt::ByteWriter().U32(4).U32(0).U32(2).U32(0x10).Take(); // a count past its keys
    vur::Archive::AppendPackRecord(pack, 0x23, counted);
    std::vector<std::uint32_t> keys = {0xA1};
    Engine::Text::ExtendMenuFontPages(pack, 10, keys);
    // 0x20 holds nothing after 0xA1, 0x21 follows it with 0xA2, 0x22 holds nothing after 0xA2.
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0xA1, 0xA2}));
    keys = {0xA2};
    Engine::Text::ExtendMenuFontPages(pack, 10, keys);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0xA2, 0xA3, 0xA1}));
    keys = {0xA2};
    Engine::Text::ExtendMenuFontPages(pack, 2, keys);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0xA2, 0xA3}));
}

TEST_F(MenuFontTest, TheFontIsBuiltFromItsPages) {
    Mount(MenuPackWriter());
    tx::Texture font;
    ASSERT_TRUE(Load(FontFile(4), font));
    EXPECT_EQ(font.font.valid, 1);
    EXPECT_EQ(font.font.sizeValue, 54.0f);
    EXPECT_EQ(font.width, 8u);
    EXPECT_EQ(font.height, 16u);
    ASSERT_EQ(font.pixels.size(), 8u * 16 * 4);
    EXPECT_EQ(font.pixels[0], 0);
    EXPECT_EQ(font.pixels[8 * 12 * 4], 3) << "the fourth page, from the key list, at row 12";
    // 'A' covers the last page: rows 12..16 of 16, its top edge the larger V.
    EXPECT_FLOAT_EQ(font.font.glyphs['A'].top, 1.0f);
    EXPECT_FLOAT_EQ(font.font.glyphs['A'].bottom, 0.75f);
    EXPECT_EQ(font.font.glyphs['A'].advance, 9.0f);
    EXPECT_EQ(LogText().find("ui:"), std::string::npos);
}

TEST_F(MenuFontTest, BrokenFilesAndMissingPagesAreReported) {
    Mount(MenuPackWriter());
    Bytes longer = FontFile(2);
    longer.push_back(0);
    Bytes badSize = FontFile(2);
    badSize[badSize.size() - 10 - 2] = 0xFF; // the second page's height: 0x7FFF > 1024
    badSize[badSize.size() - 10 - 1] = 0x7F;
    const struct {
        const char* name;
        Bytes file;
        std::string line;
    } cases[] = {
        {"a trailer one byte long", longer, "draws on 0 texture pages; 0 found"},
        {"a chain shorter than the pages", FontFile(7), "draws on 7 texture pages; 5 found"},
        {"a page size outside 1..1024", badSize, "or its texture pages are invalid"},
    };
    for (const auto& c : cases) {
        tx::Texture font;
        font.width = 77;
        EXPECT_FALSE(Load(c.file, font)) << c.name;
        EXPECT_EQ(font.width, 77u) << "untouched";
        EXPECT_NE(
            LogText().find("[error] ui: menu font '" + (folder / "VUR3_54.TQF").string() + "' " + c.line),
            std::string::npos)
            << c.name << "\n"
            << LogText();
    }
    tx::Texture font;
    EXPECT_FALSE(Engine::Text::LoadMenuFont(*loader, folder / "Missing.TQF", font));
    EXPECT_NE(
        LogText().find("[error] ui: menu font '" + (folder / "Missing.TQF").string() + "' is unavailable"),
        std::string::npos);
}

TEST_F(MenuFontTest, APageThatDoesNotLoadFailsSilently) {
    // Page 5 is named by a material whose texture the pack does not hold.
    kt::PackWriter pack = MenuPackWriter(false);
    pack.Record(KeyList, kt::KeyListRecord({Materials[0], Materials[1], Materials[3]}));
    Mount(std::move(pack));
    const std::size_t before = LogText().size();
    tx::Texture font;
    EXPECT_FALSE(Load(FontFile(5), font));
    EXPECT_EQ(LogText().size(), before);
}

// The third game: its font from the language folder, and texture 0x6800FC12 beside it when it loads.
TEST_F(MenuFontTest, TheThirdGameInstallsItsFontAndTheSecondOne) {
    kt::PackWriter pack = MenuPackWriter();
    AddDescribedFont(pack, SecondFont, Descriptor);
    Mount(std::move(pack));
    MenuFolder(FontFile(3));
    const std::uint64_t generation = MenuFontGeneration();
    ASSERT_TRUE(Select());
    EXPECT_EQ(MenuFontGeneration(), generation + 1);
    ASSERT_NE(CurrentMenuFont(), nullptr);
    EXPECT_EQ(CurrentMenuFont()->height, 12u);
    ASSERT_NE(SecondMenuFont(), nullptr);
    EXPECT_EQ(SecondMenuFont()->font.glyphs['A'].defined, 1);
    EXPECT_NE(SecondMenuFont(), tx::Resolve(SecondFont)) << "an owned copy";
}

TEST_F(MenuFontTest, TheSecondFontIsOptional) {
    Mount(MenuPackWriter());
    MenuFolder(FontFile(3));
    ASSERT_TRUE(Select());
    EXPECT_NE(CurrentMenuFont(), nullptr);
    EXPECT_EQ(SecondMenuFont(), nullptr);
}

// A failed selection leaves both installed fonts and the generation; the fonts a successful one replaces
// stay alive until the end of the frame.
TEST_F(MenuFontTest, AFailedSelectionKeepsTheInstalledFonts) {
    kt::PackWriter pack = MenuPackWriter();
    AddDescribedFont(pack, SecondFont, Descriptor);
    Mount(std::move(pack));
    MenuFolder(FontFile(3));
    ASSERT_TRUE(Select());
    const tx::Texture* current = CurrentMenuFont();
    const tx::Texture* second = SecondMenuFont();
    const std::uint64_t generation = MenuFontGeneration();
    std::filesystem::remove(folder / "Menu" / "ENGLISH" / "Fonts" / "VUR3_54.TQF");
    EXPECT_FALSE(Select());
    EXPECT_EQ(CurrentMenuFont(), current);
    EXPECT_EQ(SecondMenuFont(), second);
    EXPECT_EQ(MenuFontGeneration(), generation);

    kt::MenuTree(folder.Path()).Write("ENGLISH/Fonts/VUR3_54.TQF", FontFile(2));
    Engine::UI::EndTextFrame();
    ASSERT_TRUE(Select());
    EXPECT_EQ(CurrentMenuFont()->height, 8u);
    EXPECT_EQ(Engine::UI::ResourcesKeptForFrame(), 2u) << "both fonts it replaced";
}

TEST_F(MenuFontTest, TheSecondGamesFontIsItsDescribedTexture) {
    Engine::Core::App().gameIndex = 1;
    kt::PackWriter pack;
    AddDescribedFont(pack, SecondGameFont, Descriptor);
    Mount(std::move(pack));
    ASSERT_TRUE(Select());
    ASSERT_NE(CurrentMenuFont(), nullptr);
    EXPECT_EQ(CurrentMenuFont()->width, 4u);
    EXPECT_EQ(CurrentMenuFont()->font.glyphs['A'].defined, 1);
    EXPECT_EQ(SecondMenuFont(), nullptr);
    // A texture without a glyph table is no font.
    kt::PackWriter plain;
    plain.Record(SecondGameFont, kt::TextureResource({SecondGameFont, 6, 16, 0, 4, 4, 0}, Bytes(64, 0xFF)));
    tx::InstallStore(std::make_unique<tx::Store>());
    tx::ResetRegistry();
    kt::ResetResourceState(1);
    loader.reset();
    Mount(std::move(plain));
    const std::uint64_t generation = MenuFontGeneration();
    EXPECT_FALSE(Select());
    EXPECT_EQ(MenuFontGeneration(), generation);
}

// The first game's font is the menu image of kind 0 that the menu resources decoded from the data archive.
TEST_F(MenuFontTest, TheFirstGamesFontIsMenuImageZero) {
    Engine::Core::App().gameIndex = 0;
    std::vector<kt::FontGlyphRecord> glyphs(224);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].code = static_cast<std::uint16_t>(32 + i);
        glyphs[i].right = 0.5f;
        glyphs[i].bottom = 1.0f;
    }
    const Bytes file = kt::SinglePageFontFile(36, 4, 2, glyphs, Bytes(8, 0x80));
    Mount(kt::PackWriter());
    kt::MenuImageDouble images;
    EXPECT_FALSE(Select()) << "no menu image 0";
    auto font = std::make_unique<tx::Texture>();
    ASSERT_TRUE(tx::DecodeFontTexture(file, *font));
    Engine::Menu::MenuImages()[0] = std::move(font);
    ASSERT_TRUE(Select());
    ASSERT_NE(CurrentMenuFont(), nullptr);
    EXPECT_EQ(CurrentMenuFont()->width, 4u);
    EXPECT_EQ(CurrentMenuFont()->font.sizeValue, 36.0f);
}

} // namespace
