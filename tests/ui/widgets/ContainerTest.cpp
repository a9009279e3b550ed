// Containers, panels and the menu frame: the stacking formulas worked by hand for small probe sizes.
#include "core/AppState.h"
#include "resources/textures/TextureStore.h"
#include "support/MenuImageDouble.h"
#include "support/WidgetProbe.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/TextureCache.h"

#include <gtest/gtest.h>

namespace container_test {

using namespace Engine::UI;
using Karnwick::Testing::AddProbe;
using Karnwick::Testing::WidgetProbe;
namespace tx = Engine::Resource::Textures;

// Containers are filled with probe widgets whose sizes are set by hand, laid out, and then checked
// against rectangles worked out on paper. Sizes travel up through Measure, and rectangles come
// back down through Arrange or UpdateLayout into each probe's arranged field. AddContainer takes 0
// for a column and 1 for a row. The panel and title tests also depend on the application's global
// game index, so they save it first and put it back at the end.
constexpr float Eps = 1e-5f;

// A widget that was never arranged holds no rectangle and fails the first check. That check leaves
// this helper only, so the calling test carries on.
void ExpectRect(const std::optional<Rect>& actual, Rect expected) {
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->x, expected.x, Eps);
    EXPECT_NEAR(actual->y, expected.y, Eps);
    EXPECT_NEAR(actual->w, expected.w, Eps);
    EXPECT_NEAR(actual->h, expected.h, Eps);
}

// The container owns the probe. The returned pointer is for reading results and is good only while
// the container keeps its children.
WidgetProbe* Probe(Container& container, float w, float h) {
    WidgetProbe* probe = AddProbe(container.OwnChildren(), "p");
    probe->measured = {w, h};
    return probe;
}

TEST(ContainerTest, AnInvisibleChildTakesNoSpaceAndAnInvisibleContainerDoesNothing) {
    ChildList list;
    Container* column = AddContainer(list, 0);
    column->spacing = 0.01f;
    Probe(*column, 0.2f, 0.1f);
    WidgetProbe* hidden = Probe(*column, 0.9f, 0.5f);
    hidden->SetVisible(false);
    WidgetProbe* last = Probe(*column, 0.3f, 0.1f);
    // The hidden child adds neither its size nor a gap: the width is the larger of 0.2 and 0.3,
    // the height 0.1 + 0.01 + 0.1 = 0.21.
    const Size size = column->Measure(1.0f);
    EXPECT_NEAR(size.w, 0.3f, Eps);
    EXPECT_NEAR(size.h, 0.21f, Eps);
    column->Arrange({0.0f, 0.0f, 1.0f, 0.5f});
    EXPECT_FALSE(hidden->arranged);
    ExpectRect(last->arranged, {0.0f, 0.11f, 1.0f, 0.1f});

    Container* invisible = AddContainer(list, 1);
    // The panel is switched on so that the empty frame at the end proves an invisible container
    // skips its own background as well as its children.
    invisible->drawPanel = 1;
    WidgetProbe* child = Probe(*invisible, 0.2f, 0.1f);
    invisible->SetVisible(false);
    EXPECT_EQ(invisible->Measure(1.0f), (Size{}));
    invisible->Arrange({0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_FALSE(child->arranged);
    Engine::Render::UIFrame frame;
    frame.width = 640;
    frame.height = 480;
    DrawContext context{&frame, nullptr, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f};
    invisible->Draw(context);
    EXPECT_TRUE(frame.vertices.empty());
}

TEST(ContainerTest, FixedWidthsOverTheRowShrinkProportionallyAndWeightedChildrenGetNothing) {
    ChildList list;
    Container* row = AddContainer(list, 1);
    row->spacing = 0.02f;
    WidgetProbe* a = Probe(*row, 0.3f, 0.1f);
    WidgetProbe* b = Probe(*row, 0.3f, 0.1f);
    WidgetProbe* weighted = Probe(*row, 0.1f, 0.1f);
    // Weight 0 makes a child fixed at its measured width. The third probe gets no record from the
    // test and so keeps the default weight of 1.
    row->SetChildLayout(a, 0.0f);
    row->SetChildLayout(b, -2.0f); // stored as 0
    EXPECT_EQ(row->ChildLayouts()[1].weight, 0.0f);
    // Inner 0.5: spacing' 0.02, free 0.46, shrink 0.46 / 0.6, rest 0.
    row->Arrange({0.0f, 0.0f, 0.5f, 0.2f});
    // Fixed widths are 0.3 x 0.46 / 0.6 = 0.23. The gaps keep their full 0.02, so the second child
    // starts at 0.25 and the weighted one at 0.5 with no width left.
    ExpectRect(a->arranged, {0.0f, 0.0f, 0.23f, 0.1f});
    ExpectRect(b->arranged, {0.25f, 0.0f, 0.23f, 0.1f});
    ExpectRect(weighted->arranged, {0.5f, 0.0f, 0.0f, 0.1f});

    // With room the weights share the rest: free 0.96, rest 0.36, weights 1 and 3.
    WidgetProbe* heavy = Probe(*row, 0.0f, 0.1f);
    row->SetChildLayout(heavy, 3.0f);
    row->Arrange({0.0f, 0.0f, 1.02f, 0.2f});
    // spacing' 0.02 with 4 children: free 1.02 - 0.06 = 0.96; rest 0.36.
    ExpectRect(weighted->arranged, {0.64f, 0.0f, 0.09f, 0.1f});
    // The rest of 0.36 is split one to three into 0.09 and 0.27, and the weighted child's measured
    // 0.1 plays no part. Starts follow from the widths and gaps: 0.3 + 0.02 + 0.3 + 0.02 = 0.64,
    // then 0.64 + 0.09 + 0.02 = 0.75.
    ExpectRect(heavy->arranged, {0.75f, 0.0f, 0.27f, 0.1f});
}

TEST(ContainerTest, AStackTallerThanItsBoxCollapsesGapsFirstThenHeights) {
    struct Case {
        float boxHeight;
        float y[3];
        float height;
    };
    // Heights 0.1, pitch 0.2: gaps 0.1 each (G 0.2), sum 0.3.
    const Case cases[] = {
        {0.6f, {0.05f, 0.25f, 0.45f}, 0.1f},   // room: centred, full gaps
        {0.4f, {0.0f, 0.15f, 0.3f}, 0.1f},     // k = 0.1 / 0.2
        {0.24f, {0.0f, 0.08f, 0.16f}, 0.08f},  // k = 0, m = 0.8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxHeight);
        ChildList list;
        Container* column = AddContainer(list, 0);
        // The pitch runs from one top to the next, so children 0.1 high stand 0.1 apart. The
        // spacing of 0.01 set below it does not show in the results.
        column->linePitch = 0.2f;
        column->spacing = 0.01f;
        column->verticalAlignment = 3;
        WidgetProbe* probes[3] = {Probe(*column, 0.1f, 0.1f), Probe(*column, 0.1f, 0.1f), Probe(*column, 0.1f, 0.1f)};
        // In a box of 0.6 the stack needs 0.5 and starts at 0.05. In 0.4 only 0.1 is left for gaps
        // that want 0.2, so each halves to 0.05. In 0.24 the gaps vanish and the heights shrink by
        // 0.24 / 0.3 to 0.08.
        column->Arrange({0.1f, 0.0f, 0.5f, c.boxHeight});
        for (int i = 0; i < 3; ++i)
            ExpectRect(probes[i]->arranged, {0.1f, c.y[i], 0.5f, c.height});
    }
}

TEST(ContainerTest, ARowLowerThanItsReferenceChildScalesEveryChildAlike) {
    ChildList list;
    Container* row = AddContainer(list, 1);
    WidgetProbe* reference = Probe(*row, 0.1f, 0.2f);
    WidgetProbe* small = Probe(*row, 0.1f, 0.1f);
    WidgetProbe* tiny = Probe(*row, 0.1f, 0.05f);
    // Fixed widths keep the horizontal layout out of the test: only heights and vertical positions
    // react to the low row.
    for (WidgetProbe* p : {reference, small, tiny})
        row->SetChildLayout(p, 0.0f);
    row->referenceChild = reference;
    EXPECT_NEAR(row->Measure(1.0f).h, 0.2f, Eps);
    row->verticalAlignment = 3;
    // The reference child is 0.2 high in a row of 0.1, so every height is halved while the widths
    // stay. Each child is then centred: the small one is 0.05 high and starts at (0.1 - 0.05) / 2
    // = 0.025.
    row->Arrange({0.0f, 0.0f, 0.3f, 0.1f}); // scale 0.5
    ExpectRect(reference->arranged, {0.0f, 0.0f, 0.1f, 0.1f});
    ExpectRect(small->arranged, {0.1f, 0.025f, 0.1f, 0.05f});
    ExpectRect(tiny->arranged, {0.2f, 0.0375f, 0.1f, 0.025f});

    // SetChildren forgets the records and the reference child.
    ChildList replacement;
    // The reference child is a plain pointer to one of the old children, so it must be cleared
    // along with them or it could dangle.
    row->SetChildren(std::move(replacement));
    EXPECT_EQ(row->referenceChild, nullptr);
    EXPECT_TRUE(row->ChildLayouts().empty());
}

TEST(ContainerTest, ShrinkToContentWidthAlignmentAndThePlacementRectangle) {
    ChildList list;
    Container* column = AddContainer(list, 0);
    column->shrinkToContentWidth = 1;
    column->verticalAlignment = 2;
    // Insets count on both sides: the box becomes 0.2 + 0.02 = 0.22 wide and 0.1 + 0.04 = 0.14
    // high, and the child starts one inset inside it.
    column->insetX = 0.01f;
    column->insetY = 0.02f;
    WidgetProbe* p = Probe(*column, 0.2f, 0.1f);
    // UpdateLayout takes its box from here, so no Arrange call is needed. The lower edge is at 0.1
    // + 0.5 = 0.6, which puts the bottom-aligned content at 0.6 - 0.14 = 0.46.
    column->placement = {0.1f, 0.1f, 0.8f, 0.5f};
    column->UpdateLayout();
    // Width 0.22 centred; content height 0.14 at the bottom.
    ExpectRect(column->contentBox, {0.1f + 0.29f, 0.46f, 0.22f, 0.14f});
    ExpectRect(column->panel.rect, column->contentBox);
    EXPECT_EQ(column->panel.outset, 1);
    ExpectRect(p->arranged, {0.4f, 0.48f, 0.2f, 0.1f});
    EXPECT_EQ(p->Count("UpdateLayout"), 1);
}

TEST(MenuFrameTest, TheBodyGapIsZeroWhenFilledExactlyAndTwelvePixelsWithRoom) {
    ChildList list;
    MenuFrame* frame = AddMenuFrame(list, 0);
    const float x = 25.0f / 640.0f, y = 15.0f / 480.0f, w = 590.0f / 640.0f, h = 442.0f / 480.0f;
    const float header = 38.0f / 480.0f, footer = 32.0f / 480.0f;
    // Exactly the height between header and footer, 442 - 38 - 32 = 372 lines of 480, so no room
    // is left for a gap.
    WidgetProbe* content = Probe(*frame->body, 0.5f, h - header - footer);
    frame->UpdateLayout();
    ExpectRect(frame->header->contentBox, {x, y, w, header});
    ExpectRect(frame->footer->contentBox, {x, y + h - footer, w, footer});
    ExpectRect(content->arranged, {x, y + header, w, h - header - footer});

    content->measured = {0.5f, 0.2f};
    // The layout has to run again to pick up the new measured size.
    frame->UpdateLayout();
    const float gap = 12.0f / 640.0f;
    // One gap above the body and one below. The low content is then centred in what remains, which
    // is the halved difference in the next check.
    const float bodyH = h - header - footer - 2.0f * gap;
    ExpectRect(content->arranged, {x, y + header + gap + (bodyH - 0.2f) * 0.5f, w, 0.2f});

    // The body limit narrows and centres the body.
    frame->SetBodyPanel(true, 0.5f);
    EXPECT_EQ(frame->body->drawPanel, 1);
    frame->UpdateLayout();
    // With a limit of 0.5 the body starts at 0.0390625 + 0.2109375 = 0.25, so it is centred in the
    // frame.
    EXPECT_NEAR(frame->body->contentBox.x, x + (w - 0.5f) * 0.5f, Eps);
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything can fail: TearDown runs even after a fatal failure here, and it
        // writes this value back.
        savedGame = Engine::Core::App().gameIndex;
        ASSERT_TRUE(tx::CreateStore());
        // Entries cached by an earlier test could refer to textures of a store that is gone, so
        // the cache is emptied before the new store is filled.
        ClearTextureCache();
        for (const std::uint32_t key : {0x2F004D35u, 0xCB000FBFu})
            tx::InsertTexture(std::make_unique<tx::Texture>(
                Karnwick::Testing::TwoToneTexture(key, 4, 4, 0xFFFFFFFFu, 0xFFFFFFFFu)));
        images.AddMenuImage(2, 4, 4, 0xFFFFFFFFu);
    }
    void TearDown() override {
        // The cache goes first, so no entry is left pointing into the destroyed store.
        ClearTextureCache();
        tx::DestroyStore();
        Engine::Core::App().gameIndex = savedGame;
    }

    // The vertices are returned by value because the frame is local. Each quad adds six of them.
    std::vector<Engine::Render::UIFrame::Vertex> Draw(Panel& panel) {
        Engine::Render::UIFrame frame;
        frame.width = 640;
        frame.height = 480;
        panel.Draw({&frame, nullptr, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f});
        return frame.vertices;
    }

    int savedGame = 0;
    Karnwick::Testing::MenuImageDouble images;
};

TEST_F(PanelTest, QuadsPerGameWithAndWithoutOutsetAndThreeSlice) {
    const Rect rect{0.2f, 0.2f, 0.28f, 0.32f};
    struct Case {
        int game;
        bool outset;
        bool threeSlice;
        Rect expected; // the one quad, or the three bands' union
        std::uint32_t colour;
    };
    // In game 0 the outset adds a fourteenth of the size on each side: 0.28 / 14 = 0.02 moves x to
    // 0.18 and widens the panel to 0.32. Game 2 works the other way round: with outset the
    // rectangle is used as it is, and without it a sixteenth is taken off each side, 0.28 / 16 =
    // 0.0175. The three-slice row there moves y by 0.01 instead of 0.02.
    const Case cases[] = {
        {0, false, false, rect, 0x96000000u},
        {0, true, false, {0.18f, 0.2f - 0.32f / 14.0f, 0.32f, 0.32f + 0.64f / 14.0f}, 0x96000000u},
        {1, true, true, {0.18f, 0.19f, 0.32f, 0.34f}, 0x4B8B0000u},
        {1, false, true, rect, 0x4B8B0000u},
        {2, true, true, rect, 0x80282828u},
        {2, false, false, {0.2175f, 0.22f, 0.245f, 0.28f}, 0x80282828u},
        {2, false, true, {0.2175f, 0.21f, 0.245f, 0.30f}, 0x80282828u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << " outset " << c.outset << " three-slice " << c.threeSlice);
        Engine::Core::App().gameIndex = c.game;
        Panel panel;
        panel.rect = rect;
        panel.outset = c.outset ? 1 : 0;
        // Without three-slice both heights keep their defaults, which gives the single quad.
        if (c.threeSlice) {
            panel.imageHeight = 0.16f;
            panel.capHeight = 0.03f;
        }
        const auto v = Draw(panel);
        // Game 2 draws one quad even when the slice heights are set.
        const bool bands = c.threeSlice && c.game < 2;
        ASSERT_EQ(v.size(), bands ? 18u : 6u);
        EXPECT_EQ(v[0].colour, c.colour);
        EXPECT_NEAR(v[0].x, c.expected.x, Eps);
        EXPECT_NEAR(v[0].y, c.expected.y, Eps);
        EXPECT_NEAR(v.back().x, c.expected.x, Eps);
        // The fourth vertex from the end is the third of the last quad, its lower right corner.
        // The very last vertex is back on the left edge.
        EXPECT_NEAR(v[v.size() - 4].x, c.expected.x + c.expected.w, Eps);
        EXPECT_NEAR(v[v.size() - 4].y, c.expected.y + c.expected.h, Eps);
        if (bands) {
            // f = min(0.03, H / 2, 0.08), v = 0.1875; a game texture's rows are flipped.
            const float f = 0.03f;
            // Here the minimum is taken over 0.03, 0.17 and 0.08, so the caps keep their full
            // height. Vertices 0, 6 and 12 begin the top, middle and bottom bands.
            EXPECT_NEAR(v[2].y - v[0].y, f, Eps);
            EXPECT_NEAR(v[14].y - v[12].y, f, Eps);
            // The caps cover 0.03 / 0.16 = 0.1875 of the image. With the rows flipped, v falls
            // from 1 to 0.8125 in the top band, to 0.1875 across the middle and to 0 at the
            // bottom.
            EXPECT_NEAR(v[0].v, 1.0f, Eps);
            EXPECT_NEAR(v[2].v, 1.0f - 0.1875f, Eps);
            EXPECT_NEAR(v[6].v, 1.0f - 0.1875f, Eps);
            EXPECT_NEAR(v[8].v, 0.1875f, Eps);
            EXPECT_NEAR(v[12].v, 0.1875f, Eps);
            EXPECT_NEAR(v[14].v, 0.0f, Eps);
        }
    }
}

TEST(MenuFrameTest, TitleInsetsAndTheOptionsBackdropFollowTheGame) {
    const int saved = Engine::Core::App().gameIndex;
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        Engine::Core::App().gameIndex = game;
        ChildList list;
        MenuFrame* frame = AddMenuFrame(list, 1);
        Text* title = frame->SetTitle("OPTIONS");
        EXPECT_NEAR(title->Style().size, 28.0f / 480.0f, Eps);
        EXPECT_EQ(title->Style().colour, game == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu);
        EXPECT_EQ(title->Style().shadow, 1);
        // A negative limit is stored as 0, as the next check shows. The call returns the body, so
        // its insets and pitch can be read directly.
        Container* body = frame->SetBodyPanel(false, -1.0f);
        EXPECT_EQ(frame->bodyWidthLimit, 0.0f);
        EXPECT_NEAR(body->insetX, game < 2 ? 24.0f / 640.0f : 16.0f / 640.0f, Eps);
        EXPECT_NEAR(body->linePitch, 40.0f / 480.0f, Eps);
        // The 4 passed in becomes 12 lines of height in games 0 and 1 and stays 4 in game 2.
        const Size inset = MenuInset(4.0f);
        EXPECT_NEAR(inset.h, game < 2 ? 12.0f / 480.0f : 4.0f / 480.0f, Eps);
        // Null in games 0 and 2, so a caller has to check the result before using it.
        Texture* backdrop = AddOptionsBackdrop(list);
        EXPECT_EQ(backdrop != nullptr, game == 1);
    }
    // The loop uses only non-fatal checks, so a failed one still reaches this line and later tests
    // find the index they expect.
    Engine::Core::App().gameIndex = saved;
}

} // namespace container_test
