// The generated vertex programs of the world draws: the key the next draw needs, the programs made so
// far (one per key, written as vs_1_1 text and put through the shader assembler), a copy of the vertex
// constant registers with a dirty flag per group, and the cache file that remembers the keys between
// runs so that their programs are made when the device starts. Main thread only.
//
// Constant registers: c0-c3 clip transform, c4-c7 model matrix (lighting space), c8-c11 its inverse,
// c12-c19 texture matrices or shadow projections, c20 (0, 1, 0.5, 2) loaded by the renderer, c21-c22
// chrome texture generation, c23 specular colour, shadow fade or largest point size, c24 fog, c25-c28
// camera, c29 depth offset and extrusion, c30 ambient, c31+4i..c34+4i light slot i, c47 on the bone
// palette (three rows per bone).
#pragma once

#include "core/math/Matrix4.h"
#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/shaders/VertexShaderKey.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace Engine::Render::DX9 {

using Float4 = std::array<float, 4>;

struct LightBlockState {
    std::uint32_t lightCount = 0;
    std::array<std::uint8_t, 4> lightTypes{};
};

// What the generator has still to upload before a draw, and the program it binds: the part of its state a
// recorded draw keeps (recorded/GeneratorSnapshot.h).
struct VertexProgramUploadState {
    bool keyDirty = true;
    bool bonesDirty = false;
    bool textureMatricesDirty = false;
    bool transformsDirty = false;
    bool projectionDirty = false;
    bool lightsDirty = false;
    bool fogDirty = false;
    bool chromeDirty = false;
    bool extrudeDirty = false;
    bool materialDirty = false;
    bool shadowFadeDirty = false;
    VertexShaderVariantKey pendingKey;
    VertexShaderVariantKey boundKey;
    bool boundKeyValid = true;
    std::uint32_t boneCount = 0;
};

class VertexShaderGenerator : public VertexProgramUploadState {
public:
    static constexpr std::uint32_t ConstantCount = 47;
    static constexpr std::uint32_t PaletteRegisters = 300;
    static constexpr std::uint32_t LightBlockRegisters = 17;

    VertexShaderGenerator();
    ~VertexShaderGenerator();
    VertexShaderGenerator(const VertexShaderGenerator&) = delete;
    VertexShaderGenerator& operator=(const VertexShaderGenerator&) = delete;

    // Shuts down, then loads the assembler and reads the cache file; false (logged) when the assembler
    // is missing or there is no device.
    bool LoadAssembler(IDirect3DDevice9* device);
    // The program of a key, made on first use; null when it cannot be made (logged, except for a key
    // that has no program text).
    IDirect3DVertexShader9* CreateVariant(const VertexShaderVariantKey& key);
    // Binds the pending key's program (or the external one) and loads the dirty constant groups.
    bool Bind(IDirect3DVertexShader9* externalProgram, std::uint32_t boneLimit);
    // Loads c0-c11 for model matrix a and camera b directly; false for a singular a.
    bool SetTransformConstants(const Engine::Math::Matrix4& a, const Engine::Math::Matrix4& b);

    // The cache file: read at the end of LoadAssembler; SaveCache writes it when dirty and is also the
    // shutdown (programs released, map emptied, device and assembler forgotten).
    void LoadCache();
    void SaveCache();
    static bool ParseCacheRecord(const std::uint8_t* record, VertexShaderVariantKey& key);

    // The vs_1_1 text of a key; empty when the packed form cannot be made. Throws std::out_of_range for
    // tangent-space lights past the fourth slot.
    static std::string GenerateSource(const VertexShaderVariantKey& key);
    static std::string GeneratePackedSource(const VertexShaderVariantKey& key);
    // The packed form of an ordinary program's text: empty when it reads a temporary past r11, an input
    // other than v0, v2, v3, v9, or leaves fewer than four temporaries free.
    static std::string PackProgramText(const std::string& full, bool vertexColor);
    static void AppendFormatted(std::string& text, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

    void SetAllDirty();
    void ClearDirty();
    std::size_t VariantCount() const { return variants.size(); }
    IDirect3DDevice9* Device() const { return device; }

    std::array<Float4, ConstantCount> constants{};
    std::array<Float4, PaletteRegisters> bonePalette{};
    std::array<LightBlockState, 2> lightBlockState{};
    std::uint32_t lightBlockSelector = 0;
    std::array<Float4, LightBlockRegisters> lightBlock1{};
    std::array<Float4, 5> lightColors{};
    IDirect3DDevice9* device = nullptr;
    HMODULE assemblerModule = nullptr;
    pD3DAssemble assemble = nullptr;
    std::unordered_map<VertexShaderVariantKey, IDirect3DVertexShader9*, VertexShaderVariantKeyHash> variants;
    std::string cachePath;
    bool cacheDirty = false;
};

} // namespace Engine::Render::DX9
