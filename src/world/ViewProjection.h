// The renderer's one view projection record, as world containers point to it.
#pragma once

namespace Engine::World {

struct ViewProjection;

// The projection record once the renderer has made it; null before.
ViewProjection* InitialisedViewProjection();

} // namespace Engine::World
