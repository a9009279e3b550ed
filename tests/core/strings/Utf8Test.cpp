#include "core/strings/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(Utf8, SteppingDecodesAndReplacesMalformedBytesOneByOne) {
    struct Case {
        std::string text;
        std::vector<char32_t> codes;
    } const cases[] = {
        {"", {}},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", {U'a', 0xE9, 0x20AC, 0x1F3B5}},
        {"\xC3(", {0xFFFD, U'('}},                  // a continuation byte missing: the lead alone
        {"\xE2\x82", {0xFFFD, 0xFFFD}},             // cut short: every byte
        {"\xC0\xAF!", {0xFFFD, 0xFFFD, U'!'}},      // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // a surrogate
        {std::string("a\0b", 3), {U'a', 0, U'b'}},  // a zero byte decodes to 0 and moves on
    };
    for (const Case& c : cases) {
        std::vector<char32_t> codes;
        std::size_t position = 0;
        while (position < c.text.size())
            codes.push_back(Engine::Text::StepUtf8(c.text, position));
        EXPECT_EQ(codes, c.codes) << testing::PrintToString(c.text);
        EXPECT_EQ(Engine::Text::StepUtf8(c.text, position), U'\0'); // at the end: 0, no move
        EXPECT_EQ(position, c.text.size());
    }
}

} // namespace
