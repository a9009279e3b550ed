// "FONTDESC" resources, as each game reads them, for textures of several sizes.
#include "FuzzSupport.h"
#include "Reader.h"
#include "resources/textures/Fonts.h"

namespace tx = Engine::Resource::Textures;

KARNWICK_FUZZ_READER(font_descriptor) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const std::uint32_t sizes[] = {0, 1, 64, 256, 4096};
    // The shifts overlap, so one choice byte sets both sizes: 100 gives 25 % 5 = 0, size 0, here
    // and 3 % 5 = 3, size 256, for the display.
    const std::uint32_t texture = sizes[(input.choice >> 2) % 5];
    const std::uint32_t display = sizes[(input.choice >> 5) % 5];
    // Nothing checks the descriptor, so only a crash or sanitizer report fails this target.
    const tx::FontDescriptor descriptor = tx::ParseFontDescriptor(
        input.data, texture, texture, display, display, Karnwick::Fuzz::GameOfChoice(input.choice));
    (void)descriptor;
    return 0;
}
