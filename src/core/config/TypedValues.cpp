/*
 * Turns INI text into optional strings, switches and numbers, and writes values back as text. The
 * numeric readers look the key up in the section and hand its text to the Parse functions, which
 * accept it only when it is consumed whole and the value fits the type. The writers create the key
 * when needed and replace its text.
 */
#include "core/config/TypedValues.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Engine::Config {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

TypedValue<std::string> ReadString(const IniSection& section, KeyName key) {
    const std::string* value = section.Find(key);
    if (!value)
        return std::nullopt;
    return *value;
}

TypedValue<bool> ReadBool(const IniSection& section, KeyName key) {
    TypedValue<std::string> text = ReadString(section, key);
    if (!text)
        return std::nullopt;
    // ReadString returned a copy, so lowering it leaves the section's own text as it was; "TRUE"
    // becomes "true" here.
    for (char& c : *text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (*text == "true" || *text == "1")
        return true;
    if (*text == "false" || *text == "0")
        return false;
    // Other words, such as "yes", count as absent rather than false, so ReadSwitch keeps its
    // current value.
    return std::nullopt;
}

TypedValue<std::int32_t> ParseInt(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    // Catches both the empty text and a lone minus sign, which hold no digit.
    if (i == text.size())
        return std::nullopt;
    std::uint32_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        const std::uint32_t digit = static_cast<std::uint32_t>(text[i] - '0');
        // Tested before multiplying, so the magnitude cannot wrap: after 214748364 one more digit
        // may be at most 7, or 8 for a negative number, which ends at 2147483647 or -2147483648.
        if (!(magnitude < 214748364u || (magnitude == 214748364u && digit <= (negative ? 8u : 7u))))
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic covers the lowest value: magnitude 2147483648 has no
    // positive int32 form, yet converts to -2147483648.
    if (negative)
        return static_cast<std::int32_t>(0u - magnitude);
    return static_cast<std::int32_t>(magnitude);
}

TypedValue<std::uint32_t> ParseUInt(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        const std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
        // The last digit after 429496729 may be at most 5, which ends at 4294967295, the largest
        // uint32.
        if (!(value < 429496729u || (value == 429496729u && digit <= 5u)))
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

TypedValue<float> ParseFloat(std::string_view text) {
    float value = 0.0f;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The stop check refuses trailing text, as in "1.5x"; from_chars also accepts "inf" and "nan",
    // which the finite test turns away.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

TypedValue<std::int32_t> ReadInt(const IniSection& section, KeyName key) {
    const std::string* text = section.Find(key);
    return text ? ParseInt(*text) : std::nullopt;
}

TypedValue<std::uint32_t> ReadUInt(const IniSection& section, KeyName key) {
    const std::string* text = section.Find(key);
    return text ? ParseUInt(*text) : std::nullopt;
}

TypedValue<float> ReadFloat(const IniSection& section, KeyName key) {
    const std::string* text = section.Find(key);
    return text ? ParseFloat(*text) : std::nullopt;
}

void WriteBool(IniSection& section, KeyName key, bool value) {
    section.GetOrCreate(key) = value ? "true" : "false";
}

template <typename T> static void WriteInteger(IniSection& section, KeyName key, T value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        throw std::runtime_error("unable to serialize integer configuration value");
    // to_chars writes no terminating zero, so the text is taken from the range up to end.
    section.GetOrCreate(key).assign(buffer, end);
}

void WriteInt(IniSection& section, KeyName key, std::int32_t value) {
    WriteInteger(section, key, value);
}

void WriteUInt(IniSection& section, KeyName key, std::uint32_t value) {
    WriteInteger(section, key, value);
}

void WriteFloat(IniSection& section, KeyName key, float value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        throw std::runtime_error("unable to serialize floating-point configuration value");
    section.GetOrCreate(key).assign(buffer, end);
}

void WriteAxisDirection(IniSection& section, KeyName key, std::int32_t value) {
    section.GetOrCreate(key) = value == 1 ? "inverted" : "normal";
}

} // namespace Engine::Config
