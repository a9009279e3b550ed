// Bounded little-endian reads over a graphic-object resource. A read that would pass the end of the data
// fails and moves nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace Engine::Resource {

class GraphicCursor {
public:
    explicit GraphicCursor(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t Remaining() const { return data_.size() - at_; }
    std::size_t Position() const { return at_; }

    bool ReadU32(std::uint32_t& out) { return Read(&out, 4); }
    bool ReadU16(std::uint16_t& out) { return Read(&out, 2); }
    bool ReadByte(std::uint8_t& out) { return Read(&out, 1); }
    bool ReadI16(std::int16_t& out) { return Read(&out, 2); }
    bool ReadF32(float& out) { return Read(&out, 4); }
    bool Skip(std::size_t n) {
        if (Remaining() < n)
            return false;
        at_ += n;
        return true;
    }
    // count values of 4 bytes (u32 or f32) appended to out.
    template <class T> bool ReadWords(std::size_t count, T* out) {
        static_assert(sizeof(T) == 4);
        if (count > Remaining() / 4)
            return false;
        if (count == 0)
            return true;
        std::memcpy(out, data_.data() + at_, count * 4);
        at_ += count * 4;
        return true;
    }
    // The next n bytes, which the cursor passes.
    bool Take(std::size_t n, std::span<const std::uint8_t>& out) {
        if (Remaining() < n)
            return false;
        out = data_.subspan(at_, n);
        at_ += n;
        return true;
    }

private:
    bool Read(void* out, std::size_t n) {
        if (Remaining() < n)
            return false;
        std::memcpy(out, data_.data() + at_, n);
        at_ += n;
        return true;
    }

    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

} // namespace Engine::Resource
