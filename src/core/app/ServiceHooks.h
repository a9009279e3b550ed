// The hooks through which the ground below the subsystems (the settings) reaches the services above it,
// and the input's source of menu texts (the menu localisation). Start-up installs them before the
// settings are read; teardown removes them again.
#pragma once

namespace Engine::Core {

void InstallServiceHooks();
void RemoveServiceHooks();

} // namespace Engine::Core
