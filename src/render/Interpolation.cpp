#include "render/Interpolation.h"

namespace Engine::Render::Interpolation {

// Idle forms until scene preparation is built: there are no visuals to snapshot.
void BeginStep(bool) {}

void EndStep() {}

} // namespace Engine::Render::Interpolation
