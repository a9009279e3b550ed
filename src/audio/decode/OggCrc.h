// The checksum of Ogg pages: CRC-32 with the polynomial 0x04C11DB7, most significant bit first, initial
// value 0 and no final inversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::Audio::Decode {

// Continues the checksum over more bytes (start from 0).
std::uint32_t OggCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length);

} // namespace Engine::Audio::Decode
