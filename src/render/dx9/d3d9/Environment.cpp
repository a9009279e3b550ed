/*
 * Keeps one process-wide Environment, built with its defaults on first use. Reading copies it and
 * replacing swaps it, both under one mutex, so a reader never sees a new profile with an old
 * recorder.
 */
#include "render/dx9/d3d9/Environment.h"

#include <mutex>

namespace Engine::Render::DX9::D3D9 {
namespace {

std::mutex& EnvironmentMutex() {
    static std::mutex mutex;
    return mutex;
}

Environment& Installed() {
    static Environment environment;
    return environment;
}

} // namespace

Environment CurrentEnvironment() {
    std::lock_guard lock(EnvironmentMutex());
    return Installed();
}

Environment ReplaceEnvironment(Environment environment) {
    std::lock_guard lock(EnvironmentMutex());
    Environment previous = std::move(Installed());
    Installed() = std::move(environment);
    return previous;
}

} // namespace Engine::Render::DX9::D3D9
