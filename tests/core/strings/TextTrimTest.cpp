/*
 * Checks that trimming narrows the caller's view in place and returns the same text, without
 * copying it.
 */
#include "core/strings/TextTrim.h"

#include <gtest/gtest.h>

using Engine::Text::TrimSpaces;

namespace {

TEST(TextTrimTest, TrimsBothEndsInPlace) {
    const std::string owner = "  abc \r";
    std::string_view view = owner;
    EXPECT_EQ(TrimSpaces(view), "abc");
    EXPECT_EQ(view, "abc");
    // Two leading spaces are skipped, so the view starts at owner's third character.
    EXPECT_EQ(view.data(), owner.data() + 2);

    // Inner spaces stay, and so does the byte 0xA0, which is not ASCII white space.
    const std::pair<std::string, std::string> cases[] = {{"\t\n", ""},   {"abc", "abc"},
                                                         {"a b", "a b"}, {"\v\fx\v\f", "x"},
                                                         {"", ""},       {"\xA0x\xA0", "\xA0x\xA0"}};
    for (const auto& [text, expected] : cases) {
        std::string_view v = text;
        EXPECT_EQ(TrimSpaces(v), expected);
    }
    const std::string blanks = "   ";
    std::string_view only = blanks;
    TrimSpaces(only);
    EXPECT_TRUE(only.empty());
    // Blank text is used up from the front: the empty view ends three characters in, at the end of
    // the text.
    EXPECT_EQ(only.data(), blanks.data() + 3);
}

} // namespace
