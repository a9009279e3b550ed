// What the Direct3D 9 lit draw asks about an object for the second game's shadow maps: whether its draws
// are recorded for the maps (against the renderer's shadow-map reference object) and whether its model
// receives projected shadows. The object data answers through queries it installs; until then no object
// does.
#pragma once

namespace Engine::Render {

using ShadowMapDrawQuery = bool (*)(const void* object, const void* reference);
using ProjectedReceiverQuery = bool (*)(const void* object);

// False outside the second game, without either object or with "shadow_quality" 0; else the installed
// query's answer (none installed: false).
bool IsShadowMapDraw(const void* object, const void* reference);
// Whether the object's model flags have the projected-receiver bit (16); false without a query.
bool ReceivesProjectedShadows(const void* object);
// Installs both queries (null: none); returns nothing, the previous ones are dropped.
void InstallShadowDrawQueries(ShadowMapDrawQuery mapDraw, ProjectedReceiverQuery receiver);

} // namespace Engine::Render
