/*
 * Checks that the positions and ranges a built scene frame holds agree with the lengths of its
 * lists. FindSceneFrameFault goes from list sizes to tangent data, draw items, shadow casters and
 * materials, and stops at the first mismatch. The result is a string literal that nobody frees, or
 * null when every test passed. The frame is only read.
 */
#include "render/SceneFrameCheck.h"

#include <initializer_list>

namespace Engine::Render {
namespace {

constexpr std::uint64_t Max32 = 0xFFFFFFFFull;

// The sum is taken in 64 bits because it can wrap in 32: first 0xFFFFFFFF with count 2 would
// become 1 and pass. An empty range may start exactly at size.
bool RangeInside(std::uint32_t first, std::uint32_t count, std::uint64_t size) {
    return static_cast<std::uint64_t>(first) + count <= size;
}

bool PositionInside(std::uint32_t position, std::size_t size) {
    return position == NoScenePosition || position < size;
}

// The number of indices the item's geometry choice offers; -1 for a geometry that does not exist.
std::int64_t OfferedIndices(const SceneFrame& f, std::int32_t geometry, bool tangent) {
    if (geometry == FrameTriangles)
        return static_cast<std::int64_t>(tangent ? f.tangentIndices.size() : f.indices.size());
    // Six expanded vertices per quad, so 3 quads offer 18. A tangent request for quads falls
    // through to the next test, where the negative value gives -1.
    if (geometry == FrameQuads && !tangent)
        return static_cast<std::int64_t>(6 * f.quads.size());
    // The bounds are tested before the element is read, and a null entry counts as a geometry that
    // does not exist.
    if (geometry < 0 || static_cast<std::size_t>(geometry) >= f.geometries.size() || !f.geometries[geometry])
        return -1;
    return static_cast<std::int64_t>(f.geometries[geometry]->indices.size());
}

const char* ItemFault(const SceneFrame& f, const DrawItem& item) {
    const std::int64_t offered = OfferedIndices(f, item.geometry, false);
    // The negative case has to come first: -1 cast to unsigned is the largest 64-bit value, and
    // any range would fit inside it.
    if (offered < 0 || !RangeInside(item.firstIndex, item.indexCount, static_cast<std::uint64_t>(offered)))
        return "A draw item's index range lies outside its geometry";
    // A count of 0 means no per-pixel draw, so the other tangent fields are not looked at.
    if (item.tangentIndexCount != 0) {
        const std::int64_t tangent = OfferedIndices(f, item.tangentGeometry, true);
        if (tangent < 0 ||
            !RangeInside(item.tangentFirstIndex, item.tangentIndexCount, static_cast<std::uint64_t>(tangent)))
            return "A draw item's per-pixel index range lies outside its geometry";
    }
    if (!RangeInside(item.firstMaterial, item.materialCount, f.materials.size()))
        return "A draw item's material range lies outside the materials";
    if (!PositionInside(item.lightSet, f.lightSets.size()) ||
        !PositionInside(item.pixelLightSet, f.lightSets.size()))
        return "A draw item names a light set that does not exist";
    return nullptr;
}

} // namespace

const char* FindSceneFrameFault(const SceneFrame& f) {
    // Quads are also counted by expanded vertices: 715827882 quads give 4294967292 and pass, one
    // more gives 4294967298 and fails. With at most 2^32 - 1 entries, the last position is
    // 0xFFFFFFFE and cannot be mistaken for NoScenePosition.
    for (const std::size_t size : {f.vertices.size(),         f.indices.size(),
                                   f.geometries.size(),       f.quads.size(),
                                   f.tangentVertices.size(),  f.tangentIndices.size(),
                                   f.projectionInputs.size(), f.skinRows.size(),
                                   f.opaqueItems.size(),      f.items.size(),
                                   f.haloItems.size(),        f.lateItems.size(),
                                   f.lightSets.size(),        f.halos.size(),
                                   f.materials.size(),        f.shadowCasters.size(),
                                   f.waterVertices.size(),    f.waterIndices.size(),
                                   f.waterSurfaces.size(),    6 * f.quads.size()})
        if (size > Max32)
            return "A scene frame list holds more than 2^32 - 1 entries";
    // With equal lengths, the index test that follows covers both lists.
    if (f.tangentSkin.size() != f.tangentVertices.size())
        return "The tangent skin list is not as long as the tangent vertices";
    for (const std::uint32_t index : f.tangentIndices)
        if (index >= f.tangentVertices.size())
            return "A tangent index names no tangent vertex";
    for (const auto* list : {&f.opaqueItems, &f.items, &f.haloItems, &f.lateItems})
        for (const DrawItem& item : *list)
            if (const char* fault = ItemFault(f, item))
                return fault;
    for (const ShadowCasterDraw& caster : f.shadowCasters)
        if (!RangeInside(caster.firstMaterial, caster.materialCount, f.materials.size()))
            return "A shadow caster's material range lies outside the materials";
    if (f.playerShadow.projectionCount > MaxPlayerShadowProjections)
        return "The player shadow has more than two projections";
    // Both caster lists are checked whatever projectionCount says, so a stale position in an
    // unused one is still a fault.
    for (const std::vector<std::uint64_t>& casters : f.playerShadow.casters)
        for (const std::uint64_t position : casters)
            if (position >= f.shadowCasters.size())
                return "A player shadow caster position lies outside the shadow casters";
    // The limits are inclusive: a pass kind of 12 passes, 13 does not.
    for (const MaterialRecord& m : f.materials)
        if (m.passKind > MaxPassKind || m.blendIndex > MaxBlendIndex || m.passClass > MaxPassClass ||
            m.colourMode > MaxColourMode)
            return "A material record's field lies outside its range";
    return nullptr;
}

} // namespace Engine::Render
