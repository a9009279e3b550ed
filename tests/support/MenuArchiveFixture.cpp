/*
 * Builds small menu resources for test archives: a font, one-colour DDS images and 4 x 4 texture
 * records. AddDataEntries fills the first game's data archive and AddPacks the main archive of the
 * other games. Both consult the fixture's sets while they write, so a test fills those sets before
 * calling them. Fill values come from an entry's position or a texture's place in its pack, so
 * that neighbouring resources differ.
 */
#include "support/MenuArchiveFixture.h"

#include "support/ByteWriter.h"
#include "support/DemoFolder.h"
#include "support/TextureFixtures.h"

#include <cstdio>

namespace Karnwick::Testing {
namespace {

constexpr std::uint32_t FirstMenuPack = 0xFF0B5CBAu;
constexpr std::uint32_t SecondMenuPack = 0xFF0E01F5u;
constexpr std::uint32_t ThirdGamePack = 0xFF0E0165u;
constexpr std::uint32_t ChariotPack = 0xFF0C4A10u;
constexpr std::uint32_t ThirdGameTextures[] = {0xD900A2F3u, 0xD900A2EEu, 0xD900A2E9u};
constexpr std::uint32_t ChariotTextures[] = {0xF1C40001u, 0xF1C40002u, 0xF1C40003u};

// A single-page font of 4 x 2 texels with every code 32..255 defined.
std::string FontEntry() {
    std::vector<FontGlyphRecord> glyphs(224);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].code = static_cast<std::uint16_t>(32 + i);
        glyphs[i].width = 2;
        glyphs[i].height = 2;
        glyphs[i].advance = 2;
        // Texture coordinates are fractions of the page: 2 of 4 texels across is 0.5, 2 of 2 down
        // is 1.0.
        glyphs[i].right = 0.5f;
        glyphs[i].bottom = 1.0f;
    }
    const std::vector<std::uint8_t> file = SinglePageFontFile(36, 4, 2, glyphs, std::vector<std::uint8_t>(8, 0xFF));
    return {file.begin(), file.end()};
}

} // namespace

// The font has to stay at position 0, because AddDataEntries writes a font file for that index and
// a DDS for the rest. The missing and damaged sets match these strings exactly, backslashes and
// case included.
const std::array<const char*, 12> MenuImageEntryNames = {
    "Menu\\Fonts\\KestrelFont 36.tqf",
    "Menu\\Texture\\vur.dds",
    "Menu\\Texture\\shmuecopy.dds",
    "Menu\\Texture\\OfficialCursor_alpha2_desaturated.dds",
    "Menu\\Texture\\b_list_up.dds",
    "Menu\\Texture\\b_list_down.dds",
    "Menu\\Texture\\cursor_edit.dds",
    "Menu\\Texture\\footer.dds",
    "Menu\\Texture\\header.dds",
    "Menu\\Texture\\surfacelink.dds",
    "Menu\\Texture\\handle2.dds",
    "Menu\\Texture\\ligne.dds",
};

std::string SavepointEntryName(std::uint32_t number) {
    // The longest name, with a ten-digit number, takes 41 characters and the terminator, so 48
    // bytes suffice. Number 7 gives sp_07.dds.
    char name[48];
    std::snprintf(name, sizeof name, "menu/texture/savepoints/sp_%02u.dds", number);
    return name;
}

std::string MenuDds(std::uint16_t colour) {
    ByteWriter block;
    // Both end colours are equal and the 32 index bits are zero, so each of the 16 texels picks
    // the first colour.
    block.U16(colour).U16(colour).U32(0);
    const std::vector<std::uint8_t> image = DdsImage("DXT1", 4, 4, 1, block.Take());
    return {image.begin(), image.end()};
}

std::vector<std::uint8_t> MenuTexture(std::uint32_t key, std::uint8_t value) {
    return TextureResource({key, 6, 16, 0, 4, 4, 0}, std::vector<std::uint8_t>(4 * 4 * 4, value));
}

void MenuArchiveFixture::AddDataEntries(VurDataWriter& data) const {
    std::vector<std::string> names(MenuImageEntryNames.begin(), MenuImageEntryNames.end());
    for (std::uint32_t number = 0; number <= 41; ++number)
        names.push_back(SavepointEntryName(number));
    names.push_back(SavepointEntryName(99));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (missing.count(names[i]) != 0)
            continue;
        // The index counts left-out entries too, so omitting one does not recolour the others.
        // Entry 31 gets 0xFFDF; entry 32 wraps in the cast to 0x0820, and the 54 image colours
        // still differ because the factor is odd.
        std::string bytes = i == 0 ? FontEntry() : MenuDds(static_cast<std::uint16_t>(0x0841 * i));
        if (damaged.count(names[i]) != 0)
            bytes.resize(bytes.size() / 2);
        data.Entry(names[i], std::move(bytes));
    }
}

std::vector<std::uint8_t> MenuArchiveFixture::TexturePack(std::initializer_list<std::uint32_t> keys) const {
    PackWriter pack;
    std::uint8_t value = 0x40;
    for (const std::uint32_t key : keys) {
        // A left-out texture does not use up a fill value: with the first of three keys missing,
        // the second is filled with 0x40 and the third with 0x60. A texture without pixels does
        // use one up.
        if (missingTextures.count(key) != 0)
            continue;
        const std::vector<std::uint8_t> texture =
            emptyTextures.count(key) != 0 ? TextureResource({key, 7, 16, 0, 4, 4, 0}, {})
                                          : MenuTexture(key, value);
        pack.Record(key, texture).Record(key, texture);
        value = static_cast<std::uint8_t>(value + 0x20);
    }
    return pack.Take();
}

void MenuArchiveFixture::AddPacks(MainArchiveWriter& archive, int game) const {
    const auto add = [&](std::uint32_t key, std::vector<std::uint8_t> pack) {
        if (missingPacks.count(key) == 0)
            archive.Pack(key, pack);
    };
    if (game == 0)
        return;
    std::vector<std::uint8_t> menuPack = DemoMenuPack();
    for (const auto& [key, bytes] : menuPackRecords) {
        // Each extra record is serialised by a writer of its own and its bytes are joined to the
        // end, which relies on a pack being a plain run of records. Unlike in TexturePack, it goes
        // in once.
        const std::vector<std::uint8_t> record = PackWriter().Record(key, bytes).Take();
        menuPack.insert(menuPack.end(), record.begin(), record.end());
    }
    add(FirstMenuPack, std::move(menuPack));
    add(SecondMenuPack, TexturePack({0x0E002EB9u}));
    if (game == 2) {
        add(ThirdGamePack, TexturePack({ThirdGameTextures[0], ThirdGameTextures[1], ThirdGameTextures[2]}));
        add(ChariotPack, TexturePack({ChariotTextures[0], ChariotTextures[1], ChariotTextures[2]}));
    }
}

void AddMinimalMenuPacks(MainArchiveWriter& archive) {
    archive.Pack(FirstMenuPack, DemoMenuPack());
}

std::filesystem::path WriteMenuVurData(const std::filesystem::path& folder) {
    VurDataWriter data;
    data.Ini(MinimalLocalIni);
    MenuArchiveFixture().AddDataEntries(data);
    return data.Write(folder);
}

} // namespace Karnwick::Testing
