/*
 * Bounded reads over the bytes of one game object, in which a short buffer ends the decode by an
 * exception, not by a return value. Each read calls Require before it moves the cursor, so a
 * failed read leaves the position where it was. The exception text names the cursor's key and mask
 * next to the byte offset and the size that was asked for.
 */
#include "world/decode/GameObjectDecoder.h"

#include "core/LittleEndian.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Engine::Resource {

void ThrowGameObjectError(std::uint32_t key, std::uint32_t mask, const std::string& message) {
    char text[256];
    std::snprintf(text, sizeof text, "GAO %08X (mask %08X): %s", key, mask, message.c_str());
    throw std::runtime_error(text);
}

void GaoCursor::Require(std::size_t n) const {
    if (static_cast<std::size_t>(end - at) >= n)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "truncated section at byte %zu (needs %zu bytes)", Offset(), n);
    ThrowGameObjectError(key, mask, text);
}

void GaoCursor::Skip(std::size_t n) {
    Require(n);
    at += n;
}

std::uint8_t GaoCursor::U8() {
    Require(1);
    return *at++;
}

std::uint16_t GaoCursor::U16() {
    Require(2);
    const std::uint16_t v = LoadU16(at);
    at += 2;
    return v;
}

std::uint32_t GaoCursor::U32() {
    Require(4);
    const std::uint32_t v = LoadU32(at);
    at += 4;
    return v;
}

float GaoCursor::F32() {
    const std::uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void GaoCursor::ReadString(std::string& out) {
    Require(4);
    const std::uint32_t length = LoadU32(at);
    // The length is only peeked at until prefix and text are both known to fit, so a failure moves
    // nothing.
    Require(static_cast<std::size_t>(length) + 4);
    at += 4;
    const auto* text = reinterpret_cast<const char*>(at);
    // The text stops at its first zero byte, yet the cursor passes the whole field: a length of 8
    // holding "ab" and zeros gives "ab" and moves 12 bytes.
    out.assign(text, ::strnlen(text, length));
    at += length;
}

} // namespace Engine::Resource
