/*
 * Fills a text's placeholders in one of two syntaxes, chosen by the current game, and then turns
 * bars into line breaks.
 */
#include "ui/text/FormatLocalized.h"

#include "core/AppState.h"

#include <algorithm>

namespace Engine::Text {
namespace {

// Builds a new string instead of editing in place, so braces inside an argument are not scanned
// again. With two arguments, "{1}" gives the second and "{2}" stays as written.
std::string ReplaceNumbered(const std::string& text, std::span<const std::string> arguments) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '0' &&
            text[i + 1] <= '2') {
            const auto index = static_cast<std::size_t>(text[i + 1] - '0');
            if (index < arguments.size()) {
                out += arguments[index];
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void ReplaceInTurn(std::string& text, std::span<const std::string> arguments) {
    std::size_t from = 0;
    for (const std::string& argument : arguments) {
        const std::size_t at = text.find("%s", from);
        if (at == std::string::npos)
            return;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
}

} // namespace

std::string FormatLocalized(std::string text, std::span<const std::string> arguments) {
    if (Core::CurrentGame() == 0)
        text = ReplaceNumbered(text, arguments);
    else
        ReplaceInTurn(text, arguments);
    // Runs after the filling, so a bar inside an argument breaks the line too.
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

} // namespace Engine::Text
