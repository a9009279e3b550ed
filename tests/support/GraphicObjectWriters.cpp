/*
 * Builds resource bytes field by field: a writer starts from the two header words, appends what
 * the version (and, for lights and particle systems, the game) calls for, then takes the finished
 * buffer. Fields carry no names in the bytes, so the order of the writes is the format, and a
 * moved or missing write shifts everything after it. Count overrides change the count word alone
 * and leave the data as it is. The second half makes optimized geometry, either as stored fields
 * for MeshResource to embed or directly as the in-memory object, and both take their vertices from
 * the stream writer's helpers.
 */
#include "support/GraphicObjectWriters.h"

#include "support/ByteWriter.h"

#include <algorithm>
#include <initializer_list>

namespace Karnwick::Testing {
namespace {

ByteWriter Header(std::uint32_t type, std::uint32_t version) {
    ByteWriter w;
    w.U32(type).U32(version);
    return w;
}

// Gives every parameter a value that names it: 72 is written as 0x10048, so a value read into the
// wrong field shows which parameter it came from.
void WriteParameters(ByteWriter& w, std::initializer_list<std::uint32_t> numbers) {
    for (std::uint32_t number : numbers)
        w.U32(number + 0x10000);
}

} // namespace

std::vector<std::uint8_t> GraphicResource(std::uint32_t type, std::uint32_t version,
                                          const std::vector<std::uint8_t>& body) {
    return Header(type, version).Bytes(body).Take();
}

// Runs straight through the layout, with each version check at the place where its field sits in
// the stream. Counts and flags come first, then the vertex lists, elements, strips and geometry.
std::vector<std::uint8_t> MeshResource(const MeshFields& f) {
    const std::uint32_t v = f.version;
    ByteWriter w = Header(1, v);
    if (v >= 4)
        w.U32(f.renderFlags);
    // Only version 6 has this zero word; from version 7 the options word takes the same place.
    if (v == 6)
        w.U32(0);
    if (v >= 7)
        w.U32(f.options);
    // Nine floats give a count of 3. An override of 5 changes this word only, and the nine floats
    // are still written below.
    const std::uint32_t vertices = f.vertexCount.value_or(static_cast<std::uint32_t>(f.positions.size() / 3));
    w.U32(vertices).U32(f.colourCount);
    // This flag follows the colour list, while the count before it is colourCount as given, so a
    // test can make the two disagree.
    if (v >= 3)
        w.U32(f.colours.empty() ? 0 : 1);
    w.U32(static_cast<std::uint32_t>(f.coordinates.size() / 2))
        .U32(static_cast<std::uint32_t>(f.elements.size()));
    if (v < 2)
        w.U32(0);
    // The marker word tells whether a bone table follows. It depends on boneValue and not on the
    // bones, so a table with no bones can be written too.
    w.U32(f.boneValue ? 0xC0DE2002 : 0);
    if (f.boneValue) {
        w.U16(*f.boneValue).U16(static_cast<std::uint16_t>(f.bones.size()));
        for (const MeshBoneFields& bone : f.bones) {
            // A bone has its id, its word count, 16 floats of which only the first is set, the
            // classification, and then the words.
            w.U16(bone.id).U16(static_cast<std::uint16_t>(bone.words.size())).F32(bone.firstValue);
            for (int i = 1; i < 16; ++i)
                w.F32(0.0f);
            w.U32(bone.classification);
            for (std::uint32_t word : bone.words)
                w.U32(word);
        }
    }
    // Versions 1 and 2 carry this flag but no normals, even when it is 1; the list itself starts
    // with version 3.
    if (v >= 1)
        w.U32(f.normals.empty() ? 0 : 1);
    for (float p : f.positions)
        w.F32(p);
    if (v >= 3)
        for (float n : f.normals)
            w.F32(n);
    if (v >= 3)
        for (std::uint32_t c : f.colours)
            w.U32(c);
    for (float t : f.coordinates)
        w.F32(t);
    // The headers of all elements come before the first triangle. Elements of one and two
    // triangles give two headers and then three triangles in a row, which is why the elements are
    // walked twice.
    for (const MeshElementFields& element : f.elements) {
        w.U32(static_cast<std::uint32_t>(element.triangles.size())).U32(element.material);
        if (v < 2)
            w.U32(0).U32(0);
    }
    for (const MeshElementFields& element : f.elements)
        for (const MeshTriangleFields& t : element.triangles) {
            for (std::uint16_t p : t.positions)
                w.U16(p);
            for (std::uint16_t c : t.coordinates)
                w.U16(c);
            // A zero word closes the triangle, making it 16 bytes with its six 16-bit indices.
            w.U32(0);
        }
    w.U32(f.flagWord);
    // The strip count is written even when it is 0, but the zero word after it needs at least one
    // strip.
    if (!(f.flagWord & 1)) {
        w.U32(static_cast<std::uint32_t>(f.stripLengths.size()));
        if (!f.stripLengths.empty()) {
            w.U32(0);
            for (std::uint32_t n : f.stripLengths) {
                // Each strip is 12 filler bytes, its length and the indices counted up from 0, so
                // a length of 4 gives 0, 1, 2, 3.
                w.Fill(12).U32(n);
                for (std::uint32_t i = 0; i < n; ++i)
                    w.U32(i);
            }
        }
    }
    // No version check guards this block: it is written last whenever geometry is set.
    if (f.geometry) {
        const MeshGeometryFields& g = *f.geometry;
        w.U32(static_cast<std::uint32_t>(g.subMeshes.size()));
        for (const auto& [material, triangles] : g.subMeshes)
            w.U32(material).U32(triangles);
        // The size covers the vertex count and stride words (8 bytes) and the vertex data, but not
        // the format word. Three vertices of 20 bytes give 68.
        w.U32(static_cast<std::uint32_t>(8 + g.vertexBytes.size()));
        w.U32(g.vertexFormat).U32(g.vertexCount).U32(g.stride).Bytes(g.vertexBytes);
        // Only a flag precedes the indices, not their number, so the sub-meshes' triangle counts
        // are what tells how many there are.
        w.U32(g.indices.empty() ? 0 : 1);
        for (std::uint16_t index : g.indices)
            w.U16(index);
    }
    return w.Take();
}

// The resource ends at one of three places: after the parameters, after the projector list
// (version 8), or after the transform list (version 9 and up).
std::vector<std::uint8_t> LightResource(const LightFields& f, int game) {
    const std::uint32_t v = f.version;
    ByteWriter w = Header(2, v);
    w.U32(f.flags).U32(f.colour);
    if (game != 0 && v > 9)
        w.U32(f.secondColour);
    w.F32(f.nearRange).F32(f.farRange).F32(f.parameters[0]).F32(f.parameters[1]);
    if (v >= 1)
        w.F32(f.parameters[2]);
    // Only the low four bits are compared, so flags of 0x13 still count as kind 3 and go on to the
    // lists.
    if ((f.flags & 0xF) != 3 || v < 8)
        return w.Take();
    w.U32(f.projectorCount.value_or(static_cast<std::uint32_t>(f.projectorKeys.size())));
    for (std::uint32_t key : f.projectorKeys)
        w.U32(key).U32(1).U32(2).U32(3);
    if (v < 9)
        return w.Take();
    w.U32(f.transformCount.value_or(static_cast<std::uint32_t>(f.transformClassifications.size())));
    for (std::uint32_t classification : f.transformClassifications) {
        w.U32(4).U32(5).U32(6).F32(0.5f).F32(1.5f).F32(2.5f);
        // Entries 0, 5, 10 and 15 are 1 and the others 0, which is the identity matrix.
        for (int i = 0; i < 16; ++i)
            w.F32(i % 5 == 0 ? 1.0f : 0.0f);
        w.U32(classification);
    }
    return w.Take();
}

// With two keys and a count of 5, the resource says 5 and ends after the two keys.
std::vector<std::uint8_t> ListResource(const std::vector<std::uint32_t>& keys,
                                       std::optional<std::uint32_t> count) {
    ByteWriter w = Header(4, 0);
    w.U32(count.value_or(static_cast<std::uint32_t>(keys.size())));
    for (std::uint32_t key : keys)
        w.U32(key);
    return w.Take();
}

// The six threshold bytes are always there: {10, 20} becomes 10, 20, 0, 0, 0, 0, and values past
// the sixth are dropped. The count byte is written as given and not compared with the keys.
std::vector<std::uint8_t> LevelResource(std::uint8_t count, const std::vector<std::uint8_t>& thresholds,
                                        const std::vector<std::uint32_t>& keys) {
    ByteWriter w = Header(8, 0);
    w.U8(count);
    for (int i = 0; i < 6; ++i)
        w.U8(i < static_cast<int>(thresholds.size()) ? thresholds[static_cast<std::size_t>(i)] : 0);
    for (std::uint32_t key : keys)
        w.U32(key);
    return w.Take();
}

std::vector<std::uint8_t> FourValueResource(float a, float b, float c, float d) {
    return Header(6, 0).F32(a).F32(b).F32(c).F32(d).Take();
}

std::vector<std::uint8_t> TextVisualResource(std::uint32_t capacity) {
    return Header(10, 0).U32(capacity).Take();
}

std::vector<std::uint8_t> ItemResource(std::uint32_t version, float value, std::uint32_t key,
                                       const std::vector<ItemEntryFields>& entries,
                                       std::optional<std::uint32_t> entryCount) {
    ByteWriter w = Header(12, version);
    w.F32(value).U32(key).U32(entryCount.value_or(static_cast<std::uint32_t>(entries.size())));
    for (const ItemEntryFields& entry : entries) {
        if (version >= 1)
            w.F32(entry.scale);
        // storedCount replaces only this word; the loop below still writes elementCount elements.
        w.U32(entry.storedCount.value_or(entry.elementCount));
        for (std::uint32_t i = 0; i < entry.elementCount; ++i) {
            // An element is the six values -3 to 2 and then its own index as a float, so signed
            // reading and element order can both be checked.
            for (int k = 0; k < 6; ++k)
                w.I16(static_cast<std::int16_t>(k - 3));
            w.F32(static_cast<float>(i));
        }
    }
    return w.Take();
}

// Version 0 has just five words (109 to 112 and 117) and ignores both keys. Later versions have
// 23, with the keys between 117 and 108.
std::vector<std::uint8_t> Type13Resource(std::uint32_t version, std::uint32_t keyA, std::uint32_t keyB) {
    ByteWriter w = Header(13, version);
    if (version >= 1)
        w.U32(101);
    for (std::uint32_t word : {109u, 110u, 111u, 112u})
        w.U32(word);
    if (version >= 1)
        for (std::uint32_t word :
             {113u, 114u, 115u, 116u, 119u, 120u, 102u, 103u, 104u, 105u, 106u, 107u, 118u, 121u})
            w.U32(word);
    w.U32(117);
    if (version >= 1)
        w.U32(keyA).U32(keyB).U32(108);
    return w.Take();
}

// Versions up to 11 use a short layout, later ones a long layout that grows with the version. Game
// 0 leaves out several groups of the long layout, so the same version can differ in length between
// games.
std::vector<std::uint8_t> ParticleResource(const ParticleFields& f, int game) {
    const std::uint32_t v = f.version;
    const bool first = game == 0;
    // Version 15 with the default capacity starts with the words 11, 5, 100, 15.
    ByteWriter w = Header(11, v >= 21 ? v : 5);
    w.U32(f.capacity);
    if (v < 21)
        w.U32(v);
    auto modes = [&] { w.U8(f.blend).U8(f.shape); };
    if (v <= 11) {
        // Versions below 9 end after the capacity and version words, so parameter520 has no effect
        // on them.
        if (v < 9)
            return w.Take();
        // Version 9 keeps only the low 16 bits of the flag word: 0x12345 is written as 0x2345.
        if (v == 9)
            w.U16(static_cast<std::uint16_t>(f.flagsA));
        else
            w.U32(f.flagsA);
        modes();
        WriteParameters(w, {72,  76,  80,  84,  264, 88,  92,  104, 108, 112, 116, 120,
                            124, 136, 140, 144, 148, 152, 156, 164, 168, 172, 176, 160});
        // Versions 9 and 10 store one colour, version 11 all four.
        for (int i = 0; i < (v < 11 ? 1 : 4); ++i)
            w.U32(f.colours[i]);
        WriteParameters(w, {188, 192, 200, 204, 212, 216, 220, 224});
        w.U32(f.references[0]);
    } else {
        w.U32(f.flagsA);
        if (v >= 20)
            w.U32(f.flagsB);
        modes();
        if (!first && v >= 29)
            WriteParameters(w, {64, 68});
        WriteParameters(w, {72});
        if (!first && v >= 30)
            WriteParameters(w, {196, 208, 180});
        WriteParameters(w, {76, 80, 84, 264, 88, 92});
        if (!first && v >= 26)
            WriteParameters(w, {96});
        if (!first && v >= 27)
            WriteParameters(w, {100});
        WriteParameters(w, {104, 108, 112, 116, 120, 124});
        if (!first && v >= 31)
            WriteParameters(w, {128, 132});
        if (!first && v >= 32)
            WriteParameters(w, {184});
        WriteParameters(w, {136, 140, 144, 148, 152, 156, 164, 168, 172, 176, 160});
        for (std::uint32_t colour : f.colours)
            w.U32(colour);
        // Flag word B exists from version 20 on.
        if (!first && v >= 20 && (f.flagsB & 0x200000))
            for (std::uint32_t word : f.extensions)
                w.U32(word);
        WriteParameters(w, {188, 192, 200, 204, 212, 216, 220, 224});
        w.U8(f.bytes[0]).U8(f.bytes[1]).U8(f.bytes[2]);
        // References are not written in index order: 0 first, then 3, 4 and 5, each with its
        // 16-bit value, then 1, and 2 much later from version 28 on.
        w.U32(f.references[0]).U32(f.references[3]).U16(f.referenceValues[0]);
        w.U32(f.references[4]).U16(f.referenceValues[1]);
        if (v >= 16)
            w.U32(f.references[5]).U16(f.referenceValues[2]);
        if (v >= 14)
            w.U32(f.references[1]);
        if (v >= 15)
            WriteParameters(w, {228, 232, 236, 240, 244, 248, 252, 256});
        if (v >= 17)
            w.U8(f.laterBytes[0]).U8(f.laterBytes[1]);
        if (v >= 18)
            w.I32(f.integerValue);
        if (v >= 19)
            w.I32(f.secondInteger);
        // Later versions insert words inside this block as well as after it: reference 2 goes
        // before the parameters, and 420 between 416 and 448.
        if (v >= 22) {
            w.U8(f.extraByte);
            if (!first && v >= 28)
                w.U32(f.references[2]);
            WriteParameters(w, {400, 404, 408, 412, 416});
            if (v >= 23)
                WriteParameters(w, {420});
            WriteParameters(w, {448, 452, 456});
        }
        if (!first && v >= 24)
            WriteParameters(w, {500, 504, 508});
        if (!first && v >= 25)
            WriteParameters(w, {512, 516});
    }
    // The bool alone decides this word and flagsB is not consulted, so a test that wants the two
    // to agree sets both.
    if (f.parameter520)
        WriteParameters(w, {520});
    return w.Take();
}

} // namespace Karnwick::Testing

namespace Karnwick::Testing {

// Indices left over after the last whole triangle are not counted. The stride is settled before
// the vertex bytes are made from it; a format with no known minimum gets 20.
MeshGeometryFields StoredGeometry(std::uint32_t format, const std::vector<StreamVertex>& vertices,
                                  const std::vector<std::uint16_t>& indices, std::uint32_t stride) {
    MeshGeometryFields g;
    g.subMeshes = {{0u, static_cast<std::uint32_t>(indices.size() / 3)}};
    g.vertexFormat = format;
    g.vertexCount = static_cast<std::uint32_t>(vertices.size());
    g.stride = stride != 0 ? stride : StreamMinimumStride(format).value_or(20);
    g.vertexBytes = VertexStreamBytes(format, vertices, g.stride);
    g.indices = indices;
    return g;
}

// Needs 3 * columns * rows floats in positions, and few enough vertices for 16-bit indices.
MeshGeometryFields StoredGridGeometry(std::uint32_t format, const std::vector<float>& positions, int columns,
                                      int rows) {
    std::vector<StreamVertex> vertices;
    std::vector<std::uint16_t> indices;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            StreamVertex v;
            const std::size_t at = 3 * static_cast<std::size_t>(row * columns + column);
            std::copy(positions.begin() + static_cast<std::ptrdiff_t>(at),
                      positions.begin() + static_cast<std::ptrdiff_t>(at + 3), v.position);
            v.normal[2] = 1.0f;
            // The divisor is at least 1, so a single column gets 0 instead of a division by zero.
            // Three columns give 0, 0.5 and 1.
            v.uv[0] = static_cast<float>(column) / static_cast<float>(std::max(columns - 1, 1));
            v.uv[1] = static_cast<float>(row) / static_cast<float>(std::max(rows - 1, 1));
            v.extra[0] = 1.0f;
            vertices.push_back(v);
            // Vertices of the last row and column start no cell; they only close the cells before
            // them.
            if (row + 1 == rows || column + 1 == columns)
                continue;
            const auto corner = static_cast<std::uint16_t>(row * columns + column);
            const auto below = static_cast<std::uint16_t>(corner + columns);
            // In a grid 3 columns wide, the first cell gives 0, 1, 3 and 1, 4, 3. Both triangles
            // turn the same way.
            indices.insert(indices.end(), {corner, static_cast<std::uint16_t>(corner + 1), below,
                                           static_cast<std::uint16_t>(corner + 1),
                                           static_cast<std::uint16_t>(below + 1), below});
        }
    return StoredGeometry(format, vertices, indices);
}

std::shared_ptr<vur::ziz::GaoMesh::OptimizedGeometry>
BuildOptimizedGeometry(const OptimizedGeometrySpec& spec) {
    auto g = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    g->vertexFormat = spec.kind;
    g->vertexCount = spec.vertexCount;
    g->stride = StreamMinimumStride(spec.kind).value_or(0);
    g->indices = spec.indices;
    // The last value is the number of indices (3 by default), unlike the stored form, which holds
    // triangles.
    g->subMeshes = {{0, 0, static_cast<std::uint32_t>(spec.indices.size())}};
    const bool skinned = spec.kind == 3 || spec.kind == 7;
    // Kind 16 also gets the tangent list.
    const bool tangents = spec.kind == 6 || spec.kind == 7 || spec.kind == 8 || spec.kind == 16;
    Engine::Render::VertexStreams& s = g->streams;
    const auto isShort = [&](GeometryList list) {
        return std::find(spec.shortLists.begin(), spec.shortLists.end(), list) != spec.shortLists.end();
    };
    // Appends one sample per vertex, or one fewer for a short list. The check for zero vertices
    // keeps the unsigned subtraction from wrapping.
    const auto fill = [&](auto& out, GeometryList list, auto&& append) {
        const std::uint32_t n =
            isShort(list) && spec.vertexCount > 0 ? spec.vertexCount - 1 : spec.vertexCount;
        for (std::uint32_t i = 0; i < n; ++i)
            append(out, SampleStreamVertex(i));
    };
    fill(s.positions, GeometryList::Positions,
         [](auto& out, const StreamVertex& v) { out.insert(out.end(), v.position, v.position + 3); });
    fill(s.normals, GeometryList::Normals,
         [](auto& out, const StreamVertex& v) { out.insert(out.end(), v.normal, v.normal + 3); });
    fill(s.textureCoordinates, GeometryList::Coordinates,
         [](auto& out, const StreamVertex& v) { out.insert(out.end(), v.uv, v.uv + 2); });
    if (skinned) {
        fill(s.skinIndices, GeometryList::SkinIndices,
             [](auto& out, const StreamVertex& v) { out.insert(out.end(), v.skin, v.skin + 4); });
        // Three weights go with four skin indices.
        fill(s.skinWeights, GeometryList::Weights,
             [](auto& out, const StreamVertex& v) { out.insert(out.end(), v.weights, v.weights + 3); });
    }
    if (tangents)
        fill(s.extraVectors, GeometryList::Tangents,
             [](auto& out, const StreamVertex& v) { out.insert(out.end(), v.extra, v.extra + 3); });
    // Set even when a list is short, so a test can present incomplete geometry that is marked
    // valid.
    s.valid = 1;
    return g;
}

} // namespace Karnwick::Testing
