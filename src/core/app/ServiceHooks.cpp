#include "core/app/ServiceHooks.h"

#include "core/config/SettingsHooks.h"
#include "input/InputServices.h"
#include "input/Rumble.h"
#include "multiplayer/GlobalServer.h"
#include "render/Renderer.h"
#include "render/dx9/PcRenderContext.h"
#include "text/MenuLocalization.h"
#include "world/view/TextVisuals.h"

#include <optional>

namespace Engine::Core {
namespace {

void ApplyGammaRamp(float gamma, float contrast, float brightness) {
    Render::SetGammaRamp(gamma, contrast, brightness);
    if (Render::IsRendererReady() && Render::ActiveBackend() == 1) {
        vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
        Render::DX9::UploadGammaRamp(context ? context->device : nullptr);
    }
}

bool LoadMenuTexts(const std::filesystem::path& dataArchive) {
    return Text::LoadMenuLocalization(dataArchive, std::nullopt, {});
}

std::string MenuText(std::string_view section, std::string_view key) {
    return Text::LookupMenuText(section, key);
}

} // namespace

void InstallServiceHooks() {
    Config::SettingsHooks& hooks = Config::Hooks();
    hooks.rendererReady = Render::IsRendererReady;
    hooks.applyGammaRamp = ApplyGammaRamp;
    hooks.applyVideoChange = Render::ApplyVideoSettingChange;
    hooks.rebuildTextVisuals = World::RebuildTextVisualEntries;
    hooks.stopRumble = Input::StopRumble;
    hooks.loadRelayServer = Multiplayer::LoadGlobalServerSettings;
    hooks.loadMenuTexts = LoadMenuTexts;
    hooks.clearMenuTexts = Text::ClearMenuLocalization;
    Input::Services::SetMenuTextLookup(MenuText);
}

void RemoveServiceHooks() {
    Config::Hooks() = {};
    Input::Services::SetMenuTextLookup({});
}

} // namespace Engine::Core
