/*
 * Fills tables of function pointers through which the settings, core and resource layers reach
 * renderer, input, text, world and AI code. One pair of functions fills and resets the settings
 * table, and a third fills the core and resource tables. Two small adapters wrap services that
 * need an extra step or extra arguments. The tables hold all the state.
 */
#include "core/app/ServiceHooks.h"

#include "ai/code/LoaderPurge.h"
#include "ai/machine/PointerTokens.h"
#include "core/RuntimeHooks.h"
#include "core/app/EventPump.h"
#include "core/app/LoadingScreen.h"
#include "core/config/SettingsHooks.h"
#include "fx/decode/ParticleSystems.h"
#include "input/Rumble.h"
#include "input/StepReplay.h"
#include "multiplayer/GlobalServer.h"
#include "render/Renderer.h"
#include "render/dx9/PcRenderContext.h"
#include "resources/RuntimeHooks.h"
#include "text/MenuLocalization.h"
#include "world/decode/RuntimeGraphics.h"
#include "world/objects/GameObject.h"
#include "world/rewind/Rewind.h"
#include "world/view/TextVisuals.h"

#include <optional>

namespace Engine::Core {
namespace {

// The renderer is given the values in every case, even before it is ready. The device upload
// follows only for a ready renderer on backend 1, and a missing context is passed on as a null
// device.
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
}

// Assigning an empty table resets all the settings hooks in one step, so a newly added hook needs
// no line here. The core and resource tables are separate and keep their entries.
void RemoveServiceHooks() {
    Config::Hooks() = {};
}

void InstallRuntimeHooks() {
    RuntimeHooks& ground = Hooks();
    ground.pumpLoadingEvents = PumpLoadingEvents;
    ground.drawLoadingFrame = LoadingScreen::DrawLoading;
    ground.loadingEnded = Input::ResetInputState;
    ground.rewindPlaybackClock = World::Rewind::PlaybackClockMicros;
    ground.deleteObjectVisual = World::DeleteObjectVisual;

    // This is a different table from the one above: the unqualified Hooks() is the core's, so the
    // namespace matters.
    Resource::RuntimeHooks& resources = Resource::Hooks();
    resources.forgetScriptTokens = AI::ForgetTokensInRange;
    resources.beginScriptPurge = AI::BeginLoaderPurge;
    resources.releaseScriptRecords = AI::ReleaseLoaderRecords;
    resources.readMaterial = Resource::ReadMaterialObject;
    resources.readTextVisual = Resource::ReadTextVisualObject;
    resources.readParticleSystem = Resource::ReadParticleObject;
}

} // namespace Engine::Core
