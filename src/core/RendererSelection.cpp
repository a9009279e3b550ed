/*
 * Holds the process-wide renderer selection and flags; a switch request only records the backend
 * and marks it pending.
 */
#include "core/RendererSelection.h"

namespace Engine::Render {
namespace {

RendererSelection selection;
FrontEndFlags flags;

} // namespace

RendererSelection& Selection() {
    return selection;
}

FrontEndFlags& Flags() {
    return flags;
}

void RequestRendererSwitch(std::uint32_t backend) {
    if (backend > BackendDirect3D9)
        return;
    selection.requested = backend;
    selection.switchPending = true;
}

void RequestOtherRenderer() {
    // While active is unchanged, a repeated request names the same backend again.
    RequestRendererSwitch(selection.active == BackendVulkan ? BackendDirect3D9 : BackendVulkan);
}

} // namespace Engine::Render
