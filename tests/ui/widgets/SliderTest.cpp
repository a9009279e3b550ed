// The slider: hit parts with the arrows' end rule, steps on release, track drags that commit once, the
// degenerate and reversed ranges, keys only under the pointer, a release outside the window, and
// callbacks that destroy the slider. Geometry of a 0.3 x 0.05 slider at (0.1, 0.2) in the first game:
// arrows 0.025 x 0.033333335 at y 0.20833333, track 0.125 .. 0.375, thumb 0.0375, usable width 0.2125.
#include "ui/widgets/Slider.h"
#include "core/AppState.h"
#include "core/platform/Mouse.h"
#include "support/MenuImageDouble.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace slider_test {

using namespace Engine::UI;
using Engine::Platform::Event;
using Engine::Platform::EventKind;

constexpr float Eps = 1e-5f;
// Both points lie well inside the arrow boxes, which cover x 0.1 to 0.125 and 0.375 to 0.4, and y
// 0.2083 to 0.2417.
constexpr Point LeftArrowAt{0.11f, 0.225f};
constexpr Point RightArrowAt{0.39f, 0.225f};

// The mouse source is installed as a plain function pointer and cannot carry state, so the button
// mask lives at namespace scope. MakeSlider resets it to 0.
std::uint32_t mouseButtons = 0;
std::uint32_t ReportButtons(float& x, float& y) {
    // The position is a dummy. The drags below follow the pointer passed in the frame or with the
    // event, not this one.
    x = 0.0f;
    y = 0.0f;
    return mouseButtons;
}

// The pointer x that puts the thumb's centre on value v of 0 .. 10.
float XFor(float v) {
    // Starts at the track's left edge, adds half the thumb width and then the share of the usable
    // width. For v = 5 this is 0.125 + 0.01875 + 0.10625 = 0.25, the middle of the track.
    return 0.125f + 0.01875f + 0.2125f * v / 10.0f;
}

Event Mouse(bool down) {
    Event e;
    e.kind = down ? EventKind::MouseButtonDown : EventKind::MouseButtonUp;
    e.mouseButton = 1;
    return e;
}

Event Key(int scancode) {
    Event e;
    e.kind = EventKind::KeyDown;
    e.scancode = scancode;
    e.repeat = true; // repeats count as presses
    return e;
}

// Supplies the pointer that Update uses for hover and for drags; the buttons come separately from
// mouseButtons.
FrameState Frame(Point pointer) {
    FrameState frame;
    frame.pointer = pointer;
    frame.pointerActive = true;
    frame.dt = 1.0f / 60.0f;
    return frame;
}

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedGame = Engine::Core::App().gameIndex;
        // The geometry and colours expected here are those of game 0, so the index is set before
        // the slider is created.
        Engine::Core::App().gameIndex = 0;
        Engine::Platform::SetMouseStateSourceForTesting(&ReportButtons);
        MakeSlider();
    }
    // The callbacks are attached after SetRange, so the records start with user actions. The
    // records themselves are not cleared, which matters to a test that calls this a second time.
    void MakeSlider() {
        mouseButtons = 0;
        slider = std::make_unique<Slider>();
        slider->Arrange({0.1f, 0.2f, 0.3f, 0.05f});
        slider->SetRange(0, 10);
        slider->SetOnChange([this](int v) { changes.push_back(v); });
        slider->SetOnCommit([this](int v) { commits.push_back(v); });
    }
    void TearDown() override {
        Engine::Platform::SetMouseStateSourceForTesting(nullptr);
        Engine::Core::App().gameIndex = savedGame;
    }

    // Returns six vertices for each drawn part, in the order left arrow, track, right arrow,
    // thumb. The first vertices of the parts are therefore at 0, 6, 12 and 18, and a full slider
    // has 24. Positions stay fractions of the screen.
    std::vector<Engine::Render::UIFrame::Vertex> Draw() {
        Engine::Render::UIFrame frame;
        frame.width = 640;
        frame.height = 480;
        slider->Draw({&frame, nullptr, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f});
        return frame.vertices;
    }

    int savedGame = 0;
    std::unique_ptr<Slider> slider;
    // Changes record each new value, also during a drag; commits record the value that is final
    // once a step or a drag has ended.
    std::vector<int> changes;
    std::vector<int> commits;
};

TEST_F(SliderTest, AtTheMinimumTheLeftArrowIsGreyAndNoTarget) {
    Karnwick::Testing::MenuImageDouble images;
    // Images 7 to 10 have to exist before Draw, which is expected to give all four parts. White
    // texels are enough, since the tests read the vertex colours.
    for (std::uint32_t id = 7; id <= 10; ++id)
        images.AddMenuImage(id, 4, 4, 0xFFFFFFFFu);
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_EQ(slider->HitTest(LeftArrowAt), Slider::None);
    EXPECT_FALSE(slider->HandleEvent(Mouse(true), LeftArrowAt))
        << "the click falls on nothing, not the track";
    EXPECT_EQ(slider->PressedPart(), Slider::None);
    EXPECT_TRUE(changes.empty());
    const auto v = Draw();
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ(v[0].colour, 0xFF666666u) << "left arrow";
    EXPECT_EQ(v[6].colour, 0xFFBCA07Au) << "track";
    EXPECT_EQ(v[12].colour, 0xFFBCA07Au) << "right arrow";
    EXPECT_EQ(v[0].x, 0.1f);
    EXPECT_NEAR(v[0].y, 0.2f + (0.05f - 0.033333335f) * 0.5f, Eps);

    // Away from the minimum the same point becomes a target again. The arrow box starts at y
    // 0.2083, so y 0.201 misses it, while the track takes that height because it covers 0.2 to
    // 0.25.
    slider->SetValue(4);
    EXPECT_EQ(slider->HitTest(LeftArrowAt), Slider::LeftArrow);
    EXPECT_EQ(slider->HitTest({0.2f, 0.201f}), Slider::Track) << "the track column spans the whole height";
    EXPECT_EQ(slider->HitTest({0.11f, 0.201f}), Slider::None) << "beside the arrow box";
    EXPECT_EQ(slider->HitTest({0.41f, 0.225f}), Slider::None);
    slider->SetValue(10);
    EXPECT_EQ(slider->HitTest(RightArrowAt), Slider::None);
}

// A press arms the arrow and captures the mouse. The release then steps even at (0.9, 0.9), far
// outside the slider, and a step reports one change and one commit.
TEST_F(SliderTest, ArrowsChangeTheValueOnReleaseNotOnPress) {
    // Setting the value from code is silent: the records below start with 6, not with 5.
    slider->SetValue(5);
    ASSERT_TRUE(slider->HandleEvent(Mouse(true), RightArrowAt));
    EXPECT_EQ(slider->Value(), 5);
    EXPECT_EQ(slider->CaptureMode(), 1);
    ASSERT_TRUE(slider->HandleEvent(Mouse(false), {0.9f, 0.9f}));
    EXPECT_EQ(slider->Value(), 6);
    EXPECT_EQ(changes, std::vector<int>{6});
    EXPECT_EQ(commits, std::vector<int>{6});
    ASSERT_TRUE(slider->HandleEvent(Mouse(true), LeftArrowAt));
    ASSERT_TRUE(slider->HandleEvent(Mouse(false), LeftArrowAt));
    EXPECT_EQ(slider->Value(), 5);
    EXPECT_EQ(commits, (std::vector<int>{6, 5}));
}

TEST_F(SliderTest, ATrackDragFollowsThePointerAndCommitsOnceOnRelease) {
    // The source must report the button as held during the drag, because an Update that finds it
    // up ends the drag.
    mouseButtons = 1;
    ASSERT_TRUE(slider->HandleEvent(Mouse(true), {XFor(3.0f), 0.22f}));
    EXPECT_EQ(slider->Value(), 3);
    // The pointer is at y 0.3, below the slider's bottom edge of 0.25. Once started, the drag
    // follows x alone and rounds to the nearest value: 7.4 gives 7 and 7.6 gives 8.
    slider->Update(Frame({XFor(7.4f), 0.3f}));
    EXPECT_EQ(slider->Value(), 7);
    slider->Update(Frame({XFor(7.6f), 0.3f}));
    EXPECT_EQ(slider->Value(), 8);
    slider->Update(Frame({0.0f, 0.3f})); // far left: clamped to the minimum
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_TRUE(commits.empty());
    // A release event still moves the value to its own position, here 9, before the one commit.
    ASSERT_TRUE(slider->HandleEvent(Mouse(false), {XFor(9.0f), 0.3f}));
    EXPECT_EQ(changes, (std::vector<int>{3, 7, 8, 0, 9}));
    EXPECT_EQ(commits, std::vector<int>{9});
    EXPECT_EQ(slider->PressedPart(), Slider::None);
    // The nearest value, not the one below.
    slider->SetFromPointerX(XFor(4.6f));
    EXPECT_EQ(slider->Value(), 5);
}

// If no release event arrives, Update notices that the button is up. It ends the drag with the
// last dragged value 6 and ignores the new pointer at 9, unlike a release event. The second update
// must not commit again.
TEST_F(SliderTest, AReleaseOutsideTheWindowCommitsAtTheNextUpdate) {
    mouseButtons = 1;
    ASSERT_TRUE(slider->HandleEvent(Mouse(true), {XFor(2.0f), 0.22f}));
    slider->Update(Frame({XFor(6.0f), 0.22f}));
    mouseButtons = 0;
    slider->Update(Frame({XFor(9.0f), 0.22f}));
    EXPECT_EQ(slider->Value(), 6) << "the release does not move the value";
    EXPECT_EQ(commits, std::vector<int>{6});
    EXPECT_EQ(slider->PressedPart(), Slider::None);
    slider->Update(Frame({XFor(9.0f), 0.22f}));
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(SliderTest, AnEqualRangeKeepsItsValueWithTheThumbAtTheLeft) {
    Karnwick::Testing::MenuImageDouble images;
    for (std::uint32_t id = 7; id <= 10; ++id)
        images.AddMenuImage(id, 4, 4, 0xFFFFFFFFu);
    // The value 0 lies outside the new range and is moved to 4 without a change callback.
    slider->SetRange(4, 4);
    EXPECT_EQ(slider->Value(), 4);
    mouseButtons = 1;
    ASSERT_TRUE(slider->HandleEvent(Mouse(true), {XFor(8.0f), 0.22f}));
    slider->Update(Frame({XFor(9.0f), 0.22f}));
    ASSERT_TRUE(slider->HandleEvent(Mouse(false), {XFor(9.0f), 0.22f}));
    EXPECT_EQ(slider->Value(), 4);
    EXPECT_TRUE(changes.empty());
    // A finished drag commits even though the value never changed, so the commit callback has to
    // accept an unchanged value.
    EXPECT_EQ(commits, std::vector<int>{4});
    const auto v = Draw();
    ASSERT_EQ(v.size(), 24u);
    // The thumb (fit mode 1, image rectangle 0.375 x 0.75 of 4 x 4 texels: 1.5 x 3) sits centred in
    // (0.125, 0.2, 0.0375, 0.05).
    const float k = std::min(0.05f * 480.0f / 3.0f, 0.0375f * 640.0f / 1.5f);
    // k is the smaller of 24 / 3 = 8 and 24 / 1.5 = 16, so the height limits the size. The width
    // is 8 * 1.5 / 640 = 0.01875, half of the thumb's box, and the left edge lies at 0.134375.
    const float w = k * 1.5f / 640.0f;
    EXPECT_NEAR(v[18].x, 0.125f + (0.0375f - w) * 0.5f, Eps);
    // Both arrows grey: neither can move the value.
    EXPECT_EQ(v[0].colour, 0xFF666666u);
    EXPECT_EQ(v[12].colour, 0xFF666666u);
}

TEST_F(SliderTest, ThumbPositionFollowsTheValue) {
    Karnwick::Testing::MenuImageDouble images;
    for (std::uint32_t id = 7; id <= 10; ++id)
        images.AddMenuImage(id, 4, 4, 0xFFFFFFFFu);
    slider->SetValue(3);
    const auto v = Draw();
    ASSERT_EQ(v.size(), 24u);
    const float k = std::min(0.05f * 480.0f / 3.0f, 0.0375f * 640.0f / 1.5f);
    const float w = k * 1.5f / 640.0f;
    // For value 3 of 0 to 10 the box moves by 0.3 of the usable width, 0.06375, and the centred
    // image starts at 0.198125.
    EXPECT_NEAR(v[18].x, 0.125f + 0.2125f * 0.3f + (0.0375f - w) * 0.5f, Eps);
}

// Scancode 79 and gamepad button 14 step up, 80 steps down. From 5 the values run 6, 7, 6, 7, and
// each press commits at once with no release needed. A hidden slider has no bounds and refuses the
// key even with the pointer at the same place.
TEST_F(SliderTest, KeysStepOnlyWithThePointerInside) {
    slider->SetValue(5);
    EXPECT_FALSE(slider->HandleEvent(Key(79), {0.05f, 0.22f}));
    EXPECT_EQ(slider->Value(), 5);
    EXPECT_TRUE(slider->HandleEvent(Key(79), {0.2f, 0.22f}));
    EXPECT_TRUE(slider->HandleEvent(Key(79), {0.2f, 0.22f}));
    EXPECT_TRUE(slider->HandleEvent(Key(80), {0.2f, 0.22f}));
    Event pad;
    pad.kind = EventKind::GamepadButtonDown;
    pad.gamepadButton = 14;
    EXPECT_TRUE(slider->HandleEvent(pad, {0.2f, 0.22f}));
    EXPECT_EQ(slider->Value(), 7);
    EXPECT_EQ(commits, (std::vector<int>{6, 7, 6, 7}));
    slider->visible = 0;
    EXPECT_FALSE(slider->HandleEvent(Key(79), {0.2f, 0.22f}));
    EXPECT_FALSE(slider->Bounds());
}

TEST_F(SliderTest, ASwitchedOffSliderKeepsItsPlaceDrawnGreyAndTakesNoInput) {
    Karnwick::Testing::MenuImageDouble images;
    for (std::uint32_t id = 7; id <= 10; ++id)
        images.AddMenuImage(id, 4, 4, 0xFFFFFFFFu);
    // In the middle of the range neither arrow is grey by the end rule, so the grey checked below
    // must come from switching the slider off.
    slider->SetValue(5);
    slider->Update(Frame({0.2f, 0.22f}));
    ASSERT_EQ(slider->HoveredPart(), Slider::Track);
    ASSERT_TRUE(slider->HandleEvent(Mouse(true), RightArrowAt)); // armed, stepping on release
    // Hover, press and capture are cleared inside this call. Were the press kept, the release that
    // follows would still step the value to 6.
    slider->SetEnabled(false);
    EXPECT_FALSE(slider->Enabled());
    EXPECT_EQ(slider->HoveredPart(), Slider::None);
    EXPECT_EQ(slider->PressedPart(), Slider::None);
    EXPECT_EQ(slider->CaptureMode(), 0);
    EXPECT_TRUE(slider->IsVisible()) << "the layout keeps its place";
    EXPECT_FALSE(slider->Bounds()) << "no hover or navigation target";
    EXPECT_FALSE(slider->HandleEvent(Key(79), {0.2f, 0.22f}));
    EXPECT_FALSE(slider->HandleEvent(Mouse(false), RightArrowAt)) << "the armed arrow was dropped";
    EXPECT_FALSE(slider->HandleEvent(Mouse(true), RightArrowAt));
    // The pointer is still over the track, so this shows that an update does not bring the hover
    // back while the slider is off.
    slider->Update(Frame({0.2f, 0.22f}));
    EXPECT_EQ(slider->HoveredPart(), Slider::None);
    EXPECT_EQ(slider->Value(), 5);
    EXPECT_TRUE(changes.empty());
    const auto v = Draw();
    ASSERT_EQ(v.size(), 24u);
    for (const std::size_t i : {0u, 6u, 12u, 18u})
        EXPECT_EQ(v[i].colour, 0xFF666666u) << "part " << i / 6;
    slider->SetEnabled(true);
    EXPECT_TRUE(slider->HandleEvent(Key(79), {0.2f, 0.22f}));
    EXPECT_EQ(slider->Value(), 6);
}

TEST_F(SliderTest, ARangeWithTheMinimumAboveTheMaximumIsSwapped) {
    slider->SetValue(50);
    EXPECT_EQ(slider->Value(), 10);
    // The bounds are exchanged, not rejected, and the value 10 is kept because it lies within -20
    // to 20.
    slider->SetRange(20, -20);
    EXPECT_EQ(slider->Minimum(), -20);
    EXPECT_EQ(slider->Maximum(), 20);
    EXPECT_EQ(slider->Value(), 10);
    slider->SetFromPointerX(XFor(0.0f));
    EXPECT_EQ(slider->Value(), -20);
    // The full int range spans more than an int can hold, so the pointer calculation must not work
    // out the span in int. XFor(20) lies beyond the right end and must give exactly the maximum.
    slider->SetRange(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
    slider->SetFromPointerX(XFor(20.0f));
    EXPECT_EQ(slider->Value(), std::numeric_limits<int>::max());
    // One more step at the largest int has to stay there instead of overflowing.
    slider->Step(1);
    EXPECT_EQ(slider->Value(), std::numeric_limits<int>::max());
}

// A change callback may destroy the slider, for instance by closing its page. The commit still has
// to follow with the new value, so after the change callback neither Step nor HandleEvent may
// touch a member, and the commit callback must outlive the slider.
TEST_F(SliderTest, CallbacksThatDestroyTheSliderEndItsWork) {
    int commitsSeen = 0;
    // A step whose change callback destroys the slider still commits the stepped value.
    slider->SetValue(5);
    slider->SetOnChange([this](int) { slider.reset(); });
    slider->SetOnCommit([&commitsSeen](int v) {
        EXPECT_EQ(v, 6);
        ++commitsSeen;
    });
    slider->Step(1);
    EXPECT_EQ(slider, nullptr);
    EXPECT_EQ(commitsSeen, 1);

    // A drag's release whose change callback destroys it.
    MakeSlider();
    // Comes after MakeSlider, which sets the mask back to 0.
    mouseButtons = 1;
    ASSERT_TRUE(slider->HandleEvent(Mouse(true), {XFor(2.0f), 0.22f}));
    // Replaced after the press, since the press itself already changes the value to 2 and would
    // destroy the slider too early.
    slider->SetOnChange([this](int) { slider.reset(); });
    slider->SetOnCommit([&commitsSeen](int v) {
        EXPECT_EQ(v, 8);
        ++commitsSeen;
    });
    // The release moves the value from 2 to 8, the callback destroys the slider, and the event
    // must still be reported as handled.
    EXPECT_TRUE(slider->HandleEvent(Mouse(false), {XFor(8.0f), 0.22f}));
    EXPECT_EQ(slider, nullptr);
    EXPECT_EQ(commitsSeen, 2);
}

} // namespace slider_test
