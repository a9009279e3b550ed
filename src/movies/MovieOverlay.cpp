// What the renderer draws over a movie picture: the screen texts (or the captions, enlarged over their
// backdrop) and the hold-to-skip prompt with its bar.
#include "movies/MovieCaptions.h"
#include "movies/MoviePlayback.h"
#include "movies/MovieRequest.h"

#include "core/AppState.h"
#include "core/LoadHooks.h"
#include "core/strings/TextCase.h"
#include "input/ActionQueries.h"
#include "input/Actions.h"
#include "resources/GameResourceLoader.h"
#include "text/ActionPlaceholders.h"
#include "text/EngineText.h"
#include "ui/ScreenText.h"
#include "ui/backdrop/TextBackdrop.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/icons/GamepadIcons.h"
#include "ui/text/DrawText.h"
#include "ui/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace Engine::Movies {
namespace {

// On a 640 by 480 grid these fractions make the text 16 high at y 433, the bar 457 to 460, and the
// margin 24 wide. Vertical values are shares of the screen height, the margin a share of the 4:3
// area's width.
constexpr float PromptSize = 1.0f / 30.0f;
constexpr float PromptBaseline = 0.9020833f;
constexpr float PromptBarTop = 0.9520833f;
constexpr float PromptBarHeight = 0.00625f;
constexpr float PromptRightMargin = 0.0375f;
const Input::Binding EastButton = Input::GamepadButtonBinding{1};

// The captions drawn by the screen texts, enlarged by the text size setting about their block's centre.
void DrawEnlargedScreenTexts(Render::UIFrame& frame) {
    // Vertices before this index were in the frame already and must be neither measured nor moved.
    const std::size_t first = frame.vertices.size();
    Text::ScreenText::Draw(frame);
    if (frame.vertices.size() == first)
        return;
    float left = std::numeric_limits<float>::max();
    float top = left;
    float right = std::numeric_limits<float>::lowest();
    float bottom = right;
    for (std::size_t i = first; i < frame.vertices.size(); ++i) {
        left = std::min(left, frame.vertices[i].x);
        right = std::max(right, frame.vertices[i].x);
        top = std::min(top, frame.vertices[i].y);
        bottom = std::max(bottom, frame.vertices[i].y);
    }
    const float factor = UI::TextSizeFactor(right - left);
    if (factor == 1.0f)
        return;
    const float cx = (left + right) * 0.5f;
    const float cy = (top + bottom) * 0.5f;
    for (std::size_t i = first; i < frame.vertices.size(); ++i) {
        // Scaling about the centre keeps the block in place: with centre 320 and factor 1.5, a
        // vertex at 220 moves to 170.
        frame.vertices[i].x = cx + (frame.vertices[i].x - cx) * factor;
        frame.vertices[i].y = cy + (frame.vertices[i].y - cy) * factor;
    }
}

// The caption lines (white; their shadows are black) joined into one text for the caption face.
void CaptureCaptions() {
    std::string joined;
    for (const Text::ScreenTextSlot& slot : Text::ScreenText::Slots()) {
        if (!slot.used || slot.colour != 0xFFFFFFFFu)
            continue;
        if (!joined.empty())
            joined += '\n';
        joined += slot.text;
    }
    Text::CapturedText captured;
    captured.text = std::move(joined);
    // Opacity travels separately from the colour, which therefore has no alpha byte here, unlike
    // the slot colour tested above.
    captured.alpha = Text::ScreenText::Opacity();
    captured.colour = 0xFFFFFF;
    Text::StoreCapturedText(Text::SubtitleCaptureSlot, std::move(captured));
}

// Chooses one of three ways: screen texts as they are when no captions run, captions handed to the
// subtitle drawing when its slot is redrawn, or captions enlarged over the backdrop.
void DrawTexts(Render::UIFrame& frame) {
    if (Captions().captionState == 0) {
        Text::ScreenText::Draw(frame);
        return;
    }
    if (Text::CaptureSlots()[Text::SubtitleCaptureSlot].redraw) {
        // The subtitle drawing below draws them in the caption face.
        CaptureCaptions();
        return;
    }
    UI::DrawOverBackdrop(frame, &DrawEnlargedScreenTexts);
}

// The width and loader tests also protect DrawSkipPrompt, which divides by the frame width and
// hands the loader to its draw context.
bool PromptShown(const Render::UIFrame& frame, double alpha) {
    const MovieRequest& request = Request();
    const std::string_view name(request.name);
    return Core::LoadingScreen::Data().depth == 0 && !request.holdLastFrame && !request.galleryMode &&
           !Text::EqualsIgnoringCase(name.substr(0, std::min<std::size_t>(3, name.size())), "UP_") && !IsIntroMovie(request.name) &&
           Resource::GameResourceLoader::Instance() != nullptr && alpha != 0.0 && frame.width > 0 &&
           frame.height > 0;
}

void DrawSkipPrompt(Render::UIFrame& frame) {
    const MovieRequest& request = Request();
    const double alpha = std::clamp(request.promptAlpha, 0.0, 1.0);
    if (!PromptShown(frame, alpha))
        return;
    const bool gamepad = Input::ActiveDevice() == Input::GamepadDevice;
    Text::GamepadIcon icon;
    if (gamepad) {
        // The icon's height is a divisor further down, so an icon that is absent or has no height
        // ends the prompt, bar included.
        icon = Text::GamepadIconForBinding(EastButton);
        if (!icon.found || icon.height <= 0.0f)
            return;
    }
    const std::string text = Text::LookupEngineText("Movie.HoldToSkip");
    // The text is split around the placeholder so that the button can be drawn between the halves.
    // A text without it shows neither prompt nor bar.
    const std::size_t at = text.find("{button}");
    if (at == std::string::npos)
        return;
    const std::string before = text.substr(0, at);
    // 8 is the length of "{button}".
    const std::string after = text.substr(at + 8);
    const float e = UI::MeasureTextWidth(before, PromptSize).w;
    const float f = UI::MeasureTextWidth(after, PromptSize).w;
    if (e + f <= 0.0f)
        return;
    // g brings the icon to 16 units high, and its width becomes a share of 640 like the text
    // widths. A 32 by 32 icon gets g = 0.5 and i = 16 / 640 = 0.025.
    const float g = gamepad ? 16.0f / icon.height : 0.0f;
    const float i = gamepad ? icon.width * g / 640.0f : UI::MeasureTextWidth("ESC", PromptSize).w;
    const float j = i + e + f;

    const auto width = static_cast<float>(frame.width);
    const auto height = static_cast<float>(frame.height);
    UI::DrawContext context;
    context.frame = &frame;
    context.loader = Resource::GameResourceLoader::Instance();
    // The viewport spans the share of the screen width that a 4:3 area takes: 0.75 at 1920 by
    // 1080. The right screen edge then lies at x = 1 / 0.75 = 1.3333 in the units used for the
    // text.
    context.viewport = {0.0f, 0.0f, height * 1.3333334f / width, 1.0f};
    context.opacity = static_cast<float>(alpha);
    UI::TextStyle style;
    style.size = PromptSize;
    style.colour = Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    style.opacity = 1.0f;
    style.shadow = 1;
    style.shadowDx = style.shadowDy = 2.0f;
    style.shadowColour = 0xFF000000u;
    style.gameGlyphs = 0;
    // The prompt ends a margin from the right edge of the screen, not of the 4:3 area.
    const float x0 = 1.0f / context.viewport.w - PromptRightMargin - j;
    const float y = PromptBaseline;
    UI::DrawText(context, before, {x0, y}, style, 0.0f);
    if (gamepad) {
        // The W stands in for the icon, so the measured bounds cover a full line even around it,
        // and the icon is centred on their middle.
        const UI::Rect bounds = UI::MeasureTextBounds(before + "W" + after, PromptSize);
        Text::DrawGamepadIcon(context, EastButton, x0 + e + i * 0.5f, y + bounds.y + bounds.h * 0.5f, g, 1.0f,
                              0xFFFFFFFFu);
    } else {
        UI::DrawText(context, "ESC", {x0 + e, y}, style, 0.0f);
    }
    UI::DrawText(context, after, {x0 + e + i, y}, style, 0.0f);

    const double held = std::clamp(request.holdProgress, 0.0, 1.0);
    if (held == 0.0)
        return;
    const bool second = Core::CurrentGame() == 1;
    // The bar fades in over the first fifth of the hold. With held at 0.1 and alpha at 1, p is
    // 0.5, giving alpha bytes of 80 for the back and 128 for the front.
    const double p = std::clamp(std::min(1.0, 5.0 * held) * alpha, 0.0, 1.0);
    const auto back = static_cast<std::uint32_t>(p * 160.0 + 0.5);
    const auto fore = static_cast<std::uint32_t>(p * 255.0 + 0.5);
    // The bar is placed in shares of the whole screen width, so the text's 4:3 units are converted
    // to keep both aligned.
    const float left = x0 * context.viewport.w;
    const float barWidth = j * context.viewport.w;
    // The full-length back goes in first, so that the part filled up to held lies over it.
    Render::UIFrame::AddBar(frame, left, PromptBarTop, barWidth, PromptBarHeight, 1.0f,
                            back << 24 | (second ? 0x370808u : 0x372E00u));
    Render::UIFrame::AddBar(frame, left, PromptBarTop, barWidth, PromptBarHeight, static_cast<float>(held),
                            fore << 24 | (second ? 0xD21C1Cu : 0xFFD700u));
}

} // namespace

// DrawTexts must run before the subtitles, since it may store the very captions they then draw.
void DrawOverlay(Render::UIFrame& frame) {
    DrawTexts(frame);
    Subtitles::Draw(frame);
    DrawSkipPrompt(frame);
}

} // namespace Engine::Movies
