// The exit handlers of the Direct3D 9 backend: a process that ends while the created renderer object
// still exists (no orderly teardown) releases the object's device resources and writes the
// vertex-program cache file, so that the variants learned in the run are kept. After the teardown they do
// nothing. They never log (the logger may be closed) and touch neither the device itself, the state
// cache nor the frame target.
#pragma once

#include <array>

namespace Engine::Render::DX9::ReleaseAtExit {

using Handler = void (*)();

// Registers the handlers with the process's exit registration, once per process (later calls do
// nothing); they run in the order of Handlers().
void Register();
// Whether Register has registered them.
bool Registered();
// The handlers in the order they run at exit: heat-shimmer buffers, halo occlusion, pixel programs,
// post-effect chains, buffers, vertex programs (the cache file first), declarations, textures.
const std::array<Handler, 8>& Handlers();

} // namespace Engine::Render::DX9::ReleaseAtExit
