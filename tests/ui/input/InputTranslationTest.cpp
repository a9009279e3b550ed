// Widget input translation: the activation input, wheel steps and navigation directions, from events
// read back from SDL's queue.
#include "support/EventScript.h"
#include "support/SdlSession.h"
#include "support/VirtualGamepad.h"
#include "ui/input/InputTranslation.h"
#include "ui/input/NavigationDirection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Karnwick::Testing;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Engine::UI::ConfirmInput;
using Engine::UI::InputDeviceKind;
using Engine::UI::ScrollAccumulate;
using Engine::UI::TranslateInputEvent;

// The SDL session is a member, so it is up before a test creates its script or pad and is torn
// down after those locals are gone. If it fails to start, the test body does not run.
class InputTranslationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sdl_.Ok()) << sdl_.Error(); }

    SdlSession sdl_;
};

// Keeps one entry for each event, valid or not, so positions in the result match the order of the
// events.
std::vector<ConfirmInput> Translate(const std::vector<Event>& events) {
    std::vector<ConfirmInput> inputs;
    for (const Event& event : events)
        inputs.push_back(TranslateInputEvent(event));
    return inputs;
}

TEST_F(InputTranslationTest, OnlyTheActivationControlsGiveAnInput) {
    EventScript script;
    VirtualGamepad pad;
    ASSERT_TRUE(pad.Ok());
    script.Click(3, 10, 10).Click(2, 10, 10).Key(Scancode::Escape).Key(Scancode::Up).Key(Scancode::Left);
    script.PadPress(pad, PadButtons::East);
    std::vector<Event> events = script.Take();
    std::size_t offered = 0;
    for (const Event& event : events) {
        // Connecting the pad queues an event of its own, which is not part of the script and would
        // upset the count.
        if (event.kind == EventKind::GamepadAdded)
            continue;
        ++offered;
        EXPECT_EQ(TranslateInputEvent(event).valid, 0) << static_cast<int>(event.kind);
    }
    // Two clicks, three keys and one pad button, each pressed and released, make 12. The count
    // keeps the loop above from passing on an empty queue.
    EXPECT_EQ(offered, 12u);

    script.PadPress(pad, PadButtons::South).Key(Scancode::Space).Key(Scancode::KeypadEnter).Click(1, 5, 6);
    std::vector<ConfirmInput> inputs;
    for (const Event& event : script.Take())
        if (event.kind != EventKind::GamepadAdded)
            inputs.push_back(TranslateInputEvent(event));
    // Four controls with a press and a release each, in script order: the pad at 0 and 1, Space at
    // 2 and 3, keypad Enter at 4 and 5, the mouse at 6 and 7.
    ASSERT_EQ(inputs.size(), 8u);
    for (const ConfirmInput& input : inputs)
        EXPECT_EQ(input.valid, 1);
    EXPECT_EQ(inputs[0].device, InputDeviceKind::Gamepad);
    EXPECT_EQ(inputs[0].code, 0u);
    // The pad's id tells several pads apart, while the keyboard reports source 0.
    EXPECT_EQ(inputs[0].sourceId, static_cast<std::uint32_t>(pad.Id()));
    EXPECT_EQ(inputs[0].pressed, 1);
    EXPECT_EQ(inputs[1].pressed, 0);
    // The comparison ignores whether the control is pressed, so a release can be matched to the
    // press that began it.
    EXPECT_TRUE(inputs[0].SameControl(inputs[1]));
    EXPECT_EQ(inputs[2].device, InputDeviceKind::Keyboard);
    // Keys are reported by SDL scancode: 44 is Space and 88, below, is keypad Enter.
    EXPECT_EQ(inputs[2].code, 44u);
    EXPECT_EQ(inputs[2].sourceId, 0u);
    EXPECT_EQ(inputs[4].code, 88u);
    EXPECT_EQ(inputs[6].device, InputDeviceKind::Mouse);
    EXPECT_EQ(inputs[6].code, 1u);
    EXPECT_FALSE(inputs[6].SameControl(inputs[4]));
}

TEST_F(InputTranslationTest, HeldReturnGivesOnePressAndOneRelease) {
    EventScript script;
    script.HeldKey(Scancode::Return, 5);
    const std::vector<ConfirmInput> inputs = Translate(script.Take());
    // One press, five repeats and one release.
    ASSERT_EQ(inputs.size(), 7u);
    std::vector<int> valid;
    // Folds each input into one number: 0 for not valid, 1 for a press, 2 for a release. The
    // repeats have to come out as 0, or holding the key would activate a widget again and again.
    for (const ConfirmInput& input : inputs)
        valid.push_back(input.valid ? (input.pressed ? 1 : 2) : 0);
    EXPECT_EQ(valid, (std::vector<int>{1, 0, 0, 0, 0, 0, 2}));
}

TEST_F(InputTranslationTest, TheSecondClickOfADoubleClickIsFlagged) {
    EventScript script;
    script.Click(1, 40, 40, 1).Click(1, 40, 40, 2);
    const std::vector<ConfirmInput> inputs = Translate(script.Take());
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_EQ(inputs[0].doubleClick, 0);
    // Each click gives a press and a release, so index 2 is the press of the second click.
    EXPECT_EQ(inputs[2].doubleClick, 1);
    EXPECT_EQ(inputs[2].pressed, 1);
}

TEST_F(InputTranslationTest, WheelStepsKeepTheirFraction) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, bool>> wheel; // amount, flipped
        std::vector<int> steps;
        float remainder;
    };
    // The sum 0.4 + 0.4 + 0.4 = 1.2 gives one step and leaves 0.2. Turning the wheel back drops
    // what was collected, so 0.4 then -0.4 leaves -0.4 and not 0. Steps are cut towards zero: -2.5
    // gives -2 and leaves -0.5, where rounding down would give -3.
    const Case cases[] = {
        {"0.4 three times", {{0.4f, false}, {0.4f, false}, {0.4f, false}}, {0, 0, 1}, 0.2f},
        {"0.4 then -0.4", {{0.4f, false}, {-0.4f, false}}, {0, 0}, -0.4f},
        {"flipped 1.0", {{1.0f, true}}, {-1}, 0.0f},
        {"-2.5 keeps its sign", {{-2.5f, false}}, {-2}, -0.5f},
    };
    for (const Case& c : cases) {
        EventScript script;
        for (const auto& [amount, flipped] : c.wheel)
            script.Wheel(amount, flipped);
        // The caller owns the remainder and passes it to every call, which is how fractions add up
        // across events. It starts at zero for each case.
        float remainder = 0.0f;
        std::vector<int> steps;
        for (const Event& event : script.Take())
            steps.push_back(ScrollAccumulate(remainder, event));
        EXPECT_EQ(steps, c.steps) << c.name;
        // 0.4 has no exact float value, so the remainder is compared with a tolerance while the
        // steps have to match exactly.
        EXPECT_NEAR(remainder, c.remainder, 1e-6f) << c.name;
    }
}

TEST_F(InputTranslationTest, NavigationDirectionsOfKeysAndTheDpad) {
    VirtualGamepad pad;
    ASSERT_TRUE(pad.Ok());
    EventScript script;
    script.PadPress(pad, PadButtons::DpadLeft).KeyUp(Scancode::Up).KeyDown(Scancode::Up, true);
    script.KeyDown(Scancode::Right).KeyDown(Scancode::Down).PadButton(pad, PadButtons::DpadUp, true);
    std::vector<std::optional<int>> directions;
    for (const Event& event : script.Take())
        if (event.kind != EventKind::GamepadAdded)
            directions.push_back(Engine::Menu::NavigationDirection(event));
    // Directions count clockwise from up: 0 up, 1 right, 2 down, 3 left. Releases give no
    // direction, neither the D-pad's at index 1 nor the key's at index 2, so one press moves the
    // selection once.
    EXPECT_EQ(directions, (std::vector<std::optional<int>>{3, std::nullopt, std::nullopt, 0, 1, 2, 0}));
}

} // namespace
