// What the Direct3D 9 lit draw asks about an object for the second game's shadow maps: whether its draws
// are recorded for the maps (against the renderer's shadow-map reference object, the player the maps are
// for) and whether its model receives projected shadows. Both are answered from the front end's own view
// of the objects: the player-shadow caster rule and the visual's receiver flag.
#pragma once

#include <cstdint>

namespace Engine::Render {

// Visual flag of a model that receives the second game's projected shadow maps.
inline constexpr std::uint32_t ReceivesProjectedShadowMaps = 0x10000;

// Whether the object (a game object) casts into the shadow of the reference object's shadow controller:
// false outside the second game, without either object or with "shadow_quality" 0 (`CastsPlayerShadow`).
bool IsShadowMapDraw(const void* object, const void* reference);
// Whether the object (a game object) has a visual whose flags have the projected-receiver bit (16).
bool ReceivesProjectedShadows(const void* object);

} // namespace Engine::Render
