// The search of the menu font's page textures over a menu resource pack's records (materials and key
// lists): any records give at most the pages asked for. The choice byte picks how many.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "ui/fonts/MenuFontPages.h"

#include <algorithm>

using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(menu_font_pages) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const vur::Archive::ResourcePack pack =
        vur::Archive::ParseResourcePack(std::vector<std::uint8_t>(input.data.begin(), input.data.end()));
    const std::size_t pages = 1 + (input.choice & 0x1F);
    // The chain starts from a texture key the seeds' materials name.
    std::vector<std::uint32_t> keys = {0x2F00E5B3u};
    Engine::Text::ExtendMenuFontPages(pack, pages, keys);
    Check(!keys.empty() && keys.size() <= std::max<std::size_t>(pages, 1), "at most the pages asked for");
    return 0;
}
