/*
 * Covers trimming, which narrows a view over the caller's text, and the lookup of packed files,
 * which returns a view into one archive string. Pointer checks show that the characters are not
 * copied, so the owning string must outlive the view.
 */
#include "core/TextTrim.h"

#include "text/LocalisationData.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Engine::Text::LocalisationData;
using Engine::Text::TrimSpaces;

namespace {

TEST(TextTrimTest, TrimsBothEndsInPlace) {
    const std::string owner = "  abc \r";
    std::string_view view = owner;
    EXPECT_EQ(TrimSpaces(view), "abc");
    EXPECT_EQ(view, "abc");
    EXPECT_EQ(view.data(), owner.data() + 2);

    // Blanks inside the text stay, and the byte 0xA0 does not count as a blank.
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
    // With blanks only, the start moves past the last one, leaving an empty view at the end.
    EXPECT_EQ(only.data(), blanks.data() + 3);
}

LocalisationData MakeArchive() {
    LocalisationData data;
    data.archive = std::string(100, 'x');
    data.archive.replace(10, 5, "hello");
    // An entry holds an offset and a length. The key must be in normalized form, since lookups
    // normalize the name they are given.
    data.entries[Engine::Text::NormalizeArchivePath("Menu\\Texture\\SavePoints\\SP_01.dds")] = {10, 5};
    data.entries["tail"] = {60, 100};
    data.entries["end"] = {100, 4};
    data.entries["beyond"] = {101, 1};
    return data;
}

TEST(TextTrimTest, FindsPackedFilesWithoutRegardToCaseOrSeparator) {
    const LocalisationData data = MakeArchive();
    const auto found = data.FindFile("MENU/texture\\savepoints/sp_01.DDS");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "hello");
    EXPECT_EQ(found->data(), data.archive.data() + 10);
    EXPECT_FALSE(data.FindFile(" menu/texture/savepoints/sp_01.dds"));
    EXPECT_FALSE(data.FindFile("menu//texture/savepoints/sp_01.dds"));
    EXPECT_FALSE(data.FindFile("missing"));
    // The entry asks for 100 characters from offset 60, but only 40 remain.
    EXPECT_EQ(data.FindFile("tail")->size(), 40u);
    const auto end = data.FindFile("END");
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->empty());
    // Offset 100 equals the archive's size and gives an empty view, while 101 lies past it and
    // throws.
    EXPECT_THROW(data.FindFile("beyond"), std::out_of_range);
}

} // namespace
