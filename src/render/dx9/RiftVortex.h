// The rift-vortex programs of the Direct3D 9 world passes: compiled once on a task when the Rift
// transition table first loads, released with the renderer (DX9::ReleaseRiftPrograms).
//
// Stand-in until the Direct3D 9 backend builds them: starting records that a compile was asked for and
// compiles nothing.
#pragma once

namespace Engine::Render::DX9::RiftVortex {

// Starts the compile unless one was started and not released since; main thread.
void StartCompile();
// Whether a compile was started and not released since.
bool CompileStarted();
// Forgets the started compile (the programs' release).
void ReleaseCompile();

} // namespace Engine::Render::DX9::RiftVortex
