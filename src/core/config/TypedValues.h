// Typed readers and writers over one INI section: the value grammar of "settings.ini". A missing key and
// a text that does not parse both read as absent.
#pragma once

#include "core/config/IniDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Config {

// The key of an accessor; the section normalises it.
using KeyName = std::string_view;
template <typename T> using TypedValue = std::optional<T>;

TypedValue<std::string> ReadString(const IniSection& section, KeyName key);
// "true"/"1" and "false"/"0" in any ASCII case.
TypedValue<bool> ReadBool(const IniSection& section, KeyName key);
// Optional '-', then decimal digits only.
TypedValue<std::int32_t> ReadInt(const IniSection& section, KeyName key);
TypedValue<std::uint32_t> ReadUInt(const IniSection& section, KeyName key);
// Decimal floating-point text read whole; the result must be finite.
TypedValue<float> ReadFloat(const IniSection& section, KeyName key);

// The text-to-number rules of the readers, for values that do not come from a section.
TypedValue<std::int32_t> ParseInt(std::string_view text);
TypedValue<std::uint32_t> ParseUInt(std::string_view text);
TypedValue<float> ParseFloat(std::string_view text);

void WriteBool(IniSection& section, KeyName key, bool value);
void WriteInt(IniSection& section, KeyName key, std::int32_t value);
void WriteUInt(IniSection& section, KeyName key, std::uint32_t value);
// The shortest text that reads back as the same float.
void WriteFloat(IniSection& section, KeyName key, float value);
// "inverted" for 1, "normal" otherwise.
void WriteAxisDirection(IniSection& section, KeyName key, std::int32_t value);

// Reads an enumerated setting: the index of the text in names (exact, case-sensitive), else absent.
template <std::size_t N>
TypedValue<std::int32_t> ReadEnum(const IniSection& section, KeyName key, const char* const (&names)[N]) {
    const std::string* text = section.Find(key);
    if (!text)
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (*text == names[i])
            return static_cast<std::int32_t>(i);
    return std::nullopt;
}

// Setters that keep the current value when the key is absent or does not read.
inline void ReadSwitch(const IniSection& section, KeyName key, bool& value) {
    if (const auto read = ReadBool(section, key))
        value = *read;
}
template <std::size_t N>
void ReadChoice(const IniSection& section, KeyName key, const char* const (&names)[N], std::int32_t& value) {
    if (const auto read = ReadEnum(section, key, names))
        value = *read;
}

} // namespace Engine::Config
