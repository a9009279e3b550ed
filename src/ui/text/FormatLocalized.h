// Fills the placeholders of a localized text (every label and message with arguments goes through it).
#pragma once

#include <span>
#include <string>

namespace Engine::Text {

// The first game replaces "{0}", "{1}" and "{2}" by the argument of that number when there is one (any
// other brace is kept); the other games replace each "%s" in turn, searching on after the previous
// replacement (so an argument holding "%s" is not replaced again), and ignore arguments beyond the last
// "%s". Then every "|" becomes a line break in every game.
std::string FormatLocalized(std::string text, std::span<const std::string> arguments = {});

} // namespace Engine::Text
