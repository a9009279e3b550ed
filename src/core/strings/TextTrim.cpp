/*
 * Narrows a borrowed view from both ends; the characters themselves are untouched.
 */
#include "core/strings/TextTrim.h"

namespace Engine::Text {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string_view TrimSpaces(std::string_view& view) {
    // Text of nothing but spaces is used up here, leaving the second loop an empty view.
    while (!view.empty() && IsSpace(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && IsSpace(view.back()))
        view.remove_suffix(1);
    return view;
}

} // namespace Engine::Text
