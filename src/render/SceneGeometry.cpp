/*
 * Turns one vertex's stored palette rows and weights into bone slots; a rejected slot keeps its
 * default of bone -1 and weight 0.
 */
#include "render/SceneGeometry.h"

namespace Engine::Render {

SkinInfluences ReadSkinInfluences(const MeshGeometry& mesh, std::uint32_t vertex, std::uint64_t boneCount) {
    SkinInfluences out;
    const std::uint16_t* indices = mesh.streams.skinIndices.data() + 4 * static_cast<std::size_t>(vertex);
    const float* weights = mesh.streams.skinWeights.data() + 3 * static_cast<std::size_t>(vertex);
    for (int k = 0; k < 3; ++k) {
        // Stored as signed 16-bit palette rows.
        const std::int32_t s = static_cast<std::int16_t>(indices[k]);
        const float w = weights[k];
        // With four bones, row 6 becomes bone 2, while row 7 and row 12 are skipped.
        if (s < 0 || s % 3 != 0 || w == 0.0f || static_cast<std::uint64_t>(s / 3) >= boneCount)
            continue;
        out.bones[k] = static_cast<std::int16_t>(s / 3);
        out.weights[k] = w;
    }
    return out;
}

} // namespace Engine::Render
