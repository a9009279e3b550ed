// Optimized meshes as the Direct3D 9 object shadows take them for their device meshes: the same input as
// the mesh cache's reader (vertex count, stride, index and range counts, a bone count, the ranges, the
// indices, then the vertex bytes); the choice byte picks the vertex layout. An accepted source must be
// one the device buffers and declaration can hold.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "render/dx9/shadows/ObjectShadows.h"
#include "resources/GraphicObjects.h"

#include <cstring>

using Karnwick::Fuzz::Check;
using Karnwick::Fuzz::TakeU32;

KARNWICK_FUZZ_READER(object_shadow_mesh) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    std::span<const std::uint8_t> data = input.data;
    if (data.size() < 17)
        return 0;
    vur::ziz::GaoMesh::OptimizedGeometry mesh;
    constexpr std::uint32_t Layouts[] = {0, 2, 3, 5, 6, 7, 8, 16};
    mesh.vertexFormat = Layouts[input.choice % 8];
    mesh.vertexCount = TakeU32(data);
    mesh.stride = TakeU32(data);
    const std::uint32_t indexCount = TakeU32(data);
    const std::uint32_t rangeCount = TakeU32(data);
    data = data.subspan(1);
    if (rangeCount > data.size() / 8 || indexCount > (data.size() - 8ull * rangeCount) / 2)
        return 0;
    data = data.subspan(8ull * rangeCount);
    mesh.indices.resize(indexCount);
    if (indexCount != 0)
        std::memcpy(mesh.indices.data(), data.data(), 2ull * indexCount);
    data = data.subspan(2ull * indexCount);
    mesh.vertexBytes.assign(data.begin(), data.end());

    if (!Engine::Render::DX9::ObjectShadows::AcceptsSource(mesh))
        return 0;
    Check(mesh.vertexCount >= 1 && mesh.vertexCount <= 65536, "an accepted source has 1 to 65536 vertices");
    Check(mesh.vertexBytes.size() == std::size_t{mesh.stride} * mesh.vertexCount, "whole vertices");
    Check(mesh.vertexFormat != 5, "a layout without texture coordinates is refused");
    const bool skinned = mesh.vertexFormat == 3 || mesh.vertexFormat == 7;
    Check(mesh.stride >= (skinned ? 52u : mesh.vertexFormat == 0 ? 20u : 32u), "the stride holds the uv");
    Check(!mesh.indices.empty(), "indices to draw");
    for (const std::uint16_t index : mesh.indices)
        Check(index < mesh.vertexCount, "every index inside the vertices");
    return 0;
}
