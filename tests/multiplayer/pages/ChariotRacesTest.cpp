// The chariot race page driven like the menu controller drives it, with SDL events read back through the
// platform layer: the records it shows, choosing a race and a mode by pointer, keys and gamepad, going
// back, and the left stick turned into d-pad moves.
#include "multiplayer/pages/ChariotRaces.h"

#include "input/Input.h"
#include "multiplayer/pages/RacePagesFixture.h"
#include "support/EventScript.h"
#include "support/PageHarness.h"
#include "support/VirtualGamepad.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace chariot_races_test {

using namespace Karnwick::Testing;
using Engine::Menu::CommandKind;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Engine::UI::Button;
using Engine::UI::ChariotRaces;

// Posted() gives each menu command as a row of three integers, kind first, so the kinds are kept
// as integers to compare against.
constexpr std::int64_t LoadMap = static_cast<std::int64_t>(CommandKind::LoadMap);
constexpr std::int64_t Action = static_cast<std::int64_t>(CommandKind::Action);

// Ashgate Normal best 83456 ms (01:23.456), Sewer Hardcore best 61000 ms (01:01.000), the rest none.
std::vector<RaceRecordFixture> Records() {
    // One row per race and mode, mode 0 (Normal) before mode 1 (Hardcore), with the best time
    // last. 83456 ms is 1 min 23 s and 456 ms. A best of 0 means no time and is shown as dashes.
    return {{0x01000D51, 0, 90000, 83456}, {0x01000D51, 1, 0, 0}, {0x02000D8E, 0, 0, 0},
            {0x02000D8E, 1, 61000, 61000}, {0x0700F677, 0, 0, 0}, {0x0700F677, 1, 0, 0}};
}

class ChariotRacesTest : public RacePagesTest {
protected:
    void SetUp() override {
        RacePagesTest::SetUp();
        // Written before a page is built, so every test starts from these records unless it
        // replaces the file.
        folder.Write("ChariotRaces.dat", ChariotRaceFileBytes(Records()));
    }

    // Builds the page and lays it out with its first focus taken.
    void Open() {
        page = std::make_unique<ChariotRaces>();
        harness.emplace(*page);
        // The focus is read back from the pointer's position, so the pointer starts from a fixed
        // place and the page's first focus then moves it.
        harness->SetPointer({0.0f, 0.0f}, false);
        harness->Layout();
        harness->Frame();
    }
    // Events of the script: gamepad arrivals reach the input devices first, as the event pump does.
    int Send(EventScript& script) {
        // Counts the events the page consumed.
        int used = 0;
        for (const Event& event : script.Take()) {
            if (event.kind == EventKind::GamepadAdded || event.kind == EventKind::GamepadRemoved)
                Engine::Input::HandleEvent(event);
            used += harness->Send(event) ? 1 : 0;
        }
        // One frame after the whole script, not one per event. Keys queued together, such as
        // Right, Right, Return, must therefore each take effect when their event is handled.
        harness->Frame();
        return used;
    }

    // The three race pictures, the visible mode buttons and the footer's Back, in drawing order.
    VisibleWidgets Visible() const { return VisibleWidgets(page->Widgets()); }
    // Drawing order equals race order, so an index here is a race: 0 Ashgate, 1 Sewer, 2 Canyon.
    std::vector<Button*> Images() const {
        std::vector<Button*> images;
        for (Button* button : Visible().buttons)
            if (button->IsImageButton())
                images.push_back(button);
        return images;
    }
    // nth counts down only on a matching label, because the earlier conditions stop the expression
    // first. 0 gives the first match, and null is returned when there are fewer matches.
    Button* TextButton(const std::string& label, std::size_t nth = 0) const {
        for (Button* button : Visible().buttons)
            if (!button->IsImageButton() && button->Label() == label && nth-- == 0)
                return button;
        return nullptr;
    }
    // The footer's Back: the one text button with a prompt.
    Button* BackButton() const {
        // A negative promptAction means the button carries no prompt glyph.
        for (Button* button : Visible().buttons)
            if (button->promptAction >= 0)
                return button;
        return nullptr;
    }
    // The race whose picture holds the pointer; -1 when none does.
    int FocusedImage() const {
        // Moving the focus takes the pointer along, so the picture under the pointer is the
        // focused one. A picture that has no bounds yet is passed over.
        const std::vector<Button*> images = Images();
        for (std::size_t i = 0; i < images.size(); ++i)
            if (const std::optional<Engine::UI::Rect> bounds = images[i]->Bounds();
                bounds && Engine::UI::RectContains(*bounds, harness->Pointer()))
                return static_cast<int>(i);
        return -1;
    }
    bool Focused(const Button* button) const {
        // A null button or one that is not laid out counts as not focused, so the result of
        // TextButton can be passed in directly.
        const std::optional<Engine::UI::Rect> bounds = button ? button->Bounds() : std::nullopt;
        return bounds && Engine::UI::RectContains(*bounds, harness->Pointer());
    }
    Engine::UI::Point WindowCentre(const Button* button) const {
        // Script clicks are given in window coordinates while widgets are laid out in the page's
        // own, hence the conversion. The bounds are used without a check: the button must exist
        // and be laid out.
        return harness->ToWindow(Engine::UI::RectCentre(*button->Bounds()));
    }

    // Declared before the harness, which is built over *page, so the harness is destroyed first at
    // the end of a test.
    std::unique_ptr<ChariotRaces> page;
    std::optional<PageHarness> harness;
};

TEST_F(ChariotRacesTest, ShowsTheBestTimesOfEachRaceInItsModeColours) {
    Open();
    const VisibleWidgets visible = Visible();
    // Ten texts: the title, then for each of the three races its name and two times. Other tests
    // rely on this order and count.
    EXPECT_EQ(visible.Labels(), (std::vector<std::string>{"Chariot races", "Ashgate", "Normal  01:23.456",
                                                          "Hardcore  --:--.---", "Sewer", "Normal  --:--.---",
                                                          "Hardcore  01:01.000", "Canyon",
                                                          "Normal  --:--.---", "Hardcore  --:--.---"}));
    const Engine::UI::Text* normal = visible.Find("Normal  01:23.456");
    const Engine::UI::Text* hardcore = visible.Find("Hardcore  01:01.000");
    ASSERT_TRUE(normal && hardcore);
    EXPECT_EQ(normal->Style().colour, 0xFFEBEBEBu);
    EXPECT_EQ(hardcore->Style().colour, 0xFFD23737u);
    EXPECT_NEAR(normal->Style().size, 0.0229167f, 1e-6f);
    EXPECT_EQ(normal->Style().alignment, 1);
    EXPECT_EQ(normal->Style().shadow, 1);

    // Only the pictures and the footer's Back are buttons until a race is chosen.
    ASSERT_EQ(Images().size(), 3u);
    // Three pictures and Back make four. A mode button that was visible already would raise the
    // count.
    EXPECT_EQ(Visible().buttons.size(), 4u);
    Button* back = BackButton();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->promptAction, 1) << "the East button's glyph";
    // Moves by direction skip Back. It is reached through its prompt's button, Escape or a click.
    EXPECT_EQ(back->IsFocusable(), false);
    EXPECT_EQ(FocusedImage(), 0) << "the first focus is on Ashgate (map 31)";
}

TEST_F(ChariotRacesTest, ARaceChosenByPointerKeysOrPadOpensItsModesWithFocusOnNormal) {
    struct Case {
        const char* name;
        int way; // 0 click, 1 Return, 2 the pad's South button
    };
    // Every way runs against a new page and a new pad, so nothing chosen in one case carries over
    // into the next.
    for (const Case& c : {Case{"click", 0}, Case{"Return", 1}, Case{"pad South", 2}}) {
        SCOPED_TRACE(c.name);
        VirtualGamepad pad;
        ASSERT_TRUE(pad.Ok());
        OpenPad(pad.Id());
        Open();
        EventScript script;
        // Sewer: the second picture.
        script.Key(Scancode::Right);
        // Sent on its own, so the focus has settled on Sewer before the choice. The key and pad
        // cases act on the focused picture, while the click names its place itself.
        Send(script);
        ASSERT_EQ(FocusedImage(), 1);
        if (c.way == 0) {
            const Engine::UI::Point at = WindowCentre(Images()[1]);
            script.Click(1, at.x, at.y);
        } else if (c.way == 1) {
            script.Key(Scancode::Return);
        } else {
            script.PadPress(pad, PadButtons::South);
        }
        Send(script);
        ASSERT_TRUE(page->RaceChosen());
        EXPECT_EQ(page->SelectedRace(), 1u);
        // Eight texts where there were ten: only Sewer's two times are gone, its name stays.
        EXPECT_EQ(
            Visible().Labels(),
            (std::vector<std::string>{"Chariot races", "Ashgate", "Normal  01:23.456", "Hardcore  --:--.---",
                                      "Sewer", "Canyon", "Normal  --:--.---", "Hardcore  --:--.---"}))
            << "the chosen column's times give way to its mode buttons";
        Button* normal = TextButton("Normal");
        Button* hardcore = TextButton("Hardcore");
        ASSERT_TRUE(normal && hardcore);
        EXPECT_TRUE(Focused(normal));
        EXPECT_EQ(hardcore->normalColour, 0xFFD23737u);
        EXPECT_EQ(hardcore->highlightColour, 0xFFFF5A5Au);
        EXPECT_EQ(Images()[1]->selected, 1) << "the open race's picture is drawn highlighted";
        // Choosing a race changes only the page. A command is posted when a mode is chosen.
        EXPECT_TRUE(Posted().empty());

        // No picture is reached by direction now, by keys or by the d-pad: moves stay on the two modes.
        for (int key : {Scancode::Left, Scancode::Up, Scancode::Right, Scancode::Up}) {
            script.Key(key);
            Send(script);
            EXPECT_EQ(FocusedImage(), -1) << key;
            EXPECT_TRUE(Focused(normal) || Focused(hardcore)) << key;
        }
        for (int button : {PadButtons::DpadUp, PadButtons::DpadLeft, PadButtons::DpadRight}) {
            script.PadPress(pad, button);
            Send(script);
            EXPECT_EQ(FocusedImage(), -1) << button;
            EXPECT_TRUE(Focused(normal) || Focused(hardcore)) << button;
        }
        // Page and harness go before the virtual pad leaves its scope at the end of this round.
        page.reset();
        harness.reset();
    }
}

TEST_F(ChariotRacesTest, BackWithARaceChosenReturnsToItsPictureAndWithNoneLeavesThePage) {
    struct Case {
        const char* name;
        int way; // 0 Escape, 1 the pad's East button, 2 the footer's Back clicked
    };
    for (const Case& c : {Case{"Escape", 0}, Case{"pad East", 1}, Case{"footer Back", 2}}) {
        SCOPED_TRACE(c.name);
        VirtualGamepad pad;
        ASSERT_TRUE(pad.Ok());
        OpenPad(pad.Id());
        Open();
        EventScript script;
        // Two moves right from Ashgate reach Canyon, index 2, and Return opens it.
        script.Key(Scancode::Right).Key(Scancode::Right).Key(Scancode::Return);
        Send(script);
        ASSERT_TRUE(page->RaceChosen());
        // The same gesture is used twice: the first time it closes the chosen race, the second
        // time it leaves the page. Back's place is looked up on each call, since the page has
        // changed in between.
        const auto back = [&] {
            if (c.way == 0) {
                script.Key(Scancode::Escape);
            } else if (c.way == 1) {
                script.PadPress(pad, PadButtons::East);
            } else {
                const Engine::UI::Point at = WindowCentre(BackButton());
                script.Click(1, at.x, at.y);
            }
            Send(script);
        };
        back();
        EXPECT_FALSE(page->RaceChosen());
        EXPECT_EQ(FocusedImage(), 2) << "the focus returns to Canyon";
        EXPECT_EQ(Visible().Labels().size(), 10u) << "every column shows its times again";
        EXPECT_EQ(Images()[2]->selected, 0);
        // Closing a race is no menu command, so the controller must not hear of the first step.
        EXPECT_TRUE(Posted().empty());
        script.Key(Scancode::Left);
        Send(script);
        EXPECT_EQ(FocusedImage(), 1) << "the pictures are reached by direction again";

        back();
        EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{Action, 0, 0}})) << "GoBack";
        // The command list belongs to the global controller and outlives the page. Left filled, it
        // would break the check for no commands in the next case.
        Engine::Menu::Controller().commands.clear();
        page.reset();
        harness.reset();
    }
}

TEST_F(ChariotRacesTest, AModeButtonPostsLoadMapWithTheRacesMapAndTheMode) {
    Open();
    EventScript script;
    // Ashgate, then Hardcore below Normal.
    script.Key(Scancode::Return).Key(Scancode::Down).Key(Scancode::Return);
    // Return opens Ashgate with the focus on Normal, Down moves to Hardcore and the second Return
    // presses it, which gives {LoadMap, 31, 1}.
    Send(script);
    // Canyon, then Normal clicked.
    page->Back();
    // Back was called directly and not through Send, so no frame followed it. The widgets are laid
    // out here before the next keys have to find the pictures.
    harness->Layout();
    // Back returned the focus to Ashgate, so two moves right lead to Canyon.
    script.Key(Scancode::Right).Key(Scancode::Right).Key(Scancode::Return);
    Send(script);
    const Engine::UI::Point at = WindowCentre(TextButton("Normal"));
    script.Click(1, at.x, at.y);
    Send(script);
    // Each row holds the command, the race's map and the mode. Race order and map number differ:
    // the first race is map 31, the third map 30.
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{LoadMap, 31, 1}, {LoadMap, 30, 0}}));

    // Without the race content a mode button posts nothing.
    Engine::Menu::Controller().commands.clear();
    Engine::Profiles::ChariotRacesAvailable = false;
    // The page was built while the content was still available and its button is still there, so
    // this shows that the flag is checked at the press too. The point is the same because nothing
    // moved since the last click.
    script.Click(1, at.x, at.y);
    Send(script);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(ChariotRacesTest, RecordsComeFromTheActiveProfileElseTheWorkingFolderAndBadFilesShowNoTimes) {
    const ByteVector good = ChariotRaceFileBytes(Records());
    ByteVector badCrc = good;
    // One flipped bit keeps the length right but no longer fits the file's checksum.
    badCrc[20] ^= 0x01;
    // One byte short of the whole 156 byte file.
    const ByteVector truncated(good.begin(), good.end() - 1);
    struct Case {
        const char* name;
        ByteVector file;
        bool profile;
        const char* ashgateNormal;
    };
    for (const Case& c : {Case{"working folder", good, false, "Normal  01:23.456"},
                          Case{"profile folder", good, true, "Normal  01:23.456"},
                          Case{"bad CRC", badCrc, false, "Normal  --:--.---"},
                          Case{"155 bytes", truncated, false, "Normal  --:--.---"}}) {
        SCOPED_TRACE(c.name);
        // The profile state is global and the folder is shared by all cases, so both are emptied.
        // Otherwise a good file from an earlier case could supply the times.
        Engine::Profiles::ClearProfiles();
        std::filesystem::remove(folder / "ChariotRaces.dat");
        std::filesystem::remove_all(folder / "Ann");
        if (c.profile) {
            // The working folder has no file in this case, so the times can come only from the
            // profile's folder.
            folder.Write("Ann/ChariotRaces.dat", c.file);
            Engine::Profiles::SetActiveProfile("Ann", folder / "Ann/Profile.DAT", 0);
        } else {
            folder.Write("ChariotRaces.dat", c.file);
            // Ann's folder exists but is not the active profile. Its empty records would show
            // dashes, so the working folder case fails if the page reads the wrong file.
            folder.Write("Ann/ChariotRaces.dat", ChariotRaceFileBytes(EmptyRaceRecords()));
        }
        Open();
        const VisibleWidgets visible = Visible();
        // A file that cannot be read still gives the full page; only the times are missing. The
        // count also guards the fixed indexes below.
        ASSERT_EQ(visible.texts.size(), 10u);
        EXPECT_EQ(visible.texts[2]->Label(), c.ashgateNormal);
        // Cases expecting dashes check every time line. Index 0 is the title and 1, 4 and 7 are
        // the race names, which leaves 2, 3, 5, 6, 8 and 9.
        if (std::string(c.ashgateNormal).find("--") != std::string::npos)
            for (std::size_t i : {2u, 3u, 5u, 6u, 8u, 9u})
                EXPECT_NE(visible.texts[i]->Label().find("--:--.---"), std::string::npos) << i;
    }
    // The log is closed before it is read back and opened again afterwards, so whatever logs later
    // finds it open.
    Engine::Log::Close();
    EXPECT_NE(ReadLog().find("Chariot Races: unable to read records from"), std::string::npos)
        << "the reader's own warning";
    ASSERT_TRUE(Engine::Log::Open());
}

TEST_F(ChariotRacesTest, WithoutTheRaceContentThePageIsEmpty) {
    Engine::Profiles::ChariotRacesAvailable = false;
    // Built without Open, since there is nothing to lay out. The flag has to be cleared first
    // because the constructor decides what widgets exist.
    const ChariotRaces page;
    EXPECT_TRUE(page.Widgets().empty());
}

TEST_F(ChariotRacesTest, TheLeftStickMovesTheFocusOncePerPush) {
    VirtualGamepad pad;
    ASSERT_TRUE(pad.Ok());
    OpenPad(pad.Id());
    Open();
    EventScript script;
    script.PadAxis(pad, 0, 0); // opens the pad as a game controller
    Send(script);
    ASSERT_TRUE(Engine::Input::IsOpenGamepad(pad.Id()));
    ASSERT_EQ(FocusedImage(), 0);

    struct Step {
        int axis;
        std::int16_t value;
        int focus; // the race picture focused afterwards
    };
    // A push moves the focus once and sets a latch, which holds until the stick falls below 8000.
    // So 17000 goes from 0 to 1, then 17100 and 20000 do nothing, 7999 releases, and the next
    // 17000 goes to 2. The threshold for a push lies above 12000, which leaves a gap where small
    // wobbles neither move nor release.
    const Step steps[] = {
        {0, 17000, 1},                 // right once
        {0, 17100, 1},                 // held (SDL reports changes only)
        {0, 20000, 1},                 // pushed further
        {0, 7999, 1},                  // released below 8000
        {0, 17000, 2},                 // a new push
        {0, 0, 2},      {0, 12000, 2}, // the latch is clear, but 12000 is no push
        {0, -17000, 1},                // left
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "axis " << step.axis << " value " << step.value);
        script.PadAxis(pad, step.axis, step.value);
        // The events are taken out and sent one by one instead of through Send, so that the page's
        // answer to each can be checked.
        const std::vector<Event> events = script.Take();
        // SDL reports an axis only when its value changes. Two equal neighbouring steps would give
        // no event and test nothing.
        ASSERT_FALSE(events.empty());
        for (const Event& event : events) {
            ASSERT_EQ(event.kind, EventKind::GamepadAxisMotion);
            EXPECT_TRUE(harness->Send(event)) << "the open pad's stick events are consumed";
        }
        harness->Frame();
        EXPECT_EQ(FocusedImage(), step.focus);
    }

    // An axis event of another pad is not the page's.
    Event other;
    other.kind = EventKind::GamepadAxisMotion;
    // An id that belongs to no opened pad.
    other.joystickId = pad.Id() + 100;
    other.gamepadAxis = 0;
    other.axisValue = 17000;
    // Back to rest first: with the latch still set the foreign event would move nothing anyway,
    // and the check below would prove little.
    script.PadAxis(pad, 0, 0);
    Send(script);
    EXPECT_FALSE(harness->Send(other));
    EXPECT_EQ(FocusedImage(), 1);

    // Window focus loss and a gamepad's removal (a second pad unplugged) forget a held push.
    for (const bool focusLoss : {true, false}) {
        SCOPED_TRACE(focusLoss ? "focus loss" : "pad removal");
        // Pushed left from picture 1 to 0 and then left there, so the latch is set when the
        // interruption comes.
        script.PadAxis(pad, 0, -17000);
        Send(script);
        ASSERT_EQ(FocusedImage(), 0);
        if (focusLoss) {
            script.FocusLost();
        } else {
            VirtualGamepad second;
            ASSERT_TRUE(second.Ok());
            // The second pad appears and disappears within this block. Both events wait in the
            // queue, and only the removal matters to the page's latch.
            second.Detach();
        }
        const std::vector<Event> events = script.Take();
        const EventKind expected = focusLoss ? EventKind::WindowFocusLost : EventKind::GamepadRemoved;
        // Without the expected event the rest of the loop would pass or fail for the wrong reason,
        // so its arrival is checked first.
        ASSERT_TRUE(
            std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.kind == expected; }));
        for (const Event& event : events) {
            if (event.kind == EventKind::GamepadAdded || event.kind == EventKind::GamepadRemoved)
                Engine::Input::HandleEvent(event);
            harness->Send(event);
        }
        // The removal of the second pad must not have closed the first, or its stick events would
        // no longer reach the page.
        ASSERT_TRUE(Engine::Input::IsOpenGamepad(pad.Id()));
        script.PadAxis(pad, 0, 17000);
        Send(script);
        EXPECT_EQ(FocusedImage(), 1) << "the stick counts as a new push";
        // Rest position again, with the focus on picture 1, which is where the next round expects
        // to start.
        script.PadAxis(pad, 0, 0);
        Send(script);
    }
}

TEST_F(ChariotRacesTest, TheStickGoesUpOrDownUnlessItLeansFurtherSideways) {
    VirtualGamepad pad;
    ASSERT_TRUE(pad.Ok());
    OpenPad(pad.Id());
    Open();
    EventScript script;
    // Return opens Ashgate, so Normal and Hardcore lie above each other and the stick has
    // somewhere to go vertically. The axis event opens the pad.
    script.Key(Scancode::Return).PadAxis(pad, 0, 0);
    Send(script);
    Button* normal = TextButton("Normal");
    Button* hardcore = TextButton("Hardcore");
    ASSERT_TRUE(normal && hardcore && Focused(normal));

    // (15000, 17000): down; back to rest; (12000, -17000): up; back to rest.
    script.PadAxis(pad, 0, 15000).PadAxis(pad, 1, 17000);
    Send(script);
    EXPECT_TRUE(Focused(hardcore));
    // Both axes return to 0 to clear the latch before 12000 sideways is applied, which is too
    // little for a push.
    script.PadAxis(pad, 0, 0).PadAxis(pad, 1, 0).PadAxis(pad, 0, 12000);
    Send(script);
    EXPECT_TRUE(Focused(hardcore)) << "12000 sideways moves nothing";
    // The stick still leans 12000 sideways, but 17000 up is more, so the move is vertical.
    script.PadAxis(pad, 1, -17000);
    Send(script);
    EXPECT_TRUE(Focused(normal));
    EXPECT_TRUE(page->RaceChosen()) << "the stick only moves";
}

} // namespace chariot_races_test
