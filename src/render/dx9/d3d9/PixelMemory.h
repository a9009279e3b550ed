// The bytes of one surface level with a row pitch that tests can pad, or make negative (rows stored
// bottom-up, as some drivers hand them out); every copy in the layer goes row by row through Row().
#pragma once

#include "render/dx9/d3d9/Formats.h"

#include <cstdint>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

struct MemoryLayout {
    std::uint32_t rowPadding = 0; // bytes after every row
    bool bottomUp = false;        // the pitch reads negative
};

class PixelMemory {
public:
    PixelMemory() = default;
    PixelMemory(D3DFORMAT format, std::uint32_t width, std::uint32_t height, MemoryLayout layout);

    D3DFORMAT Format() const { return format_; }
    const LevelGeometry& Geometry() const { return geometry_; }
    // Row r of pixels (or of blocks), top first.
    std::uint8_t* Row(std::uint32_t r) { return bytes_.data() + Offset(r); }
    const std::uint8_t* Row(std::uint32_t r) const { return bytes_.data() + Offset(r); }
    // Signed distance from one row to the next, as LockRect reports it.
    std::int32_t Pitch() const;
    // Units left <= x < right of rows top <= y < bottom set to copies of the unit (unitBytes long, the
    // format's pixel or block); the rectangle lies inside.
    void FillRect(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom,
                  const std::uint8_t* unit, std::uint32_t unitBytes);
    // The same rectangle of 32-bit units, each set to (unit & keep) | set.
    void MaskRect32(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom,
                    std::uint32_t keep, std::uint32_t set);
    // Same format and size: copies the rows.
    void CopyFrom(const PixelMemory& source);
    bool SameShape(const PixelMemory& other) const;

private:
    std::size_t Offset(std::uint32_t r) const {
        return static_cast<std::size_t>(bottomUp_ ? geometry_.rows - 1 - r : r) * stride_;
    }
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    LevelGeometry geometry_;
    std::uint32_t stride_ = 0;
    bool bottomUp_ = false;
    std::vector<std::uint8_t> bytes_;
};

} // namespace Engine::Render::DX9::D3D9
