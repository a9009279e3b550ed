// CRC-32 through tables. The body runs in five interleaved lanes of 8-byte words: each lane keeps its
// own register, so five table chains run side by side instead of one; the lane tables carry a byte
// over the rest of its word and the other four lanes' words to the lane's next word. The last five
// words merge the lanes into one register again, and what is left goes 8 bytes at a time (slice-by-8)
// and then byte by byte.
#include "profiles/Crc32Methods.h"

#include <array>
#include <bit>
#include <cstring>

namespace Engine::Saves::Crc32Methods {
namespace {

using Table = std::array<std::uint32_t, 256>;

constexpr int Lanes = 5;
constexpr std::size_t WordBytes = 8;
constexpr std::size_t BlockBytes = Lanes * WordBytes;

// The classic byte-at-a-time table of the reflected polynomial 0xEDB88320.
constexpr Table MakeByteTable() {
    Table table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr Table ByteTable = MakeByteTable();

// Advances a register by one zero byte.
constexpr std::uint32_t AdvanceByte(std::uint32_t value) {
    return (value >> 8) ^ ByteTable[value & 0xFF];
}

// Per byte position k of a word (k = 0 first in memory), the byte carried past `trailing(k)` zero
// bytes after it.
template <typename Trailing> constexpr std::array<Table, WordBytes> MakeWordTables(Trailing trailing) {
    std::array<Table, WordBytes> tables{};
    for (std::size_t k = 0; k < WordBytes; ++k)
        for (std::size_t i = 0; i < 256; ++i) {
            std::uint32_t value = ByteTable[i];
            for (std::size_t zero = 0; zero < trailing(k); ++zero)
                value = AdvanceByte(value);
            tables[k][i] = value;
        }
    return tables;
}

// To the end of its own word (slice-by-8).
constexpr auto ToWordEnd = MakeWordTables([](std::size_t k) { return WordBytes - 1 - k; });
// To the start of the lane's next word, past the other lanes' words as well.
constexpr auto ToNextLaneWord =
    MakeWordTables([](std::size_t k) { return WordBytes - 1 - k + (Lanes - 1) * WordBytes; });

std::uint64_t LoadLittle64(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, 8);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap64(value);
    return value;
}

// One word with the register already xored into it.
std::uint32_t Word(const std::array<Table, WordBytes>& tables, std::uint64_t w) {
    return tables[0][w & 0xFF] ^ tables[1][(w >> 8) & 0xFF] ^ tables[2][(w >> 16) & 0xFF] ^
           tables[3][(w >> 24) & 0xFF] ^ tables[4][(w >> 32) & 0xFF] ^ tables[5][(w >> 40) & 0xFF] ^
           tables[6][(w >> 48) & 0xFF] ^ tables[7][w >> 56];
}

} // namespace

std::uint32_t Tables(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    if (length >= BlockBytes) {
        std::size_t blocks = length / BlockBytes;
        length -= blocks * BlockBytes;
        std::uint64_t lane0 = crc, lane1 = 0, lane2 = 0, lane3 = 0, lane4 = 0;
        for (; blocks > 1; --blocks) {
            lane0 = Word(ToNextLaneWord, LoadLittle64(data) ^ lane0);
            lane1 = Word(ToNextLaneWord, LoadLittle64(data + 8) ^ lane1);
            lane2 = Word(ToNextLaneWord, LoadLittle64(data + 16) ^ lane2);
            lane3 = Word(ToNextLaneWord, LoadLittle64(data + 24) ^ lane3);
            lane4 = Word(ToNextLaneWord, LoadLittle64(data + 32) ^ lane4);
            data += BlockBytes;
        }
        // The last block merges the lanes, each word carried only to the start of the next one.
        std::uint64_t merged = Word(ToWordEnd, LoadLittle64(data) ^ lane0);
        merged = Word(ToWordEnd, LoadLittle64(data + 8) ^ lane1 ^ merged);
        merged = Word(ToWordEnd, LoadLittle64(data + 16) ^ lane2 ^ merged);
        merged = Word(ToWordEnd, LoadLittle64(data + 24) ^ lane3 ^ merged);
        crc = Word(ToWordEnd, LoadLittle64(data + 32) ^ lane4 ^ merged);
        data += BlockBytes;
    }
    for (; length >= WordBytes; length -= WordBytes, data += WordBytes)
        crc = Word(ToWordEnd, LoadLittle64(data) ^ crc);
    while (length-- > 0)
        crc = AdvanceByte(crc ^ *data++);
    return crc;
}

} // namespace Engine::Saves::Crc32Methods
