/*
 * Checks the conversions between packed flag words and the separate bytes and bits an object
 * keeps, then what changing the state word does to an object in a world. Packing must invert
 * unpacking for the 16-bit settings word and the 32-bit state word. SetStateFlags does more than
 * store: it guards the low half of the word, moves the object in and out of the lists and,
 * depending on the game, enters it into the broad phase.
 */
#include "world/objects/StateFlags.h"

#include "support/WorldBuilder.h"
#include "world/containers/ObjectLists.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace World = Engine::World;

TEST(SettingBytes, EveryWordSurvivesUnpackingAndPacking) {
    // The counter is wider than the word: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
        std::uint8_t bytes[16];
        World::UnpackBoolBytes(bytes, static_cast<std::uint16_t>(word));
        ASSERT_EQ(World::PackBoolBytes(bytes), word);
    }
}

TEST(SettingBytes, WordBitsMapToTheBytesInTheirOrder) {
    // Bits 0 and 1 go to bytes 3 and 4, bits 2 to 4 to bytes 0 to 2, and from bit 5 on the numbers
    // agree.
    const int byteOfBit[16] = {3, 4, 0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int bit = 0; bit < 16; ++bit) {
        std::uint8_t bytes[16] = {};
        World::UnpackBoolBytes(bytes, static_cast<std::uint16_t>(1u << bit));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(bytes[i], i == byteOfBit[bit] ? 1 : 0) << "bit " << bit << " byte " << i;
        bytes[byteOfBit[bit]] = 0x80; // any non-zero byte counts
        EXPECT_EQ(World::PackBoolBytes(bytes), 1u << bit);
    }
}

TEST(SettingBytes, RewindSettingsStartAtTheFourthByte) {
    std::uint8_t bytes[16] = {1, 1, 1};
    EXPECT_FALSE(World::AnyRewindSettingFrom3(bytes));
    // Byte 11 counts for the first function and is left out by the second, so another byte is
    // needed to turn that one true.
    bytes[11] = 1;
    EXPECT_TRUE(World::AnyRewindSettingFrom3(bytes));
    EXPECT_FALSE(World::AnyRewindSettingFrom3Except11(bytes));
    bytes[15] = 1;
    EXPECT_TRUE(World::AnyRewindSettingFrom3Except11(bytes));
}

TEST(StateWord, PackingGivesBackWhatWasLoaded) {
    GameObject object;
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t value = random();
        object.LoadStateFlags(value);
        ASSERT_EQ(object.PackedStateFlags(), value) << std::hex << value;
        // stateWord keeps only the bits in this mask. Others live elsewhere, such as bit 2 in
        // bytes.culled and bit 18 in state.active, and PackedStateFlags has to gather them.
        ASSERT_EQ(object.stateWord, value & 0x1B98FFF0u);
        ASSERT_EQ(object.bytes.culled, (value >> 2) & 1);
        ASSERT_EQ(object.bytes.forcedHidden, (value >> 17) & 1);
    }
    object.LoadStateFlags((1u << 18) | (1u << 22) | (1u << 31));
    EXPECT_EQ(object.state.active, 1);
    EXPECT_EQ(object.state.removed, 1);
    EXPECT_EQ(object.state.ownTransform, 1);
    EXPECT_EQ(object.state.hidden, 0);
}

TEST(StateWord, ScriptsCannotChangeTheLowSixteenBits) {
    WorldBuilder builder(0);
    GameObject& object = builder.Object().State(0x0000ABC4u).Get();
    // The low half 0x5433 is dropped and 0xABC4 stays, giving 0x1234ABC4.
    object.SetStateFlags(0x12340000u | 0x5433u);
    EXPECT_EQ(object.PackedStateFlags(), 0x12340000u | 0xABC4u);
}

// Setting bit 22 takes the object out of the lists at once; clearing it lists it again. Bit 21 does
// the same for the draw lists and, in the later games, sets and clears the bit-2 bytes with it.
TEST(StateWord, RemovedAndHiddenBitsMoveTheObjectInAndOutOfTheLists) {
    WorldBuilder builder(1);
    vur::ziz::WorldContainer& world = builder.World();
    GameObject& object = builder.Object(0x20 | 0x1000 | 0x4000).Enter();
    ASSERT_TRUE(World::ListHolds(world.aiList, &object));
    object.SetStateFlags(1u << 22);
    EXPECT_FALSE(World::ListHolds(world.aiList, &object));
    EXPECT_EQ(object.state.listed, 0);
    object.SetStateFlags(0);
    EXPECT_TRUE(World::ListHolds(world.aiList, &object));

    object.SetStateFlags(1u << 21);
    EXPECT_FALSE(World::ListHolds(world.drawList, &object));
    EXPECT_EQ(object.state.culled, 1);
    EXPECT_EQ(object.bytes.culled, 1);
    object.SetStateFlags(0);
    EXPECT_TRUE(World::ListHolds(world.drawList, &object));
    EXPECT_EQ(object.state.culled, 0);
    EXPECT_EQ(object.bytes.culled, 0);
}

TEST(StateWord, SettingBitSevenEntersTheBroadphaseOnlyInTheLaterGames) {
    for (int game : {0, 1, 2}) {
        WorldBuilder builder(game);
        GameObject& object = builder.BoxAt(0, 0, 0, 1);
        object.SetStateFlags(0x80);
        EXPECT_EQ(object.headerId != 0xFFFF, game != 0) << "game " << game;
        // Setting the bit again must not enter the object twice: one box has two endpoints, so the
        // count stays 2.
        object.SetStateFlags(0x80);
        EXPECT_EQ(builder.World().broadphase.endpointCount, game != 0 ? 2 : 0);
    }
}

} // namespace
