/*
 * Turns the game number and shadow quality into three texture sizes, of which at most one is
 * nonzero. The result goes into the scene frame before the projected-shadow frame is begun with
 * the object size.
 */
#include "render/scene/ShadowQualitySizes.h"

#include "render/SceneFrame.h"
#include "render/scene/ProjectedShadows.h"

namespace Engine::Render {

SceneShadowSizes ShadowSizesFor(int game, std::int32_t shadowQuality, bool hasPlayer) {
    SceneShadowSizes sizes;
    if (shadowQuality <= 0)
        return sizes;
    // Any positive quality other than 2 gets the medium size.
    const bool high = shadowQuality == 2;
    const std::uint32_t mapSize = high ? 1024 : 512;
    if (game == 0)
        sizes.objectShadows = high ? 256 : 128;
    else if (game == 1 && hasPlayer)
        sizes.playerShadow = mapSize;
    else if (game == 2)
        sizes.shadowMaps = mapSize;
    return sizes;
}

void SetSceneShadowSizes(SceneFrame& frame, int game, std::int32_t shadowQuality, bool hasPlayer) {
    const SceneShadowSizes sizes = ShadowSizesFor(game, shadowQuality, hasPlayer);
    // All three are written each time, zeros included, so no size from earlier settings survives
    // in the frame.
    frame.playerShadowSize = sizes.playerShadow;
    frame.shadowMaps.size = sizes.shadowMaps;
    frame.objectShadows.size = sizes.objectShadows;
    Shadows::BeginProjectedShadowFrame(sizes.objectShadows);
}

} // namespace Engine::Render
