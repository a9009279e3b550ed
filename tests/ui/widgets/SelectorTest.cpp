// The selector: clamped index, arrows enabled only where a step is possible, no wrap, silent
// SetOptions, the arrows' hit area and the per-game arrow images.
#include "core/AppState.h"
#include "support/MenuSoundRecorder.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selector_test {

using namespace Engine::UI;

constexpr float Eps = 1e-5f;

class SelectorTest : public ::testing::Test {
protected:
    // The game index is shared application state and one test changes it, so it is saved here and
    // put back in TearDown to keep later tests unaffected.
    void SetUp() override { savedGame = Engine::Core::App().gameIndex; }
    void TearDown() override { Engine::Core::App().gameIndex = savedGame; }

    // The callback is attached after creation, so a clamp during creation leaves no entry in the
    // recorded changes. The returned pointer is not for the caller to delete, and each call adds
    // another selector to the same list.
    Selector* Make(std::vector<std::string> options, std::uint64_t index, float height = 0.05f) {
        SelectorStyle style;
        style.rect = {0.2f, 0.3f, 0.5f, height};
        style.arrowScale = 1.0f;
        style.arrowInset = 0.01f;
        style.textSize = 0.04f;
        Selector* selector = AddSelector(list, style, std::move(options), index);
        selector->SetOnChange([this](std::uint64_t n) { changes.push_back(n); });
        return selector;
    }

    int savedGame = 0;
    ChildList list;
    std::vector<std::uint64_t> changes;
};

// With no options the index falls back to 0 whatever was asked for. Selecting 0 and activating the
// disabled arrow must both be harmless and must not call back.
TEST_F(SelectorTest, NoOptionsShowAnEmptyLabelAndDisableBothArrows) {
    Selector* s = Make({}, 3);
    EXPECT_EQ(s->Index(), 0u);
    EXPECT_EQ(s->Label()->Label(), "");
    EXPECT_EQ(s->LeftArrow()->enabled, 0);
    EXPECT_EQ(s->RightArrow()->enabled, 0);
    s->Select(0);
    s->RightArrow()->Activate(false);
    EXPECT_TRUE(changes.empty());
}

TEST_F(SelectorTest, AnIndexPastTheEndIsClampedAtCreationAndBySetOptions) {
    Selector* s = Make({"LOW", "MEDIUM", "HIGH"}, 7);
    EXPECT_EQ(s->Index(), 2u);
    EXPECT_EQ(s->Label()->Label(), "HIGH");
    EXPECT_EQ(s->LeftArrow()->enabled, 1);
    EXPECT_EQ(s->RightArrow()->enabled, 0);
    // The new list is shorter than the current index 2, so index and label must change together: 9
    // is clamped to 1, the last of two options.
    s->SetOptions({"ON", "OFF"}, 9);
    EXPECT_EQ(s->Index(), 1u);
    EXPECT_EQ(s->Label()->Label(), "OFF");
    s->SetOptions({"ON", "OFF"}, 0);
    EXPECT_EQ(s->Index(), 0u);
    EXPECT_TRUE(changes.empty()) << "SetOptions never calls back";
}

// Three activations to the right on three options give two changes, 1 and 2. Selecting the current
// index 2, or 3 past the end, leaves the record at two entries, so callers hear about real changes
// alone.
TEST_F(SelectorTest, StepsNeverWrapAndSelectingTheCurrentIndexDoesNothing) {
    // Must be in scope before the first activation, so that a sound from any of the clicks below
    // would be recorded.
    const Karnwick::Testing::MenuSoundRecorder recorder;
    Selector* s = Make({"A", "B", "C"}, 0);
    EXPECT_EQ(s->LeftArrow()->enabled, 0);
    s->LeftArrow()->Activate(false); // even when reached, the left arrow cannot go below 0
    EXPECT_EQ(s->Index(), 0u);
    s->RightArrow()->Activate(false);
    s->RightArrow()->Activate(false);
    EXPECT_EQ(s->Index(), 2u);
    EXPECT_EQ(s->RightArrow()->enabled, 0);
    s->RightArrow()->Activate(false);
    EXPECT_EQ(s->Index(), 2u);
    EXPECT_EQ(changes, (std::vector<std::uint64_t>{1, 2}));
    s->Select(2);
    s->Select(3);
    EXPECT_EQ(changes.size(), 2u);
    s->LeftArrow()->Activate(false);
    EXPECT_EQ(changes.back(), 1u);
    EXPECT_EQ(s->Label()->Label(), "B");
    EXPECT_TRUE(recorder.Sounds().empty()) << "the arrows' own sounds are off";
}

// The step to the last option disables the right arrow during its own activation. Hover must be
// cleared at that moment, without waiting for another update, and the pulse must return to its
// resting value of 1.
TEST_F(SelectorTest, ADisabledArrowLosesItsHoverAndPress) {
    Selector* s = Make({"A", "B"}, 0);
    Button* right = s->RightArrow();
    FrameState frame;
    frame.pointerActive = true;
    frame.pointer = RectCentre(*right->Bounds());
    // Hover is set by an update with the pointer on the button, so this has to come before the
    // activation or the test would prove nothing.
    right->Update(frame);
    ASSERT_TRUE(right->Hovered());
    right->Activate(false);
    EXPECT_EQ(right->enabled, 0);
    EXPECT_FALSE(right->Hovered());
    EXPECT_EQ(right->PulseValue(), 1.0f);
}

TEST_F(SelectorTest, ALowRowStillGivesTheArrowsA21PixelHitHeight) {
    // Index 1 of three options keeps both arrows enabled. The row is just 12 pixels high, less
    // than the hit height expected below.
    Selector* s = Make({"A", "B", "C"}, 1, 12.0f / 480.0f);
    for (Button* arrow : {s->LeftArrow(), s->RightArrow()}) {
        const std::optional<Rect> b = arrow->Bounds();
        ASSERT_TRUE(b);
        EXPECT_NEAR(b->h, 21.0f / 480.0f, Eps);
        EXPECT_NEAR(b->w, 24.0f / 640.0f, Eps);
        // The extra height is shared above and below: the row's centre is 0.3 + 6 / 480 = 0.3125,
        // so the 21 pixel area starts 4.5 pixels above the row.
        EXPECT_NEAR(b->y + b->h * 0.5f, 0.3f + 6.0f / 480.0f, Eps);
    }
    EXPECT_NEAR(s->LeftArrow()->arranged.x, 0.21f, Eps);
    // The layout position ignores the wider hit area: the row ends at 0.2 + 0.5 = 0.7, and the
    // inset of 0.01 and the arrow width of 0.025 give 0.665.
    EXPECT_NEAR(s->RightArrow()->arranged.x, 0.7f - 0.01f - 0.025f, Eps);
    EXPECT_NEAR(s->Measure(0.5f).h, 0.04f, Eps) << "the text size is the largest";
    // The width offered comes back unchanged, here 0.6 although the style's rectangle is 0.5 wide.
    const Size measured = s->Measure(0.6f);
    EXPECT_EQ(measured.w, 0.6f);
}

TEST_F(SelectorTest, ArrowImagesAndRotationsPerGame) {
    struct Case {
        int game;
        ImageSource left;
        ImageSource right;
        float rightRotation;
        std::uint32_t normal;
    };
    // In game 2 both arrows share one image and differ by rotation, -90 against 90. The other two
    // games have an image for each side and turn both by -90.
    for (const Case c : {Case{0, {4, 1}, {5, 1}, -90.0f, 0xFFBCA07Au},
                         Case{1, {0x2F004D27u, 0}, {0x2F004D26u, 0}, -90.0f, 0xFFEBEBEBu},
                         Case{2, {0x680102BBu, 0}, {0x680102BBu, 0}, 90.0f, 0xFFEBEBEBu}}) {
        SCOPED_TRACE(c.game);
        // Has to be set before Make, so that the selector is created for the game under test.
        Engine::Core::App().gameIndex = c.game;
        Selector* s = Make({"A"}, 0);
        EXPECT_EQ(s->LeftArrow()->Image(), c.left);
        EXPECT_EQ(s->RightArrow()->Image(), c.right);
        EXPECT_EQ(s->LeftArrow()->rotation, -90.0f);
        EXPECT_EQ(s->RightArrow()->rotation, c.rightRotation);
        EXPECT_EQ(s->LeftArrow()->normalColour, c.normal);
        EXPECT_EQ(s->Label()->Style().colour, c.normal);
        EXPECT_EQ(s->LeftArrow()->sounds, 0);
    }
}

// Each label is its own index as text, so a mismatch between index and label shows at once. The
// start index 20000 is clamped to 9999.
TEST_F(SelectorTest, TenThousandOptionsStepAndClamp) {
    std::vector<std::string> options(10000);
    for (std::size_t i = 0; i < options.size(); ++i)
        options[i] = std::to_string(i);
    Selector* s = Make(std::move(options), 20000);
    EXPECT_EQ(s->Index(), 9999u);
    EXPECT_EQ(s->Label()->Label(), "9999");
    s->Select(5000);
    EXPECT_EQ(s->Label()->Label(), "5000");
}

} // namespace selector_test
