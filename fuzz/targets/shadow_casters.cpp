// Mesh data as the object shadows read it: the vertex count, index count and group count, the groups
// (material, first index, index count), the position indices, then the posed positions (also read as the
// texture coordinates, one texture index per position index). The choice byte's bit 0 asks for textured
// batches. The caster list, both range lists and the pieces of both shadow parts are built, and what
// comes out is checked to stay inside the mesh and the parts.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "render/scene/ProjectedShadows.h"
#include "render/scene/ShadowMapBuild.h"
#include "resources/GraphicObjects.h"

#include <cstring>

using Karnwick::Fuzz::Check;
using Karnwick::Fuzz::TakeU32;

KARNWICK_FUZZ_READER(shadow_casters) {
    namespace S = Engine::Render::Shadows;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    std::span<const std::uint8_t> data = input.data;
    if (data.size() < 12)
        return 0;
    Engine::Resource::MeshRecord mesh;
    const std::uint32_t vertexCount = TakeU32(data);
    const std::uint32_t indexCount = TakeU32(data);
    const std::uint32_t groupCount = TakeU32(data);
    if (groupCount > data.size() / 12 || indexCount > (data.size() - 12ull * groupCount) / 2)
        return 0;
    for (std::uint32_t g = 0; g < groupCount; ++g) {
        Engine::Resource::MeshElement group;
        group.material = TakeU32(data);
        group.firstIndex = TakeU32(data);
        group.indexCount = TakeU32(data);
        mesh.elements.push_back(group);
    }
    mesh.positionIndices.resize(indexCount);
    if (indexCount != 0)
        std::memcpy(mesh.positionIndices.data(), data.data(), 2ull * indexCount);
    data = data.subspan(2ull * indexCount);
    mesh.positions.resize(data.size() / 4);
    if (!mesh.positions.empty())
        std::memcpy(mesh.positions.data(), data.data(), 4 * mesh.positions.size());
    mesh.textureCoordinates = mesh.positions;
    mesh.textureIndices = mesh.positionIndices;
    mesh.vertexCount = static_cast<std::int32_t>(vertexCount);
    const bool textured = (input.choice & 1) != 0;
    const S::PositionSource positions = [&mesh]() -> const std::vector<float>& { return mesh.positions; };

    Engine::Render::ShadowCasterList list =
        S::BuildCasterList(nullptr, mesh, nullptr, positions, vertexCount, false, textured);
    Check(list.indices.size() % 3 == 0, "whole triangles");
    for (const std::uint16_t index : list.indices)
        Check(index < vertexCount, "indices stay below the vertex count");
    if (!list.indices.empty())
        Check(list.positions.size() == 3ull * vertexCount, "one position a vertex");
    for (const S::CasterBatch& batch : list.batches)
        Check(!batch.vertices.empty() && batch.vertices.size() % 3 == 0, "batches of whole triangles");
    for (const S::GroupRange& range : S::MergedGroupRanges(nullptr, mesh, nullptr, false, textured))
        Check(range.count != 0 && std::uint64_t{range.first} + range.count <= indexCount, "ranges inside the indices");
    for (const S::IndexRange& range : S::TexturedGroupRanges(nullptr, mesh, nullptr, false, textured))
        Check(std::uint64_t{range.firstIndex} + range.indexCount <= indexCount, "ranges inside the indices");

    S::ProjectedMesh projected;
    projected.geometry.MoveAssign(list);
    Engine::Render::Shadows::ObjectShadowPart objectPart;
    for (const Engine::Render::Shadows::ProjectedPiece& piece : S::MakeProjectedPieces(objectPart, projected))
        Check(std::uint64_t{piece.firstIndex} + piece.indexCount <= objectPart.indices.size(), "pieces inside");
    for (const std::uint32_t index : objectPart.indices)
        Check(index < objectPart.positions.size(), "part indices stay below the part's positions");

    S::ShadowMesh shadow;
    shadow.geometry.MoveAssign(projected.geometry);
    Engine::Render::Shadows::ShadowMapPart mapPart;
    for (const S::ShadowPiece& piece : S::MakeShadowPieces(mapPart, shadow)) {
        Check(std::uint64_t{piece.first} + piece.count <= mapPart.vertices.size(), "pieces inside the vertices");
        Check(piece.material < mapPart.materials.size(), "a piece's material exists");
    }
    return 0;
}
