// The race folder in-process: the menu controller's real pages over the folder's main archive and records
// file, driven with key events queued as the event pump queues them, the scripts' menu controllers
// receiving the requests. A chariot race is chosen from the main menu, run and recorded; a solo sprint
// runs from the solo page through its two sections to the result page and back.
#include "menus/MenuFixture.h"

#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "archive/GameDetection.h"
#include "core/AppState.h"
#include "core/Files.h"
#include "menus/MenuCommands.h"
#include "menus/PageFactory.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/NativeWatch.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/RaceTracker.h"
#include "multiplayer/Session.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/pages/ChariotRaces.h"
#include "profiles/RaceRecords.h"
#include "support/GameConfigScope.h"
#include "support/NativeHarness.h"
#include "support/ProfileFixtures.h"
#include "support/RaceFolder.h"
#include "support/TrueTypeFonts.h"
#include "support/WidgetFinder.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Text.h"
#include "world/containers/CurrentWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace race_folder_test {

namespace Menu = Engine::Menu;
namespace Profiles = Engine::Profiles;
namespace mp = Engine::Multiplayer;
namespace AI = Engine::AI;
using Karnwick::Testing::Int;

constexpr int Return = 40;
constexpr int Down = 81;
constexpr std::int32_t RaceCommandGroup = 0x44560001;
constexpr std::int32_t ReturnToFrontEndMessage = 4;
constexpr std::int32_t ChariotRaceFinishedMessage = 10010;

class RaceFolderTest : public Karnwick::Testing::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        previous_ = Menu::SetPageBuilderForTesting(nullptr);
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(
            std::vector<std::string>{Karnwick::Testing::DejaVuSansPath().string()});
        mp::SetNowMsForTesting(5000);
        // The harness works in a folder of its own (the working folder while it lives): the race folder.
        natives.emplace();
        raceFolder = Engine::Files::ResolvePath("");
        slot_ = AI::IdMapEntry(mp::AttachNativeId);
        ASSERT_LT(slot_, static_cast<std::uint32_t>(AI::LibrarySlotCount));

        // Start-up's detection and inspections, in the race folder.
        Karnwick::Testing::WriteRaceFolder(raceFolder);
        Engine::Core::App().gameIndex = vur::Archive::DetectGame(Engine::Files::ResolvePath(""));
        ASSERT_EQ(Engine::Core::App().gameIndex, Karnwick::Testing::RaceFolderGame);
        ASSERT_TRUE(Profiles::InspectChariotRaces());
        ASSERT_TRUE(Profiles::InspectMultiplayerMaps());
    }
    void TearDown() override {
        mp::EndMultiplayer();
        natives.reset();
        mp::SetNowMsForTesting(std::nullopt);
        Engine::World::SetCurrentWorldKey(0);
        Engine::UI::ClearFontSets();
        Engine::UI::EndTextFrame();
        Menu::SetPageBuilderForTesting(previous_);
        MenuTest::TearDown();
    }

    // The open page's id once its change has ended.
    static int OpenPage() {
        Ticks(5);
        return Menu::Controller().state == Menu::TransitionState::Idle && Menu::Controller().page
                   ? Menu::Controller().currentId
                   : -1;
    }
    static std::vector<std::string> PageTexts() {
        std::vector<std::string> texts;
        for (const Engine::UI::Text* text :
             Karnwick::Testing::FindWidgets<Engine::UI::Text>(Menu::Controller().page->Widgets()))
            texts.push_back(text->Label());
        return texts;
    }
    static bool Shows(const std::string& text) {
        const std::vector<std::string> texts = PageTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The race script's message to the race command group, from the world of a key.
    std::int32_t RaceMessage(std::uint32_t worldKey, std::uint32_t message) {
        Engine::World::SetCurrentWorldKey(worldKey);
        const Karnwick::Testing::NativeCall call =
            natives->Call(2, 16186, {Int(static_cast<std::int32_t>(message)), Int(RaceCommandGroup)});
        EXPECT_EQ(call.fatal, "");
        return call.pushes.empty() ? -12345 : call.pushes.back().Int();
    }
    AI::Handler Slot() const { return AI::LibraryTable[slot_]; }

    Karnwick::Testing::GameConfigScope config;
    std::optional<Karnwick::Testing::NativeHarness> natives;
    std::filesystem::path raceFolder;

private:
    Menu::PageBuilder previous_ = nullptr;
    std::uint32_t slot_ = 0;
    Karnwick::Testing::RaceContentScope raceContent_;
};

TEST_F(RaceFolderTest, AshgateInHardcoreFromTheMainMenuRunsAndIsRecorded) {
    EXPECT_TRUE(Profiles::ChariotRacesAvailable);
    EXPECT_EQ(Profiles::MultiplayerMapNames, (std::vector<std::string>{"s01", "m01"}));
    vur::ziz::GameObject& frontEnd = MenuController(FrontEndKey);
    vur::ziz::GameObject& inGame = MenuController(InGameKey);

    // Main menu: New Game (focused), Load Game (no saves: disabled), Options, Back, Extra Features.
    ASSERT_TRUE(Show(Menu::MainMenuId));
    for (int i = 0; i < 3; ++i)
        PressKey(Down);
    PressKey(Return);
    ASSERT_EQ(OpenPage(), 30);
    PressKey(Return); // "Chariot races" is the first entry of the extra features
    ASSERT_EQ(OpenPage(), 29);
    const auto* page = dynamic_cast<const Engine::UI::ChariotRaces*>(Menu::Controller().page.get());
    ASSERT_NE(page, nullptr);
    // The folder's records file, read from the working folder without an active profile.
    EXPECT_TRUE(Shows("Normal  01:23.456"));
    EXPECT_TRUE(Shows("Hardcore  --:--.---"));

    PressKey(Return); // Ashgate has the first focus
    ASSERT_TRUE(page->RaceChosen());
    PressKey(Down);
    PressKey(Return); // Hardcore
    Ticks(1, 1.0f / 60.0f);
    ASSERT_EQ(Delivered(frontEnd), 1u);
    EXPECT_EQ(frontEnd.resourceSlots.inbox->slots[0].id, Menu::StartMapRequest);
    EXPECT_EQ(frontEnd.resourceSlots.inbox->slots[0].argument, 31u);
    EXPECT_EQ(Profiles::SelectedRace.raceKey, 0x01000D51u);
    EXPECT_EQ(Profiles::SelectedRace.variant, 1);
    EXPECT_FALSE(Menu::IsActive());

    // The map's world is Ashgate: its first running step starts the race, which ends after 83.456789 s.
    Engine::World::SetCurrentWorldKey(0x01000D51);
    Profiles::StartChariotRace();
    ASSERT_EQ(Profiles::RaceSession().state, 1);
    Profiles::RaceSession().elapsedMicros = 83456789;
    const Karnwick::Testing::NativeCall finished =
        natives->Call(2, 16186, {Int(ChariotRaceFinishedMessage), Int(0)});
    ASSERT_EQ(finished.fatal, "");
    ASSERT_EQ(OpenPage(), 15);
    // Hardcore had no time: a first record, written beside the Normal one.
    EXPECT_TRUE(Shows("Ashgate - Race Finished"));
    EXPECT_TRUE(Shows("Time: 01.23.456"));
    EXPECT_TRUE(Shows("Mode: Hardcore"));
    EXPECT_TRUE(Shows("New Record!"));
    std::vector<Karnwick::Testing::RaceRecordFixture> expected = Karnwick::Testing::EmptyRaceRecords();
    expected[0] = {0x01000D51, 0, 83456, 83456};
    expected[1] = {0x01000D51, 1, 83456, 83456};
    const Karnwick::Testing::ByteVector bytes = Karnwick::Testing::ChariotRaceFileBytes(expected);
    EXPECT_EQ(Karnwick::Testing::ReadFileBytes(raceFolder / "ChariotRaces.dat"), std::string(bytes.begin(), bytes.end()));

    PressKey(Return); // "Exit to menu" has the first focus
    Ticks(1, 1.0f / 60.0f);
    ASSERT_EQ(Delivered(inGame), 1u);
    EXPECT_EQ(inGame.resourceSlots.inbox->slots[0].id, Menu::LeaveLevelRequest);
}

TEST_F(RaceFolderTest, ASoloSprintRunsFromTheSoloPageToItsResultAndBack) {
    vur::ziz::GameObject& frontEnd = MenuController(FrontEndKey);
    vur::ziz::GameObject& inGame = MenuController(InGameKey);
    ASSERT_TRUE(Show(4));
    Menu::Command::Post(Menu::Command::SoloRace("dv-sprint-1", "Ana"));
    Ticks(1, 1.0f / 60.0f);
    const mp::RaceHooks* hooks = mp::ActiveRaceHooks();
    ASSERT_NE(hooks, nullptr);
    ASSERT_TRUE(mp::SoloRaceActive());
    mp::RaceTracker& tracker = mp::CurrentRaceTracker();
    ASSERT_EQ(tracker.Route().size(), 2u) << "a sprint of two sections";
    ASSERT_EQ(Delivered(frontEnd), 1u);
    EXPECT_EQ(frontEnd.resourceSlots.inbox->slots[0].id, Menu::StartMapRequest);
    EXPECT_EQ(frontEnd.resourceSlots.inbox->slots[0].argument, mp::SectionTable()[tracker.Route()[0]].hookValue);

    // The level is loaded: the tick's hook marks it, the frame's hook lets the race state start it.
    EXPECT_FALSE(hooks->holdsWorldStopped()) << "the level is not loaded yet";
    hooks->raceStarted();
    EXPECT_TRUE(hooks->holdsWorldStopped()) << "loaded, held until the race state starts it";
    hooks->perFrame();
    EXPECT_EQ(tracker.Snapshot().phase, mp::RacePhase::Racing);
    EXPECT_FALSE(hooks->holdsWorldStopped());
    hooks->perFrame();

    // The first section through the race script, then the streaming reaches the second section.
    const auto section = [&](std::size_t position) { return mp::SectionTable()[tracker.Route()[position]]; };
    EXPECT_EQ(RaceMessage(section(0).currentWorldKey, mp::ProgressCode | 45), 0);
    EXPECT_EQ(RaceMessage(section(0).currentWorldKey, mp::ProgressCode | 90), 0);
    EXPECT_TRUE(hooks->zoneCondition(section(1).worldKey));
    hooks->zoneEntered(section(1).worldKey);
    EXPECT_EQ(Slot(), &mp::WatchedNativeHandler) << "the attach native is watched in the new section";
    const std::uint64_t generation = mp::NativeWatch().generation;
    hooks->zoneEntered(section(1).worldKey);
    EXPECT_EQ(mp::NativeWatch().generation, generation) << "the start point taken again starts no second watch";
    EXPECT_EQ(RaceMessage(section(1).currentWorldKey, mp::ProgressCode | 90), 0);
    EXPECT_EQ(tracker.Snapshot().phase, mp::RacePhase::Finished);

    // The next frame ends the watch and opens the result page, once.
    hooks->perFrame();
    EXPECT_EQ(mp::NativeWatch().savedHandler, nullptr) << "the watch ends with the race";
    EXPECT_NE(Slot(), &mp::WatchedNativeHandler);
    ASSERT_EQ(OpenPage(), 16);
    hooks->perFrame();
    EXPECT_EQ(Menu::Controller().currentId, 16);
    EXPECT_EQ(Menu::Controller().state, Menu::TransitionState::Idle) << "not opened again";

    // Back to the maps: the level is left with the solo page waiting for the front end.
    Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::ReturnToMaps));
    Ticks(1, 1.0f / 60.0f);
    ASSERT_EQ(Delivered(inGame), 1u);
    EXPECT_EQ(inGame.resourceSlots.inbox->slots[0].id, Menu::LeaveLevelRequest);
    EXPECT_EQ(mp::ActiveRaceHooks(), nullptr) << "leaving the level ends the race";
    EXPECT_FALSE(mp::SoloRaceActive());
    EXPECT_TRUE(mp::PendingReturn().pending);
    const Karnwick::Testing::NativeCall back = natives->Call(2, 16186, {Int(ReturnToFrontEndMessage), Int(0)});
    ASSERT_EQ(back.fatal, "");
    EXPECT_EQ(OpenPage(), 4);
    EXPECT_FALSE(mp::PendingReturn().pending);
}

} // namespace race_folder_test
