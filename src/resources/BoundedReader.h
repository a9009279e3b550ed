// Bounded little-endian reads over a resource's bytes for the record loaders: every read checks what is
// left first, and a refused read moves nothing, so a loader stops at the first shortfall.
#pragma once

#include "core/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Engine::Resource {

struct BoundedReader {
    const std::uint8_t* at = nullptr;
    const std::uint8_t* end = nullptr;

    BoundedReader() = default;
    BoundedReader(const std::uint8_t* begin, const std::uint8_t* stop) : at(begin), end(stop) {}
    explicit BoundedReader(const std::vector<std::uint8_t>& bytes)
        : at(bytes.data()), end(bytes.data() + bytes.size()) {}

    std::size_t Remaining() const { return at && end > at ? static_cast<std::size_t>(end - at) : 0; }
    bool Has(std::size_t n) const { return Remaining() >= n; }
    // Room for count items of size bytes each, without overflow.
    bool HasItems(std::uint64_t count, std::uint64_t size) const {
        return size == 0 || count <= Remaining() / size;
    }

    bool Skip(std::size_t n) {
        if (!Has(n))
            return false;
        at += n;
        return true;
    }
    bool U8(std::uint8_t& v) {
        if (!Has(1))
            return false;
        v = *at++;
        return true;
    }
    bool U16(std::uint16_t& v) {
        if (!Has(2))
            return false;
        v = LoadU16(at);
        at += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (!Has(4))
            return false;
        v = LoadU32(at);
        at += 4;
        return true;
    }
    bool F32(float& v) {
        std::uint32_t bits;
        if (!U32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    bool Vec3(float (&v)[3]) { return Has(12) && F32(v[0]) && F32(v[1]) && F32(v[2]); }
};

// No resource: a key of 0xFFFFFFFF (0 names nothing either; ValidKey rejects both).
inline constexpr std::uint32_t NoKey = 0xFFFFFFFFu;

inline bool ValidKey(std::uint32_t key) {
    return key != 0 && key != 0xFFFFFFFFu;
}

} // namespace Engine::Resource
