#include "archive/ResourceKeys.h"

#include <gtest/gtest.h>

#include <ios>

using namespace Engine::Resource;

namespace {

TEST(ResourceKeys, NormalizeKey) {
    struct Case {
        std::uint32_t key, folded;
    };
    const Case cases[] = {
        {0xFF400000, 0xFF400000}, {0xFF800000, 0xFF800000}, {0xFD123456, 0xFD123456},
        {0xFE000001, 0xFE000001}, {0xFC000001, 0xFF0C0001}, {0x0D00C9B6, 0xFF0DC9B6},
        {0x12345678, 0xFF025678}, {0xFF400001, 0xFF0F0001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeKey(c.key), c.folded) << std::hex << c.key;
    // Keys differing only in bits 16-23, or only in the top byte's high four bits, fold together.
    EXPECT_EQ(NormalizeKey(0x0A12BEEF), NormalizeKey(0x0AFFBEEF));
    EXPECT_EQ(NormalizeKey(0x0A12BEEF), NormalizeKey(0x7A12BEEF));
    EXPECT_NE(NormalizeKey(0x0A12BEEF), NormalizeKey(0x0B12BEEF));
}

} // namespace
