// Writers of graphic-object resources for tests: each returns a whole resource (type and version words
// first) in the layout of its version. Counts that the loader reads are taken from the vectors unless an
// override asks for a damaged count.
#pragma once

#include "resources/GraphicObjects.h"
#include "support/VertexStreamWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

// Any type: the two header words and raw bytes after them.
std::vector<std::uint8_t> GraphicResource(std::uint32_t type, std::uint32_t version,
                                          const std::vector<std::uint8_t>& body = {});

struct MeshBoneFields {
    std::uint16_t id = 0;
    std::uint32_t classification = 0; // bits 1 to 3 the transform flags
    float firstValue = 1.0f;          // the first of the 16 values (the rest 0)
    std::vector<std::uint32_t> words;
};
struct MeshTriangleFields {
    std::uint16_t positions[3] = {};
    std::uint16_t coordinates[3] = {};
};
struct MeshElementFields {
    std::uint32_t material = 0;
    std::vector<MeshTriangleFields> triangles;
};
// Optimized geometry: sub-meshes {material, triangle count}, vertex format and data (after the vertex
// count and stride words), indices.
struct MeshGeometryFields {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> subMeshes;
    std::uint32_t vertexFormat = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> vertexBytes;
    std::vector<std::uint16_t> indices; // written when not empty (index flag 1)
};
struct MeshFields {
    std::uint32_t version = 7;
    std::uint32_t renderFlags = 0; // versions 4 and up
    std::uint32_t options = 0;     // versions 7 and up
    std::vector<float> positions;  // three per vertex
    std::vector<float> normals;    // written (normal flag 1) when not empty, versions 3 and up
    std::vector<std::uint32_t> colours;
    std::uint32_t colourCount =
        0; // written as the colour count; colours are written when not empty (versions 3 and up)
    std::vector<float> coordinates; // two per pair
    std::vector<MeshElementFields> elements;
    std::optional<std::uint16_t> boneValue; // a bone table follows the header when set
    std::vector<MeshBoneFields> bones;
    std::uint32_t flagWord = 1;              // bit 0: no strips follow
    std::vector<std::uint32_t> stripLengths; // written when flag bit 0 is clear
    std::optional<MeshGeometryFields> geometry;
    std::optional<std::uint32_t> vertexCount; // overrides positions.size() / 3
};
std::vector<std::uint8_t> MeshResource(const MeshFields& fields);

// Stored optimized geometry: the vertices in the format's layout (stride 0: the format's minimum) and one
// sub-mesh of material 0 over all the indices.
MeshGeometryFields StoredGeometry(std::uint32_t format, const std::vector<StreamVertex>& vertices,
                                  const std::vector<std::uint16_t>& indices, std::uint32_t stride = 0);

// Stored geometry of a grid of columns x rows vertices at the given positions (three floats each, row by
// row): normal (0, 0, 1), texture coordinates from the column and row, tangent (1, 0, 0), two triangles
// per cell.
MeshGeometryFields StoredGridGeometry(std::uint32_t format, const std::vector<float>& positions, int columns,
                                      int rows);

// Optimized geometry as the mesh reader leaves it, built directly: the lists of the kind (3 skinned, 6 and
// 8 with tangents, 7 both; every kind has positions, normals and texture coordinates) from the sample
// vertices (support/VertexStreamWriter.h). A list named in shortLists is one vertex short (incomplete).
enum class GeometryList { Positions, Normals, Coordinates, SkinIndices, Weights, Tangents };
struct OptimizedGeometrySpec {
    std::uint32_t kind = 7;
    std::uint32_t vertexCount = 3;
    std::vector<std::uint16_t> indices{0, 1, 2};
    std::vector<GeometryList> shortLists;
};
std::shared_ptr<vur::ziz::GaoMesh::OptimizedGeometry>
BuildOptimizedGeometry(const OptimizedGeometrySpec& spec);

struct LightFields {
    std::uint32_t version = 9;
    std::uint32_t flags = 3; // low four bits: the kind
    std::uint32_t colour = 0x00808080;
    std::uint32_t secondColour = 0x00102030; // second and third games, versions above 9
    float nearRange = 1.0f;
    float farRange = 8.0f;
    float parameters[3] = {0.5f, 0.25f, 2.0f};
    std::vector<std::uint32_t> projectorKeys;            // kind 3, versions 8 and up
    std::vector<std::uint32_t> transformClassifications; // kind 3, versions 9 and up
    std::optional<std::uint32_t> projectorCount;
    std::optional<std::uint32_t> transformCount;
};
std::vector<std::uint8_t> LightResource(const LightFields& fields, int game);

std::vector<std::uint8_t> ListResource(const std::vector<std::uint32_t>& keys,
                                       std::optional<std::uint32_t> count = {});
std::vector<std::uint8_t> LevelResource(std::uint8_t count, const std::vector<std::uint8_t>& thresholds,
                                        const std::vector<std::uint32_t>& keys);
std::vector<std::uint8_t> FourValueResource(float a, float b, float c, float d);
std::vector<std::uint8_t> TextVisualResource(std::uint32_t capacity);

struct ItemEntryFields {
    float scale = 1.0f; // versions 1 and up
    std::uint32_t elementCount = 0;
    std::optional<std::uint32_t> storedCount;
};
std::vector<std::uint8_t> ItemResource(std::uint32_t version, float value, std::uint32_t key,
                                       const std::vector<ItemEntryFields>& entries,
                                       std::optional<std::uint32_t> entryCount = {});

// Type 13: every data word is its position among the record's words plus 100 (words 9 to 12 first, then
// 13 to 16, 19, 20, 2 to 7, 18, 21 for versions 1 and up, then 17), and the two texture keys.
std::vector<std::uint8_t> Type13Resource(std::uint32_t version, std::uint32_t keyA, std::uint32_t keyB);

// A particle system in the layout of its version and game. Every parameter word is its number plus
// 0x10000; the flag words, modes, colours, bytes and references are as given. Versions below 21 carry
// the real version in the word after the capacity (storedVersion replaces the header's).
struct ParticleFields {
    std::uint32_t version = 32;
    std::uint32_t capacity = 100;
    std::uint32_t flagsA = 0;
    std::uint32_t flagsB = 0;
    std::uint8_t blend = 1;
    std::uint8_t shape = 0;
    std::uint32_t colours[4] = {0x80808080, 0x40404040, 0x20202020, 0x10101010};
    std::uint32_t extensions[4] = {1, 2, 3, 4};
    std::uint8_t bytes[3] = {10, 20, 30};
    std::uint32_t references[6] = {};
    std::uint16_t referenceValues[3] = {7, 8, 9};
    std::uint8_t laterBytes[2] = {40, 50};
    std::int32_t integerValue = 5;
    std::int32_t secondInteger = 6;
    std::uint8_t extraByte = 60;
    bool parameter520 = false; // written when flag word B has 0x800 (second and third games)
};
std::vector<std::uint8_t> ParticleResource(const ParticleFields& fields, int game);

} // namespace Karnwick::Testing
