#include "render/dx9/d3d9/PixelMemory.h"

#include <algorithm>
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

void PixelMemory::FillRect(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom,
                           const std::uint8_t* unit, std::uint32_t unitBytes) {
    if (unitBytes == 0 || left >= right || top >= bottom)
        return;
    // The first row's span by doubling what is already written (a handful of copies, whatever the unit),
    // then every other row as a copy of it: the bytes of a unit-by-unit fill, written in large blocks.
    const std::size_t offset = std::size_t{left} * unitBytes;
    const std::size_t bytes = std::size_t{right - left} * unitBytes;
    std::uint8_t* first = Row(top) + offset;
    std::memcpy(first, unit, unitBytes);
    for (std::size_t done = unitBytes; done < bytes; done *= 2)
        std::memcpy(first + done, first, std::min(done, bytes - done));
    for (std::uint32_t y = top + 1; y < bottom; ++y)
        std::memcpy(Row(y) + offset, first, bytes);
}

void PixelMemory::MaskRect32(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom,
                             std::uint32_t keep, std::uint32_t set) {
    for (std::uint32_t y = top; y < bottom; ++y) {
        std::uint8_t* row = Row(y);
        for (std::uint32_t x = left; x < right; ++x) {
            std::uint32_t value;
            std::memcpy(&value, row + std::size_t{x} * 4, 4);
            value = (value & keep) | set;
            std::memcpy(row + std::size_t{x} * 4, &value, 4);
        }
    }
}

bool PixelMemory::SameShape(const PixelMemory& other) const {
    return format_ == other.format_ && geometry_.width == other.geometry_.width &&
           geometry_.height == other.geometry_.height;
}

void PixelMemory::CopyFrom(const PixelMemory& source) {
    if (!SameShape(source))
        return;
    // Unpadded rows in the same order form one block on both sides: one copy of the same bytes.
    if (stride_ == geometry_.rowBytes && source.stride_ == stride_ && source.bottomUp_ == bottomUp_) {
        std::memcpy(bytes_.data(), source.bytes_.data(), bytes_.size());
        return;
    }
    for (std::uint32_t r = 0; r < geometry_.rows; ++r)
        std::memcpy(Row(r), source.Row(r), geometry_.rowBytes);
}

} // namespace Engine::Render::DX9::D3D9
