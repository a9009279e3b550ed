// The button: activation by every input with its alternate action, drag-off release, repeat while held
// (one repeat per update at most, the callback free to destroy the button), disabled state, label fit,
// growing hover label and the drawn colours. Labels in the demo's menu font (game 1).
#include "input/ActionQueries.h"
#include "input/Actions.h"
#include "input/Bindings.h"
#include "input/DeviceState.h"
#include "input/Input.h"
#include "input/InputFixture.h"
#include "support/DemoMenuFontScope.h"
#include "support/SdlSession.h"
#include "support/VirtualGamepad.h"
#include "text/ActionPlaceholders.h"
#include "ui/text/DrawText.h"
#include "ui/text/TextLayout.h"
#include "ui/widgets/Button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace button_test {

using namespace Engine::UI;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Engine::Render::UIFrame;

// Each test puts a button in a ChildList, feeds it hand-made platform events and frame states,
// then reads back call counters, rectangles and drawn vertices. Presses and releases go in through
// HandleEvent together with a pointer position, while hover, repeats and the pulse move on through
// Update. The fixture's MakeButton has to run before Centre or Draw, because both follow the raw
// pointer that it sets. Drawing goes into a 640 by 480 frame, where vertices are counted by colour
// or compared with a reference made by DrawText.
constexpr float Eps = 1e-5f;

// The release carries the click count as well, so a double click is a pair of events with 2 in
// both. The event has no position: HandleEvent takes the pointer as its second argument.
Event Mouse(bool down, int clicks = 1) {
    Event e;
    e.kind = down ? EventKind::MouseButtonDown : EventKind::MouseButtonUp;
    e.mouseButton = 1;
    e.clicks = clicks;
    return e;
}

Event Key(bool down, int scancode) {
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    e.scancode = scancode;
    return e;
}

// The alternate action test sends these without opening a gamepad, so the button has to act on the
// event alone.
Event Pad(bool down) {
    Event e;
    e.kind = down ? EventKind::GamepadButtonDown : EventKind::GamepadButtonUp;
    e.gamepadButton = 0;
    e.joystickId = 3;
    return e;
}

// The two clocks are separate on purpose: the repeat tests vary realElapsed and leave dt at a
// sixtieth, while the pulse test holds realElapsed at 0 and varies dt.
FrameState Frame(Point pointer, bool active, double realElapsed, float dt = 1.0f / 60.0f) {
    FrameState frame;
    frame.pointer = pointer;
    frame.pointerActive = active;
    frame.realElapsed = realElapsed;
    frame.dt = dt;
    return frame;
}

class ButtonTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no label is measured without
    // the menu font.
    void SetUp() override { ASSERT_TRUE(font.installed); }

    // A text button arranged in a wide row.
    Button& MakeButton(std::string label = "START") {
        // The list owns the button and this pointer only watches it. A second call would point it
        // at the new button and leave the earlier one in the list.
        button = AddButton(list, std::move(label));
        button->SetAction([this] { ++actions; });
        button->Arrange({0.25f, 0.4f, 0.5f, 0.1f});
        return *button;
    }

    // The optional is dereferenced unchecked, so the button must be arranged and enabled. A test
    // that disables the button takes the centre first.
    Point Centre() const { return RectCentre(*button->Bounds()); }

    // The result refers to the fixture's own frame, which the next call clears. To compare two
    // drawings, keep a count or a copy from the first.
    UIFrame& Draw() {
        frame = {};
        frame.width = 640;
        frame.height = 480;
        DrawContext context;
        context.frame = &frame;
        context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        button->Draw(context);
        return frame;
    }

    // Declared before the list, so it is destroyed after it: the font stays installed until the
    // buttons are gone.
    const Karnwick::Testing::DemoMenuFontScope font;
    ChildList list;
    Button* button = nullptr;
    int actions = 0;
    int alternates = 0;
    UIFrame frame;
};

TEST_F(ButtonTest, DefaultsOfTheSecondGame) {
    Button& b = MakeButton();
    // 22 lines of a 480-line screen at rest, about 0.0458, and 24 lines (0.05) when hovered.
    EXPECT_NEAR(b.normalSize, 22.0f / 480.0f, Eps);
    EXPECT_NEAR(b.hoverSize, 0.05f, Eps);
    EXPECT_EQ(b.normalColour, 0xFFE1E1E1u);
    EXPECT_EQ(b.highlightColour, 0xFFFFFFE0u);
    EXPECT_EQ(b.pulse, 1);
    EXPECT_EQ(b.alignment, 1);
    EXPECT_EQ(b.promptAction, -1);
    Button* image = AddImageButton(list, {2, 1});
    EXPECT_EQ(image->normalSize, 0.0f);
    EXPECT_EQ(image->pulse, 0);
    EXPECT_EQ(image->normalColour, 0xFFEBEBEBu);
    EXPECT_EQ(image->highlightColour, 0xFFFFFFB4u);
}

TEST_F(ButtonTest, APressOnTheLabelDraggedOffAndReleasedElsewhereActivates) {
    MakeButton();
    ASSERT_TRUE(button->Bounds());
    EXPECT_FALSE(button->HandleEvent(Mouse(true), {0.05f, 0.05f})) << "a press outside";
    EXPECT_TRUE(button->HandleEvent(Mouse(true), Centre()));
    EXPECT_EQ(actions, 0);
    // The pointer position matters for the press alone. The release completes an armed press
    // wherever it happens, here in the opposite corner.
    EXPECT_TRUE(button->HandleEvent(Mouse(false), {0.95f, 0.95f}));
    EXPECT_EQ(actions, 1);
    // The release above used up the press, so this one has nothing to end and is left unhandled
    // even over the label.
    EXPECT_FALSE(button->HandleEvent(Mouse(false), Centre())) << "no press armed";
    // A release of another control does not end the press.
    EXPECT_TRUE(button->HandleEvent(Key(true, 44), Centre()));
    EXPECT_FALSE(button->HandleEvent(Mouse(false), Centre()));
    EXPECT_TRUE(button->HandleEvent(Key(false, 44), Centre()));
    EXPECT_EQ(actions, 2);
}

TEST_F(ButtonTest, TheAlternateActionRunsForDoubleClickGamepadReturnAndKeypadEnter) {
    struct Case {
        const char* name;
        Event down;
        Event up;
        bool alternate;
    };
    // Down and up in a row come from the same control, because another control's release would not
    // end the press. The double click has its count in both events, so the test does not tell
    // which of the two the button reads.
    const Case cases[] = {
        {"single click", Mouse(true), Mouse(false), false},
        {"double click", Mouse(true, 2), Mouse(false, 2), true},
        {"South", Pad(true), Pad(false), true},
        {"Return", Key(true, 40), Key(false, 40), true},
        {"keypad Enter", Key(true, 88), Key(false, 88), true},
        {"Space", Key(true, 44), Key(false, 44), false},
    };
    MakeButton();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One button serves all the cases, so both counters start again from zero each time.
        actions = alternates = 0;
        button->SetAlternateAction([this] { ++alternates; });
        ASSERT_TRUE(button->HandleEvent(c.down, Centre()));
        ASSERT_TRUE(button->HandleEvent(c.up, Centre()));
        EXPECT_EQ(alternates, c.alternate ? 1 : 0);
        EXPECT_EQ(actions, c.alternate ? 0 : 1);
        // Without an alternate action every input runs the action.
        button->SetAlternateAction({});
        // The empty callback has just removed the alternate action, so only this counter can still
        // change.
        actions = 0;
        ASSERT_TRUE(button->HandleEvent(c.down, Centre()));
        ASSERT_TRUE(button->HandleEvent(c.up, Centre()));
        EXPECT_EQ(actions, 1);
    }
    // With the gamepad switched off for this button the press is refused outright, so no release
    // has to follow.
    button->gamepadUsable = 0;
    EXPECT_FALSE(button->HandleEvent(Pad(true), Centre()));
}

TEST_F(ButtonTest, RepeatWhileHeldActivatesOnPressThenEachQuarterSecondAndCancelStopsIt) {
    MakeButton();
    button->repeatWhileHeld = 1;
    const Point at = Centre();
    ASSERT_TRUE(button->HandleEvent(Mouse(true), at));
    EXPECT_EQ(actions, 1) << "at once on the press";
    // The mode is 1 while the button is held for repeats and returns to 0 on the cancel below.
    EXPECT_EQ(button->CaptureMode(), 1);
    button->Update(Frame(at, true, 0.1));
    EXPECT_EQ(actions, 1);
    button->Update(Frame(at, true, 0.15)); // 0.25 s held
    EXPECT_EQ(actions, 2);
    // Held for 0.45 s in total, still short of the second repeat at 0.5 s.
    button->Update(Frame(at, true, 0.2));
    EXPECT_EQ(actions, 2);
    button->Update(Frame(at, true, 0.05)); // 0.5 s held
    EXPECT_EQ(actions, 3);
    // A stall of 3 s fires one repeat, not twelve; the next follows a quarter second on.
    button->Update(Frame(at, true, 3.0));
    EXPECT_EQ(actions, 4);
    // An update in which no time passes must not pay out repeats left over from the stall.
    button->Update(Frame(at, true, 0.0));
    EXPECT_EQ(actions, 4);
    button->Update(Frame(at, true, 0.25));
    EXPECT_EQ(actions, 5);
    // Cancelling drops the hold without running the action, so the full second that follows adds
    // nothing.
    button->CancelInteraction();
    EXPECT_EQ(button->CaptureMode(), 0);
    button->Update(Frame(at, true, 1.0));
    EXPECT_EQ(actions, 5);
    // The release after a cancel is not the end of a press, and a held button never activates on release.
    EXPECT_FALSE(button->HandleEvent(Mouse(false), at));
    // A new press runs the action at once and brings the count to 6. Its release is handled but
    // adds nothing.
    ASSERT_TRUE(button->HandleEvent(Mouse(true), at));
    ASSERT_TRUE(button->HandleEvent(Mouse(false), at));
    EXPECT_EQ(actions, 6);
}

TEST_F(ButtonTest, ARepeatWhoseCallbackDestroysTheButtonEndsTheUpdate) {
    MakeButton();
    button->repeatWhileHeld = 1;
    int calls = 0;
    // The first call comes from the press and the second from the repeat inside Update. After the
    // second call the fixture's pointer dangles, so the checks at the end read only the counter
    // and the list.
    button->SetAction([this, &calls] {
        if (++calls == 2)
            list.TakeAll(); // the page goes, and the button with it
    });
    const Point at = Centre();
    ASSERT_TRUE(button->HandleEvent(Mouse(true), at));
    // Ten seconds cover forty repeat periods. Going on to another repeat, or reading a member
    // after the callback returns, would touch a destroyed button.
    button->Update(Frame(at, true, 10.0)); // a stall: one repeat, which destroys the button
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(ButtonTest, ADisabledButtonIgnoresInputHasNoBoundsAndDrawsGreyWithAShadow) {
    MakeButton();
    // Set to show that the disabled look ignores it: the shadow is still expected below, though
    // nothing is highlighted.
    button->shadowOnlyWhenHighlighted = 1;
    // Taken while the button is still enabled, since a disabled one has no bounds to find a centre
    // in.
    const Point at = Centre();
    button->enabled = 0;
    EXPECT_FALSE(button->Bounds());
    EXPECT_FALSE(button->HandleEvent(Mouse(true), at));
    button->focusRequest = 1;
    EXPECT_FALSE(button->PollFocusRequest());
    button->Update(Frame(at, true, 0.1));
    EXPECT_FALSE(button->Hovered());
    const UIFrame& f = Draw();
    ASSERT_FALSE(f.vertices.empty());
    // Equal numbers of grey and black vertices that add up to the whole frame mean that each glyph
    // has its shadow and nothing else was drawn.
    const auto grey = std::count_if(f.vertices.begin(), f.vertices.end(),
                                    [](const UIFrame::Vertex& v) { return v.colour == 0xFF666666u; });
    const auto black = std::count_if(f.vertices.begin(), f.vertices.end(),
                                     [](const UIFrame::Vertex& v) { return v.colour == 0xFF000000u; });
    EXPECT_GT(grey, 0);
    EXPECT_EQ(grey, black) << "one shadow quad per glyph";
    EXPECT_EQ(static_cast<std::size_t>(grey + black), f.vertices.size());

    button->enabled = 1;
    // Requested again, so the test does not depend on whether the poll while disabled used up the
    // first request.
    button->focusRequest = 1;
    const std::optional<Point> focus = button->PollFocusRequest();
    ASSERT_TRUE(focus);
    EXPECT_EQ(*focus, at);
    EXPECT_FALSE(button->PollFocusRequest()) << "once";
}

TEST_F(ButtonTest, AnOverWideLabelIsScaledToFitAndCentredOnItsInk) {
    MakeButton("A VERY LONG LABEL");
    const float m = 0.05f;
    // The fit is measured at the hover size, not the smaller resting size, so a label that fits
    // does not overflow when it grows. Half of this width must give scale 0.5.
    const float advance = MeasureTextWidth("A VERY LONG LABEL", m).w;
    const Rect rect{0.1f, 0.3f, advance * 0.5f, 0.2f};
    button->Arrange(rect);
    EXPECT_NEAR(button->Scale(), 0.5f, 1e-4f);
    // The label block: centred (alignment 1) on the rectangle with the advance at M x scale.
    const Rect block = button->LabelBlock();
    const float s = m * button->Scale();
    const Rect ink = MeasureTextBounds("A VERY LONG LABEL", 22.0f / 480.0f * button->Scale());
    // ink.y is the distance from the text's top to its ink. With a centre at 0.4, an ink height of
    // 0.016 and an ink.y of 0.004, the top is 0.4 - 0.012 = 0.388 and the ink runs from 0.392 to
    // 0.408, evenly about the centre.
    const float top = rect.y + rect.h * 0.5f - (ink.h * 0.5f + ink.y);
    EXPECT_NEAR(button->arranged.y, top, Eps);
    EXPECT_NEAR(block.w, MeasureTextWidth("A VERY LONG LABEL", s).w, Eps);
    EXPECT_NEAR(block.x, rect.x + (rect.w - block.w) * 0.5f, Eps);
    // The block has the hover height, so it starts above the resting text by the growth: at scale
    // 0.5 that is 0.025 - 0.0229, about 0.0021.
    EXPECT_NEAR(block.y, top - (s - 22.0f / 480.0f * button->Scale()), Eps);
    EXPECT_NEAR(block.h, s, Eps);
    // Measure: the advance at M, capped by the width.
    EXPECT_NEAR(button->Measure(10.0f).w, advance, Eps);
    EXPECT_NEAR(button->Measure(0.1f).w, 0.1f, Eps);
    // A label that fits keeps scale 1.
    button->Arrange({0.0f, 0.0f, advance + 0.01f, 0.5f});
    EXPECT_EQ(button->Scale(), 1.0f);
}

// With a gamepad open and in use, the prompt of the action's gamepad binding counts in the needed width.
TEST_F(ButtonTest, ThePromptIconCountsInTheFitAndTheBounds) {
    Karnwick::Testing::SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    Karnwick::Testing::ResetInputForTest(1);
    Karnwick::Testing::VirtualGamepad pad;
    ASSERT_TRUE(pad.Ok());
    // Started after the virtual gamepad exists, so that the gamepad is found and opened, as the
    // next check demands.
    Engine::Input::Initialize();
    ASSERT_TRUE(Engine::Input::GamepadOpened());
    // Set by hand because no gamepad event is sent here. The prompt shows only while the gamepad
    // is the last device used.
    Engine::Input::GlobalDeviceState().lastDevice = Engine::Input::GamepadDevice;
    const auto binding = Engine::Input::BindingForActionSlot(0, Engine::Input::GamepadClass, 0);
    ASSERT_TRUE(binding);
    const Engine::Text::GamepadIcon icon = Engine::Text::GamepadIconForBinding(*binding);
    ASSERT_TRUE(icon.found);

    MakeButton("GO");
    button->promptAction = 0;
    const float m = 0.05f;
    // The icon is as high as the label at hover size, 24 pixels, with its width taken from its
    // proportions, plus a gap of 6 pixels. A square icon needs 24 + 6 = 30 pixels, or 0.046875 of
    // the width.
    const float prompt = m * 480.0f * icon.width / icon.height / 640.0f + 6.0f / 640.0f;
    const float advance = MeasureTextWidth("GO", m).w;
    EXPECT_NEAR(button->Measure(10.0f).w, prompt + advance, Eps);
    EXPECT_NEAR(button->Measure(10.0f).h, std::max(m, MeasureTextBounds("GO", m).h), Eps);
    const Rect rect{0.1f, 0.3f, (prompt + advance) * 0.5f, 0.2f};
    button->Arrange(rect);
    EXPECT_NEAR(button->Scale(), 0.5f, 1e-4f);
    // Centred: the bounds start half the prompt (at M x scale) left of the label block and are that wider.
    const float p = 0.025f * 480.0f * icon.width / icon.height / 640.0f + 6.0f / 640.0f;
    const Rect block = button->LabelBlock();
    const std::optional<Rect> bounds = button->Bounds();
    ASSERT_TRUE(bounds);
    // Only the icon shrinks with the scale, the gap stays at 6 pixels. A square icon at scale 0.5
    // takes 12 + 6 = 18 pixels, so the bounds start 9 pixels left of the block.
    EXPECT_NEAR(bounds->x, block.x - p * 0.5f, Eps);
    EXPECT_NEAR(bounds->w, block.w + p, Eps);
    EXPECT_LE(bounds->y, block.y);
    // The prompt is drawn: more quads than the label's own.
    const std::size_t withPrompt = Draw().vertices.size();
    // The device changes behind the button's back, so it is arranged again to work out its scale
    // without the prompt.
    Engine::Input::GlobalDeviceState().lastDevice = Engine::Input::KeyboardDevice;
    button->Arrange({0.1f, 0.3f, (prompt + advance) * 0.5f, 0.2f});
    EXPECT_NEAR(button->Scale(), std::min(1.0f, rect.w / advance), 1e-4f) << "no prompt off the gamepad";
    EXPECT_LT(Draw().vertices.size(), withPrompt);
    // The input state is global and outlives the test, so it is shut down and reset for the tests
    // that follow.
    Engine::Input::Shutdown();
    Karnwick::Testing::ResetInputForTest(1);
}

TEST_F(ButtonTest, AHoveredLabelGrowsUpwardsInTheHighlightColourAndPulses) {
    MakeButton();
    const Point at = Centre();
    const float scale = button->Scale();
    // Draws the label separately with DrawText, so the button's placement is checked against the
    // formulas. LabelBlock is as wide as the text at hover size, so the width is scaled down from
    // there: 22/24 of it at rest.
    auto expected = [&](float size, std::uint32_t colour, float opacity, float shadowOffset) {
        // The label as the drawing formulas place it: centred start, top raised by the growth.
        const float labelWidth = size * button->LabelBlock().w / (0.05f * scale);
        UIFrame reference;
        reference.width = 640;
        reference.height = 480;
        DrawContext context;
        context.frame = &reference;
        context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        TextStyle style;
        style.size = size;
        style.colour = colour;
        style.opacity = opacity;
        style.shadow = 1;
        style.shadowDx = style.shadowDy = shadowOffset;
        // At rest the growth is zero and the text starts at arranged.y. Hovered at scale 1 it
        // starts 0.05 - 0.0458 higher, which is two lines of 480.
        const Point origin{button->arranged.x + (button->arranged.w - labelWidth) * 0.5f,
                           button->arranged.y - (size - 22.0f / 480.0f * scale)};
        DrawText(context, "START", origin, style, 0.0f);
        return reference;
    };
    auto same = [](const UIFrame& a, const UIFrame& b) {
        // Returns from the lambda on a mismatch, which keeps the loop from indexing past the end
        // of the shorter frame.
        ASSERT_EQ(a.vertices.size(), b.vertices.size());
        for (std::size_t i = 0; i < a.vertices.size(); ++i) {
            EXPECT_NEAR(a.vertices[i].x, b.vertices[i].x, Eps) << i;
            EXPECT_NEAR(a.vertices[i].y, b.vertices[i].y, Eps) << i;
            EXPECT_EQ(a.vertices[i].colour, b.vertices[i].colour) << i;
        }
    };
    same(Draw(), expected(22.0f / 480.0f * scale, 0xFFE1E1E1u, 1.0f, 1.0f));

    button->Update(Frame(at, true, 0.0, 0.1)); // hover begins: the pulse keeps 1
    EXPECT_TRUE(button->Hovered());
    EXPECT_EQ(button->PulseValue(), 1.0f);
    same(Draw(), expected(0.05f * scale, 0xFFFFFFE0u, 1.0f, 2.0f));
    button->Update(Frame(at, true, 0.0, 0.1)); // 1 - 0.3
    EXPECT_NEAR(button->PulseValue(), 0.7f, Eps);
    same(Draw(), expected(0.05f * scale, 0xFFFFFFE0u, 0.7f, 2.0f));
    // The overshoot of 0.2 is dropped, not turned into rise. The next 0.1 s therefore gives 0.3
    // and not 0.5.
    button->Update(Frame(at, true, 0.0, 0.3)); // 0.7 - 0.9 <= 0: 0, rising
    EXPECT_EQ(button->PulseValue(), 0.0f);
    button->Update(Frame(at, true, 0.0, 0.1));
    EXPECT_NEAR(button->PulseValue(), 0.3f, Eps);
    button->Update(Frame({0.0f, 0.0f}, true, 0.0, 0.1)); // hover ends
    EXPECT_EQ(button->PulseValue(), 1.0f);

    // Selection changes the colour alone: the size, the opacity and the shadow offset stay those
    // of the resting label.
    button->selected = 1;
    same(Draw(), expected(22.0f / 480.0f * scale, 0xFFFFFFB4u, 1.0f, 1.0f));
}

TEST_F(ButtonTest, AnImageButtonsBoundsAreItsRectangleWithTheMargins) {
    Button* image = AddImageButton(list, {0x55u, 0});
    image->Arrange({0.2f, 0.2f, 0.2f, 0.1f});
    EXPECT_EQ(image->Measure(1.0f), (Size{}));
    const std::optional<Rect> bounds = image->Bounds();
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->w, 0.2f);
    image->marginX = 0.01f;
    image->marginY = 0.02f;
    // Margins widen the bounds on both sides and are read when Bounds is called, with no new
    // Arrange: x is 0.2 - 0.01 = 0.19 and the height 0.1 + 2 x 0.02 = 0.14.
    EXPECT_NEAR(image->Bounds()->x, 0.19f, Eps);
    EXPECT_NEAR(image->Bounds()->h, 0.14f, Eps);
}

TEST_F(ButtonTest, WindowAnchoredBoundsAreConvertedToCanvasUnits) {
    MakeButton();
    button->windowAnchored = 1;
    const Rect block = button->LabelBlock();
    PointerState state;
    state.viewport = {0.125f, 0.0f, 0.75f, 1.0f}; // a 4:3 canvas in a 16:9 window
    button->SetPointerState(state);
    const Rect b = *button->Bounds();
    // In canvas units the window's left edge lies at -0.125 / 0.75, about -0.1667, so the bounds
    // move left by that much. The width does not change, and neither does y, as the viewport
    // starts at the top.
    EXPECT_NEAR(b.x, block.x / 1.0f - 0.125f / 0.75f, Eps);
    EXPECT_NEAR(b.y, block.y, Eps);
    EXPECT_NEAR(b.w, block.w, Eps);
}

} // namespace button_test
