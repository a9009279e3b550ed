/*
 * Parses a tagged text package into a tree and gathers its menu texts from that tree.
 * ReadTqmMenuPackage parses one root element, checks that only space follows it, then lets
 * CollectTqmTexts walk the result. Element names are views into the input, so the bytes must
 * outlive the tree. Broken markup throws, while a well-formed root of another name, or further
 * content after the root, gives no map.
 */
#include "text/TqmPackage.h"

#include "text/MenuTextEncoding.h"

#include <stdexcept>

namespace Engine::Text {
namespace {

bool IsTqmSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t SkipTqmSpace(std::string_view bytes, std::size_t position) {
    while (position < bytes.size() && IsTqmSpace(bytes[position]))
        ++position;
    return position;
}

const TqmElement* FirstChild(const TqmElement& element, std::string_view name) {
    for (const TqmElement& child : element.children)
        if (child.name == name)
            return &child;
    return nullptr;
}

} // namespace

TqmElement ParseTqmElement(std::string_view bytes, std::size_t& position, int level) {
    position = SkipTqmSpace(bytes, position);
    // The depth test bounds the recursion that nested tags cause; empty input fails here too.
    if (level > TqmDepthLimit || position >= bytes.size() || bytes[position] != '<')
        throw std::runtime_error("Invalid TQM element");
    const std::size_t close = bytes.find('>', position + 1);
    if (close == std::string_view::npos)
        throw std::runtime_error("Unterminated TQM tag");
    TqmElement element;
    element.name = bytes.substr(position + 1, close - position - 1);
    const bool selfClosing = !element.name.empty() && element.name.back() == '/';
    if (selfClosing)
        element.name.remove_suffix(1);
    // Refuses attributes and stray closing tags: "<A B>" has a space and "</A>" a slash, while
    // "<A/>" has already lost its slash and passes as "A".
    if (element.name.empty() || element.name.find_first_of(" /<\t\r\n") != std::string_view::npos)
        throw std::runtime_error("Unsupported TQM tag");
    position = close + 1;
    if (selfClosing)
        return element;

    const std::size_t contentStart = position;
    for (;;) {
        const std::size_t open = bytes.find('<', position);
        if (open == std::string_view::npos)
            throw std::runtime_error("Unterminated TQM element");
        if (open + 1 < bytes.size() && bytes[open + 1] == '/') {
            const std::size_t end = bytes.find('>', open + 2);
            if (end == std::string_view::npos || bytes.substr(open + 2, end - open - 2) != element.name)
                throw std::runtime_error("Mismatched TQM tag");
            // Only a leaf keeps text, untrimmed; characters between child elements are passed
            // over.
            if (element.children.empty())
                element.text = bytes.substr(contentStart, open - contentStart);
            position = end + 1;
            return element;
        }
        position = open;
        // The call moves position past the child's end, so the next search finds its sibling or
        // this element's closing tag.
        element.children.push_back(ParseTqmElement(bytes, position, level + 1));
    }
}

void CollectTqmTexts(const TqmElement& element, MenuTextMap& texts) {
    if (element.name != "PACKAGE") {
        const TqmElement* children = FirstChild(element, "CHILDREN");
        const TqmElement* name = FirstChild(element, "NAME");
        if (children != nullptr && name != nullptr) {
            // Each text is keyed by the hashes of its section's name and its own, so outer levels
            // of nesting do not enter the key.
            const std::uint32_t section = MenuTextNameHash(name->text);
            for (const TqmElement& entry : children->children) {
                const TqmElement* key = FirstChild(entry, "NAME");
                // STRING wins whenever it is present, even when empty; LABEL is used only without
                // it.
                const TqmElement* text = FirstChild(entry, "STRING");
                if (text == nullptr)
                    text = FirstChild(entry, "LABEL");
                if (key != nullptr && text != nullptr)
                    texts[{section, MenuTextNameHash(key->text)}].push_back(
                        DecodeMenuTextEscapes(text->text));
            }
        }
    }
    // Descends through every child, CHILDREN included, so sections nested inside sections are
    // found as well.
    for (const TqmElement& child : element.children)
        CollectTqmTexts(child, texts);
}

std::optional<MenuTextMap> ReadTqmMenuPackage(std::string_view bytes) {
    std::size_t position = 0;
    const TqmElement root = ParseTqmElement(bytes, position, 0);
    if (root.name != "PACKAGE" || SkipTqmSpace(bytes, position) != bytes.size())
        return std::nullopt;
    MenuTextMap texts;
    CollectTqmTexts(root, texts);
    return texts;
}

} // namespace Engine::Text
