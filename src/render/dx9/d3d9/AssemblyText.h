// Pieces of shader assembly text as the assembler and the program reader split them: lower case, spaces
// trimmed, operands split at the commas outside brackets.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a signed char could produce.
inline std::string LowerAssemblyText(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The result is a view into the caller's text, so that text must outlive it; blank input gives an
// empty view.
inline std::string_view TrimAssemblyText(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The parts are views into the given text. An empty operand between commas is kept: "r0,,r1" gives
// three parts, the middle one empty.
inline std::vector<std::string_view> SplitAssemblyOperands(std::string_view text) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[')
            ++depth;
        else if (text[i] == ']')
            --depth;
        else if (text[i] == ',' && depth == 0) {
            parts.push_back(TrimAssemblyText(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    // Blank text gives no parts, but a trailing comma gives an empty last one: "r0," becomes "r0"
    // and "".
    if (!TrimAssemblyText(text).empty())
        parts.push_back(TrimAssemblyText(text.substr(start)));
    return parts;
}

} // namespace Engine::Render::DX9::D3D9
