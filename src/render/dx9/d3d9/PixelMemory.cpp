#include "render/dx9/d3d9/PixelMemory.h"

#include <cstring>

namespace Engine::Render::DX9::D3D9 {

PixelMemory::PixelMemory(D3DFORMAT format, std::uint32_t width, std::uint32_t height, MemoryLayout layout)
    : format_(format), geometry_(DescribeLevel(format, width, height)),
      stride_(geometry_.rowBytes + layout.rowPadding), bottomUp_(layout.bottomUp),
      bytes_(static_cast<std::size_t>(stride_) * geometry_.rows) {}

std::int32_t PixelMemory::Pitch() const {
    const auto stride = static_cast<std::int32_t>(stride_);
    return bottomUp_ ? -stride : stride;
}

void PixelMemory::Fill(const std::uint8_t* pixel, std::uint32_t unitBytes) {
    if (unitBytes == 0)
        return;
    for (std::uint32_t r = 0; r < geometry_.rows; ++r) {
        std::uint8_t* row = Row(r);
        for (std::uint32_t x = 0; x + unitBytes <= geometry_.rowBytes; x += unitBytes)
            std::memcpy(row + x, pixel, unitBytes);
    }
}

bool PixelMemory::SameShape(const PixelMemory& other) const {
    return format_ == other.format_ && geometry_.width == other.geometry_.width &&
           geometry_.height == other.geometry_.height;
}

void PixelMemory::CopyFrom(const PixelMemory& source) {
    if (!SameShape(source))
        return;
    for (std::uint32_t r = 0; r < geometry_.rows; ++r)
        std::memcpy(Row(r), source.Row(r), geometry_.rowBytes);
}

} // namespace Engine::Render::DX9::D3D9
