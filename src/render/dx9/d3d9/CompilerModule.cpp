/*
 * Answers the platform's module calls from a small table in memory, with no file lookup. Loading
 * the one known name raises a count and hands out a fixed handle, through which the two compiler
 * entry points are found, and freeing lowers the count. One mutex guards the count and the test
 * state, while the last error is kept per thread and needs no lock.
 */
#include "render/dx9/d3d9/CompilerModule.h"

#include "render/dx9/d3d9/ShaderAssembler.h"
#include "render/dx9/d3d9/ShaderCompiler.h"

#include <atomic>
#include <cstring>
#include <cwctype>
#include <mutex>

namespace {

std::mutex moduleMutex;
Engine::Render::DX9::D3D9::CompilerModuleState moduleState;
int moduleLoads = 0;
thread_local DWORD lastError = 0;

// The module's handle: the address of a byte of this file, never null and never a real library.
const char builtInModule = 0;

HMODULE BuiltInModule() {
    return reinterpret_cast<HMODULE>(const_cast<char*>(&builtInModule));
}

// "d3dcompiler_47.dll" in any case, as a bare name: a path never names the built-in module.
bool NamesCompiler(LPCWSTR name) {
    static constexpr wchar_t expected[] = L"d3dcompiler_47.dll";
    if (!name)
        return false;
    // The loop stops at the first terminator of either string, so both must end there: a shorter
    // or longer name fails. Only the given name is lowered, as the expected one is already in
    // lower case.
    std::size_t i = 0;
    for (; name[i] && expected[i]; ++i)
        if (std::towlower(static_cast<wint_t>(name[i])) != static_cast<wint_t>(expected[i]))
            return false;
    return name[i] == 0 && expected[i] == 0;
}

} // namespace

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE, DWORD) {
    std::lock_guard lock(moduleMutex);
    if (!NamesCompiler(name) || moduleState.moduleMissing) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    ++moduleLoads;
    return BuiltInModule();
}

HMODULE GetModuleHandleW(LPCWSTR name) {
    std::lock_guard lock(moduleMutex);
    // Unlike LoadLibraryExW this adds no load, so it gives the caller nothing to free.
    if (!NamesCompiler(name) || moduleState.moduleMissing || moduleLoads == 0) {
        lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    return BuiltInModule();
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    std::lock_guard lock(moduleMutex);
    // The missing flags are read on each lookup, so a state installed after the module was loaded
    // still takes effect.
    if (module == BuiltInModule() && name && !moduleState.moduleMissing) {
        if (std::strcmp(name, "D3DAssemble") == 0 && !moduleState.assembleMissing)
            return reinterpret_cast<FARPROC>(&D3DAssemble);
        if (std::strcmp(name, "D3DCompile") == 0 && !moduleState.compileMissing)
            return reinterpret_cast<FARPROC>(&D3DCompile);
    }
    lastError = ERROR_PROC_NOT_FOUND;
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard lock(moduleMutex);
    // The zero test keeps the count from going negative when there are more frees than loads.
    if (module != BuiltInModule() || moduleLoads == 0) {
        lastError = ERROR_MOD_NOT_FOUND;
        return FALSE;
    }
    --moduleLoads;
    return TRUE;
}

DWORD GetLastError() {
    return lastError;
}

namespace Engine::Render::DX9::D3D9 {

// Returning the old state lets a caller put it back afterwards. The load count is not touched.
CompilerModuleState ReplaceCompilerModuleState(CompilerModuleState state) {
    std::lock_guard lock(moduleMutex);
    const CompilerModuleState previous = moduleState;
    moduleState = state;
    return previous;
}

int CompilerModuleLoads() {
    std::lock_guard lock(moduleMutex);
    return moduleLoads;
}

} // namespace Engine::Render::DX9::D3D9
