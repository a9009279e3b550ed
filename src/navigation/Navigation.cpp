#include "navigation/Navigation.h"

namespace Engine::Navigation {

// Idle forms until navigation is built: nothing is ever loaded.
void ReleaseAllResources() {}

void FlushPendingGrids() {}

void FreeLists() {}

} // namespace Engine::Navigation
