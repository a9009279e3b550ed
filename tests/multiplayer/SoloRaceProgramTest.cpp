// A solo sprint in the race folder as the program runs it: the program's own start-up, world reloads and
// frames. The solo page posts the race; the front-end controller answers its start request with the first
// section's level; its controller reports the section complete through the race command
// group of the UI-command native and places the zone toward the second section for the zone's owner; told
// that the player entered the zone (what the streaming choice does when the player crosses it), the
// world's script loads the second section's level, whose controller finishes the race. The result page comes,
// and leaving the level brings the front end back on the solo page. Start-up, about a hundred frames and
// teardown.
#include "ai/code/LoadedResources.h"
#include "ai/hooks/HookTerms.h"
#include "ai/instances/Instance.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "ai/objects/MenuBridge.h"
#include "app/Frame.h"
#include "app/MainLoop.h"
#include "app/RaceFolderProgram.h"
#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/Menus.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/NativeWatch.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/RaceTracker.h"
#include "render/Screenshot.h"
#include "support/RaceWorldKit.h"
#include "support/ScreenshotCatcher.h"
#include "support/TestImage.h"
#include "world/containers/Containers.h"
#include "world/containers/CurrentWorld.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/ObjectRegistry.h"
#include "world/streaming/StreamingZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace solo_race_program_test {

namespace Menu = Engine::Menu;
namespace mp = Engine::Multiplayer;
namespace Objects = Engine::World::Objects;
using Engine::World::Streaming::StreamingZone;

class SoloRaceProgramTest : public Karnwick::Testing::RaceFolderProgramTest {
protected:
    void TearDown() override {
        RaceFolderProgramTest::TearDown();
        // A race left running by a failed check ends here, the attach native put back.
        mp::ResetRaceState();
    }

    // Runs frames (1/60 s each) until the condition holds; false after the limit.
    bool FramesUntil(const std::function<bool()>& condition, int limit = 600) {
        for (int frame = 0; frame < limit; ++frame) {
            if (condition())
                return true;
            ticks.AdvanceMicros(1'000'000 / 60);
            Engine::Core::MainLoopTurn();
        }
        return condition();
    }
    static bool PageOpen(int id) {
        return Menu::Controller().state == Menu::TransitionState::Idle && Menu::Controller().page &&
               Menu::Controller().currentId == id;
    }
    static const vur::ziz::GameObject* Loaded(std::uint32_t key) {
        auto* object = static_cast<const vur::ziz::GameObject*>(Engine::AI::LoadedResource(key));
        return Objects::TokenOf(object) != 0 ? object : nullptr;
    }
    // The streaming zone whose owner is alive, in any live world.
    static const StreamingZone* OwnedZone() {
        const vur::ziz::GameObject* owner = nullptr;
        for (const std::uint8_t index : mp::FindCourse("dv-sprint-1")->Route())
            if (const vur::ziz::GameObject* o = Loaded(mp::SectionTable()[index].worldKey))
                owner = o;
        if (!owner || !owner->homeWorld)
            return nullptr;
        for (const auto& zone : owner->homeWorld->streamingZones)
            if (zone && zone->ownerToken == Objects::TokenOf(owner))
                return zone.get();
        return nullptr;
    }

    Karnwick::Testing::ManualTicks ticks;
};

TEST_F(SoloRaceProgramTest, TheSprintRunsThroughBothSectionsToItsResultAndBackToTheSoloPage) {
    const mp::Course& course = *mp::FindCourse("dv-sprint-1");
    const mp::RaceSection& first = mp::SectionTable()[course.Route()[0]];
    const mp::RaceSection& second = mp::SectionTable()[course.Route()[1]];
    ASSERT_TRUE(StartUp());
    // The start world's script returns to the front end: the page of a folder without profiles opens.
    ASSERT_TRUE(FramesUntil([] { return PageOpen(1); }));
    ASSERT_NE(Engine::AI::MenuControllerObject(false), nullptr) << "the front end's controller is loaded";

    ASSERT_TRUE(Menu::OpenMenu(4, Menu::OpenMode::Forward));
    ASSERT_TRUE(FramesUntil([] { return PageOpen(4); }));
    Menu::Command::Post(Menu::Command::SoloRace("dv-sprint-1", "Ana"));

    // The front-end controller answers its start request with the first section's level: the race starts
    // on its first running step.
    ASSERT_TRUE(FramesUntil([] { return mp::ActiveRaceHooks() != nullptr; }, 5));
    const mp::RaceTracker& tracker = mp::CurrentRaceTracker();
    ASSERT_TRUE(FramesUntil([&] { return tracker.Snapshot().phase == mp::RacePhase::Racing; }))
        << Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_EQ(Engine::World::CurrentWorldKey(), first.currentWorldKey);
    EXPECT_NE(Loaded(first.keyA), nullptr) << "the mount";
    EXPECT_NE(Loaded(first.keyB), nullptr) << "the controller";
    EXPECT_NE(Engine::AI::MenuControllerObject(true), nullptr) << "the in-game controller";
    EXPECT_FALSE(Menu::IsActive());

    // The first section's controller reports it complete.
    const mp::PlayerRecord& player = tracker.Snapshot().players[tracker.Slot()];
    ASSERT_TRUE(FramesUntil([&] { return player.sectionProgress == 90; }, 30));
    EXPECT_EQ(player.checkpoint, 0);
    // The program's own picture of the race display (F12), kept for people: the software device's.
    {
        Karnwick::Testing::ScreenshotCatcher catcher;
        Engine::Render::ScreenshotRequested() = true;
        ASSERT_TRUE(FramesUntil([&] { return catcher.Count() > 0; }, 10));
        // The back buffer's alpha is not the picture's: kept opaque.
        std::vector<std::uint32_t> pixels = catcher.Pixels();
        for (std::uint32_t& pixel : pixels)
            pixel |= 0xFF000000u;
        // A solo race shows its bar at the top and no text: the rest of the (black) level stays black.
        const std::uint32_t width = catcher.Last().width, height = catcher.Last().height;
        std::size_t lit = 0;
        for (std::uint32_t y = height / 8; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                lit += (pixels[std::size_t{y} * width + x] & 0xFFFFFFu) != 0 ? 1 : 0;
        EXPECT_EQ(lit, 0u);
        Karnwick::Testing::TestImage(width, height, std::move(pixels)).Write("dx9-solo-race-program");
    }

    // The zone toward the second section, owned by an object of its world key.
    ASSERT_TRUE(FramesUntil([] { return OwnedZone() != nullptr; }, 30));
    const StreamingZone* zone = OwnedZone();
    EXPECT_EQ(Objects::LiveFromToken(zone->ownerToken)->resourceKey, second.worldKey);
    EXPECT_EQ(zone->packKey, second.currentWorldKey);
    // The player crosses it: the streaming choice hands the owner's key to the race, then tells the zone's
    // objects (the controller), whose message the world's script answers with the second section's level.
    const mp::RaceHooks* hooks = mp::ActiveRaceHooks();
    ASSERT_TRUE(hooks->zoneCondition(second.worldKey));
    hooks->zoneEntered(second.worldKey);
    EXPECT_EQ(Engine::AI::LibraryTable[Engine::AI::IdMapEntry(mp::AttachNativeId)], &mp::WatchedNativeHandler)
        << "the attach native is watched in the new section";
    zone->SendEnterMessages();
    ASSERT_TRUE(FramesUntil([&] { return Engine::World::CurrentWorldKey() == second.currentWorldKey; }, 30));
    EXPECT_NE(Loaded(second.keyA), nullptr);
    const vur::ziz::GameObject* controller = Loaded(second.keyB);
    ASSERT_NE(controller, nullptr);
    // What the watch reads of the section's controller: its busy variable, an int, idle.
    ASSERT_NE(controller->aiInstance, nullptr);
    const std::uint8_t* busy = Engine::AI::Hooks::InstanceVariable(
        *controller->aiInstance, mp::ControllerBusyVariable, mp::ControllerBusyKind);
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy[0] | busy[1] | busy[2] | busy[3], 0);

    // The second section's controller reports it complete: the race is finished and its result shown.
    ASSERT_TRUE(FramesUntil([] { return PageOpen(16); }, 60));
    EXPECT_EQ(tracker.Snapshot().phase, mp::RacePhase::Finished);
    EXPECT_EQ(player.checkpoint, 1);
    EXPECT_TRUE(player.finished);
    EXPECT_NE(Engine::AI::LibraryTable[Engine::AI::IdMapEntry(mp::AttachNativeId)], &mp::WatchedNativeHandler)
        << "the watch ends with the race";

    // Back to the maps: the in-game controller leaves the level and the front end opens on the solo page.
    Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::ReturnToMaps));
    ASSERT_TRUE(FramesUntil([] { return PageOpen(4); }, 120)) << Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_EQ(mp::ActiveRaceHooks(), nullptr);
    EXPECT_FALSE(mp::PendingReturn().pending);
    EXPECT_NE(Engine::AI::MenuControllerObject(false), nullptr)
        << "the front end's controller, for the next race";

    // Nothing went wrong on the way (SDL's dummy driver has no Vulkan: Direct3D 9 after Vulkan's errors).
    const std::string log = LogAfterVulkanFallback();
    for (const char* level : {"[warn", "[error]", "[critical]"})
        EXPECT_EQ(log.find(level), std::string::npos) << level << "\n" << log;
}

} // namespace solo_race_program_test
