/*
 * Keeps one process-wide flag, false until set, that starting sets, releasing clears and the query
 * reports back.
 */
#include "render/dx9/RiftVortex.h"

namespace Engine::Render::DX9::RiftVortex {
namespace {

bool& Started() {
    static bool started = false;
    return started;
}

} // namespace

void StartCompile() {
    Started() = true;
}

bool CompileStarted() {
    return Started();
}

void ReleaseCompile() {
    Started() = false;
}

} // namespace Engine::Render::DX9::RiftVortex
