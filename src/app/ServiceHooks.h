// The hooks through which the layers below the subsystems reach the services above them, and the
// input's source of menu texts (the menu localisation). Start-up installs them before the settings are
// read; teardown removes them again.
#pragma once

namespace Engine::Core {

// The settings' hooks (core/config/SettingsHooks.h). Start-up installs them before the settings are read;
// teardown removes them again.
void InstallServiceHooks();
void RemoveServiceHooks();

// The hooks of the ground and of the readers (resources/RuntimeHooks.h): they lead to functions of the
// runtime and hold no state of their own, so they are installed once, first thing at start-up (and by
// every other program built on the engine: the tests, the benchmarks, the fuzz program), and never
// removed.
void InstallRuntimeHooks();

} // namespace Engine::Core
