/*
 * Pins down which texts the typed readers accept from an INI section and what the writers put
 * back. A reader returns an empty optional both for a missing key and for text it cannot take
 * whole, so callers can fall back to a default without a separate error path. The tests run tables
 * of text and expected value through a one-key section, then check the writers and the round trip
 * of floats.
 */
#include "core/config/TypedValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Engine::Config;

namespace {

IniSection SectionWith(const char* value) {
    IniSection section;
    // The key is stored as "Key" while the tests ask for "key", so each of these reads also
    // depends on names matching without regard to case.
    section.GetOrCreate("Key") = value;
    return section;
}

TEST(TypedValuesTest, MissingKeysAreAbsentEverywhere) {
    const IniSection empty;
    EXPECT_FALSE(ReadString(empty, "key"));
    EXPECT_FALSE(ReadBool(empty, "key"));
    EXPECT_FALSE(ReadInt(empty, "key"));
    EXPECT_FALSE(ReadUInt(empty, "key"));
    EXPECT_FALSE(ReadFloat(empty, "key"));
    // An empty value is a present text and nothing else.
    const IniSection blank = SectionWith("");
    // Comparing with an optional that holds "" separates a present empty text from an absent key,
    // which a plain truth test would not spell out.
    EXPECT_EQ(ReadString(blank, "key"), std::optional<std::string>(""));
    EXPECT_FALSE(ReadBool(blank, "key"));
    EXPECT_FALSE(ReadInt(blank, "key"));
    EXPECT_FALSE(ReadUInt(blank, "key"));
    EXPECT_FALSE(ReadFloat(blank, "key"));
}

TEST(TypedValuesTest, KeysMatchWithoutRegardToCase) {
    IniSection section;
    section.GetOrCreate("Fog_Enabled") = "TRUE";
    EXPECT_EQ(ReadBool(section, "fog_enabled"), std::optional<bool>(true));
}

TEST(TypedValuesTest, Bools) {
    // An empty pair of braces stands for no value. Words match in any case, but nothing is trimmed
    // or read as a number: "01" is refused although "1" is true.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"true", true}, {"TRUE", true}, {"1", true},   {"false", false}, {"False", false}, {"0", false},
        {"yes", {}},    {"on", {}},     {" true", {}}, {"2", {}},        {"tru", {}},      {"01", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadBool(SectionWith(text), "key"), expected) << text;
}

TEST(TypedValuesTest, SignedIntegers) {
    // Text is decimal only, so "007" is 7. The limits are tested from both sides: 2147483647 is
    // read, and 2147483648 is absent instead of wrapping to a negative number.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"99999999999", {}},
        {"+5", {}},
        {"5 ", {}},
        {"0x10", {}},
        {"1,5", {}},
        {"-", {}},
        {"--1", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadInt(SectionWith(text), "key"), expected) << text;
}

TEST(TypedValuesTest, UnsignedIntegers) {
    // Overflow must give no value, not a wrapped one: in 32 bits 4294967296 would turn into 0 and
    // 42949672950 into 4294967286, both believable settings.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"0", 0u},          {"4294967295", 4294967295u},
        {"4294967296", {}}, {"42949672950", {}},
        {"-1", {}},         {"+1", {}},
        {"1 ", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadUInt(SectionWith(text), "key"), expected) << text;
}

TEST(TypedValuesTest, Floats) {
    // A digit on either side of the point is enough, but an exponent needs digits of its own. 1e39
    // is above the float range and 1e-50 below it; both are refused instead of becoming infinity
    // or zero.
    const std::pair<const char*, std::optional<float>> cases[] = {
        {".5", 0.5f},      {"5.", 5.0f}, {"-1.25", -1.25f}, {"1E3", 1000.0f}, {"2e-1", 0.2f},
        {"0.44", 0.44f},   {"1e", {}},   {"1e39", {}},      {"1e-50", {}},    {"inf", {}},
        {"-Infinity", {}}, {"nan", {}},  {"NaN", {}},       {"0x1p3", {}},    {"+1", {}},
        {" 1", {}},        {"1 ", {}},   {".", {}},         {"1,5", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadFloat(SectionWith(text), "key"), expected) << text;
}

TEST(TypedValuesTest, Writers) {
    IniSection section;
    section.GetOrCreate("first") = "x";
    WriteBool(section, "b", true);
    WriteInt(section, "i", std::numeric_limits<std::int32_t>::min());
    WriteUInt(section, "u", 4294967295u);
    WriteAxisDirection(section, "inv", 1);
    WriteAxisDirection(section, "norm", 2);
    // Writing an existing key replaces its value in place, so "first" stays at index 0 and the
    // section ends with six entries, not seven.
    WriteBool(section, "first", false);
    ASSERT_EQ(section.Size(), 6u);
    EXPECT_EQ(section.Entries()[0], (IniSection::Entry{"first", "false"}));
    EXPECT_EQ(section.Get("b"), "true");
    EXPECT_EQ(section.Get("i"), "-2147483648");
    EXPECT_EQ(section.Get("u"), "4294967295");
    EXPECT_EQ(section.Get("inv"), "inverted");
    EXPECT_EQ(section.Get("norm"), "normal");
}

// The shortest text that still gives the same float is written, so 0.44f becomes "0.44" without a
// tail of binary rounding digits. The "1e+10" case also needs the reader to allow a plus sign in
// the exponent, though it refuses one in front of the number.
TEST(TypedValuesTest, FloatsAreWrittenShortestAndReadBack) {
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1"},      {6.0f, "6"},     {0.44f, "0.44"}, {80.21409f, "80.21409"},
        {1e10f, "1e+10"}, {-0.5f, "-0.5"}, {110.0f, "110"},
    };
    for (const auto& [value, text] : cases) {
        IniSection section;
        WriteFloat(section, "f", value);
        EXPECT_EQ(section.Get("f"), text);
        EXPECT_EQ(ReadFloat(section, "f"), value);
    }
}

} // namespace
