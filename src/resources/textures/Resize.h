// Resizing a texture's top level into the 32-bit pixels of another size, for reference textures that show
// their source at a size of their own.
#pragma once

#include "resources/textures/Texture.h"

#include <cstdint>
#include <vector>

namespace Engine::Resource::Textures {

// The source's top level as width x height 32-bit pixels (4 bytes each, in the source's byte order).
// The source is either an expanded indexed texture (its saved index kind 1 or 2, with the index copy of
// its top level and its colour table) or a 32-bit texture. When every side is a power of two, sides are
// halved (two pixels averaged byte by byte, each halved and its lowest bit dropped) or doubled (pixels
// repeated); otherwise the 32-bit pixels are resampled by area in 1/256 pixel steps. Indexed sources are
// halved and doubled on their indices; resampled, their indices are expanded through the colour table
// first. False, with out untouched, for a zero side, too few pixels or indices, an empty colour table, an
// index past it, a resampled side more than 256 times the source's, or a target side above
// MaxResizeSide (the largest side any texture decodes to; a damaged reference header asks for more).
inline constexpr std::uint32_t MaxResizeSide = 4096;
bool Resize(const Texture& source, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& out);

} // namespace Engine::Resource::Textures
