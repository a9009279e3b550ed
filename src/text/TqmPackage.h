// Tagged-text menu packages (".tqm", the first two games): nested "<NAME>...</NAME>" elements without
// attributes, comments or entities, one root "PACKAGE" per file. A section is any element (other than
// "PACKAGE") with a "NAME" and a "CHILDREN" child; each child of its "CHILDREN" with a "NAME" and a
// "STRING" (else "LABEL") child is one text of that section.
#pragma once

#include "text/MenuTextKey.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace Engine::Text {

inline constexpr int TqmDepthLimit = 64; // levels below the root

struct TqmElement {
    std::string_view name;
    // The bytes between the start and the end tag of an element without children, unchanged; empty for
    // an element with children and for a self-closing one.
    std::string_view text;
    std::vector<TqmElement> children;
};

// Parses the element that starts (after white space) at position, at the given depth below the root,
// and moves the position past it. The element's views point into the bytes. Throws std::runtime_error
// with a fixed message on a malformed element.
TqmElement ParseTqmElement(std::string_view bytes, std::size_t& position, int level);
// Appends the texts of the element's sections, and of every section below it, to the map.
void CollectTqmTexts(const TqmElement& element, MenuTextMap& texts);
// One package file: nullopt when its root is not "PACKAGE" or anything but white space follows the
// root; throws what ParseTqmElement throws.
std::optional<MenuTextMap> ReadTqmMenuPackage(std::string_view bytes);

} // namespace Engine::Text
