// A page driven in the controller's order with events read back from SDL: mouse positions become canvas
// points, navigation moves the pointer, focus requests are taken after each event, frames update and draw.
#include "input/InputFixture.h"
#include "support/EventScript.h"
#include "support/GameConfigScope.h"
#include "support/PageHarness.h"
#include "support/SdlSession.h"
#include "support/WidgetProbe.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::UI;
using namespace Karnwick::Testing;

TEST(PageHarnessTest, EventsReachThePageInTheControllersOrder) {
    const GameConfigScope config;
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    ResetInputForTest(1);
    ProbeJournal journal;
    Page page;
    WidgetProbe* left = AddProbe(page.Widgets(), "left", &journal, Rect{0.125f, 0.25f, 0.25f, 0.25f});
    WidgetProbe* right = AddProbe(page.Widgets(), "right", &journal, Rect{0.625f, 0.25f, 0.25f, 0.25f});
    right->colour = 0xFF00FF00u;
    // 800 x 480 is wider than 4:3: the canvas is 640 pixels wide, from x = 80.
    PageHarness harness(page, 800, 480);
    // 480 pixels of height at 4:3 give a canvas 640 wide, so 160 of the 800 pixels are left over,
    // half on each side: 80 / 800 = 0.1 and 640 / 800 = 0.8.
    EXPECT_NEAR(harness.Viewport().x, 0.1f, 1e-6f);
    EXPECT_NEAR(harness.Viewport().w, 0.8f, 1e-6f);

    EventScript script;
    // In canvas terms this is 160 / 640 = 0.25 and 180 / 480 = 0.375, the centre of the left
    // widget.
    script.MouseMove(80 + 160, 180);
    harness.Send(script);
    EXPECT_TRUE(harness.PointerActive());
    EXPECT_NEAR(right->lastPointer.x, 0.25f, 1e-6f) << "the page saw the mouse on the left widget";
    EXPECT_NEAR(right->lastPointer.y, 0.375f, 1e-6f);
    script.Key(Scancode::Right);
    harness.Send(script);
    EXPECT_EQ(harness.Pointer(), (Point{0.75f, 0.375f})) << "navigated to the right widget";
    // Each of the three events reaches both widgets because neither consumes it, and the widget
    // added last is asked first.
    EXPECT_EQ(journal.Of("HandleEvent"), (std::vector<std::string>{"right", "left", "right", "left", "right", "left"}))
        << "the motion, the arrow key before it navigates, the key's release";

    // The pointer stands on the right widget here and the text input moves nothing itself, so only
    // the request can bring it back to the left.
    left->focusRequest = Point{0.25f, 0.375f};
    script.TextInput("x");
    harness.Send(script);
    EXPECT_EQ(harness.Pointer(), (Point{0.25f, 0.375f})) << "the focus request was taken after the event";

    harness.Frame(0.5f, 0.25);
    EXPECT_EQ(left->lastFrame.dt, 0.5f);
    EXPECT_EQ(left->lastFrame.realElapsed, 0.25);
    EXPECT_EQ(left->lastFrame.pointer, (Point{0.25f, 0.375f}));
    const Engine::Render::UIFrame& frame = harness.UiFrame();
    EXPECT_EQ(frame.width, 800u);
    // Two widgets with one quad of six vertices each, so vertex 6 starts the right widget's quad.
    ASSERT_EQ(frame.vertices.size(), 12u);
    EXPECT_NEAR(frame.vertices[0].x, 0.1f + 0.8f * 0.125f, 1e-6f);
    EXPECT_EQ(frame.vertices[6].colour, 0xFF00FF00u);

    script.FocusLost();
    EXPECT_EQ(harness.Send(script), 1);
    // Losing the focus cancels both widgets, the right one too, although the pointer rests on the
    // left.
    EXPECT_TRUE(left->interactionCancelled && right->interactionCancelled);
    ResetInputForTest(1);
}

} // namespace
