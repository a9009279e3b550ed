/*
 * Loads channel sets from a temporary archive through the request queue and follows them until
 * they are released. SetUp writes one well-formed and one malformed set and opens a loader on
 * them; a test then enqueues a key with the address of a pointer, and Resolve decodes the set and
 * fills the pointer. The list of loaded sets outlives each test, so its size is compared before
 * and after.
 */
#include "animation/channels/ChannelSetDecoder.h"
#include "archive/BigFile.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "support/BigWriter.h"
#include "support/ChannelSetWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::BigWriter;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;

constexpr std::uint32_t GoodKey = 0x0B000001;
constexpr std::uint32_t BadKey = 0x0B000002;

// Channel sets read through the request queue from an archive, as animation sets ask for them.
class LoadChannelSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetResourceState(1);
        ChannelSetWriter good;
        good.Channel(0x0001, 0xFFFF, 0x0A000010).Key(30, 0x0080).Record(Rec().Vectors({{1, 2, 3}}));
        good.Channel(0x0001).Key(30, 0);
        // The same bytes plus one, so everything decodes and just the check for leftover data can
        // fail.
        std::vector<std::uint8_t> bad = good.Bytes();
        bad.push_back(0);
        BigWriter big;
        big.Entry(GoodKey, good.Bytes());
        big.Entry(BadKey, bad);
        big.Write(folder / "anim.bf");
        std::string error;
        ASSERT_TRUE(archive.Open(folder / "anim.bf", error)) << error;
        loader = std::make_unique<Engine::Resource::GameResourceLoader>(&archive);
        loadedBefore = LoadedChannelSets().size();
    }
    void TearDown() override {
        // Checked before the loader goes away, so a test has to release its own sets.
        EXPECT_EQ(LoadedChannelSets().size(), loadedBefore);
        loader.reset();
        Karnwick::Testing::ResetResourceState();
    }

    Karnwick::Testing::TempFolder folder;
    vur::Archive::BigFile archive;
    std::unique_ptr<Engine::Resource::GameResourceLoader> loader;
    std::size_t loadedBefore = 0;
};

TEST_F(LoadChannelSetTest, LoadedSetIsListedWithItsLoaderUntilItsLastRelease) {
    ChannelSet* set = nullptr;
    // The request keeps the address of set until Resolve writes to it, so the variable must
    // outlive that call.
    Engine::Resource::Requests::Enqueue(GoodKey, &set, LoadChannelSet);
    Engine::Resource::Requests::Resolve(*loader);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->loader, loader.get());
    EXPECT_EQ(set->referenceCount, 0u);
    ASSERT_EQ(set->channels.size(), 2u);
    EXPECT_EQ(set->channels[0].objectKey, 0x0A000010u);
    EXPECT_EQ(LoadedChannelSets().size(), loadedBefore + 1);
    EXPECT_TRUE(loader->KeyOfObject(set).has_value()); // cached under its identity in the archive
    const void* address = set;

    // Loading leaves the count at 0, so the test sets it to two users by hand. The first release
    // keeps the set listed; the second removes it.
    set->referenceCount = 2;
    ReleaseChannelSet(set);
    EXPECT_EQ(LoadedChannelSets().size(), loadedBefore + 1);
    ReleaseChannelSet(set);
    EXPECT_EQ(LoadedChannelSets().size(), loadedBefore);
    // The set is gone by now, so its old address serves merely as a lookup key.
    EXPECT_EQ(loader->KeyOfObject(address), std::nullopt); // unregistered from its loader
    ReleaseChannelSet(nullptr);
}

TEST_F(LoadChannelSetTest, MalformedSetFailsTheResolutionAndKeepsNothing) {
    ChannelSet* set = nullptr;
    Engine::Resource::Requests::Enqueue(BadKey, &set, LoadChannelSet);
    try {
        Engine::Resource::Requests::Resolve(*loader);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // Byte 60 is the length of the well-formed set: 4 + 2 × 12 bytes of headers, 4 + 4 + 16
        // for the channel with a record and 4 + 4 for the other.
        EXPECT_STREQ(e.what(), "Animation channel set 0x0B000002 at byte 60: unconsumed channel data");
    }
    EXPECT_EQ(set, nullptr);
    // The failed request leaves the queue too, so a later Resolve does not meet it again.
    EXPECT_EQ(Engine::Resource::Requests::Count(), 0u);
}

} // namespace
