#include "text/LocalisationData.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using Engine::Text::LocalisationData;

namespace {

LocalisationData MakeArchive() {
    LocalisationData data;
    data.archive = std::string(100, 'x');
    data.archive.replace(10, 5, "hello");
    data.entries[Engine::Text::NormalizeArchivePath("Menu\\Texture\\SavePoints\\SP_01.dds")] = {10, 5};
    data.entries["tail"] = {60, 100};
    data.entries["end"] = {100, 4};
    data.entries["beyond"] = {101, 1};
    return data;
}

TEST(LocalisationDataTest, FindsPackedFilesWithoutRegardToCaseOrSeparator) {
    const LocalisationData data = MakeArchive();
    const auto found = data.FindFile("MENU/texture\\savepoints/sp_01.DDS");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "hello");
    EXPECT_EQ(found->data(), data.archive.data() + 10);
    EXPECT_FALSE(data.FindFile(" menu/texture/savepoints/sp_01.dds"));
    EXPECT_FALSE(data.FindFile("menu//texture/savepoints/sp_01.dds"));
    EXPECT_FALSE(data.FindFile("missing"));
    EXPECT_EQ(data.FindFile("tail")->size(), 40u);
    const auto end = data.FindFile("END");
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->empty());
    EXPECT_THROW(data.FindFile("beyond"), std::out_of_range);
}

} // namespace
