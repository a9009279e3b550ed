// Seeds of the text face readers: DejaVuSans (Debian's fonts-dejavu-core) for the TrueType face, and a
// menu resource pack with materials and key lists for the menu font's page search.
#include "seeds/SeedWriter.h"
#include "support/DemoFolder.h"
#include "support/MaterialFixtures.h"
#include "support/PackWriter.h"
#include "support/TrueTypeFonts.h"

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
}

} // namespace Karnwick::Fuzz
