#include "core/text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, WellFormedAndMalformedSequences) {
    struct Case {
        std::string text;
        bool valid;
    } const cases[] = {
        {"", true},
        {"sound/a.wav", true},
        {"\xC3\xA9t\xC3\xA9", true},    // two-byte letters
        {"\xE2\x82\xAC", true},         // three bytes
        {"\xF0\x9F\x8E\xB5", true},     // four bytes
        {"\xF4\x8F\xBF\xBF", true},     // U+10FFFF
        {"\xFF.wav", false},            // not a lead byte
        {"\x80", false},                // a stray continuation byte
        {"\xC3", false},                // cut short
        {"\xE2\x82", false},            // cut short
        {"\xC3(", false},               // a continuation byte missing
        {"\xC0\xAF", false},            // overlong "/"
        {"\xE0\x80\xAF", false},        // overlong "/"
        {"\xED\xA0\x80", false},        // a surrogate
        {"\xF4\x90\x80\x80", false},    // above U+10FFFF
        {std::string("a\0b", 3), true}, // a zero byte is a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine::Text::IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

} // namespace
