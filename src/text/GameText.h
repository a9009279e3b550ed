// What in-world text takes from the game text: the first game's inline markup, and in the later games
// the characters that stand for an input binding and the binding's text. Until the game text is loaded
// no markup is recognised and no character stands for a binding.
#pragma once

#include <cstddef>
#include <string>

namespace Engine::Text {

struct MarkupMatch {
    bool matched = false;
    std::size_t length = 0;  // characters consumed
    std::string replacement; // the characters shown instead
};

// The markup that starts at text (first game).
MarkupMatch ParseMarkup(const char* text);

struct GlyphCode {
    unsigned glyph = 0;
    bool hasGlyph = false;
};

// The glyph a character stands for (second and third game).
GlyphCode GlyphCodeForChar(char character);
// The text of the input binding the character stands for.
std::string ActionBindingText(char character);

} // namespace Engine::Text
