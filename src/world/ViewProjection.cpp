#include "world/ViewProjection.h"

namespace Engine::World {

// Until the view is built no renderer makes the projection record.
ViewProjection* InitialisedViewProjection() {
    return nullptr;
}

} // namespace Engine::World
