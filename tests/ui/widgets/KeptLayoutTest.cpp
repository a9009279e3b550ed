// A page keeps its layout until something that affects it changes: an unchanged page measures and
// arranges nothing again, and each kind of change (visibility, children, a child's fixed size, a text, a
// font, an input event) lays it out again with the stacking formulas' results, worked by hand for probes
// of known sizes.
#include "core/platform/Events.h"
#include "support/TrueTypeFonts.h"
#include "support/WidgetProbe.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kept_layout_test {

using namespace Engine::UI;
using Karnwick::Testing::AddProbe;
using Karnwick::Testing::WidgetProbe;

constexpr float Eps = 1e-5f;

void ExpectRect(const std::optional<Rect>& actual, Rect expected, const std::string& label) {
    ASSERT_TRUE(actual) << label;
    EXPECT_NEAR(actual->x, expected.x, Eps) << label;
    EXPECT_NEAR(actual->y, expected.y, Eps) << label;
    EXPECT_NEAR(actual->w, expected.w, Eps) << label;
    EXPECT_NEAR(actual->h, expected.h, Eps) << label;
}

WidgetProbe* Probe(ChildList& list, float w, float h) {
    WidgetProbe* probe = AddProbe(list, "p");
    probe->measured = {w, h};
    return probe;
}

// A column over the whole canvas, its stack centred: a block (a column holding a probe 0.2 high) above
// the spy (0.1 high). The stack is 0.3 high, so the spy starts at 0.35 + 0.2.
struct Column {
    Column() {
        column = AddContainer(page.Widgets(), 0);
        column->placement = {0.0f, 0.0f, 1.0f, 1.0f};
        column->verticalAlignment = 1;
        block = AddContainer(column->OwnChildren(), 0);
        Probe(block->OwnChildren(), 0.4f, 0.2f);
        spy = Probe(column->OwnChildren(), 0.6f, 0.1f);
    }
    Page page;
    Container* column = nullptr;
    Container* block = nullptr;
    WidgetProbe* spy = nullptr;
};

TEST(KeptLayoutTest, AnUnchangedPageIsNotMeasuredOrArrangedAgain) {
    Page page;
    MenuFrame* frame = AddMenuFrame(page.Widgets(), 0);
    WidgetProbe* content = Probe(frame->body->OwnChildren(), 0.5f, 0.2f);
    Container* placed = AddContainer(page.Widgets(), 1);
    placed->placement = {0.1f, 0.8f, 0.8f, 0.1f};
    WidgetProbe* cell = Probe(placed->OwnChildren(), 0.2f, 0.05f);
    WidgetProbe* top = AddProbe(page.Widgets(), "top");

    page.Update(FrameState{});
    const int measured = content->Count("Measure") + cell->Count("Measure");
    const int arranged = content->Count("Arrange") + cell->Count("Arrange");
    ASSERT_GT(measured, 0);
    ASSERT_GT(arranged, 0);
    // The frame's formulas: an empty header 38/480 high, an empty footer 32/480, the body 12/640 away
    // from both, its content centred in it.
    const float x = 25.0f / 640.0f, y = 15.0f / 480.0f, w = 590.0f / 640.0f, h = 442.0f / 480.0f;
    const float header = 38.0f / 480.0f, footer = 32.0f / 480.0f, gap = 12.0f / 640.0f;
    const float bodyH = h - header - footer - 2.0f * gap;
    const Rect expected{x, y + header + gap + (bodyH - 0.2f) * 0.5f, w, 0.2f};
    ExpectRect(content->arranged, expected, "first layout");
    // The row: its content box as high as the cell at the top of the placement, the cell as wide as the
    // row (its weight takes all the free width).
    ExpectRect(cell->arranged, {0.1f, 0.8f, 0.8f, 0.05f}, "first layout");

    const int updates = top->Count("UpdateLayout");
    for (int i = 0; i < 3; ++i) {
        page.Update(FrameState{});
        page.Draw(DrawContext{});
        page.Layout(PointerState{});
        EXPECT_EQ(page.CaptureMode(), 0);
    }
    EXPECT_EQ(content->Count("Measure") + cell->Count("Measure"), measured) << "nothing measured again";
    EXPECT_EQ(content->Count("Arrange") + cell->Count("Arrange"), arranged) << "nothing arranged again";
    EXPECT_EQ(top->Count("UpdateLayout"), updates + 12) << "every pass still reaches the top-level widgets";
    ExpectRect(content->arranged, expected, "kept layout");

    // A direct call outside a page's pass always lays out.
    frame->UpdateLayout();
    EXPECT_GT(content->Count("Arrange") + cell->Count("Arrange"), arranged);
}

TEST(KeptLayoutTest, EachKindOfChangeLaysThePageOutAgain) {
    struct Case {
        const char* name;
        std::function<void(Column&)> change;
        Rect spy;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Column&) {}, {0.0f, 0.55f, 1.0f, 0.1f}},
        // The stack is the spy alone: 0.45 down.
        {"hidden block", [](Column& c) { c.block->SetVisible(false); }, {0.0f, 0.45f, 1.0f, 0.1f}},
        // A third child 0.3 high: a 0.6 stack from 0.2.
        {"added child", [](Column& c) { Probe(c.column->OwnChildren(), 0.1f, 0.3f); }, {0.0f, 0.4f, 1.0f, 0.1f}},
        // The spy fixed at 0.4: a 0.6 stack from 0.2.
        {"fixed height",
         [](Column& c) { c.column->SetChildLayout(c.spy, 1.0f, {0.0f, 0.4f}); },
         {0.0f, 0.4f, 1.0f, 0.4f}},
        // The block's child replaced by one 0.4 high: a 0.5 stack from 0.25.
        {"replaced children",
         [](Column& c) {
             ChildList replacement;
             Probe(replacement, 0.4f, 0.4f);
             c.block->SetChildren(std::move(replacement));
         },
         {0.0f, 0.65f, 1.0f, 0.1f}},
    };
    for (const Case& test : cases) {
        Column c;
        c.page.Update(FrameState{});
        c.page.Update(FrameState{});
        const int arranged = c.spy->Count("Arrange");
        test.change(c);
        c.page.Update(FrameState{});
        ExpectRect(c.spy->arranged, test.spy, test.name);
        if (std::string(test.name) == "nothing")
            EXPECT_EQ(c.spy->Count("Arrange"), arranged);
        else
            EXPECT_GT(c.spy->Count("Arrange"), arranged) << test.name;
    }
}

TEST(KeptLayoutTest, AnEventLaysThePageOutAgainForWhatItsHandlersChanged) {
    Column c;
    c.spy->onEvent = [&c](const Engine::Platform::Event&) {
        // An action writing a container's field directly, as pages do.
        c.column->verticalAlignment = 0;
        return true;
    };
    c.page.Update(FrameState{});
    ExpectRect(c.spy->arranged, {0.0f, 0.55f, 1.0f, 0.1f}, "centred");
    Engine::Platform::Event key;
    key.kind = Engine::Platform::EventKind::KeyDown;
    EXPECT_TRUE(c.page.HandleEvent(key, {}));
    c.page.Update(FrameState{});
    ExpectRect(c.spy->arranged, {0.0f, 0.2f, 1.0f, 0.1f}, "at the top");
}

TEST(KeptLayoutTest, ATextOrFontChangeLaysThePageOutAgainAndAColourDoesNot) {
    const std::vector<std::string> fonts{Karnwick::Testing::DejaVuSansPath().string()};
    FontSets()[MenuFontSet] = std::make_unique<FontSet>(fonts);
    struct Restore {
        ~Restore() { ClearFontSets(); }
    } restore;

    Column c;
    c.block->SetVisible(false);
    Text* text = AddText(c.column->OwnChildren(), "");
    c.page.Update(FrameState{});
    ExpectRect(c.spy->arranged, {0.0f, 0.45f, 1.0f, 0.1f}, "an empty text takes no height");

    // The stack grows by the text's height, half of it above the centre line.
    text->SetText("Kept");
    c.page.Update(FrameState{});
    const float one = text->Measure(1.0f).h;
    ASSERT_GT(one, 0.0f);
    ExpectRect(c.spy->arranged, {0.0f, 0.45f - one * 0.5f, 1.0f, 0.1f}, "a text");

    text->SetSize(text->Style().size * 2.0f);
    c.page.Update(FrameState{});
    const float two = text->Measure(1.0f).h;
    ASSERT_GT(two, one);
    ExpectRect(c.spy->arranged, {0.0f, 0.45f - two * 0.5f, 1.0f, 0.1f}, "a larger text");

    const int arranged = c.spy->Count("Arrange");
    TextStyle style = text->Style();
    style.colour = 0xFF102030u;
    style.shadow = 1;
    text->SetStyle(style);
    c.page.Update(FrameState{});
    EXPECT_EQ(c.spy->Count("Arrange"), arranged) << "colours and shadows keep the layout";

    ClearFontSets();
    c.page.Update(FrameState{});
    EXPECT_GT(c.spy->Count("Arrange"), arranged) << "other fonts lay the page out again";
}

} // namespace kept_layout_test
