// The held up or down control of the scrolling lists.
#include "ui/widgets/HeldDirection.h"

#include <gtest/gtest.h>

namespace {

using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Engine::UI::HeldDirection;

Event Key(EventKind kind, int scancode, bool repeat = false) {
    Event event;
    event.kind = kind;
    event.scancode = scancode;
    event.repeat = repeat;
    return event;
}

// The joystick number comes back as the hold's sourceId, which tells two gamepads with the same
// button apart.
Event Pad(EventKind kind, int button, std::int32_t joystick) {
    Event event;
    event.kind = kind;
    event.gamepadButton = button;
    event.joystickId = joystick;
    return event;
}

// The starting press returns false although the hold has begun, while its repeats and its own
// release return true.
TEST(HeldDirectionTest, APressStartsAHoldThatItsOwnReleaseEnds) {
    HeldDirection held;
    EXPECT_FALSE(held.Feed(Key(EventKind::KeyDown, 81), true)) << "the caller still handles the press";
    EXPECT_EQ(held.held, 1);
    EXPECT_EQ(held.device, 1u);
    EXPECT_EQ(held.code, 81u);
    EXPECT_EQ(held.direction, 2u);
    // Exact comparison works here because 0.25 has an exact binary form.
    EXPECT_EQ(held.repeatTimer, 0.25);
    EXPECT_TRUE(held.Feed(Key(EventKind::KeyDown, 81, true), false)) << "repeats belong to the hold";
    EXPECT_FALSE(held.Feed(Key(EventKind::KeyUp, 82), false)) << "another key's release";
    EXPECT_TRUE(held.Feed(Key(EventKind::KeyUp, 81), false));
    EXPECT_EQ(held.held, 0);
    EXPECT_FALSE(held.Feed(Key(EventKind::KeyUp, 81), false)) << "nothing held any more";
}

// Each row feeds one event to a fresh HeldDirection, either empty or already holding button 12 of
// gamepad 7, then checks the return value and the hold separately, since an event can end a hold
// without being consumed.
TEST(HeldDirectionTest, EdgeCases) {
    struct Case {
        const char* name;
        bool startHeld;
        Event event;
        bool allowStart;
        bool consumed;
        bool heldAfter;
    };
    // A repeat with start allowed is consumed yet begins no hold. The last row releases scancode
    // 12, the same number as the held button, so only the device kind keeps the hold alive.
    // Likewise, joystick 8 releasing button 12 leaves joystick 7's hold in place.
    const Case cases[] = {
        {"up repeat, nothing held, no start", false, Key(EventKind::KeyDown, 82, true), false, false, false},
        {"up repeat, start allowed", false, Key(EventKind::KeyDown, 82, true), true, true, false},
        {"press without start", false, Key(EventKind::KeyDown, 82), false, false, false},
        {"d-pad release from another gamepad", true, Pad(EventKind::GamepadButtonUp, 12, 8), false, false, true},
        {"d-pad release from the holding gamepad", true, Pad(EventKind::GamepadButtonUp, 12, 7), false, true,
         false},
        {"right arrow ends the hold", true, Key(EventKind::KeyDown, 79), false, false, false},
        {"d-pad left ends the hold", true, Pad(EventKind::GamepadButtonDown, 13, 7), false, false, false},
        {"other keys pass", true, Key(EventKind::KeyDown, 4), true, false, true},
        {"an up key release does not match the held pad", true, Key(EventKind::KeyUp, 12), false, false, true},
    };
    for (const Case& c : cases) {
        HeldDirection held;
        if (c.startHeld) {
            // Asserted so that a row can't go on without its starting hold.
            ASSERT_FALSE(held.Feed(Pad(EventKind::GamepadButtonDown, 12, 7), true));
            ASSERT_EQ(held.device, 2u);
            ASSERT_EQ(held.sourceId, 7u);
        }
        // Feed changes the state, so it runs once per row and before the hold is read.
        EXPECT_EQ(held.Feed(c.event, c.allowStart), c.consumed) << c.name;
        EXPECT_EQ(held.held != 0, c.heldAfter) << c.name;
    }
}

} // namespace
