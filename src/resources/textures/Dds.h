// DDS images with DXT1, DXT3 or DXT5 blocks (the menus' own images).
#pragma once

#include "resources/textures/Texture.h"

#include <cstdint>
#include <span>

namespace Engine::Resource::Textures {

// On success out becomes a new record with width, height, pixel kind 5, 6 or 7, mip count and the block
// data; on failure out is untouched.
bool DecodeDds(std::span<const std::uint8_t> image, Texture& out);

} // namespace Engine::Resource::Textures
