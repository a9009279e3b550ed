/*
 * Brings the program up step by step and takes it down again. RunStartup stops at the first step
 * that fails, and Startup turns that or an exception into false without undoing anything, so what
 * the finished steps made stays until Teardown. Teardown therefore works from the flags in
 * AppState and from null checks to find out which parts exist, and TearDownEngineCore does the
 * largest part, the world and its resources. The menus' loader is owned here and lent out through
 * two accessors. The order of the steps matters in both directions, since later services are built
 * on earlier ones.
 */
#include "app/Startup.h"

#include "ai/code/FunctionTable.h"
#include "ai/machine/Machine.h"
#include "animation/tracks/TrackState.h"
#include "archive/GameDetection.h"
#include "archive/MainArchive.h"
#include "audio/playback/Services.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/CallTrace.h"
#include "core/Clock.h"
#include "core/DeferredReleaseRing.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/ScratchPool.h"
#include "core/Window.h"
#include "app/CommandLine.h"
#include "app/EngineCore.h"
#include "app/Main.h"
#include "app/ServiceHooks.h"
#include "core/config/Settings.h"
#include "core/platform/Mouse.h"
#include "debug/DebugTools.h"
#include "fx/Effects.h"
#include "fx/particles/DefinitionCopies.h"
#include "fx/rift/Transition.h"
#include "fx/screen/ScreenState.h"
#include "input/Input.h"
#include "menus/MenuResources.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "menus/ScriptMenus.h"
#include "movies/Movies.h"
#include "multiplayer/Race.h"
#include "multiplayer/Session.h"
#include "navigation/Navigation.h"
#include "navigation/ScriptMachineAccess.h"
#include "profiles/ProfileList.h"
#include "profiles/RaceRecords.h"
#include "render/MaterialAnimation.h"
#include "render/Renderer.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/reset/ReleaseAtExit.h"
#include "render/nodes/media/MediaManager.h"
#include "render/vulkan/Vulkan.h"
#include "resources/DeserializerRegistry.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"
#include "subtitles/Subtitles.h"
#include "text/EngineText.h"
#include "text/TextLanguages.h"
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/ScreenText.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "world/components/wind/Wind.h"
#include "world/containers/Containers.h"
#include "world/containers/ScriptStateBlock.h"
#include "world/containers/WorldSession.h"
#include "world/decode/TypedRecords.h"
#include "world/decode/WorldResource.h"
#include "world/objects/ObjectRegistry.h"
#include "world/persistent/PersistentState.h"
#include "world/rewind/Rewind.h"
#include "world/view/ProjectionSession.h"
#include "world/view/ViewProjection.h"

#include <SDL.h>

#include <exception>
#include <string>

namespace Engine::Core {
namespace {

// The first pointer owns the loader. The second is a borrowed copy that CheckMenus sets after the
// menu resources have loaded and Teardown clears before the loader is destroyed.
Resource::GameResourceLoader* menuLoader = nullptr;
Resource::GameResourceLoader* menuLoaderReference = nullptr;

// Tests watch the order of the steps through the call trace.
bool Step(const char* name, bool result) {
    // The result is an argument, so the step's work has already run when its name is noted,
    // whether it succeeded or not; a step that throws leaves no name. The bare CallTrace::Note
    // calls in RunStartup stand before their work instead.
    CallTrace::Note(name);
    return result;
}

// Used at both ends: RunStartup and Teardown call it so that no failed load or save, and no
// pending script request, carries over into the next run.
void ResetScriptMenuRequests() {
    Menu::ControllerState& menus = Menu::Controller();
    menus.loadFailedToken = 0;
    menus.saveFailedToken = 0;
    Menu::ResetScriptRequests();
}

// The configuration already loaded the installed language's menu texts (without overlay); a configured
// language other than that one is loaded now, and its failure leaves the installed language current.
void SelectTextLanguage() {
    Text::DiscoverTextLanguages();
    Text::CurrentTextLanguageIndex() = Text::InstalledTextLanguageIndex();
    // The current index already names the installed language, so only a different selection loads
    // anything: with installed 0 and selected 0 nothing happens, with selected 2 language 2 is
    // loaded. An empty language list skips the load whatever the selection is.
    const std::size_t selected = Text::SelectedTextLanguageIndex();
    if (!Text::TextLanguages().empty() && selected != Text::CurrentTextLanguageIndex())
        Text::LoadTextLanguage(selected);
}

bool StartAudioServices() {
    Audio::Output::Settings settings;
    settings.deviceName.clear();
    settings.frequency = 48000;
    settings.activeSlotLimit = 256;
    settings.sourceLimit = 1024;
    settings.streamFrames = 8192;
    // 32 * 1024 * 1024 bytes, i.e. 32 MiB.
    settings.byteBudget = 33554432;
    settings.virtualizationMode = 0;
    settings.loopback = false;
    std::string error;
    // Up before the start: services that started before a failing (or throwing) one are stopped by
    // the teardown.
    App().audioServicesRunning = true;
    if (!Audio::StartServices(settings, error)) {
        Log::ErrorFormatted("Audio initialization failed: %s", error.c_str());
        return false;
    }
    return true;
}

// The game's audio session, then the engine core set-up, then a fresh clock.
bool InitializeGameAudioAndEngineCore() {
    // The core set-up runs only if the audio session came up. The clock is reset after both, so
    // the time they took lies before its new start.
    if (!Audio::Session::InitializeGameAudio() || !InitializeEngineCore())
        return false;
    Clock::Reset();
    return true;
}

// Up before the start: whatever a renderer start made before it failed or threw is taken down by the
// teardown, which copes with every part of the renderer missing.
bool StartRenderer() {
    App().rendererStarted = true;
    // A process that ends without the teardown still releases the Direct3D 9 resources and keeps the
    // vertex-program cache.
    Render::DX9::ReleaseAtExit::Register();
    return Render::StartRenderer(Config::CurrentSettings().video.renderer);
}

// The menu resources with the menus' loader; when they cannot be loaded in a language pack, once more in
// the game folder's own language. False ends start-up.
bool CheckMenus() {
    // Two attempts: the fallback runs only when the first load fails, and only when that fails too
    // is the loader destroyed.
    if (!Menu::LoadMenuResources(*menuLoader)) {
        if (!Menu::FallBackToGameLanguage(*menuLoader)) {
            // The pointer is cleared along with the loader, because Teardown still runs after a
            // failed start-up and would otherwise destroy the same loader twice.
            Resource::DestroyLoader(menuLoader);
            menuLoader = nullptr;
            return false;
        }
        // The game folder's own language was taken: the voice pack and subtitles follow it.
        if (Config::CurrentSettings().sound.voicePack.empty())
            Audio::Session::ReloadVoicePack();
        Subtitles::SelectForTextLanguage();
        Subtitles::ReloadFont();
        Menu::InstallSubtitleMenuTranslations();
    }
    // Lent out only now that the menu resources are loaded. The menu controller gets the same
    // borrowed pointer, and Teardown clears both before it destroys the loader.
    menuLoaderReference = menuLoader;
    Menu::Controller().menuLoader = menuLoader;
    Subtitles::ReloadFont();
    Menu::InstallSubtitleMenuTranslations();
    return true;
}

bool RunStartup(int argc, char** argv) {
    AppState& app = App();
    // Both sets of hooks go in ahead of the first step that can fail, so every later step finds
    // them filled.
    InstallRuntimeHooks();
    InstallServiceHooks();
    if (!Step("open log", Log::Open()))
        return false;

    CallTrace::Note("detect game");
    app.gameIndex = vur::Archive::DetectGame(Files::ResolvePath(""));
    Log::InfoFormatted("Game: %s", TitleOfGame(app.gameIndex));

    if (!Step("inspect chariot races", Profiles::InspectChariotRaces()))
        return false;
    if (!Step("inspect multiplayer maps", Profiles::InspectMultiplayerMaps()))
        return false;
    if (!Step("initialize SDL", Platform::InitializeSdl()))
        return false;
    if (!Step("initialize settings", Config::InitializeSettings()))
        return false;
    if (!Step("parse command line", ParseCommandLine(argc, argv)))
        return false;
    // The level list below and the menu loader at the end depend on the archive, so it is mounted
    // before them.
    if (!Step("mount main archive", vur::Archive::MountMainArchive()))
        return false;
    CallTrace::Note("text language");
    SelectTextLanguage();
    if (!Step("read level list", vur::Archive::ReadLevelList()))
        return false;
    if (!Step("discover profiles", Profiles::DiscoverProfiles()))
        return false;
    // The window comes before the renderer, and Teardown destroys it only after the renderer is
    // gone.
    if (!Step("create main window", Platform::CreateMainWindow()))
        return false;
    CallTrace::Note("seed random");
    SeedRandomForStartup();
    // Created ahead of the renderer and cleared after it: the renderer block in Teardown releases
    // the textures but leaves the store itself standing.
    if (!Step("create texture store", Resource::Textures::CreateStore()))
        return false;
    if (!Step("start renderer", StartRenderer()))
        return false;
    if (!Step("start audio services", StartAudioServices()))
        return false;
    if (!Step("initialize game audio", InitializeGameAudioAndEngineCore()))
        return false;
    CallTrace::Note("initialize input");
    // Has to come before the menu reset, which asks whether a gamepad was opened.
    Input::Initialize();
    CallTrace::Note("load subtitles");
    Subtitles::LoadCatalog();

    CallTrace::Note("reset menus");
    Menu::ControllerState& menus = Menu::Controller();
    menus.galleryPosition[0] = 0;
    menus.galleryPosition[1] = 0;
    // Without a gamepad the mouse is what the player uses until a gamepad speaks.
    if (!Input::GamepadOpened())
        menus.mouseInUse = true;
    Menu::ResetMenuSounds();
    ResetScriptMenuRequests();
    Text::ScreenText::Clear();
    Text::ScreenTextGroup::ResetGroups();

    CallTrace::Note("create menu loader");
    // A loader left from an earlier start is destroyed first; the assignment below would otherwise
    // lose the only owning pointer to it.
    if (menuLoader)
        Resource::DestroyLoader(menuLoader);
    // The loader gets a raw pointer while the archive stays owned by its holder, so the loader
    // must be destroyed before the archive is unmounted. Teardown keeps that order.
    menuLoader = Resource::CreateLoader(vur::Archive::MainArchive().get());
    // The last step, so its result is the result of the whole start-up.
    return Step("check menu resources", CheckMenus());
}

// Runs only while engineCoreReady is set. The order goes from the users to what they use: the
// world and its objects first, then scripts, textures and navigation, then the resource loader,
// and last the decoders' registrations and the id maps.
void TearDownEngineCore() {
    AppState& app = App();
    CallTrace::Note("teardown world session");
    Movies::StopMovie();
    Movies::ClearState();
    // Shut before the world is unloaded and kept shut through everything below, so taking objects
    // apart raises no script events in a half-dismantled machine.
    AI::ScriptEventGate().store(false);
    World::UnloadCurrentWorld();
    World::Objects::ClearRegistry();
    DestroyDeferredReleaseRing();
    World::Containers::ClearRegistry();
    app.worldReloadRequested = true;
    World::EndWorldSession();
    AI::Media::ResetMedia(nullptr);
    Resource::Requests::Reset();
    AI::ClearFunctionTable();
    World::PersistentState::Clear();
    AI::ClearSavedVariables();
    Resource::Textures::ResetAnimationStates();
    Resource::Textures::ReleaseRegistry();
    World::Rewind::DestroyRecorder();
    World::ClearObjectHomeWorlds();
    AI::ClearTimedCalls();
    Resource::PurgeLoadedResources();
    FX::Particles::OwnedGraphics().clear();
    // Navigation takes its objects out of the loader's cache as it releases them, so it goes while the
    // loader still exists.
    Navigation::ReleaseAllResources();
    Navigation::FreeLists();
    Navigation::FlushPendingGrids();
    // A reference to the stored pointer itself, not a copy: setting it to null below also makes
    // Instance() answer null, so nobody gets the destroyed loader.
    Resource::GameResourceLoader*& loader = Resource::GameResourceLoader::Instance();
    Resource::DestroyLoader(loader);
    loader = nullptr;
    Resource::PackOpened() = false;
    // What the world decoders keep, and their registration.
    Resource::ReleaseTypedRecords();
    Resource::OwnedKeyLists().clear();
    Resource::LoadingWorld() = nullptr;
    Resource::CurrentTextureGroupKey() = -1;
    Animation::ClearTrackStates();
    // After this the decoders are no longer registered; the loader that could have called them was
    // destroyed above.
    Resource::ClearDeserializers();
    AI::ClearIdMap(AI::ObjectIdMap());
    AI::ClearIdMap(AI::WorldIdMap());
    World::PersistentState::Clear();
    // The machine's links that the set-up gave the navigation natives and the object registry.
    Navigation::ScriptMachine::InstalledServices() = {};
    World::Objects::SetBindingEventSender(nullptr);
    // Nothing is left that could hear an event: the gate stands open again as before start-up, so that a
    // later start-up in the same process (the tests run several) begins as the first one did.
    AI::ScriptEventGate().store(true);
    // Cleared last. A second Teardown then skips this whole function.
    app.engineCoreReady = false;
}

} // namespace

Resource::GameResourceLoader* MenuLoader() {
    return menuLoader;
}

Resource::GameResourceLoader* MenuLoaderReference() {
    return menuLoaderReference;
}

// Lets no exception out: a failing step and a thrown error both end as false, and a thrown one is
// logged here. The caller still has to run Teardown to release what was already up.
bool Startup(int argc, char** argv) {
    try {
        return RunStartup(argc, argv);
    } catch (const std::exception& error) {
        Log::ErrorFormatted("Engine initialization failed: %s", error.what());
        return false;
    } catch (...) {
        Log::ErrorFormatted("Engine initialization failed: %s", UnknownExceptionText);
        return false;
    }
}

// Goes roughly backwards through the start-up. Parts that may not exist are guarded by a flag, a
// null check or a query, and each flag is cleared with its part, so a start-up that stopped
// halfway and a repeated call both pass through.
void Teardown() {
    AppState& app = App();

    CallTrace::Note("teardown menus");
    Subtitles::DestroyFonts();
    app.loadingActive = false;
    // Dropped before the loader is destroyed further down: the loading screen draws only while
    // this reference is set, so it can no longer draw from a loader about to go.
    menuLoaderReference = nullptr;
    Menu::CloseMenus();
    Menu::Controller().menuLoader = nullptr;
    Menu::ResetMenuSounds();

    CallTrace::Note("teardown multiplayer");
    Multiplayer::EndMultiplayer();

    Menu::Controller().inGameMenuOpen = false;
    Menu::Controller().menuPause = false;
    Menu::Region() = -1;
    ResetScriptMenuRequests();
    Text::ScreenText::Clear();
    Text::ScreenTextGroup::ResetGroups();

    CallTrace::Note("teardown texts and fonts");
    // The empty set replaces the installed translations. Texts, fonts and menu images all go while
    // the renderer is still up.
    Text::InstallEngineTextTranslations({});
    UI::ClearFontSets();
    Text::ReleaseMenuFonts();

    CallTrace::Note("teardown menu resources");
    Menu::ReleaseMenuImages();
    // May be null here, when start-up stopped before creating the loader or when CheckMenus
    // already destroyed it.
    Resource::DestroyLoader(menuLoader);
    menuLoader = nullptr;

    CallTrace::Note("teardown subtitles");
    if (Subtitles::IsCatalogLoaded())
        Subtitles::ClearCatalog();
    Subtitles::ResetSelection();

    CallTrace::Note("teardown debug camera");
    Debug::RestoreCamera();
    Debug::SetFreeCameraEnabled(false);
    // The window is missing when start-up stopped before creating it. Otherwise the mouse is set
    // free from relative mode while the window still exists.
    if (Platform::MainWindow())
        Platform::SetRelativeMouseMode(Platform::MainWindow(), false);

    CallTrace::Note("teardown input");
    Input::Shutdown();

    // The core goes before the sound and the renderer, since unloading the world and stopping
    // movies comes ahead of losing the services beneath them.
    if (app.engineCoreReady)
        TearDownEngineCore();
    // Sound comes down from the top: the game's sound, then the session, and the audio services
    // only after both.
    if (app.gameSoundReady) {
        CallTrace::Note("teardown game sound");
        Audio::Session::ReleaseGameSound();
        app.gameSoundReady = false;
    }
    if (app.audioSessionReady) {
        CallTrace::Note("teardown audio session");
        Audio::Session::Destroy();
        app.audioSessionReady = false;
    }
    if (app.windStateReady) {
        CallTrace::Note("teardown wind state");
        FX::Wind::Shutdown(nullptr);
        app.windStateReady = false;
    }
    // Asks the pool itself; no flag in AppState tracks it.
    if (ScratchPoolExists()) {
        CallTrace::Note("teardown scratch pool");
        DestroyScratchPool();
    }
    if (app.audioServicesRunning) {
        CallTrace::Note("teardown audio services");
        Audio::StopServices();
        app.audioServicesRunning = false;
    }

    // The flag was set before the renderer started, so this block also runs for one that failed
    // halfway.
    if (app.rendererStarted) {
        CallTrace::Note("teardown renderer");
        app.rendererStarted = false;
        FX::ScreenEffects::ShutdownDefaults();
        // Marked not ready before a backend is shut down: ApplyGammaRamp is still installed as a
        // hook at this point and uploads to the device only while the renderer is ready.
        Render::SetRendererReady(false);
        World::CurrentProjectionSession() = nullptr;
        Render::ClearWarmUpQueue();
        Render::ResetSceneScratch();
        // Vulkan and Direct3D 9 are both shut down without asking which one was running.
        Render::Vulkan::Shutdown();
        Render::RestoreWindowTitle();
        // Textures are released while the renderer still exists; DestroyRenderer follows below.
        if (Resource::Textures::CurrentStore())
            Resource::Textures::ReleaseAll();
        Render::DX9::ShutdownImGuiBackend();
        Render::DX9::DestroyRenderer();
        Render::DX9::SetActive(false);
        Render::Flags().direct3D9Up = false;
        World::ReleaseViewProjection();
    }
    Debug::ShutdownDebugUi();

    // From here on the steps run even if no renderer was ever started. Assigning default values
    // puts the state back to where a later start-up in the same process expects it.
    World::CurrentScriptStateBlock() = World::ScriptStateBlock{};
    for (Render::MaterialAnimation::Entry& entry : Render::MaterialAnimation::Entries())
        Render::MaterialAnimation::DestroyEntry(entry);
    Render::MaterialAnimation::Entries().clear();
    FX::ResetScreenEffects();
    FX::Rift::ResetTransition();
    Render::DX9::ReleaseRiftPrograms();

    Render::Selection() = Render::RendererSelection{};
    Render::Flags() = Render::FrontEndFlags{};

    // Emptied first, then uninstalled, so that CurrentStore() still leads to the store while its
    // contents go.
    if (Resource::Textures::CurrentStore()) {
        CallTrace::Note("teardown texture store");
        Resource::Textures::ClearStore();
        Resource::Textures::InstallStore(nullptr);
    }
    if (Platform::MainWindow()) {
        CallTrace::Note("teardown window");
        Platform::DestroyMainWindow();
    }
    CallTrace::Note("teardown profiles");
    Profiles::ClearProfiles();
    vur::Archive::ClearLevelList();
    Text::UnloadTextLanguage();
    CallTrace::Note("teardown main archive");
    // By now the menus' loader and the core's loader are both destroyed, so no loader is left to
    // read from the archive.
    vur::Archive::UnmountMainArchive();
    app.startMap = StartMapRequest{};
    // The settings shut down while their hooks are still installed; the hooks are removed only
    // afterwards.
    Config::ShutdownSettings();
    RemoveServiceHooks();
    CallTrace::Note("teardown SDL");
    Platform::QuitSdl();
    CallTrace::Note("close log");
    // Opened as the first step and closed as the last, so everything above can still write to the
    // log.
    Log::Close();
}

} // namespace Engine::Core
