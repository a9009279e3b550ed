/*
 * Drives the engine's gamepad layer with a virtual joystick and checks that ids, button and axis
 * numbers, values, events and rumble arrive in the engine's own numbering. The fixture starts SDL,
 * empties the event queue and attaches the device; a test that needs a handle opens it itself.
 * Input goes from the device through Update into SDL and is then read two ways, as polled state
 * from the handle and as events drained from the queue. Draining between steps matters, because a
 * lookup returns the first event of its kind and an older one would answer for the step under
 * test.
 */
#include "core/platform/Gamepad.h"
#include "core/platform/Events.h"
#include "core/platform/Sdl.h"

#include "support/SdlSession.h"
#include "support/VirtualGamepad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Engine::Platform;
using Karnwick::Testing::SdlSession;
using Karnwick::Testing::VirtualGamepad;

namespace {

// Returns what the queue held, in order, and leaves it empty. Several callers ignore the result
// and use the call to discard events they do not want to find later.
std::vector<Event> Drain() {
    std::vector<Event> events;
    Event event;
    while (PollEvent(event))
        events.push_back(event);
    return events;
}

// The result points into the caller's vector, so that vector has to be a named one that outlives
// the pointer. It is null when no event has the kind.
const Event* Find(const std::vector<Event>& events, EventKind kind) {
    const auto it =
        std::find_if(events.begin(), events.end(), [&](const Event& e) { return e.kind == kind; });
    return it == events.end() ? nullptr : &*it;
}

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl.Ok()) << sdl.Error();
        // Whatever SDL queued while starting goes here, before the device is attached, so that an
        // added event found later is the virtual device's.
        Drain();
        device = std::make_unique<VirtualGamepad>();
        ASSERT_TRUE(device->Ok()) << LastError();
    }
    void TearDown() override {
        // Closed while its device is still attached. In a test that never opened a handle, pad is
        // still null here.
        CloseGamepad(pad);
        device.reset();
    }

    // Left to each test instead of SetUp, so that a test can look at the queue and the list before
    // a handle exists.
    void Open() {
        pad = OpenGamepad(device->Id());
        ASSERT_NE(pad, nullptr) << LastError();
    }

    SdlSession sdl;
    // Held by pointer because it is created partway through SetUp, after SDL runs and the queue is
    // empty, and released in TearDown while SDL still runs.
    std::unique_ptr<VirtualGamepad> device;
    Gamepad* pad = nullptr;
};

// The event, the list and the opened handle must agree on one id, since a caller goes from the
// event's id straight to OpenGamepad.
TEST_F(GamepadTest, AddedEventCarriesTheJoystickInstanceId) {
    const std::vector<Event> events = Drain();
    const Event* added = Find(events, EventKind::GamepadAdded);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->joystickId, device->Id());

    const std::vector<JoystickId> listed = ListGamepads();
    EXPECT_NE(std::find(listed.begin(), listed.end(), device->Id()), listed.end());

    Open();
    EXPECT_EQ(GamepadId(pad), device->Id());
}

TEST_F(GamepadTest, RemovedEventCarriesTheJoystickInstanceId) {
    Open();
    // Read while the device is attached, to compare with after Detach.
    const JoystickId id = device->Id();
    Drain();
    device->Detach();
    const std::vector<Event> events = Drain();
    const Event* removed = Find(events, EventKind::GamepadRemoved);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->joystickId, id);
    // The handle is still open at this point; the id has to leave the list all the same.
    const std::vector<JoystickId> listed = ListGamepads();
    EXPECT_EQ(std::find(listed.begin(), listed.end(), id), listed.end());
}

TEST_F(GamepadTest, ButtonsReadThroughTheEngineNumbering) {
    Open();
    // The virtual device's joystick button n is SDL2's controller button n; SDL2's order is the
    // engine's up to the touchpad (20).
    for (int button = 0; button <= GamepadButtonTouchpad; ++button) {
        device->SetButton(button, true);
        device->Update();
        // Every button is read, not just the pressed one, so that a shifted or doubled mapping
        // shows: with button 3 down, 3 must read true and all the others false. The numbers past
        // the touchpad are never pressed and must read false throughout.
        for (int other = 0; other < GamepadButtonCount; ++other)
            EXPECT_EQ(GamepadButtonDown(pad, other), other == button)
                << "pressed " << button << " read " << other;

        const std::vector<Event> events = Drain();
        const Event* down = Find(events, EventKind::GamepadButtonDown);
        ASSERT_NE(down, nullptr) << button;
        EXPECT_EQ(down->gamepadButton, button);
        EXPECT_EQ(down->joystickId, device->Id());

        device->SetButton(button, false);
        device->Update();
        // The polled state is expected to drop at once for the guide button as well; it is the
        // event that lags.
        EXPECT_FALSE(GamepadButtonDown(pad, button));
        // SDL holds back the release of the guide button for a moment.
        if (button == GamepadButtonGuide)
            continue;
        const std::vector<Event> released = Drain();
        const Event* up = Find(released, EventKind::GamepadButtonUp);
        ASSERT_NE(up, nullptr) << button;
        EXPECT_EQ(up->gamepadButton, button);
    }
    // Out of range, and Misc2..Misc6 that SDL2 lacks.
    EXPECT_FALSE(GamepadButtonDown(pad, -1));
    EXPECT_FALSE(GamepadButtonDown(pad, GamepadButtonCount));
    // A null handle reads as a released button, just as an unknown number does.
    EXPECT_FALSE(GamepadButtonDown(nullptr, GamepadButtonSouth));
}

TEST_F(GamepadTest, AxesReadThroughTheEngineNumberingWithTheirValues) {
    Open();
    struct Case {
        int axis;
        std::int16_t raw;      // what the device reports
        std::int16_t expected; // what the gamepad reads
    };
    const Case cases[] = {
        {GamepadAxisLeftX, -32768, -32768},
        {GamepadAxisLeftY, 12345, 12345},
        {GamepadAxisRightX, 32767, 32767},
        {GamepadAxisRightY, -200, -200},
        // A trigger's full joystick range becomes 0..32767.
        {GamepadAxisLeftTrigger, 32767, 32767},
        {GamepadAxisRightTrigger, -32768, 0},
        {GamepadAxisRightTrigger, 32767, 32767},
    };
    for (const Case& c : cases) {
        device->SetAxis(c.axis, c.raw);
        device->Update();
        EXPECT_EQ(GamepadAxisValue(pad, c.axis), c.expected) << "axis " << c.axis;
        const std::vector<Event> events = Drain();
        const Event* motion = Find(events, EventKind::GamepadAxisMotion);
        // An expected 0 may be no change from rest, in which case SDL has no motion to report, so
        // an event is asked for just where the value must have moved.
        if (c.expected != 0) {
            ASSERT_NE(motion, nullptr) << "axis " << c.axis;
            EXPECT_EQ(motion->gamepadAxis, c.axis);
            EXPECT_EQ(motion->axisValue, c.expected);
            EXPECT_EQ(motion->joystickId, device->Id());
        }
        // Puts the axis back to rest for the next case. A stick rests at 0, but a trigger rests at
        // raw -32768, as raw 0 would read as about half pulled. The comparison relies on the two
        // triggers being the last axes, 4 and 5.
        device->SetAxis(c.axis, c.axis >= GamepadAxisLeftTrigger ? -32768 : 0);
        device->Update();
        // Discards the motion back to rest, which the next case would otherwise find first.
        Drain();
    }
    EXPECT_EQ(GamepadAxisValue(pad, GamepadAxisCount), 0);
    EXPECT_EQ(GamepadAxisValue(pad, -1), 0);
}

TEST_F(GamepadTest, RumblePassesBothStrengths) {
    Open();
    EXPECT_TRUE(RumbleGamepad(pad, 0x1234, 0xBEEF, 1000)) << LastError();
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(device->Rumbles().empty());
    EXPECT_EQ(device->Rumbles().back().low, 0x1234);
    EXPECT_EQ(device->Rumbles().back().high, 0xBEEF);

    // Zero strengths have to reach the device as a record of their own; were they swallowed,
    // back() would still show 0x1234 and 0xBEEF.
    EXPECT_TRUE(RumbleGamepad(pad, 0, 0, 0)) << LastError();
    EXPECT_EQ(device->Rumbles().back().low, 0);
    EXPECT_EQ(device->Rumbles().back().high, 0);

    EXPECT_FALSE(RumbleGamepad(nullptr, 1, 1, 1));
}

TEST_F(GamepadTest, UnknownJoystickDoesNotOpen) {
    // SDL hands out instance ids in counting order, so one 1000 higher is not in use.
    EXPECT_EQ(OpenGamepad(device->Id() + 1000), nullptr);
    EXPECT_STRNE(LastError(), "");
    // The value for no gamepad is -1 and not 0, since SDL2's instance ids start at 0.
    EXPECT_EQ(GamepadId(nullptr), -1);
}

// No session or device is set up here, so the names may depend on neither.
TEST(GamepadNamesTest, ButtonAndAxisNamesFollowTheEngineNumbering) {
    // The index is the engine's button number: "touchpad" is 20 and "misc2" to "misc6" are 21 to
    // 25. If the count grows without a name added here, the new entry is null and the test fails
    // for that number.
    const char* const buttons[GamepadButtonCount] = {"a",
                                                     "b",
                                                     "x",
                                                     "y",
                                                     "back",
                                                     "guide",
                                                     "start",
                                                     "leftstick",
                                                     "rightstick",
                                                     "leftshoulder",
                                                     "rightshoulder",
                                                     "dpup",
                                                     "dpdown",
                                                     "dpleft",
                                                     "dpright",
                                                     "misc1",
                                                     "paddle1",
                                                     "paddle2",
                                                     "paddle3",
                                                     "paddle4",
                                                     "touchpad",
                                                     "misc2",
                                                     "misc3",
                                                     "misc4",
                                                     "misc5",
                                                     "misc6"};
    for (int b = 0; b < GamepadButtonCount; ++b) {
        ASSERT_NE(GamepadButtonName(b), nullptr) << b;
        EXPECT_STREQ(GamepadButtonName(b), buttons[b]) << b;
    }
    EXPECT_EQ(GamepadButtonName(-1), nullptr);
    EXPECT_EQ(GamepadButtonName(GamepadButtonCount), nullptr);

    const char* const axes[GamepadAxisCount] = {"leftx",  "lefty",       "rightx",
                                                "righty", "lefttrigger", "righttrigger"};
    for (int a = 0; a < GamepadAxisCount; ++a) {
        ASSERT_NE(GamepadAxisName(a), nullptr) << a;
        EXPECT_STREQ(GamepadAxisName(a), axes[a]) << a;
    }
    EXPECT_EQ(GamepadAxisName(GamepadAxisCount), nullptr);
}

} // namespace
