// Font files as the TrueType face loads them (the first font of a file or collection): any bytes give a
// face or none, and every glyph a face hands out lies inside its atlas. The choice byte picks the pixel
// height and a range of code points to ask for.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "ui/TextFrame.h"
#include "ui/faces/TrueTypeFace.h"

#include <cmath>
#include <vector>

using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(truetype_face) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const auto face = Engine::UI::TrueType::CreateFromBytes(
        {std::vector<std::uint8_t>(input.data.begin(), input.data.end())});
    if (face) {
        face->SetPixelHeight(6 + (input.choice & 0x3F));
        Check(std::isfinite(face->Ascent()) && std::isfinite(face->Descent()) &&
                  std::isfinite(face->LineHeight()),
              "finite metrics");
        // ASCII, then a block of the code point space the choice names.
        const std::uint32_t block = static_cast<std::uint32_t>(input.choice >> 6) * 0x3000u;
        Engine::UI::GlyphInfo previous;
        for (std::uint32_t i = 0; i < 160; ++i) {
            const std::uint32_t codePoint = i < 96 ? 32 + i : block + (i - 96) * 97;
            const Engine::UI::GlyphInfo glyph = face->Glyph(codePoint);
            if (!glyph.valid)
                continue;
            const float side = static_cast<float>(face->Side());
            Check(glyph.width >= 0 && glyph.height >= 0 && std::isfinite(glyph.advance), "a glyph's size");
            Check(glyph.u0 >= 0 && glyph.v0 >= 0 && glyph.u1 <= 1 && glyph.v1 <= 1, "inside the atlas");
            Check(std::fabs((glyph.u1 - glyph.u0) * side - glyph.width) < 0.01f,
                  "the rectangle fits the glyph");
            Check(std::isfinite(face->Kerning(previous, glyph)), "finite kerning");
            previous = glyph;
        }
    }
    Engine::UI::EndTextFrame();
    return 0;
}
