// The rift-vortex programs of the Direct3D 9 backend: the four programs of the third game's Rift
// transition (tunnel vertex and pixel, quad vertex, swirl pixel), compiled once per process on a worker
// task as soon as the Rift transition table loads, taken by the first draw that needs them, and released
// with the renderer's teardown (DX9::ReleaseRiftPrograms).
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <string_view>

namespace Engine::Render::DX9::RiftVortex {

// The four compiled programs, each owned.
struct Programs {
    D3D9::ComRef<ID3DBlob> tunnelVertex;
    D3D9::ComRef<ID3DBlob> tunnelPixel;
    D3D9::ComRef<ID3DBlob> quadVertex;
    D3D9::ComRef<ID3DBlob> swirlPixel;
};

// Starts the compile task the first time it is called in the process (or since the last release); later
// calls do nothing. Any thread.
void StartCompile();
// Starts the compile when needed and waits for it; the programs, or null when a program failed to compile
// (for good: the vortex is then unavailable until released).
const Programs* WaitPrograms();
// Whether a compile task was started and not released since.
bool CompileStarted();
// Waits for the task and releases the programs; the next StartCompile compiles again.
void ReleaseCompile();

// Compiles one program: the noise library before the text when asked for, entry point "main", the
// profile, optimisation level 3. A failure logs "render: rift vortex shader %s failed to compile: %s" and
// gives null.
D3D9::ComRef<ID3DBlob> CompileProgram(const char* name, std::string_view text, const char* profile,
                                      bool withNoiseLibrary);
// The texts of the four programs, in their compile order.
struct ProgramTexts {
    std::string_view tunnelVertex;
    std::string_view tunnelPixel;
    std::string_view quadVertex;
    std::string_view swirlPixel;
};
const ProgramTexts& VortexProgramTexts();
// Tests: the texts the compile task compiles from now on (VortexProgramTexts() restores them); returns
// the texts it replaces.
ProgramTexts ReplaceProgramTextsForTesting(const ProgramTexts& texts);
// The task's work: all four programs in their order, each compiled (every failure logged); true with all
// four in programs, else false with programs left as they were.
bool CompilePrograms(Programs& programs, const ProgramTexts& texts = VortexProgramTexts());

} // namespace Engine::Render::DX9::RiftVortex
