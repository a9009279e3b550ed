// What the per-object mesh draw tells the object-shadow module: the object as a receiver (before its
// groups are drawn), its receiving geometry when a later pass draws it instead, and the object as a caster
// into its owner's shadow (after its groups were drawn). Nothing while the module is off.
#pragma once

#include "render/dx9/objects/MeshObjectDraw.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Animation::Skinning {
struct Geometry;
}

namespace Engine::Render::DX9 {

// The receiver index, or -1.
int AnnounceShadowReceiver(const MeshObjectDraw& draw, std::uint32_t drawFlags);

// An object handed to a later pass: its receiving geometry, skinned on the CPU when the flags ask.
void CaptureObjectShadow(const MeshObjectDraw& draw, int receiverIndex, const OptimizedMesh* optimized,
                         std::uint32_t drawFlags);

// The drawn object's vertex source as the groups used it.
struct ShadowCasterSource {
    const OptimizedMesh* inUse = nullptr;
    const std::vector<float>* positions = nullptr; // 3 floats a vertex
    std::uint32_t vertexCount = 0;
    bool deformed = false;
    bool skinnedOptimized = false;
    // A skinning that gave bone matrices only: the posed positions are made from it when a list needs them.
    Animation::Skinning::Geometry* skinned = nullptr;
};
void AnnounceShadowCaster(const MeshObjectDraw& draw, int receiverIndex, const ShadowCasterSource& source,
                          std::uint32_t drawFlags);

} // namespace Engine::Render::DX9
