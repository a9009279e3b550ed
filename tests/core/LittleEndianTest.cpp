/*
 * Checks the byte-order helpers on byte arrays, loading and storing at odd offsets.
 */
#include "core/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace Engine;

// The game files store the least significant byte first, at any alignment.
TEST(LittleEndian, WordsReadAndWriteLeastSignificantByteFirstAtAnyOffset) {
    const std::array<std::uint8_t, 11> bytes{0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0x80};
    EXPECT_EQ(LoadU16(bytes.data() + 1), 0x0201u);
    EXPECT_EQ(LoadU16(bytes.data() + 9), 0x80FFu);
    EXPECT_EQ(LoadU32(bytes.data() + 1), 0x04030201u);
    // Reads 07 08 FF 80, the last four bytes of the array, so the load must not touch a fifth.
    EXPECT_EQ(LoadU32(bytes.data() + 7), 0x80FF0807u);
    EXPECT_EQ(LoadU64(bytes.data() + 1), 0x0807060504030201ull);
    EXPECT_EQ(TagWord("SAVE"), 0x45564153u);

    std::array<std::uint8_t, 9> out{};
    StoreU64(out.data() + 1, 0x0807060504030201ull);
    EXPECT_EQ(out, (std::array<std::uint8_t, 9>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Overwrites only out[3] to out[6], with the lowest byte D4 first and A1 last.
    StoreU32(out.data() + 3, 0xA1B2C3D4u);
    EXPECT_EQ(LoadU32(out.data() + 3), 0xA1B2C3D4u);
    EXPECT_EQ(out[3], 0xD4);
    EXPECT_EQ(out[6], 0xA1);
}

} // namespace
