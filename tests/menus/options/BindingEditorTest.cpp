// Rebinding on the controls page: the listed actions and their names, captured inputs stored in one
// place only, the question before an input moves from another action, clearing slots, the refusals of
// the list's keys, and the defaults of actions without a row.
#include "menus/options/ControlsFixture.h"

#include "input/BindingsFile.h"
#include "input/InputServices.h"
#include "menus/options/BindingEditor.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/BindingKey.h"
#include "ui/widgets/BindingList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace UI = Engine::UI;
namespace In = Engine::Input;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Karnwick::Testing::BindingsScope;
using Karnwick::Testing::ControlsPageTest;
using Words = std::vector<std::string>;

// Edits the global binding map through the controls page and compares the whole map with the
// expected one. Some tests send key and stick events to a list key in capture, others call the
// page's OnBindingCaptured and OnBindingCleared directly. A BindingsScope sets the map before the
// page is built, since the page judges changes against what it found on opening. Slots count the
// bindings of one device class only, so a slot number is not an index into an action's list.
constexpr int BindReturn = 40;
constexpr int BindEscape = 41;
constexpr int BindBackspace = 42;
constexpr int BindSpace = 44;

Event BindKeyEvent(bool down, int scancode) {
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    e.scancode = scancode;
    return e;
}

// The value is narrowed to 16 bits, so it has to lie between -32768 and 32767.
Event BindStick(int axis, int value) {
    Event e;
    e.kind = EventKind::GamepadAxisMotion;
    e.gamepadAxis = axis;
    e.axisValue = static_cast<std::int16_t>(value);
    return e;
}

// The action labels of the input layer read the menu texts the program reads.
class BindingEditorTest : public ControlsPageTest {
protected:
    void SetUp() override {
        ControlsPageTest::SetUp();
        // With this lookup in place an action label comes back as section and key joined by a dot,
        // such as "Actions.Action_39", which is what the tests compare.
        In::Services::SetMenuTextLookup(
            [](std::string_view section, std::string_view key) { return Engine::Text::LookupMenuText(section, key); });
    }
    void TearDown() override {
        // The lookup is global, so it is withdrawn before the base fixture is torn down, in the
        // reverse order of SetUp.
        In::Services::SetMenuTextLookup({});
        ControlsPageTest::TearDown();
    }

    // The list laid out, its key of the row's action and slot put into capture by BindReturn.
    UI::BindingKey& Capturing(UI::Controls& page, std::uint8_t action, int slot) {
        // The action must have a row in the list and the slot must exist in that row, because the
        // key found is dereferenced right after the check.
        UI::BindingList& list = *page.List();
        if (list.dirty)
            list.Rebuild();
        // Arrange gives the keys their rectangles, and the point sent with the events is computed
        // from them, so it has to follow any Rebuild.
        list.Arrange({0.1f, 0.1f, 0.5f, 0.7f});
        UI::BindingKey* key = nullptr;
        // Rows and BindingListEntries() run in parallel: entry i names the action of row i. The
        // rows carry no action here, so the search goes through the entries.
        for (std::size_t i = 0; i < list.Rows().size(); ++i)
            if (UI::Controls::BindingListEntries()[i].action == action)
                key = list.Rows()[i].keys[slot];
        EXPECT_NE(key, nullptr);
        const UI::Point centre{key->rect.x + key->rect.w / 2, key->rect.y + key->rect.h / 2};
        // Press and release of Return are both delivered before capture is checked, so the next
        // event a test sends is the input to be captured.
        key->HandleEvent(BindKeyEvent(true, BindReturn), centre);
        key->HandleEvent(BindKeyEvent(false, BindReturn), centre);
        EXPECT_TRUE(key->Capturing());
        return *key;
    }
};

TEST_F(BindingEditorTest, TheListNamesTheActionsInDisplayOrderAndAction8OnlyInTheSecondGame) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        UseGame(game);
        const std::vector<UI::BindingListEntry> entries = UI::Controls::BindingListEntries();
        // Action 8 accounts for the extra row. It stands at index 14 in the second game, and in
        // the others action 9 moves up to that place.
        ASSERT_EQ(entries.size(), game == 1 ? 24u : 23u);
        EXPECT_EQ(entries[0].action, 39);
        EXPECT_EQ(entries[0].label, "Actions.Action_39");
        EXPECT_EQ(entries[4].action, 45);
        EXPECT_EQ(entries[13].action, 10);
        EXPECT_EQ(entries[14].action, game == 1 ? 8 : 9);
        EXPECT_EQ(entries.back().action, 13);
        EXPECT_EQ(entries.back().label, game == 0 ? "Menu Right" : "Actions.Action_13");
    }
    // The loop has left the third game selected; its list has no row for action 8, yet the name
    // still resolves.
    EXPECT_EQ(UI::ActionDisplayName(8), "Actions.Action_8") << "the third game names it by its menu text";
}

TEST_F(BindingEditorTest, CapturesAreStoredInOnePlaceOrAskedFor) {
    using In::KeyboardBinding;
    using In::GamepadButtonBinding;
    // One captured input: where it goes, the popup buttons pressed in turn, the words posted over
    // the whole exchange and the complete map expected at the end. No answers means that no
    // question may appear.
    struct Case {
        const char* name;
        std::uint8_t action;
        int slot;
        In::Binding captured;
        std::vector<const char*> answers; // pressed on the popup shown
        Words posted;
        In::BindingMap result;
    };
    // Action 0 has keys in keyboard slots 0 and 1 and a button in gamepad slot 0, although that
    // button is third in its list. Action 1 owns Space, the input the two question cases try to
    // take.
    const In::BindingMap start{{0, {KeyboardBinding{4}, KeyboardBinding{5}, GamepadButtonBinding{0}}},
                               {1, {KeyboardBinding{BindSpace}}},
                               {45, {KeyboardBinding{7}}}};
    // In the first case key 4 replaces key 5 in slot 1, giving 4, 4, button 0; the older copy then
    // goes, leaving 4, button 0. A key taken from action 1 leaves that action with an empty list,
    // not without an entry. Gamepad slot 0 of action 0 is the third binding, so button 3 replaces
    // button 0 and both keys stay. Key 9 goes to slot 1 of an action with one key and is appended.
    const std::vector<Case> cases{
        {"slot 1 takes slot 0's key: the copy in slot 0 is erased",
         0,
         1,
         KeyboardBinding{4},
         {},
         {},
         {{0, {KeyboardBinding{4}, GamepadButtonBinding{0}}}, {1, {KeyboardBinding{BindSpace}}}, {45, {KeyboardBinding{7}}}}},
        {"another action's key, Yes: it moves",
         0,
         0,
         KeyboardBinding{BindSpace},
         {"BindReplaceConfirm.Yes"},
         {"popup Space was Actions.Action_1, now Actions.Action_0", "close"},
         {{0, {KeyboardBinding{BindSpace}, KeyboardBinding{5}, GamepadButtonBinding{0}}}, {1, {}}, {45, {KeyboardBinding{7}}}}},
        {"another action's key, No: nothing changes",
         0,
         0,
         KeyboardBinding{BindSpace},
         {"BindReplaceConfirm.No"},
         {"popup Space was Actions.Action_1, now Actions.Action_0", "close"},
         start},
        {"an unused key: stored without a question",
         1,
         1,
         KeyboardBinding{9},
         {},
         {},
         {{0, {KeyboardBinding{4}, KeyboardBinding{5}, GamepadButtonBinding{0}}},
          {1, {KeyboardBinding{BindSpace}, KeyboardBinding{9}}},
          {45, {KeyboardBinding{7}}}}},
        {"a gamepad button counts its own slots",
         0,
         0,
         GamepadButtonBinding{3},
         {},
         {},
         {{0, {KeyboardBinding{4}, KeyboardBinding{5}, GamepadButtonBinding{3}}},
          {1, {KeyboardBinding{BindSpace}}},
          {45, {KeyboardBinding{7}}}}},
        {"a mouse button on action 45 is refused", 45, 0, In::MouseButtonBinding{1}, {}, {}, start},
        {"a key on action 45 is taken",
         45,
         0,
         KeyboardBinding{8},
         {},
         {},
         {{0, {KeyboardBinding{4}, KeyboardBinding{5}, GamepadButtonBinding{0}}},
          {1, {KeyboardBinding{BindSpace}}},
          {45, {KeyboardBinding{8}}}}},
    };
    UseGame(1);
    // A text with three placeholders makes the popup spell out the input, its present action and
    // the new one, so their order is checked as well.
    Karnwick::Testing::InstallPageTexts({{"BindReplaceConfirm.Text", "%s was %s, now %s"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own map and then its own page, in that order, so that
        // BindingsChanged() measures against the starting map.
        BindingsScope map(start);
        UI::Controls page;
        const std::uint64_t generation = In::BindingsGeneration;
        // Cleared so that only the capture can set it again.
        page.List()->dirty = false;
        page.OnBindingCaptured(c.action, static_cast<std::uint64_t>(c.slot), c.captured);
        // Without a question the list must ask to be rebuilt, and that includes the refused mouse
        // button, whose map stays the same. With a question open the flag may still be clear.
        EXPECT_TRUE(page.List()->dirty || !c.answers.empty());
        Words posted = Drain();
        for (const char* answer : c.answers) {
            EXPECT_EQ(In::CurrentBindings(), start) << "nothing changes before the answer";
            Press(answer);
            for (const std::string& word : Drain())
                posted.push_back(word);
        }
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(In::CurrentBindings(), c.result);
        // The generation moves exactly when the map does: answering No or a refused input must not
        // touch it.
        EXPECT_EQ(In::BindingsGeneration != generation, c.result != start);
        EXPECT_EQ(page.BindingsChanged(), c.result != start);
    }
}

TEST_F(BindingEditorTest, BackspaceClearsASlotAndTheLastBindingRemovesTheAction) {
    UseGame(0);
    using In::KeyboardBinding;
    // The button sits between the two keys, so the test shows that slots skip bindings of the
    // other class: key 4 is keyboard slot 0 and key 5 is slot 1.
    BindingsScope map({{0, {KeyboardBinding{4}, In::GamepadButtonBinding{0}, KeyboardBinding{5}}},
                       {45, {KeyboardBinding{7}}}});
    UI::Controls page;
    UI::BindingKey& key = Capturing(page, 0, 0);
    // Backspace during capture is a command and is not stored as a key. Removing key 4 moves key 5
    // from keyboard slot 1 to slot 0.
    key.HandleEvent(BindKeyEvent(true, BindBackspace), {});
    key.HandleEvent(BindKeyEvent(false, BindBackspace), {});
    EXPECT_EQ(In::BindingsForAction(0), (In::BindingList{In::GamepadButtonBinding{0}, KeyboardBinding{5}}));
    EXPECT_TRUE(page.List()->dirty);

    const In::BindingMap before = In::CurrentBindings();
    // Slot 1 became empty when key 5 moved up, so there is nothing to clear.
    page.OnBindingCleared(0, 1);
    EXPECT_EQ(In::CurrentBindings(), before) << "an empty slot stays as it is";
    page.OnBindingCleared(45, 0);
    // Clearing the last binding removes the action's entry from the map, unlike a key moved to
    // another action, which leaves an empty list behind.
    EXPECT_EQ(In::CurrentBindings().count(45), 0u);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(BindingEditorTest, EscapeEndsTheCaptureOnlyAndSticksNeedMoreThanHalfWay) {
    UseGame(2);
    BindingsScope map({{0, {In::KeyboardBinding{4}}}});
    UI::Controls page;
    UI::BindingKey& key = Capturing(page, 0, 0);
    // Sent to the page and not to the key: the page has to pass Escape to the capturing key and
    // report it as handled, or the same press would count as leaving.
    EXPECT_TRUE(page.HandleEvent(BindKeyEvent(true, BindEscape), {}));
    EXPECT_TRUE(page.HandleEvent(BindKeyEvent(false, BindEscape), {}));
    EXPECT_FALSE(key.Capturing());
    EXPECT_TRUE(Drain().empty()) << "the page is not left";
    EXPECT_EQ(In::BindingsForAction(0), (In::BindingList{In::KeyboardBinding{4}}));

    // Changing tabs marks the list dirty, so Capturing rebuilds it and returns a key of the
    // gamepad rows. The earlier reference belongs to the keyboard rows and is not used again.
    page.SelectTab(UI::Controls::GamepadTab);
    UI::BindingKey& pad = Capturing(page, 0, 0);
    // The limit is exclusive: -16000 leaves the key waiting and -16001 is taken. The negative side
    // is stored as false, and the axis is added behind the keyboard key.
    pad.HandleEvent(BindStick(1, -16000), {});
    EXPECT_TRUE(pad.Capturing());
    EXPECT_EQ(In::BindingsForAction(0).size(), 1u);
    pad.HandleEvent(BindStick(1, -16001), {});
    EXPECT_EQ(In::BindingsForAction(0),
              (In::BindingList{In::KeyboardBinding{4}, In::GamepadAxisBinding{1, false}}));
}

TEST_F(BindingEditorTest, DefaultsReachActionsWithoutARow) {
    UseGame(1);
    // Action 11 has no row, so a reset that only went through the rows would leave key 99 in
    // place. Action 0 has one and must be reset as well.
    BindingsScope map({{11, {In::KeyboardBinding{99}}}, {0, {In::KeyboardBinding{98}}}});
    UI::Controls page;
    page.ResetToDefaults();
    EXPECT_EQ(In::CurrentBindings(), In::DefaultBindings());
    EXPECT_EQ(In::BindingsForAction(11), In::DefaultBindings()[11]);
}

TEST_F(BindingEditorTest, TheActiveProfileGetsTheBindingsFile) {
    UseGame(1);
    BindingsScope map({{3, {In::KeyboardBinding{13}}}});
    EXPECT_TRUE(Engine::Menu::SaveActiveProfileBindings());
    // The file is parsed again and compared as a map, so its layout may change as long as the
    // bindings survive the round trip.
    const std::optional<In::BindingMap> written = In::ParseBindings(BindingsFile());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, In::CurrentBindings());
    // The file of the first save has to go as well, or the last check would find it.
    // BindingsFile() is built from the test's folder and still works without an active profile.
    Engine::Profiles::DeactivateProfile();
    std::filesystem::remove(BindingsFile());
    EXPECT_FALSE(Engine::Menu::SaveActiveProfileBindings());
    EXPECT_FALSE(std::filesystem::exists(BindingsFile()));
}

} // namespace
