// The mesh of an object draw: whether it draws now or is handed to the sorted pass, its vertex source
// (the object's mesh or its usable optimized mesh), chain or wave deformation, skinning on the CPU or
// through the vertex program's bone rows, then its triangle groups and material layers.
#pragma once

#include "render/InterpolationHistory.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "render/dx9/objects/RenderParameterSet.h"
#include "render/dx9/resources/MeshCache.h"

#include <cstdint>
#include <vector>

namespace Engine::Resource {
struct MeshRecord;
struct BoneTable;
} // namespace Engine::Resource

namespace Engine::Render::DX9 {

class VertexShaderGenerator;

struct MeshObjectDraw {
    const ObjectDrawContext* context = nullptr;
    vur::ziz::GameObject* object = nullptr;
    const Resource::MeshRecord* mesh = nullptr;
    PlacedTransform objectTransform;
    PlacedTransform drawTransform;
    const OwnerDrawRecord* owner = nullptr;
    const FX::WaveDeformation::Snapshot* snapshot = nullptr;
    bool animationChild = false;
    // Filled for the object's late work: the render parameters its modifiers give, and the positions its
    // first-game effects emit from (null: the draw keeps them to itself).
    RenderParameterSet* parameters = nullptr;
    std::vector<float>* keptPositions = nullptr;
};

// The bones the vertex program's palette holds (three rows each).
inline constexpr std::size_t GpuBoneLimit = 100;

// 1 to 65536 vertices, 3n position floats, 2n uv floats, indices, every draw range inside them.
bool IsUsableOptimizedMesh(const OptimizedMesh* mesh);
// Formats 3 and 7 carry bone references.
bool IsSkinnedOptimizedMesh(const OptimizedMesh* mesh);

// How a skinned draw skins: bone rows only (the optimized mesh's vertex program skins) or positions and
// normals on the CPU (after a deformation, with effect positions kept, or for a palette larger than the
// vertex program's).
enum class SkinningMode : int { Cpu = 1, BoneRows = 2 };
SkinningMode ChooseSkinningMode(bool skinnedOptimized, bool deformed, bool keepsEffectPositions,
                                std::size_t paletteBones);

// Writes the bone rows of the palette's bones that move vertices (a bone whose vertex list in the skin
// record is empty keeps its previous rows; no record or a bone past it counts as moving), then the bone
// count and the skinned key flag. Nothing but the count and the flag for a palette past GpuBoneLimit.
void WriteBoneRows(VertexShaderGenerator& generator, const std::vector<Interpolation::PaletteEntry>& palette,
                   const Resource::BoneTable* skin);

// Draws or defers the object's mesh; true when it drew now (its late work follows).
bool DrawObjectMesh(const MeshObjectDraw& draw);

} // namespace Engine::Render::DX9
