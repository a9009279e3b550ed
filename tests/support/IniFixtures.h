// Builds INI documents for tests from nested lists and prints them for failure messages.
#pragma once

#include "core/config/IniDocument.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace Karnwick::Testing {

using IniKeys = std::initializer_list<std::pair<const char*, const char*>>;
using IniSections = std::initializer_list<std::pair<const char*, IniKeys>>;

inline Engine::Config::IniDocument MakeIniDocument(IniSections sections) {
    Engine::Config::IniDocument document;
    for (const auto& [name, keys] : sections) {
        Engine::Config::IniSection& section = document.GetOrCreateSection(name);
        for (const auto& [key, value] : keys)
            section.GetOrCreate(key) = value;
    }
    return document;
}

// "[name]{key=value,...}" per section, in order; compares documents with their order.
inline std::string DescribeIniDocument(const Engine::Config::IniDocument& document) {
    std::string out;
    for (const auto& [name, section] : document.Sections()) {
        out += "[" + name + "]{";
        for (const auto& [key, value] : section.Entries())
            out += key + "=" + value + ",";
        out += "}";
    }
    return out;
}

} // namespace Karnwick::Testing
