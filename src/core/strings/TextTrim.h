// Trimming of borrowed text, without copying it.
#pragma once

#include <string_view>

namespace Engine::Text {

// Drops blank, tab, LF, VT, FF and CR from both ends of the view and returns the result; the argument
// becomes the same view.
std::string_view TrimSpaces(std::string_view& view);

} // namespace Engine::Text
