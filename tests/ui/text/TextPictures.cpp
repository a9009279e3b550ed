/*
 * Lays out a page of probe boxes and styled texts in one of two font kinds, hands over its quads,
 * and checks a rendered picture of them. The scene's constructor installs the font, fills the page
 * and runs layout and update once; drawing afterwards only fetches the quads. The checks never see
 * the widgets: they read pixels through a callback, find each text by its hue and compare its ink
 * with the same box constants that placed it. The font is global state held for the scene's life,
 * so scenes must follow one another and not overlap.
 */
#include "TextPictures.h"

#include "support/DemoMenuFontScope.h"
#include "support/TrueTypeFonts.h"
#include "support/WidgetProbe.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Karnwick::Testing {
namespace text_scene {

using namespace Engine::UI;

struct Box {
    Rect rect;
    std::uint32_t colour;
};
// Magenta and cyan fail every test in IsHue, so probe pixels are never taken for text ink.
constexpr Box LeftProbe{{0.05f, 0.04f, 0.3f, 0.08f}, 0xFFFF00FFu};
constexpr Box RightProbe{{0.65f, 0.04f, 0.3f, 0.08f}, 0xFF00FFFFu};

// The three text boxes are stacked with gaps (0.15 to 0.3, 0.33 to 0.63, 0.66 to 0.96), so no text
// that keeps to its box can cover another.
constexpr Rect LineBox{0.1f, 0.15f, 0.8f, 0.15f};
constexpr Rect ShadowBox{0.05f, 0.33f, 0.9f, 0.3f};
constexpr Rect WrapBox{0.1f, 0.66f, 0.35f, 0.3f};
constexpr float ShadowSize = 0.075f;
constexpr float ShadowStep = 8.0f; // virtual pixels at size 0.05

// The pixels of one colour family (a pure colour over black, or its antialiased edge).
enum class Hue { Red, Green, Yellow, Blue };

// A pixel that blends two hues belongs to neither: yellow half over blue gives about (128, 128,
// 128), too blue for yellow and too red for blue. Edges at 100 or darker count as background.
bool IsHue(std::uint32_t p, Hue hue) {
    const std::uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    switch (hue) {
    case Hue::Red:
        return r > 100 && g < 80 && b < 80;
    case Hue::Green:
        return g > 100 && r < 80 && b < 80;
    case Hue::Yellow:
        return r > 100 && g > 100 && b < 80;
    case Hue::Blue:
        return b > 100 && r < 80 && g < 80;
    }
    return false;
}

// The pixel box [left, right) x [top, bottom) of a hue's pixels, with their count and the rows' bands.
struct Ink {
    // The reversed start values let the first pixel set every edge. They stay reversed when
    // nothing is found, so callers must check the count before they use the edges.
    std::uint32_t left = ~0u, top = ~0u, right = 0, bottom = 0, count = 0, bands = 0;
};

Ink FindInk(std::uint32_t width, std::uint32_t height,
            const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at, Hue hue) {
    Ink ink;
    bool previousRow = false;
    for (std::uint32_t y = 0; y < height; ++y) {
        bool row = false;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (!IsHue(at(x, y), hue))
                continue;
            row = true;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            // One past the pixel, which keeps right and bottom exclusive: a single pixel at x = 7
            // gives 7 and 8.
            ink.right = std::max(ink.right, x + 1);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
        // A band starts where an inked row follows a blank one, so ink in rows 3 to 5 and 9 to 12
        // makes two. A gap inside a letter, as under the dot of an i, would count as well; the
        // scene's texts use only capitals and digits.
        ink.bands += row && !previousRow ? 1 : 0;
        previousRow = row;
    }
    return ink;
}

// A canvas box in pixels of the picture.
Rect ToPixels(const Rect& canvas, std::uint32_t width, std::uint32_t height) {
    // The viewport is in fractions of the window. With x 0.1 and w 0.8 in a picture 320 wide,
    // canvas x 0.5 lands at (0.1 + 0.8 x 0.5) x 320 = 160.
    const Rect vp = CanvasViewport(width, height);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    return {(vp.x + vp.w * canvas.x) * w, (vp.y + vp.h * canvas.y) * h, vp.w * canvas.w * w,
            vp.h * canvas.h * h};
}

// One pixel of slack on each side, because box edges fall between pixels while ink edges are whole
// numbers.
void ExpectInside(const Ink& ink, const Rect& box, const char* what) {
    EXPECT_GE(static_cast<float>(ink.left), box.x - 1.0f) << what;
    EXPECT_GE(static_cast<float>(ink.top), box.y - 1.0f) << what;
    EXPECT_LE(static_cast<float>(ink.right), box.x + box.w + 1.0f) << what;
    EXPECT_LE(static_cast<float>(ink.bottom), box.y + box.h + 1.0f) << what;
}

Text* AddStyledText(ChildList& widgets, const char* label, const Rect& rect, const TextStyle& style) {
    Text* text = AddText(widgets, label);
    text->SetStyle(style);
    text->Arrange(rect);
    return text;
}

} // namespace text_scene

using namespace text_scene;

TextScene::TextScene(SceneFont font, std::uint32_t width, std::uint32_t height) {
    if (font == SceneFont::Bitmap) {
        bitmap_ = std::make_unique<DemoMenuFontScope>();
        // Returning here leaves harness_ null and ready_ false, so callers must check Ready()
        // before they call Draw, which uses the harness unchecked.
        if (!bitmap_->installed)
            return;
    } else {
        FontSets()[MenuFontSet] =
            std::make_unique<FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
        // Tells the destructor that the global font sets are this scene's to clear.
        trueType_ = true;
    }
    ChildList& widgets = page_.Widgets();
    for (const Box& box : {LeftProbe, RightProbe})
        AddProbe(widgets, "probe", nullptr, box.rect)->colour = box.colour;

    TextStyle line;
    line.size = 0.08f;
    line.colour = 0xFFFF0000u;
    line.alignment = 1;
    AddStyledText(widgets, "LOADING 42", LineBox, line);

    TextStyle shadowed;
    shadowed.size = ShadowSize;
    shadowed.colour = 0xFFFFFF00u;
    shadowed.shadow = 1;
    shadowed.shadowColour = 0xFF0000FFu;
    shadowed.shadowDx = ShadowStep;
    shadowed.shadowDy = ShadowStep;
    const Text* shadow = AddStyledText(widgets, "SHADOW", ShadowBox, shadowed);

    TextStyle wrapped;
    // The demo's letters are then 3.4 x 0.05 = 0.17 high, so a line step of 0.18 leaves 0.01
    // between lines, at most two blank rows in a picture 200 high. FindInk needs that gap to count
    // separate bands.
    wrapped.size = 0.05f;
    // The demo's bitmap letters are 3.4 sizes high: lines further apart than that stay apart.
    wrapped.lineSpacing = 0.18f;
    wrapped.colour = 0xFF00FF00u;
    AddStyledText(widgets, "NEW GAME LOAD GAME OPTIONS", WrapBox, wrapped);

    // Built once the page has its widgets, so that the layout and update passes reach them.
    harness_ = std::make_unique<PageHarness>(page_, width, height);
    harness_->Layout();
    harness_->Update();
    // The shadow's offset is known only when its word keeps its size.
    ready_ = shadow->Scale() == 1.0f;
}

TextScene::~TextScene() {
    // The harness works on page_ and goes first, while the fonts its texts were laid out with are
    // still installed; the bitmap font goes last. In a TrueType scene bitmap_ is null and its
    // reset does nothing.
    harness_.reset();
    if (trueType_)
        ClearFontSets();
    EndTextFrame();
    bitmap_.reset();
}

void TextScene::Draw(Engine::Render::UIFrame& frame) {
    frame = harness_->Draw();
}

void ExpectTextScene(std::uint32_t width, std::uint32_t height,
                     const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    // The probes fill their boxes.
    for (const Box& box : {LeftProbe, RightProbe}) {
        const Rect px = ToPixels(box.rect, width, height);
        const std::uint32_t inside = at(static_cast<std::uint32_t>(px.x + px.w * 0.5f),
                                        static_cast<std::uint32_t>(px.y + px.h * 0.5f));
        // Red, green and blue are compared one by one, with 2 steps of slack for rounding; alpha
        // is ignored.
        for (const int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>(inside >> shift & 0xFF),
                        static_cast<int>(box.colour >> shift & 0xFF), 2)
                << std::hex << inside;
        // Two pixels under the box the picture must still be black, which catches a probe that is
        // too tall as well as a background that was not cleared.
        const std::uint32_t below = at(static_cast<std::uint32_t>(px.x + px.w * 0.5f),
                                       static_cast<std::uint32_t>(px.y + px.h + 2.0f));
        EXPECT_EQ(below & 0xFFFFFFu, 0u) << "below the probe";
    }

    // The centred line: inside its box, its ink centred on the box both ways.
    const Rect lineBox = ToPixels(LineBox, width, height);
    const Ink line = FindInk(width, height, at, Hue::Red);
    ASSERT_GT(line.count, 40u) << "the line's pixels";
    ExpectInside(line, lineBox, "the line");
    EXPECT_NEAR((static_cast<float>(line.left) + static_cast<float>(line.right)) * 0.5f,
                lineBox.x + lineBox.w * 0.5f, 2.0f);
    EXPECT_NEAR((static_cast<float>(line.top) + static_cast<float>(line.bottom)) * 0.5f,
                lineBox.y + lineBox.h * 0.5f, 2.0f);
    EXPECT_EQ(line.bands, 1u) << "one line";

    // The shadowed word: the shadow's far edges lie (dx, dy) x size / 0.05 virtual pixels past the word's.
    const Ink word = FindInk(width, height, at, Hue::Yellow);
    // The word is drawn over its shadow and hides part of it. That is why fewer shadow pixels are
    // asked for, and why only the right and bottom edges are compared: there the shadow sticks
    // out.
    const Ink shadow = FindInk(width, height, at, Hue::Blue);
    ASSERT_GT(word.count, 40u) << "the word's pixels";
    ASSERT_GT(shadow.count, 20u) << "the shadow's pixels";
    const Rect vp = CanvasViewport(width, height);
    // 8 x 0.075 / 0.05 = 12 virtual pixels, which are 12 / 640 of the canvas width and 12 / 480 of
    // its height.
    const float steps = ShadowStep * ShadowSize / 0.05f;
    EXPECT_NEAR(static_cast<float>(shadow.right) - static_cast<float>(word.right),
                steps / 640.0f * vp.w * static_cast<float>(width), 1.01f);
    EXPECT_NEAR(static_cast<float>(shadow.bottom) - static_cast<float>(word.bottom),
                steps / 480.0f * vp.h * static_cast<float>(height), 1.01f);
    ExpectInside(word, ToPixels(ShadowBox, width, height), "the shadowed word");

    // The wrapped text: several lines, all inside its narrow box.
    const Ink wrapped = FindInk(width, height, at, Hue::Green);
    ASSERT_GT(wrapped.count, 40u) << "the wrapped text's pixels";
    ExpectInside(wrapped, ToPixels(WrapBox, width, height), "the wrapped text");
    EXPECT_GE(wrapped.bands, 2u) << "wrapped into lines";
}

} // namespace Karnwick::Testing
