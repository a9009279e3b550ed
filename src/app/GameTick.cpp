/*
 * Runs one fixed step of the simulation and reports whether it finished. GameTick picks a step
 * mode, lets the scripts make their due calls and tells the world step simply whether the world
 * runs. StepWorld then updates the active worlds and hands those still alive, collected by token,
 * to a series of passes. A world reset or reload can be requested while a step is under way, so
 * the shared application state is polled between stages, and a false result ends the step early.
 * Sound and animated textures come last and are not reached in an interrupted step.
 */
#include "app/GameTick.h"

#include "ai/instances/Tracks.h"
#include "ai/machine/Machine.h"
#include "ai/machine/Registers.h"
#include "ai/natives/Countdowns.h"
#include "ai/natives/NativeState.h"
#include "animation/objects/AnimationPass.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/CallTrace.h"
#include "core/Clock.h"
#include "core/EffectsClock.h"
#include "core/Random.h"
#include "core/ScratchPool.h"
#include "core/config/Settings.h"
#include "core/StepPasses.h"
#include "fx/Effects.h"
#include "fx/rift/Transition.h"
#include "input/Input.h"
#include "menus/Menus.h"
#include "menus/ScriptMenus.h"
#include "movies/Movies.h"
#include "multiplayer/Race.h"
#include "profiles/RaceRecords.h"
#include "render/MaterialAnimation.h"
#include "render/Renderer.h"
#include "render/nodes/media/MediaTick.h"
#include "render/nodes/RenderManagerNode.h"
#include "resources/textures/TextureStore.h"
#include "world/components/water/Water.h"
#include "world/components/wind/Wind.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/frame/ObjectEffectsPass.h"
#include "world/frame/ObjectUpdatePass.h"
#include "world/rewind/Rewind.h"

#include <cmath>
#include <memory>
#include <memory_resource>
#include <vector>

namespace Engine::Core {
namespace {

bool RecorderPlaysBack() {
    const World::Rewind::Clock* recorder = World::Rewind::Current();
    return recorder && recorder->state >= 3 && recorder->state <= 5;
}

bool ResetOrReload() {
    return App().worldResetRequested || App().worldReloadRequested;
}

// A menu counts as soon as its transition starts, before it is the current one: pendingId is
// compared too, but only in the Opening and Revealing states, so an id left there in another state
// has no effect.
bool OpenOrOpening(int a, int b) {
    const Menu::ControllerState& menus = Menu::Controller();
    if (menus.page && (menus.currentId == a || menus.currentId == b))
        return true;
    return (menus.state == Menu::TransitionState::Opening ||
            menus.state == Menu::TransitionState::Revealing) &&
           (menus.pendingId == a || menus.pendingId == b);
}

void MediaTick() {
    CallTrace::Note("media tick");
    AI::Media::Tick();
}

void SoundStep() {
    const Clock::State& clock = Clock::Data();
    const float frameDelta = clock.gameFrameDelta;
    CallTrace::Note("sound step");
    Audio::Session::StepGameSound(static_cast<float>(clock.thisStepMicros) / 1'000'000.0f);
    Audio::Session::StepVoiceLines();
    // The scripts' time-scale blend, which the sound reads.
    AI::Natives::BlendValue::Current().Advance(frameDelta, CurrentGame());
    Audio::Session::Update();
    if (CurrentGame() == 0 || !RecorderPlaysBack())
        Audio::Session::TrimStartJournal(clock.gameMicros);
}

} // namespace

// The first test that holds decides. GameTick treats stopped and frozen alike and lets the world
// run just for StepRunning; the passes after the per-world update still run in the other two
// modes.
int SelectStepMode(bool movieFrame) {
    const AppState& app = App();
    const Menu::ControllerState& menus = Menu::Controller();
    const Multiplayer::RaceHooks* hooks = Multiplayer::ActiveRaceHooks();
    // A race can hold the world stopped, except while the first step is pending: raceStarted is
    // called after that step, so holding it back could keep the race from starting.
    if (!IsAppActive() || app.debugPaused || OpenOrOpening(15, 16) ||
        (!World::Session().firstStepPending && hooks && hooks->holdsWorldStopped &&
         hooks->holdsWorldStopped()))
        return StepStopped;

    // In game 2 an in-game menu opened under a time freeze does not itself freeze the step. A
    // movie, an overlay or a pending script menu still does.
    const bool inGameMenuKeepsTime =
        CurrentGame() == 2 && menus.inGameMenuOpen && Clock::Data().freezeDepth > 0;
    if (movieFrame || (Movies::IsActive() && !app.loadingActive) || menus.overlay ||
        Menu::ScriptRequests().pending ||
        (!inGameMenuKeepsTime && (Menu::IsInGameMenuContext() || menus.menuPause)))
        return StepFrozen;

    // A zero, negative, infinite or NaN time scale freezes the step.
    return std::isfinite(app.timeScale) && app.timeScale > 0.0f ? StepRunning : StepFrozen;
}

bool GameTick(bool movieFrame) {
    AppState& app = App();
    Input::StepScope input(Clock::Data().lastDue);

    // A movie frame, or a movie outside loading, skips the world part; a movie running while
    // loading is active does not.
    if (!movieFrame && !(Movies::IsActive() && !app.loadingActive)) {
        MediaTick();
        CallTrace::Note("timed calls");
        AI::RunDueTimedCalls();
        if (ResetOrReload() || app.clockResync)
            return false;

        const int mode = SelectStepMode(false);
        const bool worldRuns = mode == StepRunning;
        World::SessionState& session = World::Session();
        const bool firstStep = worldRuns && session.firstStepPending && !app.loadingActive;

        // The simulation's random state advances once a tick; the renderer's frames copy it.
        GameRandom& random = CurrentGameRandom();
        // Frozen and stopped ticks advance the seed too; movie ticks and ticks ended by the check
        // above do not.
        random.seed = AdvanceRandom(random.seed);
        random.copy = random.seed;

        if (!StepWorld(worldRuns, firstStep) || app.clockResync) {
            app.worldDrawn = false;
            return false;
        }
        if (firstStep) {
            // Cleared only after the world step completed: an interrupted first step stays pending
            // here and the race start is not announced for it.
            session.firstStepPending = false;
            Profiles::StartChariotRace();
            if (const Multiplayer::RaceHooks* hooks = Multiplayer::ActiveRaceHooks();
                hooks && hooks->raceStarted)
                hooks->raceStarted();
        }
        // A frozen step leaves the flag as it was, so a world already drawn stays marked while a
        // menu is open.
        if (mode == StepRunning)
            app.worldDrawn = true;
    }

    if (const World::Rewind::Clock* recorder = World::Rewind::Current(); recorder && recorder->state == 1) {
        CallTrace::Note("rewind capture");
        World::Rewind::LogicStep();
    }
    CallTrace::Note("countdowns");
    AI::Natives::AgeCountdowns();
    if (ResetOrReload())
        return false;
    if (Movies::IsActive())
        return true;
    if (Render::IsRendererReady() && Audio::Session::HasScheduler())
        SoundStep();
    CallTrace::Note("animated textures");
    Resource::Textures::StepAnimatedTextures();
    return true;
}

World::StepParameters MakeStepParameters(double unfrozenSeconds, bool playsBack) {
    const Clock::State& clock = Clock::Data();
    const World::Rewind::Clock* recorder = World::Rewind::Current();
    // playsBack was sampled before the worlds were updated, and the recorder may be gone since, so
    // it is tested again before the uses below.
    playsBack = playsBack && recorder;
    World::StepParameters step;
    step.delta = clock.gameFrameDelta;
    step.time = static_cast<float>(playsBack ? static_cast<double>(recorder->clockMicros) * 0.000001
                                             : Clock::GameSeconds());
    step.rewinding = playsBack;
    step.rewindRate = recorder ? recorder->playbackScale : 0.0f;
    // With a playback step of 16667 microseconds the signed step is about -0.0167; fabs makes it
    // negative whatever the sign of the stored value.
    if (!IsAppActive())
        step.signedDelta = 0.0f;
    else if (playsBack)
        step.signedDelta =
            -std::fabs(static_cast<float>(static_cast<double>(recorder->playbackStepMicros) * 0.000001));
    else
        step.signedDelta = clock.gameFrameDelta;
    step.clockSeconds = static_cast<float>(unfrozenSeconds);
    step.playerWorldKey = World::PlayerWorldKey();
    return step;
}

bool StepWorld(bool worldRuns, bool firstStep) {
    AppState& app = App();
    World::SessionState& session = World::Session();

    if (worldRuns && session.worldScriptInstance) {
        AI::EngineHooks& hooks = AI::CurrentEngineHooks();
        hooks.callerInstance = session.worldScriptInstance;
        hooks.tracksRunning = true;
        // The world's script runs without an object of its own.
        AI::Regs.currentObject = nullptr;
        AI::Regs.selectedObject = nullptr;
        CallTrace::Note("world script tracks");
        AI::RunInstanceTracks(session.worldScriptInstance);
        hooks.tracksRunning = false;
    }
    if (app.worldReloadRequested)
        return false;
    if (worldRuns) {
        if (app.worldResetRequested) {
            World::ResetWorldSession();
            Clock::Resync();
            app.worldResetRequested = false;
            session.deferredActivationRequested = false;
            return false;
        }
        if (session.deferredActivationRequested) {
            World::RunActivationEvents();
            session.deferredActivationRequested = false;
            // A reset raised by the activation events is discarded here; otherwise the check
            // inside the slot loop would end the step after the first active world.
            app.worldResetRequested = false;
        }
    }

    const Clock::State& clock = Clock::Data();
    const double stepSeconds = static_cast<double>(clock.thisStepMicros) / 1'000'000.0;
    const double unfrozenSeconds = Clock::UnfrozenGameSeconds();
    const bool playsBack = RecorderPlaysBack();
    {
        const Menu::ControllerState& menus = Menu::Controller();
        const bool noMenu = !menus.page && !menus.overlay && !Movies::IsActive();
        World::EffectsStepContext effectsContext(stepSeconds, unfrozenSeconds,
                                                 static_cast<std::int32_t>(Render::RenderWidth()),
                                                 static_cast<std::int32_t>(Render::RenderHeight()), noMenu);
        // Every list the step makes lives in its scratch arena, which takes its blocks from the scratch
        // pool: once the pool holds enough blocks, a step allocates nothing.
        StepScratch scratch;
        // The passes and lists below allocate from this arena. They are declared after scratch and
        // so destroyed before it, an order to keep when adding one.
        std::pmr::memory_resource* memory = &scratch.Arena();
        RenderManagerPass renderManager(memory);
        renderManager.frameDelta = clock.gameFrameDelta;
        const Config::VideoSettings& video = Config::CurrentSettings().video;
        renderManager.viewRect[2] = static_cast<float>(video.width);
        renderManager.viewRect[3] = static_cast<float>(video.height);
        WaterPass water(memory);
        water.stepSeconds = stepSeconds;
        WindPass wind(memory);
        wind.stepSeconds = stepSeconds;
        wind.gameSeconds = Clock::GameSeconds();
        ObjectPass objects(memory);
        EffectsPass effects(memory);
        effects.stepSeconds = stepSeconds;
        effects.frameDelta = clock.gameFrameDelta;
        effects.gameSeconds = unfrozenSeconds;
        std::pmr::vector<std::shared_ptr<vur::ziz::WorldContainer>> effectsLater(memory);
        Animation::AnimatedObjectPass animated(scratch.Arena());
        World::WorldStepShared shared(animated);

        // An update can add or remove slots. The count is fixed first, so a slot added meanwhile
        // waits for the next step, and the size is checked again for each index: if three slots
        // shrink to two during the first update, index 2 is skipped.
        const std::size_t count = session.slots.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (i >= session.slots.size())
                continue;
            // A copy, since a reference into slots could dangle once UpdateWorld changes them.
            const World::SessionSlot entry = session.slots[i];
            vur::ziz::WorldContainer* world = World::Containers::FromToken(entry.worldToken);
            if (!world || !entry.active)
                continue;
            // Keeps the container in memory through its own update, which may unload it; the live
            // check below then leaves it out of the later passes.
            const std::shared_ptr<vur::ziz::WorldContainer> owner =
                World::Containers::SharedFromPointer(world);
            if (worldRuns) {
                CallTrace::Note("update world");
                World::UpdateWorld(*world, scratch.Arena(), shared);
            }
            if (ResetOrReload())
                return false;
            if (!World::Containers::LiveGet(owner))
                continue;
            // Games other than 0 run a world's object effects straight after its update, before
            // water, wind and objects. Game 0 runs them after the object pass has gone over all
            // the worlds, hence the list.
            if (CurrentGame() != 0) {
                CallTrace::Note("object effects");
                World::RunObjectEffectsPass(effectsContext, *world);
            } else {
                effectsLater.push_back(owner);
            }
            const std::uint32_t token = World::Containers::TokenOf(world);
            renderManager.worlds.Add(token, owner);
            water.worlds.Add(token, owner);
            wind.worlds.Add(token, owner);
            objects.worlds.Add(token, owner);
            effects.worlds.Add(token, owner);
        }

        CallTrace::Note("water");
        FX::Water::UpdatePass(water);
        CallTrace::Note("wind");
        FX::Wind::UpdatePass(wind);

        const World::StepParameters step = MakeStepParameters(unfrozenSeconds, playsBack);
        CallTrace::Note("objects");
        World::ObjectUpdatePass::Run(objects, step);

        for (const auto& owner : effectsLater) {
            // The object pass may have unloaded a world. The list still holds its memory, so
            // liveness has to be looked up anew.
            if (World::Containers::LiveGet(World::Containers::SharedFromPointer(owner.get()))) {
                CallTrace::Note("object effects");
                World::RunObjectEffectsPass(effectsContext, *owner);
            }
        }

        if (app.mainLoopRunning) {
            EffectsClockState& effectsClock = EffectsClock();
            effectsClock.running = effectsContext.clockFlag ? 1 : 0;
            if (effectsContext.clockFlag) {
                effectsClock.seconds += effectsContext.stepSeconds;
                // Wraps within the hour: 3600.01 becomes 0.01. One subtraction is enough because a
                // step is far shorter than an hour.
                if (effectsClock.seconds > 3600.0)
                    effectsClock.seconds -= 3600.0;
            } else {
                effectsClock.seconds = 0.0;
            }
        }

        CallTrace::Note("effects");
        FX::UpdateEffects(effects);
        // Read after the updates, so a resync asked for during this step makes the race and the
        // rift treat it as not running.
        const bool runsWithoutResync = worldRuns && !app.clockResync;
        if (const Multiplayer::RaceHooks* hooks = Multiplayer::ActiveRaceHooks(); hooks && hooks->worldStep)
            hooks->worldStep(renderManager, runsWithoutResync);
        CallTrace::Note("rift");
        FX::Rift::UpdateTransition(runsWithoutResync, clock.gameFrameDelta);
        CallTrace::Note("render nodes");
        vur::ziz::RenderManagerNode::UpdateWorlds(renderManager, firstStep && !app.clockResync);
    }

    CallTrace::Note("uv animations");
    Render::AdvanceUvAnimations(stepSeconds, playsBack);
    // Reached only when no reset or reload cut the slot loop short, so an interrupted step leaves
    // the refresh request standing.
    if (worldRuns)
        session.broadphaseRefresh = false;
    return !ResetOrReload();
}

} // namespace Engine::Core
