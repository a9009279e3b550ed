#include "audio/decode/OggCrc.h"

#include <array>

namespace Engine::Audio::Decode {

namespace {

constexpr std::array<std::uint32_t, 256> MakeOggCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> OggCrcTable = MakeOggCrcTable();

} // namespace

std::uint32_t OggCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc << 8) ^ OggCrcTable[((crc >> 24) ^ bytes[i]) & 0xFF];
    return crc;
}

} // namespace Engine::Audio::Decode
