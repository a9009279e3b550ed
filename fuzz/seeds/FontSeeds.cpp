// Seeds of the text face readers: DejaVuSans (Debian's fonts-dejavu-core) for the TrueType face, and a
// menu resource pack with materials and key lists for the menu font's page search.
#include "seeds/SeedWriter.h"
#include "support/ByteWriter.h"
#include "support/DemoFolder.h"
#include "support/MaterialFixtures.h"
#include "support/PackWriter.h"
#include "support/TrueTypeFonts.h"

namespace Karnwick::Fuzz {
namespace {

using namespace Karnwick::Testing;

std::vector<std::uint8_t> MaterialOf(std::uint32_t texture) {
    MaterialFields material;
    material.layers.push_back({});
    material.layers.back().textureKey = texture;
    return MaterialResource(material);
}

std::vector<std::uint8_t> KeyListOf(std::initializer_list<std::uint32_t> keys) {
    ByteWriter w;
    w.U32(4).U32(0).U32(static_cast<std::uint32_t>(keys.size()));
    for (const std::uint32_t key : keys)
        w.U32(key);
    return w.Take();
}

} // namespace

// Choice: the pixel height (low six bits) and the block of code points.
void WriteFontSeeds(SeedWriter& out) {
    out.Add("truetype_face", "dejavu-sans-24", ReadFontFile(DejaVuSansPath()), 18);
    out.Add("truetype_face", "dejavu-sans-8-cyrillic", ReadFontFile(DejaVuSansPath()), 2 | 1 << 6);

    PackWriter pack;
    pack.Record(0x3A000001u, MaterialOf(0x2F00E5B3u))
        .Record(0x3A000002u, MaterialOf(0x2F00F004u))
        .Record(0x3A000003u, MaterialOf(0x2F00F005u))
        .Record(0x3A000100u, KeyListOf({0x3A0000FFu, 0x3A000001u, 0x3A000002u, 0x3A000003u, 0x3A0000FEu}))
        .Record(0x3A000101u, KeyListOf({0x3A000003u, 0x3A000001u}));
    out.Add("menu_font_pages", "key-lists", pack.Take(), 5);
    out.Add("menu_font_pages", "demo-menu-pack", DemoMenuPack(), 2);
}

} // namespace Karnwick::Fuzz
