// Stored vertex streams: the vertex count and stride words as a mesh stores them, then the interleaved
// vertices; the choice byte is the vertex format (values 17 and up wrap, so every code 0 to 16 is
// reached and 9 to 15 stay refused). A converted stream is then built into scene geometry with indices
// taken from the bytes, as the renderers would.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "render/SceneGeometryCache.h"
#include "resources/VertexStreams.h"

#include <algorithm>
#include <cstring>

using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(vertex_streams) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    if (input.data.size() < 8)
        return 0;
    std::uint32_t count = 0;
    std::uint32_t stride = 0;
    std::memcpy(&count, input.data.data(), 4);
    std::memcpy(&stride, input.data.data() + 4, 4);
    const std::uint32_t format = input.choice % 17;
    const std::span<const std::uint8_t> vertices = input.data.subspan(8);

    Engine::Render::VertexStreams streams =
        Engine::Render::ConvertVertexStream(format, count, stride, vertices);
    const Engine::Render::VertexFormatLayout* layout = Engine::Render::FindVertexFormat(format);
    if (!streams.valid) {
        Check(streams.positions.empty() && streams.normals.empty() && streams.textureCoordinates.empty() &&
                  streams.skinIndices.empty() && streams.skinWeights.empty() && streams.extraVectors.empty(),
              "a refused stream has no arrays");
        return 0;
    }
    Check(layout != nullptr && count != 0 && stride >= layout->minimumStride, "only known layouts convert");
    Check(static_cast<std::uint64_t>(count) * stride <= vertices.size(), "the stream fits its bytes");
    Check(streams.positions.size() == 3ull * count && streams.textureCoordinates.size() == 2ull * count,
          "one position and coordinate per vertex");

    auto mesh = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    mesh->vertexFormat = format;
    mesh->vertexCount = count;
    mesh->stride = stride;
    mesh->streams = std::move(streams);
    // Indices from the first vertex bytes: some in range, some not.
    for (std::size_t i = 0; i + 1 < std::min<std::size_t>(vertices.size(), 48); i += 2)
        mesh->indices.push_back(static_cast<std::uint16_t>(vertices[i] | vertices[i + 1] << 8));
    Engine::Render::SceneGeometryKey key;
    key.mesh = mesh.get();
    key.boneCount = input.choice >> 5;
    key.tangents = input.choice >> 4 & 1;
    Engine::Render::SceneGeometryCache cache;
    const auto geometry = cache.Acquire(mesh, key);
    if (geometry) {
        Check(geometry->vertices.size() == count, "one scene vertex per vertex");
        Check(geometry->tangentVertices.size() == geometry->tangentSkin.size(), "parallel tangent streams");
        for (const std::uint32_t index : geometry->indices)
            Check(index < count, "indices name vertices");
        for (const Engine::Render::SceneVertex& v : geometry->vertices)
            for (const std::int16_t bone : v.skin.bones)
                Check(bone == -1 || (bone >= 0 && static_cast<std::uint64_t>(bone) < key.boneCount),
                      "bones below the count");
    }
    return 0;
}
