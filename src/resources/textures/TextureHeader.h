// The 36-byte header in front of every texture resource.
#pragma once

#include "resources/textures/ResourceReader.h"
#include "resources/textures/Texture.h"

#include <cstdint>
#include <memory>
#include <span>

namespace Engine::Resource::Textures {

inline constexpr std::size_t TextureHeaderSize = 36;

struct TextureHeader {
    std::uint32_t key = 0;
    std::uint8_t type = 0;
    std::uint8_t formatByte = 0;
    std::uint16_t flagWord = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t fontDescriptorKey = 0;
    // All three markers present; otherwise type and flag word come from the word at 4.
    bool marked = false;
};

// False for fewer than 36 bytes or a first word other than the key.
bool ParseTextureHeader(std::span<const std::uint8_t> resource, std::uint32_t key, TextureHeader& out);
// The record's origin flags for a decode mode (without the 0x20 of types 5 and 9).
std::uint16_t OriginFlags(DecodeMode mode, const TextureHeader& header);
// Origin 0x01 and 0x04 together: a header-only placeholder.
constexpr bool IsPlaceholderOrigin(std::uint16_t origin) {
    return (origin & 0x05) == 0x05;
}
// A record holding only key, type, format byte, origin flags, flag word, width and height.
std::unique_ptr<Texture> NewRecordFromHeader(const TextureHeader& header, std::uint16_t origin);

} // namespace Engine::Resource::Textures
