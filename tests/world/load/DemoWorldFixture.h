// The demo folder's world, loaded as the main loop loads it: the demo main archive mounted, the demo
// game's natives registered, a world session over the game resource loader, and the texture store, the
// projection session and the wind registry that the start-up, the renderer and game audio make. Step()
// runs one world step of the world script; InSuper finds a loaded object of the super world by its
// resource key. The screen texts and the map screen record are put back as they were.
#pragma once

#include "ai/MachineFixture.h"
#include "ai/instances/Tracks.h"
#include "ai/natives/Registration.h"
#include "archive/MainArchive.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/StepPasses.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/TextureStore.h"
#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ResourceState.h"
#include "support/ScreenTextScope.h"
#include "support/ScriptMachineState.h"
#include "support/TempFolder.h"
#include "support/WorldSessionScope.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/decode/ObjectResourceFixture.h"
#include "world/frame/ObjectUpdatePass.h"
#include "world/packs/PackState.h"
#include "world/view/ProjectionSession.h"
#include "world/components/wind/Wind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <optional>

namespace Karnwick::Testing {

class DemoWorldThreaded : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        tables.emplace();
        // The natives registered are the configured game's: the demo game's, whatever ran before.
        ResetResourceState(DemoGame);
        Engine::AI::Natives::RegisterAll();
        ReleaseDecodedState();
        Engine::World::ResetPackState();
        savedClock = Engine::Core::Clock::Data();
        ASSERT_TRUE(Engine::Log::Open());
        DemoMainArchive(demoOptions).Write(folder.Path(), DemoGame);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        ASSERT_TRUE(Engine::Resource::CreateGameResourceLoader(vur::Archive::MainArchive().get()));
        session.emplace(Engine::Resource::GameResourceLoader::Instance());
        // What the program's renderer and game audio starts make: the CPU projection session that water
        // surfaces are placed with, and the wind registry.
        savedProjection = Engine::World::CurrentProjectionSession();
        projection.enabled = true;
        Engine::World::CurrentProjectionSession() = &projection;
        windWasReady = Engine::FX::Wind::IsInitialized();
        Engine::FX::Wind::Init();
        // The texture store the start-up makes: a world's texture pass reads its textures into it.
        ASSERT_TRUE(Engine::Resource::Textures::CreateStore());
    }
    void TearDown() override {
        session.reset();
        Engine::Resource::Textures::DestroyStore();
        if (!windWasReady)
            Engine::FX::Wind::Shutdown(nullptr);
        Engine::World::CurrentProjectionSession() = savedProjection;
        ReleaseDecodedState();
        Engine::World::ResetPackState();
        Engine::Core::Clock::Data() = savedClock;
        Engine::Log::Close();
        ResetResourceState();
        tables.reset();
        MachineTest::TearDown();
    }
    // One world step of the world script.
    void Step() {
        Engine::Core::Clock::Data().gameFrameDelta = 1.0f / 60.0f;
        ASSERT_TRUE(Engine::AI::RunInstanceTracks(Engine::World::Session().worldScriptInstance));
    }
    vur::ziz::GameObject* InSuper(std::uint32_t key) {
        for (const vur::ziz::ObjectEntry& entry : Engine::World::Session().superWorld->objects)
            if (entry.IsValid() && entry.object->resourceKey == key)
                return entry.object;
        return nullptr;
    }

    // One world step of the super world: its per-world update, then the per-object pass.
    void StepSuperWorld(float seconds) {
        vur::ziz::WorldContainer* world = Engine::World::Session().superWorld;
        std::pmr::unsynchronized_pool_resource scratch;
        Engine::World::UpdateWorld(*world, scratch);
        Engine::Core::ObjectPass pass(&scratch);
        pass.worlds.Add(Engine::World::Containers::TokenOf(world), Engine::World::Containers::SharedFromPointer(world));
        Engine::World::StepParameters step;
        step.delta = step.signedDelta = 1.0f / 60.0f;
        step.time = step.clockSeconds = seconds;
        Engine::World::ObjectUpdatePass::Run(pass, step);
    }

    // The world script opens the map screen and shows a text over it once half a second of game time
    // has passed: whatever a test leaves there goes when it ends.
    ScreenTextScope screenTexts;
    // The demo's variant, set before SetUp by a fixture of its own.
    DemoOptions demoOptions;
    TempFolder folder;
    Engine::Core::Clock::State savedClock;
    Engine::World::ProjectionSession projection;
    Engine::World::ProjectionSession* savedProjection = nullptr;
    bool windWasReady = false;
    std::optional<HandlerTablesGuard> tables;
    std::optional<WorldSessionScope> session;
};

} // namespace Karnwick::Testing
