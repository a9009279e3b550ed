// The level-transition map sequence between levels.
#pragma once

namespace Engine::Core::NavMap {

bool IsRunning();
void Update();
void End();

} // namespace Engine::Core::NavMap
