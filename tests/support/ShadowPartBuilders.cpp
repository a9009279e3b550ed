/*
 * Assembles shadow parts by appending geometry first and then draws that name it by index range.
 * The quad methods return the first index of their range, which the caster, capture and receiver
 * methods take back. In the shadow-map builder the draws go to the latest projector, so Projector
 * must come before them; in the object-shadow builder a 64-bit key links captures, receiver sets
 * and the key list instead. Ranges, texture numbers and keys are stored unchecked, which lets a
 * test build inconsistent parts on purpose.
 */
#include "support/ShadowPartBuilders.h"

#include <cstring>
#include <stdexcept>

namespace Karnwick::Testing {

namespace RS = Engine::Render::Shadows;

namespace {

// The target is a reference to an array, so sizeof gives all 64 bytes; a plain pointer parameter
// would give only the pointer's size.
void CopyMatrix(float (&to)[4][4], const Matrix16& from) {
    std::memcpy(to, from.data(), sizeof to);
}

// Common start of captures and receivers. Both matrices begin as the identity, so positions count
// as clip coordinates already; the callers then set the colour, or the shadow matrix and depth
// test.
RS::ProjectedPiece PieceOf(std::uint32_t firstIndex, std::uint32_t indexCount, std::int32_t geometry) {
    RS::ProjectedPiece piece;
    CopyMatrix(piece.objectToClip, IdentityMatrix());
    CopyMatrix(piece.objectToShadow, IdentityMatrix());
    piece.geometry = geometry;
    piece.firstIndex = firstIndex;
    piece.indexCount = indexCount;
    piece.flags[1] = 1; // two-sided
    return piece;
}

} // namespace

Matrix16 IdentityMatrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The translation sits in the last row, and the third row is zero, so the source z has no
// influence. With sx = 0.5, ox = 0.5 and w = 2, x = 1 gives x' = 1 + 1 = 2 and w' = 2, which is 1
// after the division by w'. A lookup that leaves out the division therefore shows up whenever w is
// not 1.
Matrix16 ProjectorMatrix(float sx, float ox, float sy, float oy, float z0, float w) {
    // Rows for row vectors: p' = p x M.
    return {w * sx, 0, 0, 0, 0, w * sy, 0, 0, 0, 0, 0, 0, w * ox, w * oy, w * z0, w};
}

ShadowMapPartBuilder::ShadowMapPartBuilder(std::uint32_t size) {
    part_.size = size;
}

// Indices are absolute within the part, hence the base offset: a second quad has base 4, stores 4,
// 5, 6, 4, 6, 7 and returns 6. The texture coordinates run from (0, 0) at (x0, y0) to (1, 1) at
// (x1, y1).
std::uint32_t ShadowMapPartBuilder::StaticQuad(float x0, float y0, float x1, float y1, float z) {
    const auto base = static_cast<std::uint32_t>(part_.vertices.size());
    for (const auto& [x, y, u, v] : {std::array{x0, y0, 0.0f, 0.0f}, std::array{x1, y0, 1.0f, 0.0f},
                                     std::array{x1, y1, 1.0f, 1.0f}, std::array{x0, y1, 0.0f, 1.0f}}) {
        RS::ShadowVertex& vertex = part_.vertices.emplace_back();
        vertex.position[0] = x, vertex.position[1] = y, vertex.position[2] = z;
        vertex.uv[0] = u, vertex.uv[1] = v;
    }
    const auto first = static_cast<std::uint32_t>(part_.indices.size());
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        part_.indices.push_back(base + i);
    return first;
}

// The number returned is the entry's position in the list. Draws that leave their texture argument
// out use 0, the first entry added.
std::uint32_t ShadowMapPartBuilder::Texture(const Engine::Render::Vulkan::TextureSource& source, float alphaReference,
                                            bool keepBelow, bool repeatU, bool repeatV) {
    RS::ShadowMaterial& material = part_.materials.emplace_back();
    material.texture = source;
    material.alphaReference = alphaReference;
    material.alphaTest = keepBelow ? 1 : 0;
    material.switchA = repeatU ? 1 : 0;
    material.switchB = repeatV ? 1 : 0;
    return static_cast<std::uint32_t>(part_.materials.size() - 1);
}

ShadowMapPartBuilder& ShadowMapPartBuilder::Projector(float fadeStart, float fadeEnd) {
    RS::ShadowMap& map = part_.maps.emplace_back();
    map.nearPlane = fadeStart;
    map.farPlane = fadeEnd;
    return *this;
}

RS::ShadowMapDraw& ShadowMapPartBuilder::Caster(std::uint32_t firstIndex, std::uint32_t indexCount,
                                               std::uint32_t texture, std::int32_t geometry) {
    // Calling back() on an empty list is undefined, so a missing projector is reported as an
    // exception first.
    if (part_.maps.empty())
        throw std::logic_error("a caster needs a projector");
    RS::ShadowMapDraw& draw = part_.maps.back().casters.emplace_back();
    CopyMatrix(draw.objectToClip, IdentityMatrix());
    CopyMatrix(draw.objectToShadow, IdentityMatrix());
    draw.firstIndex = firstIndex;
    draw.indexCount = indexCount;
    draw.material = texture;
    draw.flags[1] = 1; // two-sided
    draw.geometry = geometry;
    return draw;
}

// Unlike a caster, a receiver is depth-tested and takes its own shadow matrix. Its clip matrix
// stays the identity, so where it is drawn and where it looks up the shadow can be set apart.
RS::ShadowMapDraw& ShadowMapPartBuilder::Receiver(std::uint32_t firstIndex, std::uint32_t indexCount,
                                                 const Matrix16& objectToShadow, std::uint32_t texture,
                                                 std::int32_t geometry) {
    if (part_.maps.empty())
        throw std::logic_error("a receiver needs a projector");
    RS::ShadowMapDraw& draw = part_.maps.back().receivers.emplace_back();
    CopyMatrix(draw.objectToClip, IdentityMatrix());
    CopyMatrix(draw.objectToShadow, objectToShadow);
    draw.firstIndex = firstIndex;
    draw.indexCount = indexCount;
    draw.material = texture;
    draw.flags[0] = 1; // depth-tested
    draw.flags[1] = 1;
    draw.geometry = geometry;
    return draw;
}

ObjectShadowPartBuilder::ObjectShadowPartBuilder(std::uint32_t size) {
    part_.size = size;
}

// Same index scheme as the shadow-map quad, but these vertices are bare positions without texture
// coordinates.
std::uint32_t ObjectShadowPartBuilder::StaticQuad(float x0, float y0, float x1, float y1, float z) {
    const auto base = static_cast<std::uint32_t>(part_.positions.size());
    part_.positions.push_back({x0, y0, z});
    part_.positions.push_back({x1, y0, z});
    part_.positions.push_back({x1, y1, z});
    part_.positions.push_back({x0, y1, z});
    const auto first = static_cast<std::uint32_t>(part_.indices.size());
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        part_.indices.push_back(base + i);
    return first;
}

// Only this method fills the key list. Captures and receivers do not add their key, so a test that
// wants it listed must call Key as well; a repeated key is stored twice.
ObjectShadowPartBuilder& ObjectShadowPartBuilder::Key(std::uint64_t key) {
    part_.projectorIds.push_back(key);
    return *this;
}

// Early and late captures differ only in the list they pass. The reference returned points into
// that vector, so change the piece before the next capture into the same list, which may move the
// elements.
RS::ProjectedPiece& ObjectShadowPartBuilder::Capture(std::vector<RS::ProjectedCasterDraw>& list, std::uint64_t key,
                                                    bool clear, std::uint32_t firstIndex, std::uint32_t indexCount,
                                                    std::array<float, 3> colour, std::int32_t geometry) {
    RS::ProjectedCasterDraw& draw = list.emplace_back();
    draw.projectorId = key;
    draw.redraw = clear ? 1 : 0;
    draw.piece = PieceOf(firstIndex, indexCount, geometry);
    std::memcpy(draw.piece.color, colour.data(), sizeof draw.piece.color);
    return draw.piece;
}

RS::ProjectedPiece& ObjectShadowPartBuilder::EarlyCapture(std::uint64_t key, bool clear, std::uint32_t firstIndex,
                                                         std::uint32_t indexCount, std::array<float, 3> colour,
                                                         std::int32_t geometry) {
    return Capture(part_.casterDraws, key, clear, firstIndex, indexCount, colour, geometry);
}

RS::ProjectedPiece& ObjectShadowPartBuilder::LateCapture(std::uint64_t key, bool clear, std::uint32_t firstIndex,
                                                        std::uint32_t indexCount, std::array<float, 3> colour,
                                                        std::int32_t geometry) {
    return Capture(part_.orderedCasterDraws, key, clear, firstIndex, indexCount, colour, geometry);
}

RS::ProjectedPiece& ObjectShadowPartBuilder::Receiver(std::uint64_t key, std::uint32_t firstIndex,
                                                     std::uint32_t indexCount, const Matrix16& objectToShadow,
                                                     std::int32_t geometry) {
    RS::ProjectedReceiverSet* set = nullptr;
    // The search runs to the end, so when several sets share a key the last one gets the piece.
    for (RS::ProjectedReceiverSet& existing : part_.receiverSets)
        if (existing.projectorId == key)
            set = &existing;
    if (!set) {
        set = &part_.receiverSets.emplace_back();
        set->projectorId = key;
    }
    RS::ProjectedPiece& piece = set->pieces.emplace_back(PieceOf(firstIndex, indexCount, geometry));
    CopyMatrix(piece.objectToShadow, objectToShadow);
    piece.flags[0] = 1; // depth-tested
    return piece;
}

// Appends without looking for the key, so calling it after Receiver with the same key leaves two
// sets, and later pieces go to the new, empty one.
ObjectShadowPartBuilder& ObjectShadowPartBuilder::EmptyReceiverSet(std::uint64_t key) {
    part_.receiverSets.emplace_back().projectorId = key;
    return *this;
}

} // namespace Karnwick::Testing
