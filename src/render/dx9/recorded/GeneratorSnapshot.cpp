/*
 * Copies the vertex-program generator's state into a record and back, so that a draw can be
 * replayed after the generator has moved on. The snapshot derives most dirty flags from the key
 * instead of copying the generator's, because by replay time the device holds other draws'
 * constants. Restoring then decides whether the program itself must change. The chrome function
 * stands apart and writes its rows straight into the generator.
 */
#include "render/dx9/recorded/GeneratorSnapshot.h"

#include <algorithm>

namespace Engine::Render::DX9 {

void SnapshotGeneratorState(GeneratorSnapshot& snapshot, const VertexShaderGenerator& generator) {
    const VertexShaderVariantKey& key = generator.pendingKey;
    snapshot.pendingKey = key;
    // Restoring reads neither this nor the next two fields; it goes by the generator's own bound
    // key.
    snapshot.boundKey = VertexShaderVariantKey{};
    snapshot.boundKeyValid = true;
    snapshot.keyDirty = true;
    snapshot.transformsDirty = true;
    snapshot.projectionDirty = false;
    snapshot.fogDirty = true;
    snapshot.shadowFadeDirty = false;
    snapshot.bonesDirty = key.skinning != 0;
    snapshot.lightsDirty = key.lighting != 0;
    snapshot.textureMatricesDirty = key.texcoordMode == 1 || key.texcoordMode == 2;
    snapshot.chromeDirty = key.chromeTexgen0 || key.chromeTexgen1;
    snapshot.extrudeDirty = key.depthOffset || key.normalExtrude;
    snapshot.materialDirty = key.tangentLightVectors || key.tangentHalfVectors;
    snapshot.boneCount = generator.boneCount;
    std::copy_n(generator.constants.begin(), GeneratorSnapshot::SavedConstants, snapshot.constants.begin());
    // For an unskinned key the snapshot's palette keeps its earlier contents, which are zeros in a
    // freshly reset record.
    if (snapshot.bonesDirty)
        snapshot.bonePalette = generator.bonePalette;
    snapshot.lightBlockState = generator.lightBlockState;
    snapshot.lightBlockSelector = generator.lightBlockSelector;
    snapshot.lightBlock1 = generator.lightBlock1;
}

void RestoreGeneratorState(VertexShaderGenerator& generator, const GeneratorSnapshot& snapshot) {
    generator.bonesDirty = snapshot.bonesDirty;
    generator.textureMatricesDirty = snapshot.textureMatricesDirty;
    generator.transformsDirty = snapshot.transformsDirty;
    generator.projectionDirty = snapshot.projectionDirty;
    generator.lightsDirty = snapshot.lightsDirty;
    generator.fogDirty = snapshot.fogDirty;
    generator.chromeDirty = snapshot.chromeDirty;
    generator.extrudeDirty = snapshot.extrudeDirty;
    generator.materialDirty = snapshot.materialDirty;
    generator.shadowFadeDirty = snapshot.shadowFadeDirty;
    generator.pendingKey = snapshot.pendingKey;
    generator.boneCount = snapshot.boneCount;
    std::copy_n(snapshot.constants.begin(), GeneratorSnapshot::SavedConstants, generator.constants.begin());
    generator.bonePalette = snapshot.bonePalette;
    generator.lightBlockState = snapshot.lightBlockState;
    generator.lightBlockSelector = snapshot.lightBlockSelector;
    generator.lightBlock1 = snapshot.lightBlock1;
    generator.keyDirty = !(generator.boundKeyValid && generator.boundKey == generator.pendingKey);
}

float SetTextureGenerationMatrix(VertexShaderGenerator& generator, const float (&m)[4][4]) {
    // Each row computes 0.5 - 0.5 * d, where d is the vector's dot product with a matrix column.
    // That maps -1 to 1, 0 to 0.5 and 1 to 0, which keeps unit vectors inside the texture.
    for (int row = 0; row < 3; ++row) {
        generator.constants[21][row] = -0.5f * m[row][0];
        generator.constants[22][row] = -0.5f * m[row][1];
    }
    generator.constants[21][3] = 0.5f;
    generator.constants[22][3] = 0.5f;
    generator.chromeDirty = true;
    return generator.constants[21][0];
}

} // namespace Engine::Render::DX9
