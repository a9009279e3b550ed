// Optimized meshes as the Direct3D 9 mesh cache takes them from loaded graphic objects: the vertex count,
// stride, index and range counts and bone count, the draw ranges, the indices, then the vertex bytes;
// the choice byte picks the kind (skinned 3 or 7, or plain 9) and a skinning limit of 16 to 63. A usable
// skinned mesh with more bones than the limit is partitioned, and what comes out is checked.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "render/dx9/resources/MeshCache.h"

#include <cstring>

using Karnwick::Fuzz::Check;
using Karnwick::Fuzz::TakeU32;

KARNWICK_FUZZ_READER(optimized_mesh) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    std::span<const std::uint8_t> data = input.data;
    if (data.size() < 17)
        return 0;
    auto mesh = std::make_shared<Engine::Render::DX9::OptimizedMesh>();
    constexpr std::uint32_t Kinds[] = {3, 7, 9};
    mesh->vertexFormat = Kinds[input.choice % 3];
    const std::uint32_t limit = 16 + input.choice / 3 % 48;
    mesh->vertexCount = TakeU32(data);
    mesh->stride = TakeU32(data);
    const std::uint32_t indexCount = TakeU32(data);
    const std::uint32_t rangeCount = TakeU32(data);
    const std::size_t bones = data[0];
    data = data.subspan(1);
    if (rangeCount > data.size() / 8 || indexCount > (data.size() - 8ull * rangeCount) / 2)
        return 0;
    for (std::uint32_t r = 0; r < rangeCount; ++r) {
        const std::uint32_t first = TakeU32(data);
        mesh->subMeshes.push_back({0, first, TakeU32(data)});
    }
    mesh->indices.resize(indexCount);
    if (indexCount != 0)
        std::memcpy(mesh->indices.data(), data.data(), 2ull * indexCount);
    data = data.subspan(2ull * indexCount);
    mesh->vertexBytes.assign(data.begin(), data.end());

    if (!Engine::Render::DX9::MeshCache::Usable(*mesh, bones))
        return 0;
    Check(mesh->vertexCount >= 1 && mesh->vertexCount <= 65536, "a usable mesh has 1 to 65536 vertices");
    if ((mesh->vertexFormat != 3 && mesh->vertexFormat != 7) || bones <= limit)
        return 0;
    Engine::Render::DX9::OptimizedMeshEntry entry;
    entry.source = mesh;
    entry.skinningLimit = limit;
    if (!Engine::Render::DX9::MeshCache::PartitionBones(entry, bones)) {
        Check(!entry.partitioned, "a refused partitioning keeps nothing");
        return 0;
    }
    const Engine::Render::DX9::OptimizedMesh& out = entry.partitioned->geometry;
    std::uint64_t emitted = 0;
    for (std::size_t r = 0; r < out.subMeshes.size(); ++r) {
        Check(out.subMeshes[r].indexCount == mesh->subMeshes[r].indexCount, "every triangle is emitted once");
        emitted += out.subMeshes[r].indexCount;
    }
    Check(out.vertexCount == mesh->vertexCount + emitted, "one new vertex per emitted corner");
    Check(out.indices.size() == emitted, "only the partitioned triangles are indexed");
    Check(entry.partitioned->boneReferences.size() == 3ull * out.vertexCount,
          "three source references a vertex");
    for (const std::uint16_t index : out.indices) {
        Check(index >= mesh->vertexCount && index < out.vertexCount,
              "partitioned draws use the new vertices");
        std::int16_t local[3];
        std::memcpy(local, out.vertexBytes.data() + std::size_t{index} * out.stride + 24, sizeof local);
        for (const std::int16_t reference : local)
            Check(reference >= 0 && reference % 3 == 0 && reference < static_cast<std::int32_t>(3 * limit),
                  "local references stay inside the palette");
    }
    return 0;
}
