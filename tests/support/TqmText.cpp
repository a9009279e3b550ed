/*
 * Appends tagged text to one string while a stack of names remembers which tags are still open.
 * Open pushes a name and Close pops it, whereas Leaf, SelfClosing and Raw leave the stack alone.
 * Names and texts go in as given, without escaping.
 */
#include "support/TqmText.h"

namespace Karnwick::Testing {

TqmText& TqmText::Open(std::string_view name) {
    text_.append("<").append(name).append(">");
    open_.emplace_back(name);
    return *this;
}

// Needs a tag still open, since the name comes from the top of the stack.
TqmText& TqmText::Close() {
    text_.append("</").append(open_.back()).append(">");
    open_.pop_back();
    return *this;
}

TqmText& TqmText::Leaf(std::string_view name, std::string_view text) {
    text_.append("<").append(name).append(">").append(text).append("</").append(name).append(">");
    return *this;
}

TqmText& TqmText::SelfClosing(std::string_view name) {
    text_.append("<").append(name).append("/>");
    return *this;
}

TqmText& TqmText::Raw(std::string_view bytes) {
    text_.append(bytes);
    return *this;
}

std::string TqmText::Take() {
    while (!open_.empty())
        Close();
    return std::move(text_);
}

std::string TqmPackage(std::string_view name, const std::vector<TqmSection>& sections) {
    TqmText text;
    text.Open("PACKAGE").Raw("\r\n").Leaf("NAME", name).Raw("\r\n").Open("CHILDREN").Raw("\r\n");
    for (const TqmSection& section : sections) {
        text.Raw("\t").Open("SECTION").Leaf("NAME", section.name).Open("CHILDREN").Raw("\r\n");
        for (const auto& [key, value] : section.texts)
            text.Raw("\t\t").Open("TEXT").Leaf("NAME", key).Leaf("STRING", value).Close().Raw("\r\n");
        // Closes the section's CHILDREN first, then SECTION itself.
        text.Raw("\t").Close().Close().Raw("\r\n");
    }
    return text.Close().Raw("\r\n").Close().Raw("\r\n").Take();
}

// The explicit vector selects the other overload; passing the list on as it is would call this one
// again.
std::string TqmPackage(std::string_view name, std::initializer_list<TqmSection> sections) {
    return TqmPackage(name, std::vector<TqmSection>(sections));
}

} // namespace Karnwick::Testing
