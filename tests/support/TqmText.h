// Tagged-text menu packages (".tqm") for tests: nested tags written one call at a time, and whole
// packages of sections.
//
//   TqmText text;
//   text.Open("PACKAGE").Open("SECTION").Leaf("NAME", "Keys").Open("CHILDREN");
//   text.Open("TEXT").Leaf("NAME", "IOD_1_0").Leaf("STRING", "Left Mouse");
//   std::string bytes = text.Take();   // closes every tag still open
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

class TqmText {
public:
    TqmText& Open(std::string_view name);
    TqmText& Close(); // the innermost open tag
    TqmText& Leaf(std::string_view name, std::string_view text);
    TqmText& SelfClosing(std::string_view name);
    TqmText& Raw(std::string_view bytes);
    std::string Take();

private:
    std::string text_;
    std::vector<std::string> open_;
};

struct TqmSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> texts; // key name, STRING text
};

// <PACKAGE><NAME>name</NAME><CHILDREN> then per section <SECTION><NAME>..</NAME><CHILDREN> with one
// <TEXT><NAME>key</NAME><STRING>text</STRING></TEXT> per text, with line breaks between tags.
std::string TqmPackage(std::string_view name, std::initializer_list<TqmSection> sections);
std::string TqmPackage(std::string_view name, const std::vector<TqmSection>& sections);

} // namespace Karnwick::Testing
