/*
 * Turns a ShaderProgram into a blob of bytes and back. The blob is five 32-bit words, the text,
 * zero padding and an end token. Decoding reads the words at the offsets where encoding puts them,
 * so a change of layout must be made in both functions and in ProgramHeaderBytes.
 */
#include "render/dx9/d3d9/ShaderProgram.h"

#include <cstring>

namespace Engine::Render::DX9::D3D9 {
namespace {

constexpr std::uint32_t ProgramMarker = 0x5741534B; // "KSAW"
constexpr std::size_t ProgramHeaderBytes = 20;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Copies the bytes rather than casting the pointer, so p needs no alignment.
std::uint32_t GetU32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

} // namespace

std::vector<std::uint8_t> EncodeProgram(const ShaderProgram& program) {
    std::vector<std::uint8_t> out;
    out.reserve(ProgramHeaderBytes + program.text.size() + 4);
    PutU32(out, program.version);
    PutU32(out, ProgramMarker);
    PutU32(out, static_cast<std::uint32_t>(program.highestConstant));
    PutU32(out, program.compiled ? 1u : 0u);
    PutU32(out, static_cast<std::uint32_t>(program.text.size()));
    out.insert(out.end(), program.text.begin(), program.text.end());
    // A text of 5 bytes ends at byte 25, so three zeros put the end token at offset 28.
    while (out.size() % 4)
        out.push_back(0);
    PutU32(out, 0x0000FFFF); // the end token
    return out;
}

std::optional<ShaderProgram> DecodeProgram(std::span<const std::uint8_t> bytes) {
    // The size test comes first: it makes the fixed-offset reads valid and keeps the subtraction
    // in the length test from wrapping below zero.
    if (bytes.size() < ProgramHeaderBytes + 4 || GetU32(bytes.data() + 4) != ProgramMarker)
        return std::nullopt;
    ShaderProgram program;
    program.version = GetU32(bytes.data());
    // The stage has no field of its own; the high half of the version word gives it.
    const std::uint32_t kind = program.version >> 16;
    if (kind != 0xFFFE && kind != 0xFFFF)
        return std::nullopt;
    program.stage = kind == 0xFFFE ? ShaderStage::Vertex : ShaderStage::Pixel;
    program.highestConstant = static_cast<std::int32_t>(GetU32(bytes.data() + 8));
    program.compiled = GetU32(bytes.data() + 12) != 0;
    const std::uint32_t length = GetU32(bytes.data() + 16);
    if (length > bytes.size() - ProgramHeaderBytes - 4)
        return std::nullopt;
    program.text.assign(reinterpret_cast<const char*>(bytes.data() + ProgramHeaderBytes), length);
    return program;
}

DWORD MajorVersion(const ShaderProgram& program) {
    return D3DSHADER_VERSION_MAJOR(program.version);
}

} // namespace Engine::Render::DX9::D3D9
