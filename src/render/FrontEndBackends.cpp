/*
 * Gives the front end one table of backend functions to call through, and keeps the pointer that
 * selects the table in force. That pointer starts at the real table and moves only through
 * SetBackendsForTesting. Most entries forward straight to a backend; the Direct3D 9 restore step
 * is written here because it has to compare the current video settings with the saved ones and
 * redo just what changed.
 */
#include "render/FrontEndBackends.h"

#include "core/config/VideoSettings.h"
#include "render/WorldWarmUp.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/Vulkan.h"

namespace Engine::Render {
namespace {

// The kept Direct3D 9 device back on the display after Vulkan drew: the display checked again where the
// display settings changed meanwhile, the shadow targets and water program where theirs did, then the
// calibration ramp and the debug UI.
bool RestoreDirect3D9() {
    using vur::render::PcRenderContext;
    PcRenderContext* context = vur::render::ActiveRenderContext();
    if (!context || !context->device)
        return false;
    const Config::VideoSettings current = Config::CurrentVideoSettings();
    const Config::VideoSettings& saved = DX9::ReleasedVideoSettings();
    // The flag is cleared before the check, so a failed check does not leave it set for the next
    // attempt. Display mode 1 gets its display check only in this branch, since the general
    // comparison below excludes it.
    if (DX9::ForceWindowed()) {
        DX9::ForceWindowed() = false;
        if (current.displayMode == 1 && !PcRenderContext::CheckDisplay(context))
            return false;
    }
    const bool displayChanged = current.displayId != saved.displayId ||
                                current.displayMode != saved.displayMode || current.width != saved.width ||
                                current.height != saved.height || current.vsyncEnabled != saved.vsyncEnabled;
    if (current.displayMode != 1 && displayChanged && !PcRenderContext::CheckDisplay(context))
        return false;
    if (current.shadowQuality != saved.shadowQuality && !PcRenderContext::CreateShadowMapTargets(context))
        return false;
    if (current.waterEffectsEnabled != saved.waterEffectsEnabled && !DX9::ApplyVideoSettingChange(1))
        return false;
    // The ramp and the debug UI are set up again even when no setting changed.
    DX9::UploadGammaRamp(context->device);
    return DX9::InitImGuiBackend(context->device);
}

// Designated initialisers must follow the member order of FrontEndBackends. An entry left out
// would stay null and crash when called.
const FrontEndBackends realBackends{
    .vulkanInitialize = Vulkan::Initialize,
    .vulkanShutdown = Vulkan::Shutdown,
    .vulkanRecover = RecoverVulkanPresentation,
    .vulkanFrame = Vulkan::RenderFrame,
    .dx9Activate = DX9::Activate,
    .dx9ReleaseForVulkan = DX9::ReleaseForVulkan,
    .dx9Restore = RestoreDirect3D9,
    .dx9WarmUp = WarmUpPipelines,
    .dx9RenderFrame = DX9::RenderFrame,
    .dx9RenderUIOnlyFrame = DX9::RenderUIOnlyFrame,
    .dx9RequestScreenshot = DX9::RequestScreenshot,
    .dx9ApplyVideoSettingChange = DX9::ApplyVideoSettingChange,
};

const FrontEndBackends* installedBackends = &realBackends;

} // namespace

const FrontEndBackends& Backends() {
    return *installedBackends;
}

// The table is not copied, so it must outlive its use. The returned pointer is never null, and
// passing it back restores the earlier table.
const FrontEndBackends* SetBackendsForTesting(const FrontEndBackends* backends) {
    const FrontEndBackends* previous = installedBackends;
    installedBackends = backends ? backends : &realBackends;
    return previous;
}

const FrontEndBackends& RealBackends() {
    return realBackends;
}

} // namespace Engine::Render
