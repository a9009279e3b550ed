/*
 * Returns a reused scene frame to its starting state, so that a build appends to empty lists.
 * ResetForBuild empties the geometry, item, light and material lists itself and leaves the three
 * shadow parts and the rift block to static helpers. Clearing a vector keeps its capacity, so
 * later frames of similar size can refill these lists without growing them.
 */
#include "render/SceneFrame.h"

namespace Engine::Render {

void SceneFrame::ResetForBuild() {
    vertices.clear();
    indices.clear();
    geometries.clear();
    quads.clear();
    tangentVertices.clear();
    tangentSkin.clear();
    tangentIndices.clear();
    projectionInputs.clear();
    skinRows.clear();
    opaqueItems.clear();
    items.clear();
    haloItems.clear();
    lateItems.clear();
    lightSets.clear();
    halos.clear();
    materials.clear();
    ClearPlayerShadowPart(*this);
    ClearShadowMapPart(shadowMaps);
    ClearObjectShadowPart(objectShadows);
    waterVertices.clear();
    waterIndices.clear();
    waterSurfaces.clear();
    FX::ScreenEffects::ResetFrameState(postParameters);
    FX::ScreenEffects::ClearHeatShimmerList(screenEffects);
    ResetRiftBlock(rift);
    effectPassFlag = 0;
    // None means the list's end, so until a build moves the markers the effect segment is empty:
    // with 10 items it runs from 10 to 0.
    firstEffectItem = NoScenePosition;
    endEffectItem = 0;
    endPostSourceItem = NoScenePosition;
    firstScreenItem = NoScenePosition;
    leadingItemCount = 0;
    thirdGameFactor = 1.0f;
    debugTriangles.clear();
    debugLines.clear();
}

void SceneFrame::ClearShadowMapPart(Shadows::ShadowMapPart& part) {
    part.size = 0;
    part.vertices.clear();
    part.indices.clear();
    part.materials.clear();
    // Destroying the per-map records releases their caster and receiver lists.
    part.maps.clear();
}

void SceneFrame::ClearObjectShadowPart(Shadows::ObjectShadowPart& part) {
    part.size = 0;
    part.positions.clear();
    part.indices.clear();
    part.projectorIds.clear();
    part.casterDraws.clear();
    part.orderedCasterDraws.clear();
    part.receiverSets.clear();
}

void SceneFrame::ClearPlayerShadowPart(SceneFrame& frame) {
    frame.playerShadowKey = 0;
    frame.playerShadowSize = 0;
    frame.playerShadow.projectionCount = 0;
    // These are positions in shadowCasters, so both are emptied together; a leftover position
    // would point past the cleared list.
    for (std::vector<std::uint64_t>& casters : frame.playerShadow.casters)
        casters.clear();
    frame.shadowCasters.clear();
}

void SceneFrame::ResetRiftBlock(RiftBlock& block) {
    block = RiftBlock{};
}

} // namespace Engine::Render
