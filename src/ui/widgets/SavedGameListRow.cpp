/*
 * Builds, updates and draws one row, and turns input on it into calls of a single action. Update
 * keeps the hover state, HandleEvent pairs a press with its release and calls the action, and Draw
 * reads the selected, hovered and pressed flags to choose colours and sizes. The selected flag is
 * set only in the constructor, so a change of selection needs a new row. Text is measured at its
 * full size and then shrunk to fit the rectangle last given to the constructor or Arrange.
 */
#include "ui/widgets/SavedGameListRow.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "ui/text/DrawText.h"
#include "ui/text/TextLayout.h"
#include "ui/widgets/Texture.h"

#include <algorithm>
#include <cstdio>

namespace Engine::UI {
namespace {

// Besides being the default heights, these are the design heights that drawing scales against: a
// first-game row arranged at 26/480 gets a scale of 0.5.
constexpr float TallRowHeight = 52.0f / 480.0f;
constexpr float ShortRowHeight = 33.0f / 480.0f;

std::string FormatPercentage(const SavedGameEntry& entry) {
    // An empty string means there is no percentage to draw; a known percentage of zero still gives
    // "0%".
    if (entry.hasPercentage == 0)
        return {};
    // The longest result, "65535%", takes seven bytes with its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(entry.percentage));
    return text;
}

// The y that centres the ink of "Ag" at that size on the line c.
float CentredOn(float c, float size) {
    // A fixed sample with an ascender and a descender gives every text of one size the same
    // baseline, whatever its letters. With b.y 0.002, b.h 0.01 and c 0.5, the result is 0.493.
    const Rect b = MeasureTextBounds("Ag", size);
    return c - (b.y + b.h * 0.5f);
}

float WidthOf(const std::string& text, float size) {
    return MeasureTextWidth(text, size).w;
}

} // namespace

float SavedGameRowHeight() {
    return Core::CurrentGame() == 2 ? ShortRowHeight : TallRowHeight;
}

SavedGameListRow::SavedGameListRow(SavedGameEntry entry, float x, float y, bool selected,
                                   std::function<void(bool)> action)
    : date_(std::move(entry.date)), description_(std::move(entry.description)), percentageText_(FormatPercentage(entry)),
      origin_{x, y}, rect_{x, y, SavedGameRowWidth, SavedGameRowHeight()}, selected_(selected ? 1 : 0),
      action_(std::move(action)) {
    // The first game draws a description on one line.
    if (Core::CurrentGame() == 0) {
        for (char& c : description_)
            if (c == '\n')
                c = ' ';
    }
}

void SavedGameListRow::Arrange(const Rect& rect) {
    rect_ = rect;
    origin_ = {rect.x, rect.y};
}

void SavedGameListRow::Update(const FrameState& frame) {
    const bool wasHovered = hovered_ != 0;
    hovered_ = frame.pointerActive && RectContains(rect_, frame.pointer) ? 1 : 0;
    // The sound belongs to the moment the pointer enters, so the old hover state is saved before
    // it is overwritten. The third game's rows stay silent.
    if (hovered_ != 0 && !wasHovered && Core::CurrentGame() < 2 && Audio::Session::IsReady() &&
        !Menu::FocusSoundPlayed())
        Menu::PlayMenuSound(Menu::FocusSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());
}

// The pointer is tested on the press only; the release counts wherever the pointer is by then,
// provided it comes from the same control.
bool SavedGameListRow::HandleEvent(const Platform::Event& event, Point pointer) {
    const ConfirmInput input = TranslateInputEvent(event);
    if (input.valid == 0)
        return false;
    if (input.pressed != 0) {
        // A second press is refused while one is held, so press_ keeps the first control and the
        // other control's release won't match it.
        if (pressed_ != 0 || !RectContains(rect_, pointer))
            return false;
        press_ = input;
        pressed_ = 1;
        return true;
    }
    if (pressed_ == 0 || !input.SameControl(press_))
        return false;
    pressed_ = 0;
    // The press, not the release, decides between the two outcomes: a single mouse click passes
    // false, Return passes true.
    const bool activate = press_.doubleClick != 0 || press_.device == InputDeviceKind::Gamepad ||
                          (press_.device == InputDeviceKind::Keyboard &&
                           (press_.code == ScancodeReturn || press_.code == ScancodeKeypadEnter));
    // The action may rebuild the list and destroy this row: it runs on a copy, last.
    if (action_) {
        const std::function<void(bool)> call = action_;
        call(activate);
    }
    return true;
}

std::optional<Rect> SavedGameListRow::Bounds() const {
    return rect_;
}

void SavedGameListRow::CancelInteraction() {
    pressed_ = 0;
}

void SavedGameListRow::Draw(const DrawContext& context) {
    const bool lit = selected_ != 0 || hovered_ != 0 || pressed_ != 0;
    // A held row keeps the highlight colour but drops to the normal text size, which shows the
    // press.
    const bool emphasised = (selected_ != 0 || hovered_ != 0) && pressed_ == 0;
    const int game = Core::CurrentGame();
    const bool first = game == 0;
    const std::uint32_t normal = first ? 0xFFBCA07Au : 0xFFEBEBEBu;
    const std::uint32_t highlight = first ? 0xFFFFFFFFu : 0xFFFFFFB4u;
    const std::uint32_t colour = lit ? highlight : normal;
    const std::uint32_t shadowColour = lit ? 0xFF282828u : 0xFF000000u;
    if (game == 2) {
        DrawThirdGame(context, emphasised, colour, shadowColour);
        return;
    }

    TextStyle style;
    style.colour = colour;
    style.shadow = 1;
    style.shadowDx = -2.0f;
    style.shadowDy = 2.0f;
    style.shadowColour = shadowColour;
    style.alignment = 1;

    // b follows the row height without limit and places the separator; k is capped at 1, so a
    // taller row doesn't enlarge the text.
    const float b = rect_.h / TallRowHeight;
    float k = std::min(1.0f, b);
    const float sd = (emphasised ? 12.0f : 11.0f) / 480.0f;
    const float st = (emphasised ? 13.0f : 12.0f) / 480.0f;
    const float wd = WidthOf(description_, sd);
    const float wt = WidthOf(date_, st);
    // An empty text has no width to divide by. Otherwise a description 0.5 wide in a row 0.6 wide
    // limits k to 0.39 / 0.5 = 0.78, and both texts shrink together.
    if (wd > 0.0f)
        k = std::min(k, rect_.w * 0.65f / wd);
    if (wt > 0.0f)
        k = std::min(k, rect_.w * 0.3f / wt);
    const float descriptionSize = sd * k;
    const float dateSize = st * k;
    // These are centres: the description may fill 0.34 to 0.99 of the width and the date 0.006 to
    // 0.306, so the two can't meet.
    const float descriptionX = rect_.x + rect_.w * 0.665f;
    const float dateX = rect_.x + rect_.w * 0.156f;

    float descriptionY = 0.0f;
    float dateY = 0.0f;
    if (first) {
        const float c = rect_.y + b * 0.033333335f;
        descriptionY = CentredOn(c, descriptionSize);
        dateY = CentredOn(c, dateSize);
    } else {
        descriptionY = rect_.y + (emphasised ? 0.0f : 2.0f) / 480.0f * k;
        dateY = rect_.y + (emphasised ? 8.0f : 9.0f) / 480.0f * k;
    }

    style.size = descriptionSize;
    DrawText(context, description_, {descriptionX, descriptionY}, style, 0.0f);
    style.size = dateSize;
    if (first && !percentageText_.empty()) {
        // The two lines end up 6/480 above and below the date's usual place, scaled by k.
        const float o = k * 0.0125f;
        dateY -= o;
        DrawText(context, percentageText_, {dateX, dateY + 2.0f * o}, style, 0.0f);
    }
    DrawText(context, date_, {dateX, dateY}, style, 0.0f);

    Texture separator(first ? ImageSource{11, 1} : ImageSource{0x2F004D30u, 0});
    // At full scale the separator starts 10/640 from the left, ends 5/640 from the right and fills
    // the row from 32/480 to 52/480.
    separator.rect = {rect_.x + b * 0.015625f, rect_.y + b * 0.06666667f, std::max(0.0f, rect_.w - b * 0.0234375f),
                      b * 0.041666668f};
    separator.colour = normal;
    separator.Draw(context);
}

void SavedGameListRow::DrawThirdGame(const DrawContext& context, bool emphasised, std::uint32_t colour,
                                     std::uint32_t shadowColour) const {
    const float s = (emphasised ? 14.0f : 13.0f) / 480.0f;
    const float wd = WidthOf(date_, s);
    const float wt = WidthOf(description_, s);
    // The constant keeps a gap between the texts and keeps the divisor above zero when both are
    // empty. Texts and gap of 0.75 in a row 0.6 wide give k = 0.8.
    const float k = std::min({1.0f, rect_.h / ShortRowHeight, rect_.w / (wd + wt + 0.01875f)});
    TextStyle style;
    style.size = k * s;
    style.colour = colour;
    style.shadow = 1;
    style.shadowDx = -2.0f;
    style.shadowDy = 2.0f;
    style.shadowColour = shadowColour;
    const float y = CentredOn(rect_.y + rect_.h * 0.5f, style.size);
    style.alignment = 0;
    DrawText(context, description_, {rect_.x, y}, style, 0.0f);
    style.alignment = 2;
    DrawText(context, date_, {rect_.x + rect_.w, y}, style, 0.0f);
}

} // namespace Engine::UI
