// Conversion of a mesh's stored vertices (one of the game's vertex formats) into the six streams the
// renderers draw from. The mesh reader converts while it reads (resources/GraphicMeshes.cpp), so the
// conversion lives with the readers; the streams keep the renderers' names.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Render {

struct VertexStreams {
    std::array<std::vector<std::uint8_t>, 6> streams;
    bool valid = false;
};

// The streams of count vertices of the format (0 to 8 or 16) laid out stride bytes apart. Invalid for
// another format, a stride below the format's minimum or too few bytes. The vertex formats are not
// converted yet: every conversion is invalid, so meshes keep no optimized geometry.
VertexStreams ConvertVertexStream(std::uint32_t format, std::uint32_t count, std::uint32_t stride,
                                  std::span<const std::uint8_t> bytes);

} // namespace Engine::Render
