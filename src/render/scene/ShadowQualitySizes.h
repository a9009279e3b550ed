// The sizes of a scene frame's shadow textures by game and the "shadow_quality" setting (0 none, 1 medium,
// 2 high): the second game's player shadow maps and the third game's object shadow maps 512, or 1024 when
// high; the first game's projected object shadows 128, or 256 when high; none of them with quality none.
#pragma once

#include <cstdint>

namespace Engine::Render {

struct SceneFrame;

struct SceneShadowSizes {
    std::uint32_t playerShadow = 0;  // the second game's, while there is a player
    std::uint32_t shadowMaps = 0;    // the third game's
    std::uint32_t objectShadows = 0; // the first game's
};

// game: 0 to 2.
SceneShadowSizes ShadowSizesFor(int game, std::int32_t shadowQuality, bool hasPlayer);

// The scene build's shadow step: the frame's three sizes, then the projected-shadow frame begun with the
// object-shadow size (a changed size drops the first game's projectors).
void SetSceneShadowSizes(SceneFrame& frame, int game, std::int32_t shadowQuality, bool hasPlayer);

} // namespace Engine::Render
