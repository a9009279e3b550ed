#include "profiles/Crc32.h"
#include "profiles/Crc32Methods.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

using Engine::Saves::Crc32;

namespace {

TEST(Crc32, KnownValues) {
    struct Case {
        std::string_view text;
        std::uint32_t crc;
    } const cases[] = {
        {"", 0xFFFFFFFFu},
        {"123456789", 0x340BC6D9u}, // the complement of the zip check value 0xCBF43926
        {"abc", 0xCADBBE3Du},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crc32(c.text), c.crc) << '"' << c.text << '"';
        EXPECT_EQ(Crc32(c.text.data(), c.text.size()), c.crc);
    }
    EXPECT_EQ(Crc32(nullptr, 0), 0xFFFFFFFFu);
}

// The engine's value is the bitwise complement of zlib's, for every length (covering the 8-byte body
// and the byte tail) and every start alignment.
TEST(Crc32, ComplementOfZlibOverRandomBuffers) {
    std::mt19937 random(12345);
    std::vector<std::uint8_t> buffer(70000 + 16);
    for (auto& b : buffer)
        b = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 64; ++n)
        lengths.push_back(n);
    for (std::size_t n : {127u, 128u, 129u, 255u, 1000u, 4095u, 4096u, 4097u, 65535u, 70000u})
        lengths.push_back(n);
    for (std::size_t offset = 0; offset < 16; ++offset)
        for (const std::size_t length : lengths) {
            const std::uint8_t* data = buffer.data() + offset;
            const auto zip = static_cast<std::uint32_t>(crc32(0L, data, static_cast<uInt>(length)));
            ASSERT_EQ(Crc32(data, length), ~zip) << "offset " << offset << " length " << length;
        }
}

// Each way of computing the checksum against zlib: every length up to 600 (below, at and past the
// 64-byte round and the 16-byte blocks of the folding, with every tail length), a few large ones, and
// every start alignment within 16 bytes. The methods also continue a running register, so a buffer
// checked in two pieces gives the value of the whole.
TEST(Crc32, EveryMethodMatchesZlibOnEveryLengthAndAlignment) {
    namespace methods = Engine::Saves::Crc32Methods;
    struct Method {
        const char* name;
        std::uint32_t (*run)(std::uint32_t, const std::uint8_t*, std::size_t);
        bool available;
    } const all[] = {
        {"tables", &methods::Tables, true},
        {"folding", &methods::Folding, methods::FoldingSupported()},
    };
    std::mt19937 random(99);
    std::vector<std::uint8_t> buffer((1 << 17) + 16);
    for (auto& b : buffer)
        b = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 600; ++n)
        lengths.push_back(n);
    for (std::size_t n : {1023u, 1024u, 1025u, 4111u, 65536u + 63u, 1u << 17})
        lengths.push_back(n);
    bool foldingSkipped = false;
    for (const Method& method : all) {
        if (!method.available) {
            foldingSkipped = true;
            continue;
        }
        for (std::size_t offset = 0; offset < 16; ++offset)
            for (const std::size_t length : lengths) {
                const std::uint8_t* data = buffer.data() + offset;
                const auto zip = static_cast<std::uint32_t>(crc32(0L, data, static_cast<uInt>(length)));
                ASSERT_EQ(method.run(0xFFFFFFFFu, data, length), ~zip)
                    << method.name << " offset " << offset << " length " << length;
            }
        const std::uint8_t* data = buffer.data() + 3;
        const std::uint32_t whole = method.run(0xFFFFFFFFu, data, 5000);
        for (std::size_t split : {0u, 1u, 63u, 64u, 100u, 4999u, 5000u})
            EXPECT_EQ(method.run(method.run(0xFFFFFFFFu, data, split), data + split, 5000 - split), whole)
                << method.name << " split at " << split;
    }
    if (foldingSkipped)
        GTEST_SKIP() << "this processor has no carry-less multiply; only the tables were checked";
}

TEST(Crc32, SpanOverloadMatchesPointerForm) {
    const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x10, 0x80, 0x7F, 0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(Crc32(std::span<const std::uint8_t>(bytes)), Crc32(bytes.data(), bytes.size()));
}

} // namespace
