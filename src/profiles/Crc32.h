// The one checksum of profiles, saves, race records and text names: reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF, no final inversion (the complement of the zip/PNG CRC-32).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Engine::Saves {

std::uint32_t Crc32(const void* data, std::size_t length);
inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    return Crc32(bytes.data(), bytes.size());
}
inline std::uint32_t Crc32(std::string_view text) {
    return Crc32(text.data(), text.size());
}

} // namespace Engine::Saves
