// The per-object draw: every pass of the world frame that wants a game object drawn calls it (through the
// frame's one callback, render/dx9/objects/ObjectDrawContext.h). It chooses the draw transform and the
// effective draw flags, dispatches by the visual's type (meshes to the mesh draw, boned containers and
// model instances to their own draw) and undoes on every way out, exceptions included, what it changed:
// the pushed transform, the scene and layer state, the third game's render-flag word.
#pragma once

#include "render/dx9/objects/ObjectDrawContext.h"

namespace Engine::Render::DX9 {

// The vision-effect objects a frame keeps for their replay.
inline constexpr std::size_t VisionObjectLimit = 32;

void DrawSceneObject(const ObjectDrawContext& context, vur::ziz::GameObject* object, ObjectEntry entry,
                     const PlacedTransform* transform, bool copy,
                     const FX::WaveDeformation::Snapshot* snapshot);

// The particle walk's form: a nested draw with the particle system's wave states (may be null).
void DrawParticleTemplateObject(const ObjectDrawCallback* callback, vur::ziz::GameObject* object,
                                const FX::WaveDeformation::Snapshot* snapshot);

// Whether the object carries a render-effect selector of the vision effect (second and third games).
bool HasVisionEffect(const vur::ziz::GameObject& object, int game);

} // namespace Engine::Render::DX9
