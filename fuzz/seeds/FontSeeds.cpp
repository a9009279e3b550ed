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
}

} // namespace Karnwick::Fuzz
