// "FONTDESC" resources, as each game reads them, for textures of several sizes.
#include "FuzzSupport.h"
#include "resources/textures/Fonts.h"

namespace tx = Engine::Resource::Textures;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const std::uint32_t sizes[] = {0, 1, 64, 256, 4096};
    const std::uint32_t texture = sizes[(input.choice >> 2) % 5];
    const std::uint32_t display = sizes[(input.choice >> 5) % 5];
    const tx::FontDescriptor descriptor = tx::ParseFontDescriptor(
        input.data, texture, texture, display, display, Karnwick::Fuzz::GameOfChoice(input.choice));
    (void)descriptor;
    return 0;
}
