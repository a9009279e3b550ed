// Texts name controls indirectly: a placeholder byte stands for an input action and shows the control
// bound to it (the byte itself, which the text drawing turns into a gamepad icon, or the binding's
// name), and the first game's world texts carry markup tags naming buttons by letter or inserting texts
// that scripts set. Main thread only.
#pragma once

#include "input/Bindings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Text {

// The action a placeholder byte stands for in the current game; none for any other byte.
std::optional<std::uint8_t> ActionForGlyphCode(unsigned char code);

struct GamepadIcon {
    float width = 0.0f; // design units
    float height = 0.0f;
    float left = 0.0f; // the icon atlas's UV rectangle
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    bool found = false;
};

// The rows of the icon table (three families: "nintendo_switch" rows 0..29, "playstation" 30..58 without
// "guide", "xbox" 59..88) and the icon of a gamepad binding in the configured family.
inline constexpr int GamepadIconRows = 89;
GamepadIcon GamepadIconForBinding(const Input::Binding& binding);
// A row's name, its family (the "controller_icons_type" value: 0 playstation, 1 xbox, 2 nintendo_switch)
// and its icon (its cell of the atlas).
std::string_view GamepadIconRowName(int row);
int GamepadIconRowFamily(int row);
GamepadIcon GamepadIconOfRow(int row);

// What a placeholder byte shows: a space without a binding in the active device class, the byte itself
// when the binding has an icon, else the binding's bracketed name.
std::string ActionBindingLabel(unsigned char code);
// Every placeholder byte replaced by its label, a space between two adjacent ones.
std::string ExpandActionPlaceholders(std::string_view text);
// A markup button letter's text ("ABCDlrLR", or "M" for the four movement keys).
std::string MarkupBindingText(char letter, std::string_view fallback);

// The texts that scripts set (slots 0..7); null or an empty text when a slot is unset.
using ScriptTextSlot = const char* (*)(int slot);

struct MarkupTag {
    std::size_t consumed = 0;
    std::string replacement;
};
// The first game's markup tag at the start of the text ("\pN\x", "[\pN\x]", "\dN", "[\dN\]"); none when
// the bytes are no tag.
std::optional<MarkupTag> ParseMarkupTag(std::string_view text, ScriptTextSlot slots);

} // namespace Engine::Text
