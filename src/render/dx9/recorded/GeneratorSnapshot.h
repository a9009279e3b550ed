// The vertex-program generator's state as a recorded draw keeps it: taken when the draw is recorded and
// put back before it is replayed, so that the replay uploads what its key needs. Also the chrome
// texture-generation rows the render-mode code sets from a transform.
#pragma once

#include "render/dx9/shaders/VertexShaderGenerator.h"

#include <array>
#include <cstdint>

namespace Engine::Render::DX9 {

struct GeneratorSnapshot : VertexProgramUploadState {
    // c0-c29: transforms, texture matrices, the constant row, chrome, specular, fog, camera, offsets.
    static constexpr std::uint32_t SavedConstants = 30;
    std::array<Float4, SavedConstants> constants{};
    std::array<Float4, VertexShaderGenerator::PaletteRegisters> bonePalette{};
    std::array<LightBlockState, 2> lightBlockState{};
    std::uint32_t lightBlockSelector = 0;
    std::array<Float4, VertexShaderGenerator::LightBlockRegisters> lightBlock1{};
};

// Records the generator for a later replay; the dirty flags follow the key (the bone palette is copied
// only for a skinned key).
void SnapshotGeneratorState(GeneratorSnapshot& snapshot, const VertexShaderGenerator& generator);
// Puts a snapshot back; the key stays clean only when the snapshot names the generator's bound program.
void RestoreGeneratorState(VertexShaderGenerator& generator, const GeneratorSnapshot& snapshot);
// The chrome rows c21-c22 from the first two columns of the transform's rotation (row-major, rows 0-2
// the axes); returns the first value written.
float SetTextureGenerationMatrix(VertexShaderGenerator& generator, const float (&transform)[4][4]);

} // namespace Engine::Render::DX9
