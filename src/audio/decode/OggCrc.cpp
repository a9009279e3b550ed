/*
 * Folds bytes into a 32-bit checksum, eight at a time through tables built at compile time, then
 * the last zero to seven bytes singly. Both loops give the same remainder, so a caller can split
 * its data anywhere and pass each result on as the next start value.
 */
#include "audio/decode/OggCrc.h"

#include <array>

namespace Engine::Audio::Decode {

namespace {

// Table k gives the remainder of a byte followed by k zero bytes, so eight bytes fold in one step.
using OggCrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr OggCrcTables MakeOggCrcTables() {
    OggCrcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
        tables[0][i] = value;
    }
    // Each table adds one zero byte to the one before: the remainder moves up by eight bits and
    // the byte that falls out is folded through table 0.
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] << 8) ^ tables[0][tables[k - 1][i] >> 24];
    return tables;
}

constexpr OggCrcTables OggCrcTable = MakeOggCrcTables();

std::uint32_t LoadBigEndian32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

} // namespace

std::uint32_t OggCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
    const auto& t = OggCrcTable;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        // The running checksum overlaps just the first four bytes. The first byte has seven after
        // it, hence t[7].
        const std::uint32_t high = crc ^ LoadBigEndian32(bytes + i);
        const std::uint32_t low = LoadBigEndian32(bytes + i + 4);
        crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFF] ^ t[5][(high >> 8) & 0xFF] ^ t[4][high & 0xFF] ^
              t[3][low >> 24] ^ t[2][(low >> 16) & 0xFF] ^ t[1][(low >> 8) & 0xFF] ^ t[0][low & 0xFF];
    }
    for (; i < length; ++i)
        crc = (crc << 8) ^ t[0][((crc >> 24) ^ bytes[i]) & 0xFF];
    return crc;
}

} // namespace Engine::Audio::Decode
