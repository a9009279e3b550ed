/*
 * Checks that flag masks write 1 or 0 into the bytes of their mapped bits and leave the other
 * bytes alone.
 */
#include "ai/instances/FlagMasks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FlagMasks, SetWinsOverClearAndOtherBitsLeaveTheirBytes) {
    struct Case {
        std::uint32_t set, clear;
        std::vector<std::uint8_t> expected; // from bytes that start as 7
    };
    // Bits 0x2, 0x4, 0x100, 0x2000, 0x4000 and 0x8000 map to bytes 0 to 5 in this order; 7 marks
    // an untouched byte.
    for (const Case& c :
         {Case{0x2 | 0x8000, 0, {1, 7, 7, 7, 7, 1}}, Case{0, 0x4 | 0x100 | 0x1, {7, 0, 0, 7, 7, 7}},
          Case{0x2000, 0x2000 | 0x4000, {7, 7, 7, 1, 0, 7}}, Case{0xFFFF0001, 0, {7, 7, 7, 7, 7, 7}}}) {
        std::uint8_t bytes[6] = {7, 7, 7, 7, 7, 7};
        Engine::AI::ApplyFlagMasks(bytes, c.set, c.clear);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 6), c.expected) << c.set << " " << c.clear;
    }
}

} // namespace
