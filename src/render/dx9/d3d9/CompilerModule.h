// The platform's module calls as far as the renderer needs them: "d3dcompiler_47.dll" resolves only to
// the built-in compiler module (never to a file, of the working folder or anywhere else), and its
// entry points "D3DAssemble" and "D3DCompile" to the built-in stand-ins. Tests can make the module or
// an entry point missing. The calls are thread-safe; the last error is per thread.
#pragma once

#include "render/dx9/d3d9/Types.h"

using FARPROC = void (*)();

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
// The module when it is loaded, else null.
HMODULE GetModuleHandleW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
DWORD GetLastError();

namespace Engine::Render::DX9::D3D9 {

struct CompilerModuleState {
    bool moduleMissing = false;
    bool assembleMissing = false;
    bool compileMissing = false;
};

// Installs the state and returns the one it replaces.
CompilerModuleState ReplaceCompilerModuleState(CompilerModuleState state);
// Loads of the module not yet freed.
int CompilerModuleLoads();

} // namespace Engine::Render::DX9::D3D9
