/*
 * Builds the video options page on made-up displays and settings, draws it into a UI frame, and
 * judges the finished picture by counting light pixels. The constructor sets up displays,
 * settings, menu texts and fonts in that order and creates the page last. Draw works out the
 * viewport from the frame's size and stores it in the scene. The check then uses that stored
 * viewport to turn the widgets' canvas boxes into pixel ranges, so Draw must run before it, with
 * the same picture size.
 */
#include "VideoPictures.h"

#include "core/config/Displays.h"
#include "menus/Canvas.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <memory>

namespace Karnwick::Testing {
namespace {

// Text on the black canvas: the third game's row labels and values are 0xffebebeb, blended with black at
// their thin edges.
bool Light(std::uint32_t c) {
    // Drops the alpha byte and asks for more than 60 in red, green and blue alike. Full text
    // colour has 235 in each channel; an edge pixel at half strength has about 117 and still
    // counts, one at a quarter has about 58 and does not.
    return (c >> 16 & 0xFF) > 60 && (c >> 8 & 0xFF) > 60 && (c & 0xFF) > 60;
}

} // namespace

VideoPageScene::VideoPageScene(std::int32_t mode) {
    displays_.displays = {FakeDisplay{
        1, "Display", {{640, 480}, {800, 600}, {1024, 768}}, Engine::Config::ModeSize{1920, 1080}}};
    // The fake displays must be in place before this call, and the video settings are written
    // after it, because setting up displays can reset them.
    EXPECT_TRUE(Engine::Config::EnumerateDisplays());
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    video.displayId = 1;
    video.displayMode = mode;
    video.width = 800;
    video.height = 600;
    GamePageScope::SetMenuTexts({{"P_VideoMenu", "Title", "Video"},
                                 {"P_VideoMenu", "Back", "Back"},
                                 {"P_VideoMenu", "DefaultSettings", "Defaults"},
                                 {"P_VideoMenu", "Resolution", "Resolution"},
                                 {"P_VideoMenu", "VSync", "VSync"},
                                 {"P_VideoMenu", "VSync1", "Off"},
                                 {"P_VideoMenu", "VSync2", "On"},
                                 {"P_VideoMenu", "Brightness", "Brightness"},
                                 {"P_VideoMenu", "Gamma", "Gamma"},
                                 {"P_VideoMenu", "Contrast", "Contrast"},
                                 {"P_VideoAdvanced", "SmartBlur", "Smart blur"},
                                 {"P_VideoAdvanced", "SmartBlurOn", "On"},
                                 {"P_VideoAdvanced", "SmartBlurOff", "Off"},
                                 {"VideoDefaultConfirm", "Yes", "Yes"},
                                 {"VideoDefaultConfirm", "No", "No"}});
    // The menu font set has to exist before the page is laid out and drawn; the destructor clears
    // it again.
    Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
        std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    // The page is an optional member so that its construction can wait until the settings, texts
    // and fonts above are ready.
    page_.emplace();
}

// The page goes before the font sets it draws with. The members follow in reverse order of
// declaration, so the settings keeper, declared first, puts the saved settings back last, after
// the displays are gone.
VideoPageScene::~VideoPageScene() {
    page_.reset();
    Engine::UI::ClearFontSets();
}

void VideoPageScene::Draw(Engine::Render::UIFrame& frame) {
    // Recomputed on each call, so one scene can be drawn at several sizes; Viewport() then
    // describes the latest one.
    viewport_ = Engine::Menu::ViewportRect(Engine::Menu::ComputeCanvasViewport(
        static_cast<float>(frame.width), static_cast<float>(frame.height)));
    Engine::UI::PointerState pointer;
    pointer.viewport = viewport_;
    // Layout comes first because it places the widgets for this viewport, and the content boxes it
    // leaves are what the picture check reads later.
    page_->Layout(pointer);
    page_->Draw({&frame, nullptr, viewport_, 1.0f});
    Engine::UI::EndTextFrame();
}

// The fatal assertions return from this function alone; the calling test carries on after them.
void ExpectVideoPicture(VideoPageScene& scene, std::uint32_t width, std::uint32_t height,
                        const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    const Engine::UI::Rect& v = scene.Viewport();
    // Light pixels in a canvas rectangle.
    const auto count = [&](const Engine::UI::Rect& r) {
        int lit = 0;
        // A canvas fraction becomes a picture fraction and then a pixel. With v.x 0.125, v.w 0.75,
        // r.x 0.5 and a width of 800, that is (0.125 + 0.375) x 800 = 400.
        const auto x0 = static_cast<std::uint32_t>((v.x + r.x * v.w) * static_cast<float>(width));
        const auto x1 = static_cast<std::uint32_t>((v.x + (r.x + r.w) * v.w) * static_cast<float>(width));
        const auto y0 = static_cast<std::uint32_t>((v.y + r.y * v.h) * static_cast<float>(height));
        const auto y1 = static_cast<std::uint32_t>((v.y + (r.y + r.h) * v.h) * static_cast<float>(height));
        // The end pixels are exclusive, so rectangles that touch share no pixels, and the second
        // test keeps reads inside the picture when a box reaches past its edge.
        for (std::uint32_t y = y0; y < y1 && y < height; ++y)
            for (std::uint32_t x = x0; x < x1 && x < width; ++x)
                lit += Light(at(x, y)) ? 1 : 0;
        return lit;
    };
    Engine::UI::VideoOptions& page = scene.Page();
    const std::int32_t mode = page.Pending().displayMode;
    Engine::UI::MenuFrame* frame = nullptr;
    for (std::size_t i = 0; i < page.Widgets().size() && !frame; ++i)
        frame = dynamic_cast<Engine::UI::MenuFrame*>(page.Widgets()[i]);
    ASSERT_NE(frame, nullptr);
    Engine::UI::ChildList& rows = frame->body->OwnChildren();
    int shown = 0;
    float lastBottom = 0.0f;
    // Hidden rows stay in the list, so they are skipped before counting; lastBottom ends up as the
    // lower edge of the last visible row in list order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* row = dynamic_cast<Engine::UI::Container*>(rows[i]);
        if (!row || !row->IsVisible())
            continue;
        ++shown;
        const Engine::UI::Rect& box = row->contentBox;
        const std::string label = dynamic_cast<Engine::UI::Text*>(row->OwnChildren()[0])->Label();
        // The label is looked for in the left 30 percent of the row and the resolution's size in
        // the right 20 percent, so light pixels of one cannot stand in for the other.
        EXPECT_GT(count({box.x, box.y, box.w * 0.3f, box.h}), 0) << "the label of " << label;
        if (label == "Resolution")
            EXPECT_GT(count({box.x + box.w * 0.8f, box.y, box.w * 0.2f, box.h}), 0)
                << "the size at the right";
        lastBottom = box.y + box.h;
    }
    // The third game's rows: 10 in every mode, the three picture rows in fullscreen, no resolution row in
    // borderless.
    EXPECT_EQ(shown, mode == 1 ? 13 : mode == 2 ? 9 : 10);
    const float footerTop = frame->footer->contentBox.y;
    ASSERT_GT(footerTop, lastBottom);
    // Two lines of a canvas 480 high. The strip starts one gap below the last row and ends one gap
    // above the footer, hence the height less two gaps, which keeps edge pixels of either out of
    // the count.
    const float gap = 2.0f / 480.0f;
    EXPECT_EQ(count({0.0f, lastBottom + gap, 1.0f, footerTop - lastBottom - 2.0f * gap}), 0)
        << "nothing below the last shown row";
}

} // namespace Karnwick::Testing
