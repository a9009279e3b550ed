// Little-endian byte builder for test fixtures (archives, scripts, saves): append values, patch them
// later at a remembered offset, and take the bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

// The characters of a text as bytes, without a terminating NUL.
inline std::vector<std::uint8_t> TextBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

class ByteWriter {
public:
    ByteWriter& U8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    ByteWriter& U16(std::uint16_t v) { return Le(v, 2); }
    ByteWriter& U32(std::uint32_t v) { return Le(v, 4); }
    ByteWriter& U64(std::uint64_t v) { return Le(v, 8); }
    ByteWriter& I16(std::int16_t v) { return U16(static_cast<std::uint16_t>(v)); }
    ByteWriter& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    ByteWriter& I64(std::int64_t v) { return U64(static_cast<std::uint64_t>(v)); }
    ByteWriter& F32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    ByteWriter& Bytes(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    ByteWriter& Bytes(std::string_view data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // The text followed by a NUL.
    ByteWriter& CString(std::string_view text) { return Bytes(text).U8(0); }
    // A text padded (or cut) to a fixed width with NULs.
    ByteWriter& FixedString(std::string_view text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            U8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
        return *this;
    }
    ByteWriter& Fill(std::size_t count, std::uint8_t value = 0) {
        bytes_.insert(bytes_.end(), count, value);
        return *this;
    }
    // Pads with value until the size is a multiple of alignment.
    ByteWriter& Align(std::size_t alignment, std::uint8_t value = 0) {
        while (bytes_.size() % alignment != 0)
            bytes_.push_back(value);
        return *this;
    }

    void PatchU16(std::size_t offset, std::uint16_t v) { PatchLe(offset, v, 2); }
    void PatchU32(std::size_t offset, std::uint32_t v) { PatchLe(offset, v, 4); }
    void PatchU64(std::size_t offset, std::uint64_t v) { PatchLe(offset, v, 8); }

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    std::vector<std::uint8_t>& Data() { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }
    std::string String() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    ByteWriter& Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    void PatchLe(std::size_t offset, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes_.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    }

    std::vector<std::uint8_t> bytes_;
};

// Reads little-endian values out of a byte span (for checking what the engine wrote).
inline std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}
inline std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

} // namespace Karnwick::Testing
