// The generation that texts with action placeholders key their layouts by.
#include "input/InputFixture.h"
#include "ui/text/BindingDisplay.h"

#include <gtest/gtest.h>

namespace {

using Engine::UI::BindingDisplayGeneration;

// Walks through the inputs of the generation one at a time, comparing each value with the one
// before, so the order of the steps matters: it must rise when the displayed bindings could differ
// and stay put otherwise.
TEST(BindingDisplayTest, RaisedByBindingsDeviceKindAndIconFamilyOnly) {
    Karnwick::Testing::GameConfigScope config;
    Karnwick::Testing::ResetInputForTest(1);
    // The counter is global, so it is put back at the end.
    const std::uint64_t savedBindings = Engine::Input::BindingsGeneration;
    const std::uint64_t first = BindingDisplayGeneration();
    EXPECT_EQ(BindingDisplayGeneration(), first) << "nothing changed";

    ++Engine::Input::BindingsGeneration;
    const std::uint64_t rebound = BindingDisplayGeneration();
    EXPECT_GT(rebound, first);

    Engine::Input::GlobalDeviceState().lastDevice = Engine::Input::MouseDevice;
    EXPECT_EQ(BindingDisplayGeneration(), rebound) << "keyboard and mouse are both no gamepad";
    Engine::Input::GlobalDeviceState().lastDevice = Engine::Input::GamepadDevice;
    const std::uint64_t gamepad = BindingDisplayGeneration();
    EXPECT_GT(gamepad, rebound);

    // Changed while the gamepad is the last device, so only the icon family differs from the
    // previous reading.
    Engine::Config::CurrentSettings().input.controllerIconsType = 0;
    EXPECT_GT(BindingDisplayGeneration(), gamepad);

    Engine::Input::BindingsGeneration = savedBindings;
    Karnwick::Testing::ResetInputForTest(1);
}

} // namespace
