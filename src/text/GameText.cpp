/*
 * Answers each query with an empty result: nothing matched, no glyph, no text.
 */
#include "text/GameText.h"

namespace Engine::Text {

MarkupMatch ParseMarkup(const char*) {
    return {};
}

GlyphCode GlyphCodeForChar(char) {
    return {};
}

std::string ActionBindingText(char) {
    return {};
}

} // namespace Engine::Text
