// What a program blob of the built-in assembler or compiler carries: its stage, its model as the
// platform's version token, the highest constant register it names, and its text. The blob's bytes are
// a version token, a marker, the fields and the text, so that only these blobs make shaders.
#pragma once

#include "render/dx9/d3d9/Types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

enum class ShaderStage : std::uint8_t { Vertex, Pixel };

struct ShaderProgram {
    ShaderStage stage = ShaderStage::Vertex;
    DWORD version = 0;                 // D3DVS_VERSION or D3DPS_VERSION
    std::int32_t highestConstant = -1; // float constant register, -1 when none is named
    bool compiled = false;             // from the compiler (HLSL) rather than the assembler
    std::string text;
};

std::vector<std::uint8_t> EncodeProgram(const ShaderProgram& program);
// Nullopt for bytes that are not such a blob.
std::optional<ShaderProgram> DecodeProgram(std::span<const std::uint8_t> bytes);

DWORD MajorVersion(const ShaderProgram& program);

} // namespace Engine::Render::DX9::D3D9
