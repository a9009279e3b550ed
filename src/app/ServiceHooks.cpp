/*
 * Fills the function slots through which lower layers call up into rendering, text, input,
 * scripting and world code. InstallServiceHooks and RemoveServiceHooks are a pair and cover the
 * settings' hooks, the input's menu text lookup and the movie caption lookup; InstallRuntimeHooks
 * fills slots that nothing here empties again. A slot takes a function directly where that fits,
 * and the small adapters come in where a call needs fixed arguments, a readiness check or the menu
 * loader. The tables live behind accessors, so this code stores nothing itself.
 */
#include "app/ServiceHooks.h"

#include "ai/code/LoaderPurge.h"
#include "ai/machine/PointerTokens.h"
#include "ai/natives/frontend/FrontendNativeRows.h"
#include "core/RuntimeHooks.h"
#include "app/EventPump.h"
#include "app/LoadingScreen.h"
#include "app/MainLoop.h"
#include "app/Startup.h"
#include "core/config/SettingsHooks.h"
#include "fx/decode/ParticleSystems.h"
#include "input/InputServices.h"
#include "input/Rumble.h"
#include "input/StepReplay.h"
#include "movies/MovieCaptions.h"
#include "multiplayer/GlobalServer.h"
#include "render/Renderer.h"
#include "render/dx9/PcRenderContext.h"
#include "resources/RuntimeHooks.h"
#include "resources/TextGroups.h"
#include "text/MenuLocalization.h"
#include "text/StringPackages.h"
#include "text/TextReferences.h"
#include "world/decode/RuntimeGraphics.h"
#include "world/objects/GameObject.h"
#include "world/rewind/Rewind.h"
#include "world/view/TextVisuals.h"

#include <optional>

namespace Engine::Core {
namespace {

// Hands the ramp to the renderer whichever backend runs, but uploads it only when the renderer is
// ready and Direct3D 9 is the active backend. Without a render context the upload gets a null
// device.
void ApplyGammaRamp(float gamma, float contrast, float brightness) {
    Render::SetGammaRamp(gamma, contrast, brightness);
    if (Render::IsRendererReady() && Render::ActiveBackend() == Render::BackendDirect3D9) {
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

// Movie captions and gallery captions come from the string tables the menu loader holds.
std::optional<std::string> LoadedStringTableEntry(std::uint32_t key, std::uint32_t index) {
    // Asked for at each call and not captured at installation: the hook goes in before Startup
    // creates the loader, so until then, and again after teardown, the answer is nullopt.
    const Resource::GameResourceLoader* loader = MenuLoader();
    if (!loader)
        return std::nullopt;
    return Text::StringTableEntry(key, index, *loader);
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
    Movies::CaptionStrings() = LoadedStringTableEntry;
}

// Empties the slots that InstallServiceHooks filled. Teardown calls it after the settings have
// shut down, so the hooks are still in place while they do.
void RemoveServiceHooks() {
    Config::Hooks() = {};
    Input::Services::SetMenuTextLookup({});
    Movies::CaptionStrings() = nullptr;
}

void InstallRuntimeHooks() {
    RuntimeHooks& ground = Hooks();
    ground.pumpLoadingEvents = PumpLoadingEvents;
    ground.drawLoadingFrame = LoadingScreen::DrawLoading;
    ground.loadingEnded = Input::ResetInputState;
    ground.rewindPlaybackClock = World::Rewind::PlaybackClockMicros;
    ground.deleteObjectVisual = World::DeleteObjectVisual;
    ground.requestCampaignSwitch = RequestCampaignSwitch;
    ground.mapScreenOpened = AI::Natives::MapScreenOpened;
    ground.mapScreenClosed = AI::Natives::MapScreenClosed;

    Resource::RuntimeHooks& resources = Resource::Hooks();
    resources.forgetScriptTokens = AI::ForgetTokensInRange;
    resources.beginScriptPurge = AI::BeginLoaderPurge;
    resources.releaseScriptRecords = AI::ReleaseLoaderRecords;
    resources.readMaterial = Resource::ReadMaterialObject;
    resources.readTextVisual = Resource::ReadTextVisualObject;
    resources.readParticleSystem = Resource::ReadParticleObject;
    Resource::InstalledTextServices() = {Text::HasStringPackageForKey, Text::LoadStringPackageForKey};
}

} // namespace Engine::Core
