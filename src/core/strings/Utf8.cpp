/*
 * Decodes UTF-8 one sequence at a time. The checker and the stepper share one decoder, so they
 * agree on what is malformed: the checker stops there, while the stepper substitutes a character
 * and goes on.
 */
#include "core/strings/Utf8.h"

#include <cstdint>

namespace Engine::Text {

namespace {

// The length of a well-formed sequence at the start of the bytes with its code point, or 0 when the
// bytes there are malformed.
std::size_t DecodeUtf8Sequence(std::string_view bytes, char32_t& code) {
    // The bytes must not be empty; both callers check their position against the text's size
    // first.
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    // The least code point that needs this length; anything below it is an overlong form.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(bytes[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8Sequence(text.substr(i), code);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

char32_t StepUtf8(std::string_view text, std::size_t& position) {
    // A zero byte in the text also decodes to 0, but moves the position on by one.
    if (position >= text.size())
        return 0;
    char32_t code = 0;
    const std::size_t length = DecodeUtf8Sequence(text.substr(position), code);
    if (length == 0) {
        // Skipping a single byte lets a valid character right after the bad one still be decoded.
        ++position;
        return ReplacementCharacter;
    }
    position += length;
    return code;
}

} // namespace Engine::Text
