// The reading cursor of one modifier section: every read first checks that its bytes lie before the end;
// a read that would pass it fails the section (the reader returns failure) and moves nothing. Counts are
// checked against the bytes left in 64-bit arithmetic, so a huge count cannot wrap past the check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Engine::World::Components {

class SectionCursor {
public:
    SectionCursor(const std::uint8_t* at, const std::uint8_t* end) : at_(at), end_(end) {}

    const std::uint8_t* At() const { return at_; }
    std::size_t Left() const { return at_ < end_ ? static_cast<std::size_t>(end_ - at_) : 0; }
    bool Has(std::uint64_t bytes) const { return bytes <= Left(); }
    // True when count elements of `size` bytes fit in what is left.
    bool HasItems(std::uint64_t count, std::uint64_t size) const {
        return size == 0 || count <= Left() / size;
    }

    bool Skip(std::uint64_t bytes) {
        if (!Has(bytes))
            return false;
        at_ += bytes;
        return true;
    }
    bool U8(std::uint8_t& out) { return Take(&out, 1); }
    bool U16(std::uint16_t& out) { return Take(&out, 2); }
    bool U32(std::uint32_t& out) { return Take(&out, 4); }
    bool I32(std::int32_t& out) { return Take(&out, 4); }
    // Any bit pattern, infinities and NaN included.
    bool RawF32(float& out) { return Take(&out, 4); }
    // A float whose exponent bits are all ones fails; nothing is written then.
    bool F32(float& out) {
        std::uint32_t bits = 0;
        if (!Has(4))
            return false;
        std::memcpy(&bits, at_, 4);
        if ((bits & 0x7F800000u) == 0x7F800000u)
            return false;
        return Take(&out, 4);
    }
    bool Floats(float* out, int count) {
        SectionCursor probe = *this;
        for (int i = 0; i < count; ++i)
            if (!probe.F32(out[i]))
                return false;
        *this = probe;
        return true;
    }

private:
    bool Take(void* out, std::size_t n) {
        if (!Has(n))
            return false;
        std::memcpy(out, at_, n); // little-endian host
        at_ += n;
        return true;
    }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

} // namespace Engine::World::Components
