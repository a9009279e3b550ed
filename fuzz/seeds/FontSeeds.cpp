// Seeds of the text face readers: DejaVuSans (Debian's fonts-dejavu-core) for the TrueType face, and a
// menu resource pack with materials and key lists for the menu font's page search.
#include "seeds/SeedWriter.h"
#include "support/DemoFolder.h"
#include "support/MaterialFixtures.h"
#include "support/PackWriter.h"
#include "support/TrueTypeFonts.h"

#include <cstring>
#include <string_view>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

// Choice: the pixel height (low six bits) and the block of code points.
void WriteFontSeeds(SeedWriter& out) {
    out.Add("truetype_face", "small-kern-24", SmallTrueTypeFont(false), 18);
    out.Add("truetype_face", "small-gpos-60", SmallTrueTypeFont(true), 54);
    const std::vector<std::uint8_t> both[] = {SmallTrueTypeFont(true), SmallTrueTypeFont(false)};
    out.Add("truetype_face", "small-collection-12", FontCollection(both), 6);
    out.Add("truetype_face", "dejavu-sans-8-cyrillic", ReadFontFile(DejaVuSansPath()), 2 | 1 << 6);

    PackWriter pack;
    pack.Record(0x3A000001u, SingleLayerMaterial(0x2F00E5B3u))
        .Record(0x3A000002u, SingleLayerMaterial(0x2F00F004u))
        .Record(0x3A000003u, SingleLayerMaterial(0x2F00F005u))
        .Record(0x3A000100u, KeyListRecord({0x3A0000FFu, 0x3A000001u, 0x3A000002u, 0x3A000003u, 0x3A0000FEu}))
        .Record(0x3A000101u, KeyListRecord({0x3A000003u, 0x3A000001u}));
    out.Add("menu_font_pages", "key-lists", pack.Take(), 5);
    out.Add("menu_font_pages", "demo-menu-pack", DemoMenuPack(), 2);

    // text_layout: a width's float bits, 64 glyph-table seed bytes, the text. Choice: bit 0 TrueType,
    // bits 1-2 the alignment, bit 3 the shadow, bits 4-5 the frame size.
    const auto layout = [](float width, std::string_view text) {
        std::vector<std::uint8_t> bytes(4 + 64);
        std::memcpy(bytes.data(), &width, 4);
        for (std::size_t i = 0; i < 64; ++i)
            bytes[4 + i] = static_cast<std::uint8_t>(i * 37 + 11);
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    out.Add("text_layout", "bitmap-wrapped", layout(0.3f, "Hello there,  menu\ntexts|wrap"), 0x12);
    out.Add("text_layout", "truetype-centred-shadow", layout(0.25f, "New Game\n\x01Load \xE9t\xE9"), 0x1B);
    out.Add("text_layout", "truetype-unwrapped", layout(0.0f, "Options  and  more"), 0x25);

    // world_text: 16 glyphs of six floats, the capacity, lines (index, flags, alignment, x, y, depth, first,
    // count, characters), then effects. Choice: the game, bit 2 the tutorial key, bit 3 its redraw flag.
    const auto worldText = [](std::uint8_t effectType) {
        std::vector<std::uint8_t> bytes;
        const auto u8 = [&](std::uint8_t v) { bytes.push_back(v); };
        const auto u16 = [&](std::uint16_t v) { u8(static_cast<std::uint8_t>(v)), u8(static_cast<std::uint8_t>(v >> 8)); };
        const auto u32 = [&](std::uint32_t v) { u16(static_cast<std::uint16_t>(v)), u16(static_cast<std::uint16_t>(v >> 16)); };
        const auto f32 = [&](float f) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            u32(bits);
        };
        for (int g = 0; g < 16; ++g)
            for (float f : {0.25f, 0.5f, 0.375f, 0.25f, 0.0f, 0.01f})
                f32(f);
        u16(64);
        u8(1);
        u8(0), u16(0), u16(5), f32(0.5f), f32(0.5f), f32(1.0f), u16(0), u16(3), u8(3);
        for (std::int16_t x : {10, 30, 0}) {
            u32(0x41);
            u16(static_cast<std::uint16_t>(x)), u16(20), u16(16), u16(24), u32(0xFFFFFFFFu);
        }
        u8(1);
        u8(effectType), u8(0), u32(0), u32(0), u8(1), u8(0), f32(1.0f), f32(0.25f);
        for (std::uint32_t c : {0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0x80FFFFFFu})
            u32(c);
        for (float f : {2.0f, 3.0f, 0.5f, 4.0f, 1.0f})
            f32(f);
        return bytes;
    };
    out.Add("world_text", "gradient-second-game", worldText(3), 1);
    out.Add("world_text", "shake-tutorial-backdrop", worldText(6), 4 | 1);
    out.Add("world_text", "wave-captured", worldText(5), 8 | 4);
}

} // namespace Karnwick::Fuzz
