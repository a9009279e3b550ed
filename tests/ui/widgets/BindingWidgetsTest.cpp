// The controls page's key widgets and list: capture per device class (keys on release, buttons and
// sticks on press, Escape, Backspace), the activating Return left uncaptured, the slots of each class,
// the focus moves over rows and columns, the labels and the gamepad icons. Labels in the demo's menu font.
#include "core/UIFrame.h"
#include "input/BindingNames.h"
#include "input/InputFixture.h"
#include "support/BindingsScope.h"
#include "support/DemoMenuFontScope.h"
#include "support/GameConfigScope.h"
#include "ui/icons/GamepadIcons.h"
#include "ui/widgets/BindingKey.h"
#include "ui/widgets/BindingList.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace binding_widgets_test {

using namespace Engine::UI;
using namespace Engine::Input;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Karnwick::Testing::BindingsScope;

constexpr float Eps = 1e-5f;
constexpr Rect KeyRect{0.5f, 0.4f, 0.1f, 0.04f};
// The centre of KeyRect: 0.5 + 0.05 and 0.4 + 0.02.
constexpr Point OnKey{0.55f, 0.42f};

// The scancodes used below include 40 for Return, 41 for Escape, 42 for Backspace, 44 for Space
// and 70 for PrintScreen.
Event Key(bool down, int scancode) {
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    e.scancode = scancode;
    return e;
}

Event Mouse(bool down, int button) {
    Event e;
    e.kind = down ? EventKind::MouseButtonDown : EventKind::MouseButtonUp;
    e.mouseButton = button;
    e.clicks = 1;
    return e;
}

Event Pad(bool down, int button) {
    Event e;
    e.kind = down ? EventKind::GamepadButtonDown : EventKind::GamepadButtonUp;
    e.gamepadButton = button;
    e.joystickId = 2;
    return e;
}

Event Stick(int axis, int value) {
    Event e;
    e.kind = EventKind::GamepadAxisMotion;
    e.gamepadAxis = axis;
    // Narrowed to 16 bits, so callers must stay within -32768 to 32767.
    e.axisValue = static_cast<std::int16_t>(value);
    e.joystickId = 2;
    return e;
}

// Holds one key widget at a time and records what its callbacks report. The input state is global,
// so it is reset before and after each test.
class BindingWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no label is measured
        // without the font.
        ASSERT_TRUE(font.installed);
        Karnwick::Testing::ResetInputForTest(1);
    }
    void TearDown() override { Karnwick::Testing::ResetInputForTest(1); }

    // A key of the class, activated with Return (press and release) and capturing.
    BindingKey& Capturing(std::uint32_t deviceClass) {
        // Replaces the previous key, so a reference returned by an earlier call dangles from here
        // on; tests that call this twice go through the key member afterwards. The captured list
        // and the clear count are not reset.
        key = std::make_unique<BindingKey>(deviceClass, std::nullopt);
        key->rect = KeyRect;
        key->onCapture = [this](const Binding& b) { captured.push_back(b); };
        key->onClear = [this] { ++clears; };
        // The press only arms the key and the release starts the capture, so that same release is
        // already used up and cannot be captured. The checks are EXPECTs because an ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(key->HandleEvent(Key(true, 40), OnKey));
        EXPECT_FALSE(key->Capturing()) << "capture starts on the release";
        EXPECT_TRUE(key->HandleEvent(Key(false, 40), OnKey));
        EXPECT_TRUE(key->Capturing());
        EXPECT_EQ(key->CaptureMode(), 3);
        return *key;
    }

    // Members are destroyed in reverse order, so the key goes before the menu font and the
    // configuration it was used with.
    const Karnwick::Testing::GameConfigScope config;
    const Karnwick::Testing::DemoMenuFontScope font;
    std::unique_ptr<BindingKey> key;
    std::vector<Binding> captured;
    int clears = 0;
};

TEST_F(BindingWidgetsTest, TheActivatingReturnIsNotCapturedAndTheNextKeyReleaseIs) {
    BindingKey& k = Capturing(0);
    EXPECT_TRUE(k.HandleEvent(Key(true, 5), OnKey)) << "key downs are swallowed";
    // A release without a scancode is swallowed too, but it neither binds anything nor ends the
    // capture.
    EXPECT_TRUE(k.HandleEvent(Key(false, 0), OnKey));
    EXPECT_TRUE(k.HandleEvent(Key(false, 70), OnKey)) << "PrintScreen is ignored";
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(k.Capturing());
    EXPECT_TRUE(k.HandleEvent(Key(false, 5), OnKey));
    EXPECT_FALSE(k.Capturing());
    EXPECT_EQ(captured, (std::vector<Binding>{KeyboardBinding{5}}));
    // The capture has ended, so the key is idle again and a lone release is left for others to
    // handle.
    EXPECT_FALSE(k.HandleEvent(Key(false, 40), OnKey)) << "no press pending";
}

TEST_F(BindingWidgetsTest, TheKeyboardClassCapturesAMouseButtonOnItsPressAndIgnoresThePad) {
    BindingKey& k = Capturing(0);
    EXPECT_TRUE(k.HandleEvent(Pad(true, 0), OnKey));
    EXPECT_TRUE(k.HandleEvent(Stick(0, 30000), OnKey));
    EXPECT_TRUE(k.HandleEvent(Mouse(false, 3), OnKey)) << "button ups are swallowed";
    EXPECT_TRUE(captured.empty());
    // The pointer is far outside KeyRect: while capturing, the key takes events wherever the
    // pointer is.
    EXPECT_TRUE(k.HandleEvent(Mouse(true, 3), {0.0f, 0.0f}));
    EXPECT_EQ(captured, (std::vector<Binding>{MouseButtonBinding{3}}));
    EXPECT_FALSE(k.Capturing());
}

TEST_F(BindingWidgetsTest, TheGamepadClassKeepsCapturingOverKeysAndEscapeAndBackspaceEndIt) {
    BindingKey& k = Capturing(1);
    // Keys and mouse buttons are swallowed without being bound, so a gamepad key waits on until a
    // pad input, Escape or Backspace arrives.
    EXPECT_TRUE(k.HandleEvent(Key(false, 4), OnKey));
    EXPECT_TRUE(k.HandleEvent(Mouse(true, 1), OnKey));
    EXPECT_TRUE(k.Capturing());
    EXPECT_TRUE(k.HandleEvent(Key(false, 41), OnKey));
    EXPECT_FALSE(k.Capturing()) << "Escape cancels";
    EXPECT_EQ(clears, 0);

    // This builds a new key, so k must not be used any more.
    Capturing(1);
    EXPECT_TRUE(key->HandleEvent(Key(false, 42), OnKey));
    EXPECT_FALSE(key->Capturing());
    EXPECT_EQ(clears, 1) << "Backspace clears";
    EXPECT_TRUE(captured.empty());

    Capturing(1);
    EXPECT_TRUE(key->HandleEvent(Pad(true, 26), OnKey)) << "buttons from 26 on are ignored";
    // A pad button binds on its press; its release is only swallowed, unlike a keyboard key, which
    // binds on release.
    EXPECT_TRUE(key->HandleEvent(Pad(false, 3), OnKey));
    EXPECT_TRUE(key->HandleEvent(Pad(true, 3), OnKey));
    EXPECT_EQ(captured, (std::vector<Binding>{GamepadButtonBinding{3}}));

    Capturing(1);
    key->CancelInteraction();
    EXPECT_FALSE(key->Capturing());
    EXPECT_EQ(key->CaptureMode(), 0);
    // Not capturing and with the pointer off the key, the same button press is not handled at all.
    EXPECT_FALSE(key->HandleEvent(Pad(true, 3), {0.0f, 0.0f}));
}

// The limit itself does not count: 16000 is ignored and 16001 binds, in both directions. The sign
// of the value becomes the flag of the binding, and axis 6 is ignored even near full deflection.
TEST_F(BindingWidgetsTest, AStickIsCapturedPastHalfWayWithItsDirection) {
    struct Case {
        int axis;
        int value;
        std::optional<Binding> binding;
    };
    const Case cases[] = {
        {0, 16000, std::nullopt},
        {0, -16000, std::nullopt},
        {6, 32000, std::nullopt},
        {1, 16001, GamepadAxisBinding{1, true}},
        {3, -16001, GamepadAxisBinding{3, false}},
        {5, 32767, GamepadAxisBinding{5, true}},
    };
    for (const Case& c : cases) {
        // Gives each case its own number in the trace: axis 3 at -16001 shows as 283999.
        SCOPED_TRACE(c.axis * 100000 + c.value);
        // The list outlives the key of each round, so the previous case's binding has to be
        // dropped.
        captured.clear();
        BindingKey& k = Capturing(1);
        // The motion is swallowed even when it binds nothing, so a slight stick movement cannot
        // reach the page during a capture.
        EXPECT_TRUE(k.HandleEvent(Stick(c.axis, c.value), OnKey));
        EXPECT_EQ(k.Capturing(), !c.binding.has_value());
        if (c.binding)
            EXPECT_EQ(captured, std::vector<Binding>{*c.binding});
        else
            EXPECT_TRUE(captured.empty());
    }
}

TEST_F(BindingWidgetsTest, LabelsShowTheBindingsPlainNameTheFallbackOrASpaceAndTheBlinkingCursor) {
    EXPECT_EQ(BindingKey(0, KeyboardBinding{44}).Label(), BindingDisplayName(KeyboardBinding{44}, true));
    EXPECT_EQ(BindingKey(0, KeyboardBinding{44}).Label(), "Space");
    // The direction is still appended when the axis has no name.
    EXPECT_EQ(BindingKey(0, GamepadAxisBinding{9, true}).Label(), "!MISSING! +") << "a code without a name";
    EXPECT_EQ(BindingKey(0, std::nullopt).Label(), " ");
    BindingKey& k = Capturing(0);
    EXPECT_EQ(k.Label(), "_");
    FrameState frame;
    // The blink clock wraps at 1. After 0.6 the cursor is hidden; after another 0.6 the clock
    // reads 1.2 - 1 = 0.2 and the cursor shows again.
    frame.dt = 0.6f;
    k.Update(frame);
    EXPECT_EQ(k.Label(), " ");
    k.Update(frame);
    EXPECT_NEAR(k.Blink(), 0.2f, Eps);
    EXPECT_EQ(k.Label(), "_");
}

// Draws the key into an empty frame and counts the quads that use the icon atlas, recognised by
// its pixel pointer. A quad is two triangles, hence six vertices; batches with another texture are
// left out.
int IconQuads(BindingKey& k) {
    Engine::Render::UIFrame frame;
    frame.width = 640;
    frame.height = 480;
    DrawContext context;
    context.frame = &frame;
    context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    k.Draw(context);
    int quads = 0;
    for (const auto& batch : frame.batches)
        if (batch.state.data == Engine::Text::GamepadIconAtlas().data)
            quads += static_cast<int>(batch.vertexCount / 6);
    return quads;
}

TEST_F(BindingWidgetsTest, ABoundGamepadKeyDrawsItsIconAndAnUnboundOneASpace) {
    BindingKey bound(1, GamepadButtonBinding{0});
    bound.rect = KeyRect;
    EXPECT_EQ(IconQuads(bound), 1);
    BindingKey unbound(1, std::nullopt);
    unbound.rect = KeyRect;
    EXPECT_EQ(IconQuads(unbound), 0);
    EXPECT_EQ(unbound.Label(), " ");
    // The binding is a pad button but the class is the keyboard's: the class decides between icon
    // and name, not the kind of binding.
    BindingKey keyboard(0, GamepadButtonBinding{0});
    keyboard.rect = KeyRect;
    EXPECT_EQ(IconQuads(keyboard), 0) << "the keyboard class shows names";
}

std::vector<BindingListEntry> Entries() {
    return {{0, "Jump"}, {1, "Attack"}, {2, "Use"}};
}

BindingMap TestBindings() {
    // Action 0 has a pad button between two keys, so its keyboard slots are the first and third
    // entries and its only gamepad slot is the second. Action 2 has nothing for the keyboard
    // class.
    return {{0, {KeyboardBinding{4}, GamepadButtonBinding{0}, KeyboardBinding{5}}},
            {1, {GamepadButtonBinding{1}, MouseButtonBinding{1}}},
            {2, {GamepadAxisBinding{1, false}}}};
}

TEST_F(BindingWidgetsTest, AGamepadListHasOneKeyColumnWithTheGamepadSlots) {
    const BindingsScope bindings(TestBindings());
    Engine::UI::BindingList keyboardList(Entries());
    ASSERT_EQ(keyboardList.Rows().size(), 3u);
    EXPECT_EQ(keyboardList.Rows()[0].label->Label(), "Jump");
    EXPECT_EQ(keyboardList.Rows()[0].keys[0]->Binding(), Binding{KeyboardBinding{4}});
    EXPECT_EQ(keyboardList.Rows()[0].keys[1]->Binding(), Binding{KeyboardBinding{5}});
    // Mouse buttons belong to the keyboard class, so the pad button stored before this one is
    // skipped and the mouse button takes the first column.
    EXPECT_EQ(keyboardList.Rows()[1].keys[0]->Binding(), Binding{MouseButtonBinding{1}});
    EXPECT_FALSE(keyboardList.Rows()[1].keys[1]->Binding());
    EXPECT_FALSE(keyboardList.Rows()[2].keys[0]->Binding());
    // Three rows of a label and two keys make 9 children; with one key column it is 6.
    EXPECT_EQ(keyboardList.OwnChildren().size(), 9u);

    Engine::UI::BindingList padList(Entries());
    padList.deviceClass = 1;
    // The rows were built for the keyboard class in the constructor. Changing the class alone does
    // not rebuild them: the flag asks for it, and the next SetPointerState does it and clears the
    // flag.
    padList.dirty = true;
    padList.Arrange({0.1f, 0.2f, 0.8f, 0.3f});
    padList.SetPointerState({});
    EXPECT_FALSE(padList.dirty);
    ASSERT_EQ(padList.Rows().size(), 3u);
    EXPECT_EQ(padList.OwnChildren().size(), 6u);
    EXPECT_EQ(padList.Rows()[0].keys[1], nullptr);
    EXPECT_EQ(padList.Rows()[0].keys[0]->Binding(), Binding{GamepadButtonBinding{0}});
    EXPECT_EQ(padList.Rows()[1].keys[0]->Binding(), Binding{GamepadButtonBinding{1}});
    EXPECT_EQ(padList.Rows()[2].keys[0]->Binding(), (Binding{GamepadAxisBinding{1, false}}));
    EXPECT_EQ(padList.Rows()[0].keys[0]->DeviceClass(), 1u);
    // One column: the key takes the width right of the label and a gap, the rows were laid out again.
    const float gap = 0.0125f;
    // c is the label's width: (0.8 - 0.0125) x 0.53 = 0.417375. The key then starts at 0.1 +
    // 0.417375 + 0.0125 = 0.529875 and is 0.370125 wide.
    const float c = (0.8f - gap) * 0.53f;
    const Rect& r = padList.Rows()[1].keys[0]->rect;
    EXPECT_NEAR(r.x, 0.1f + c + gap, Eps);
    EXPECT_NEAR(r.w, 0.8f - c - gap, Eps);
    // Each of the three rows is 0.3 / 3 = 0.1 high. The key would take 0.09 of that but is capped
    // at 19 / 480 = 0.0396, and is centred in its row.
    EXPECT_NEAR(r.h, std::min(0.9f * 0.1f, 19.0f / 480.0f), Eps);
    EXPECT_NEAR(r.y, 0.2f + 0.1f + (0.1f - r.h) * 0.5f, Eps);
}

TEST_F(BindingWidgetsTest, FocusMovesOverRowsInTheSameColumnAndWraps) {
    const BindingsScope bindings(TestBindings());
    Engine::UI::BindingList list(Entries());
    list.Arrange({0.1f, 0.2f, 0.8f, 0.3f});
    // The list learns which key has the focus from the pointer position, so the tests pass key
    // centres and expect a key centre back as the request.
    const auto centre = [&list](std::size_t row, int column) { return RectCentre(list.Rows()[row].keys[column]->rect); };
    EXPECT_FALSE(list.HandleEvent(Key(true, 82), {0.05f, 0.05f})) << "not over a key";
    EXPECT_FALSE(list.HandleEvent(Key(true, 79), centre(0, 1))) << "right is the page's";
    EXPECT_TRUE(list.HandleEvent(Key(true, 82), centre(0, 1)));
    EXPECT_EQ(list.PollFocusRequest(), centre(2, 1)) << "up on the first row: the last row, same column";
    // Polling takes the request away, so a second poll finds nothing.
    EXPECT_FALSE(list.PollFocusRequest());
    EXPECT_TRUE(list.HandleEvent(Key(true, 81), centre(2, 0)));
    EXPECT_EQ(list.PollFocusRequest(), centre(0, 0));
    // Pad button 12 moves down one row, as key 81 does.
    EXPECT_TRUE(list.HandleEvent(Pad(true, 12), centre(1, 0)));
    EXPECT_EQ(list.PollFocusRequest(), centre(2, 0));
    EXPECT_TRUE(list.HandleEvent(Key(true, 74), centre(0, 1)));
    EXPECT_EQ(list.PollFocusRequest(), centre(0, 1)) << "Home on the first row: the same key";
    EXPECT_TRUE(list.HandleEvent(Key(true, 77), centre(0, 1)));
    EXPECT_EQ(list.PollFocusRequest(), centre(2, 1));
    // Leaves a request pending without polling it, so that the cancel has something to drop.
    list.HandleEvent(Key(true, 77), centre(0, 1));
    list.CancelInteraction();
    EXPECT_FALSE(list.PollFocusRequest());
}

TEST_F(BindingWidgetsTest, CapturedAndClearedBindingsReachThePageWithTheirActionAndSlot) {
    const BindingsScope bindings(TestBindings());
    Engine::UI::BindingList list(Entries());
    list.Arrange({0.1f, 0.2f, 0.8f, 0.3f});
    std::vector<std::pair<int, std::uint64_t>> rebinds;
    std::vector<std::pair<int, std::uint64_t>> clearsSeen;
    // The slot counts only bindings of the list's class. Action 1 holds a pad button and a mouse
    // button, so the empty second column is slot 1, although the new binding lands at index 2 of
    // the stored vector.
    list.onRebind = [&](std::uint8_t action, std::uint64_t slot, const Binding& b) {
        EXPECT_EQ(b, Binding{KeyboardBinding{6}});
        rebinds.emplace_back(action, slot);
        // The page rewrites the bindings and marks the list: the keys are rebuilt at the next pointer pass.
        CurrentBindings()[action].push_back(b);
        // This runs inside the key's own HandleEvent, so the rebuild has to wait; replacing the
        // rows here would pull the key away while it is still handling the event.
        list.dirty = true;
    };
    list.onClear = [&](std::uint8_t action, std::uint64_t slot) { clearsSeen.emplace_back(action, slot); };
    BindingKey* k = list.Rows()[1].keys[1];
    const Point at = RectCentre(k->rect);
    // A click activates the key as Return does. The press comes before capturing starts, so the
    // button is not bound although the class accepts mouse buttons.
    ASSERT_TRUE(k->HandleEvent(Mouse(true, 1), at));
    ASSERT_TRUE(k->HandleEvent(Mouse(false, 1), at));
    ASSERT_TRUE(k->Capturing());
    EXPECT_TRUE(k->HandleEvent(Key(false, 6), at));
    EXPECT_EQ(rebinds, (std::vector<std::pair<int, std::uint64_t>>{{1, 1}}));
    list.SetPointerState({});
    EXPECT_EQ(list.Rows()[1].keys[1]->Binding(), Binding{KeyboardBinding{6}});
    // Fetched again because the rebuild has replaced the keys, so pointers taken before it must
    // not be used.
    k = list.Rows()[2].keys[0];
    ASSERT_TRUE(k->HandleEvent(Key(true, 40), RectCentre(k->rect)));
    ASSERT_TRUE(k->HandleEvent(Key(false, 40), RectCentre(k->rect)));
    EXPECT_TRUE(k->HandleEvent(Key(false, 42), RectCentre(k->rect)));
    // The clear is reported with slot 0 even though action 2 has no keyboard binding to remove;
    // the receiver has to cope with an empty slot.
    EXPECT_EQ(clearsSeen, (std::vector<std::pair<int, std::uint64_t>>{{2, 0}}));
    // The wanted height depends on the number of rows, not on the arranged box: 3 x 13 / 480 =
    // 0.08125, while the list was given 0.3.
    EXPECT_NEAR(list.Measure(0.5f).h, 3.0f * 13.0f / 480.0f, Eps);
}

} // namespace binding_widgets_test
