// Boned containers and model instances: the container publishes its owner draw record while its bone
// objects are drawn through the per-object draw; the third game's one full-viewport pass of the frame
// runs before the first listed container.
#pragma once

#include "render/dx9/objects/ObjectDrawContext.h"

namespace Engine::Render::DX9 {

void DrawBonedObject(const ObjectDrawContext& context, vur::ziz::GameObject& container, ObjectEntry entry,
                     const PlacedTransform& transform);

} // namespace Engine::Render::DX9
