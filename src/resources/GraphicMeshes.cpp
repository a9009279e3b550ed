// Meshes (graphic objects of type 1).
#include "core/AppState.h"
#include "resources/GraphicObjectReaders.h"
#include "resources/TransformRecords.h"
#include "resources/textures/GraphicFlags.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Engine::Resource {
namespace {

constexpr std::uint32_t BoneTableMarker = 0xC0DE2002;
constexpr std::size_t BoneBytes = 72;

// A field that a version does not store keeps its 0, and later steps rely on it: below version 3
// the colour flag stays 0, so no colours are read, and below version 7 the options stay 0, so no
// optimized geometry is read.
struct MeshHeader {
    std::uint32_t renderFlags = 0;
    std::uint32_t options = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t colourCount = 0;
    std::uint32_t colourFlag = 0;
    std::uint32_t coordinateCount = 0;
    std::uint32_t elementCount = 0;
    std::uint32_t marker = 0;
};

// The order of the reads is the stored layout, and the version decides which words are present.
// Version 1 takes 24 bytes: four counts, a skipped word and the marker. Version 7 takes 32: flags,
// options, five count or flag words and the marker.
bool ReadMeshHeader(GraphicCursor& c, std::uint32_t v, MeshHeader& h) {
    if (v >= 4 && !c.ReadU32(h.renderFlags))
        return false;
    if (v == 6 && !c.Skip(4))
        return false;
    if (v >= 7 && !c.ReadU32(h.options))
        return false;
    if (!c.ReadU32(h.vertexCount) || !c.ReadU32(h.colourCount))
        return false;
    if (v >= 3 && !c.ReadU32(h.colourFlag))
        return false;
    if (!c.ReadU32(h.coordinateCount) || !c.ReadU32(h.elementCount))
        return false;
    if (v < 2 && !c.Skip(4))
        return false;
    return c.ReadU32(h.marker);
}

// The bones fill the table from its last entry to its first.
bool ReadBones(GraphicCursor& c, BoneTable& table) {
    std::uint16_t count = 0;
    if (!c.ReadU16(table.value) || !c.ReadU16(count))
        return false;
    // Checks the fixed part of the bones before the table is resized: 10 bones need at least 720
    // bytes. The words that follow a bone vary in number and are checked per bone below.
    if (static_cast<std::size_t>(count) * BoneBytes > c.Remaining())
        return false;
    table.bones.resize(count);
    for (std::size_t i = count; i-- > 0;) {
        BoneTable::Bone& bone = table.bones[i];
        std::uint16_t length = 0;
        std::span<const std::uint8_t> transform;
        if (!c.ReadU16(bone.id) || !c.ReadU16(length) || !c.Take(TransformRecordBytes, transform))
            return false;
        ReadTransformRecord(bone.transform, bone.flags, transform.first<TransformRecordBytes>());
        if (length > c.Remaining() / 4)
            return false;
        bone.words.resize(length);
        if (!c.ReadWords(length, bone.words.data()))
            return false;
    }
    return true;
}

// The word count is 64 bits wide so that callers can pass 3 * n or 2 * n without wrapping. It is
// checked against the data left before the resize, so a corrupt count fails instead of allocating.
// Zero words give an empty vector and true.
template <class T> bool ReadVector(GraphicCursor& c, std::uint64_t words, std::vector<T>& out) {
    if (words > c.Remaining() / 4)
        return false;
    out.resize(static_cast<std::size_t>(words));
    return c.ReadWords(out.size(), out.data());
}

// Triangle strips that older tools stored; nothing of them is kept. False when they run out of data.
bool SkipStrips(GraphicCursor& c) {
    std::uint32_t count = 0;
    if (!c.ReadU32(count))
        return false;
    // A count of 0 or of 256 and more means no strips to pass; the cursor stays just behind the
    // count, where the next read goes on.
    if (count == 0 || count >= 256)
        return true;
    if (!c.Skip(4))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t n = 0;
        // A strip is 12 bytes, a count n and n words, so n = 5 passes 36 bytes.
        if (!c.Skip(12) || !c.ReadU32(n) || n > c.Remaining() / 4 || !c.Skip(4 * static_cast<std::size_t>(n)))
            return false;
    }
    return true;
}

// The stored geometry for the renderers; null whenever any of it is missing or unusable.
std::shared_ptr<vur::ziz::GaoMesh::OptimizedGeometry> ReadOptimizedGeometry(GraphicCursor& c) {
    auto geometry = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    std::uint32_t subMeshCount = 0;
    if (!c.ReadU32(subMeshCount) || subMeshCount > c.Remaining() / 8)
        return nullptr;
    std::uint64_t total = 0;
    geometry->subMeshes.reserve(subMeshCount);
    for (std::uint32_t i = 0; i < subMeshCount; ++i) {
        std::uint32_t material = 0;
        std::uint32_t triangles = 0;
        if (!c.ReadU32(material) || !c.ReadU32(triangles))
            return nullptr;
        // Submeshes share one index list, and each starts where the previous one ended: 2 and 3
        // triangles give ranges (0, 6) and (6, 9). The sum is kept in 64 bits, and a total beyond
        // 32 bits drops the geometry, so no truncated range is returned.
        const std::uint64_t count = 3ull * triangles;
        geometry->subMeshes.push_back(
            {material, static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(count)});
        total += count;
        if (total > 0xFFFFFFFFull)
            return nullptr;
    }
    std::uint32_t dataSize = 0;
    if (!c.ReadU32(dataSize))
        return nullptr;
    std::span<const std::uint8_t> vertexData;
    // The format word is present only when the size is not 0, and the size does not include it.
    if (dataSize != 0 && (!c.ReadU32(geometry->vertexFormat) || !c.Take(dataSize, vertexData)))
        return nullptr;
    std::uint32_t indexFlag = 0;
    if (!c.ReadU32(indexFlag))
        return nullptr;
    if (indexFlag != 0) {
        // One check for the whole list; the reads below cannot fail after it.
        if (total > c.Remaining() / 2)
            return nullptr;
        geometry->indices.resize(static_cast<std::size_t>(total));
        for (std::uint16_t& index : geometry->indices)
            c.ReadU16(index);
    }
    // The vertex data starts with its own vertex count and stride, 4 bytes each. Geometry without
    // that head or without indices is dropped.
    if (vertexData.size() < 8 || indexFlag == 0)
        return nullptr;
    std::uint32_t count = 0;
    std::uint32_t stride = 0;
    std::memcpy(&count, vertexData.data(), 4);
    std::memcpy(&stride, vertexData.data() + 4, 4);
    // 100 vertices of stride 32 need 3208 bytes with the head. The product is taken in 64 bits;
    // bytes beyond it are ignored.
    if (count == 0 || stride == 0 || static_cast<std::uint64_t>(count) * stride > vertexData.size() - 8)
        return nullptr;
    geometry->vertexCount = count;
    geometry->stride = stride;
    const std::span<const std::uint8_t> vertices =
        vertexData.subspan(8, static_cast<std::size_t>(count) * stride);
    geometry->vertexBytes.assign(vertices.begin(), vertices.end());
    Render::VertexStreams streams =
        Render::ConvertVertexStream(geometry->vertexFormat, count, stride, geometry->vertexBytes);
    if (!streams.valid)
        return nullptr;
    geometry->streams = std::move(streams);
    return geometry;
}

} // namespace

// The mesh is held locally until the end, so an early return frees it and the shared list receives
// no partly read mesh. Data missing up to the flag word fails the mesh; after that, strips and
// optimized geometry are optional, and their failure costs just the geometry.
GraphicObject* ReadMeshObject(GraphicCursor& c, std::uint32_t v) {
    MeshHeader h;
    if (!ReadMeshHeader(c, v, h))
        return nullptr;
    auto mesh = std::make_unique<MeshRecord>();
    if (h.marker == BoneTableMarker) {
        mesh->bones = std::make_unique<BoneTable>();
        if (!ReadBones(c, *mesh->bones))
            return nullptr;
    }
    std::uint32_t normalFlag = 0;
    // Stored from version 1 on, so it must be consumed there, though normals are read from version
    // 3 on.
    if (v >= 1 && !c.ReadU32(normalFlag))
        return nullptr;
    const std::uint32_t n = h.vertexCount;
    if (n > c.Remaining() / 12)
        return nullptr;
    mesh->vertexCount = static_cast<std::int32_t>(n);
    mesh->renderFlags = v >= 4 ? MapGraphicFlags(h.renderFlags) : 0;
    if (!ReadVector(c, 3ull * n, mesh->positions))
        return nullptr;
    if (v >= 3 && normalFlag != 0 && !ReadVector(c, 3ull * n, mesh->normals))
        return nullptr;
    // Reads the smaller of the two counts, so there may be fewer colours than vertices but not
    // more.
    if (h.colourFlag != 0 && !ReadVector(c, std::min(n, h.colourCount), mesh->colours))
        return nullptr;
    if (!ReadVector(c, 2ull * h.coordinateCount, mesh->textureCoordinates))
        return nullptr;

    if (h.elementCount > c.Remaining() / 8)
        return nullptr;
    std::vector<std::uint32_t> triangleCounts(h.elementCount);
    mesh->elements.resize(h.elementCount);
    std::uint64_t triangles = 0;
    for (std::uint32_t i = 0; i < h.elementCount; ++i) {
        if (!c.ReadU32(triangleCounts[i]) || !c.ReadU32(mesh->elements[i].material))
            return nullptr;
        // Versions 0 and 1 store 8 further bytes per element.
        if (v < 2 && !c.Skip(8))
            return nullptr;
        mesh->elements[i].indexCount = 3 * triangleCounts[i];
        triangles += triangleCounts[i];
    }
    // All element heads precede the triangles, so the sum is known here. A triangle takes 16
    // bytes: three position indices, three texture indices of 2 bytes each, and 4 skipped. After
    // this check the reads in the loop cannot run out.
    if (triangles > c.Remaining() / 16)
        return nullptr;
    // Triangles would name vertices that do not exist.
    if (triangles != 0 && n == 0)
        return nullptr;
    mesh->positionIndices.reserve(static_cast<std::size_t>(3 * triangles));
    mesh->textureIndices.reserve(static_cast<std::size_t>(3 * triangles));
    const std::uint32_t coordinates = h.coordinateCount;
    for (std::uint32_t i = 0; i < h.elementCount; ++i) {
        // Elements follow one another in the shared index lists: counts of 2 and 3 triangles start
        // at 0 and 6.
        mesh->elements[i].firstIndex = static_cast<std::uint32_t>(mesh->positionIndices.size());
        for (std::uint32_t t = 0; t < triangleCounts[i]; ++t) {
            std::uint16_t position[3] = {};
            std::uint16_t texture[3] = {};
            for (std::uint16_t& p : position)
                c.ReadU16(p);
            for (std::uint16_t& q : texture)
                c.ReadU16(q);
            c.Skip(4);
            // An index past the end is clamped to the last vertex: with 100 vertices, 120 becomes
            // 99. The check above for n == 0 keeps n - 1 from wrapping.
            for (std::uint16_t p : position)
                mesh->positionIndices.push_back(p >= n ? static_cast<std::uint16_t>(n - 1) : p);
            // Clamped likewise, except that a mesh without coordinates keeps its indices as
            // stored, since there is no last coordinate to name.
            for (std::uint16_t q : texture)
                mesh->textureIndices.push_back(
                    coordinates != 0 && q >= coordinates ? static_cast<std::uint16_t>(coordinates - 1) : q);
        }
    }

    std::uint32_t flagWord = 0;
    if (!c.ReadU32(flagWord))
        return nullptr;
    bool stripsRead = true;
    // A clear bit 0 announces strips. If they run out of data the cursor no longer stands at the
    // geometry, so that is not tried.
    if (!(flagWord & 1) && c.Remaining() >= 4)
        stripsRead = SkipStrips(c);
    // The option bit that announces the geometry differs with the game index.
    const std::uint32_t geometryBit = Core::App().gameIndex == 0 ? 0x4 : 0x8;
    if (stripsRead && (h.options & geometryBit) && c.Remaining() >= 4)
        mesh->optimizedGeometry = ReadOptimizedGeometry(c);
    return GraphicObjects().meshes.emplace_back(std::move(mesh)).get();
}

} // namespace Engine::Resource
