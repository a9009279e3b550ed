/*
 * Lays out and drives a grid of fifteen thumbnails that acts as a window onto a longer entry list.
 * `start_` is the entry in the first slot and stays a multiple of five, so an entry keeps its
 * column while scrolling. Changes to the entries or to `start_` disarm the thumbnails and go
 * through `Refresh`, which hands each slot its entry or null. A completed press travels back from
 * the thumbnail through `ActivateSlot`, which turns the slot into an entry index for the callback.
 */
#include "menus/pages/Thumbnails.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "ui/text/DrawText.h"
#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/Texture.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {
namespace {

// Widths are fractions of 640 and heights fractions of 480, so a square needs its width times 4/3
// as height: 0.10625 (68 units) becomes 0.1416667 (also 68).
constexpr float Aspect = 640.0f / 480.0f;
constexpr float ColumnMargin = 0.01875f;
constexpr float MaxRowGap = 0.025f;
constexpr float NominalHeight = 0.1416667f;
constexpr std::uint32_t HoverSound = 0xF00E0006u;
constexpr std::int32_t HoverSlotSound = 0x190002;

void DrawImage(const DrawContext& context, std::uint32_t key, const Rect& rect, std::uint32_t colour) {
    Texture image(ImageSource{key, 0});
    image.rect = rect;
    image.colour = colour;
    image.Draw(context);
}

} // namespace

Size Thumbnail::Measure(float availableWidth) {
    const float w = std::min(availableWidth, NominalWidth);
    return {w, w * Aspect};
}

void Thumbnail::Arrange(const Rect& r) {
    rect = r;
}

bool Thumbnail::IsVisible() const {
    return visible_;
}

void Thumbnail::SetPointerState(const PointerState& state) {
    const bool inside = visible_ && state.pointerActive && RectContains(rect, state.pointer);
    // Only the change from outside to inside plays a sound. `hovered_` is updated even when audio
    // is not ready, so a hover that began silently stays silent.
    if (inside && !hovered_ && Audio::Session::IsReady()) {
        Menu::FocusSoundPlayed() = true;
        if (Core::CurrentGame() == 0)
            Menu::PlayMenuSound(HoverSound, 2, Menu::IsInGameMenuContext());
        else
            Menu::PlaySlotSound(1, HoverSlotSound);
    }
    hovered_ = inside;
}

bool Thumbnail::HandleEvent(const Platform::Event& event, Point pointer) {
    if (!visible_)
        return false;
    const ConfirmInput input = TranslateInputEvent(event);
    if (input.valid == 0)
        return false;
    if (input.pressed != 0) {
        // While armed, a second press is refused, so `armedBy_` keeps the control that began the
        // press.
        if (armed_ || !RectContains(rect, pointer))
            return false;
        armed_ = true;
        armedBy_ = input;
        return true;
    }
    if (!armed_ || !input.SameControl(armedBy_))
        return false;
    // Disarmed before the callback runs, so whatever it does to the grid starts from a finished
    // press. The pointer is not tested again: a release outside the rectangle still activates.
    armed_ = false;
    grid_.ActivateSlot(slot_);
    return true;
}

std::optional<Rect> Thumbnail::Bounds() const {
    if (!visible_)
        return std::nullopt;
    return rect;
}

std::optional<Point> Thumbnail::PollFocusRequest() {
    if (!focusRequest)
        return std::nullopt;
    // Cleared on reading, so one request moves the focus once.
    focusRequest = false;
    return RectCentre(rect);
}

void Thumbnail::CancelInteraction() {
    armed_ = false;
}

void Thumbnail::Show(const ThumbnailEntry* entry) {
    visible_ = entry != nullptr;
    if (!visible_) {
        armed_ = false;
        hovered_ = false;
        return;
    }
    // A press begun on one image must not activate another that has taken its slot.
    if (entry->imageKey != imageKey_)
        armed_ = false;
    imageKey_ = entry->imageKey;
    caption_ = entry->caption;
}

void Thumbnail::Draw(const DrawContext& context) {
    if (!visible_)
        return;
    const bool third = Core::CurrentGame() == 2;
    const float sx = rect.w / NominalWidth;
    const float sy = rect.h / NominalHeight;
    const bool highlighted = hovered_ && !armed_;
    if (highlighted)
        DrawImage(context, third ? 0xCB000FBFu : 0xAC0033BEu,
                  {rect.x - 0.01875f * sx, rect.y - 0.025f * sy, 0.14375f * sx, 0.1916667f * sy},
                  third ? 0xC8FFB464u : 0xFFFFFFFFu);
    // In the 68-unit cell the plain picture covers 2 to 66. The highlighted one covers -10 to 78,
    // inside a highlight image covering -12 to 80, so all of them share the centre 34.
    const float offset = highlighted ? -10.0f : 2.0f;
    const float size = highlighted ? 88.0f : 64.0f;
    DrawImage(context, imageKey_,
              {rect.x + offset * sx / 640.0f, rect.y + offset * sy / 480.0f, size * sx / 640.0f, size * sy / 480.0f},
              highlighted ? 0xFFC0C0C0u : 0xDC666666u);
    if (caption_.empty())
        return;
    TextStyle style;
    style.size = 0.0375f * sy;
    style.colour = 0xFFFFFFFFu;
    style.alignment = 1;
    style.shadow = 1;
    style.shadowDx = 2.0f;
    style.shadowDy = 2.0f;
    style.shadowColour = 0xFF000000u;
    DrawText(context, caption_, {rect.x + rect.w * 0.5f, rect.y + rect.h - 0.0458333f * sy}, style, 0.0f);
}

ThumbnailGrid::ThumbnailGrid(std::function<void(std::size_t)> activate) : activate_(std::move(activate)) {
    // The child list owns the thumbnails and `slots_` only points at them. Each thumbnail keeps a
    // reference to this grid, so the grid must not change address.
    for (std::size_t s = 0; s < Slots; ++s)
        slots_[s] = OwnChildren().Emplace<Thumbnail>(*this, s);
}

Size ThumbnailGrid::Measure(float availableWidth) {
    const float t = std::min(Thumbnail::NominalWidth, availableWidth / 5.0f - ColumnMargin);
    const std::size_t shown = std::min(entries_.size(), Slots);
    // Rounds up to whole rows: 12 entries give 3 rows, and at full size a height of 3 x 0.1416667
    // + 2 x 0.025 = 0.475.
    const std::size_t rows = (shown + Columns - 1) / Columns;
    if (rows == 0)
        return {availableWidth, 0.0f};
    const auto r = static_cast<float>(rows);
    return {availableWidth, r * t * Aspect + (r - 1.0f) * MaxRowGap};
}

void ThumbnailGrid::Arrange(const Rect& r) {
    rect_ = r;
    const float c = r.w / 5.0f;
    const std::size_t rows = (std::min(entries_.size(), Slots) + Columns - 1) / Columns;
    const float n = static_cast<float>(std::max<std::size_t>(rows, 1));
    // The gap is capped at the height divided by the number of gaps, so a very low rectangle
    // leaves zero height for thumbnails, not a negative one.
    const float g = rows >= 2 ? std::min(r.h / (n - 1.0f), MaxRowGap) : 0.0f;
    const float d = std::max(r.h - (n - 1.0f) * g, 0.0f) / n;
    const float s = std::max(0.0f, std::min({Thumbnail::NominalWidth, c - ColumnMargin, d / Aspect}));
    // Unfilled slots are placed too and may fall below the rectangle, but they are hidden: a list
    // of up to fifteen entries always starts at 0.
    for (std::size_t k = 0; k < Slots; ++k) {
        const auto col = static_cast<float>(k % Columns);
        const auto row = static_cast<float>(k / Columns);
        slots_[k]->Arrange({r.x + col * c + (c - s) * 0.5f, r.y + row * (s * Aspect + g), s, s * Aspect});
    }
}

std::size_t ThumbnailGrid::MaxStart() const {
    const std::size_t n = entries_.size();
    // The largest start that puts the last entry in the bottom row: 16 to 20 entries give 5, and
    // 21 give 10. The test for short lists also keeps `n - 11` from wrapping.
    return n < 16 ? 0 : (n - 11) / 5 * 5;
}

void ThumbnailGrid::SetEntries(std::vector<ThumbnailEntry> entries, std::size_t start) {
    wheel_ = 0.0f;
    for (Thumbnail* slot : slots_)
        slot->Disarm();
    entries_ = std::move(entries);
    // Needs the new `entries_` in place, since `MaxStart` reads their count. The start is rounded
    // down to its row, so 23 becomes 20 before the limit applies.
    start_ = std::min(MaxStart(), start / Columns * Columns);
    Refresh();
}

bool ThumbnailGrid::Scroll(int rows) {
    // Signed arithmetic, because `rows` may be negative and `start_` is unsigned.
    const auto wanted = static_cast<std::int64_t>(start_) + static_cast<std::int64_t>(Columns) * rows;
    const auto next = static_cast<std::size_t>(std::clamp<std::int64_t>(wanted, 0, static_cast<std::int64_t>(MaxStart())));
    if (next == start_)
        return false;
    start_ = next;
    for (Thumbnail* slot : slots_)
        slot->Disarm();
    Refresh();
    return true;
}

void ThumbnailGrid::Refresh() {
    // The number of filled rows may have changed, and with it the height `Measure` reports.
    InvalidateLayout();
    for (std::size_t k = 0; k < Slots; ++k)
        slots_[k]->Show(start_ + k < entries_.size() ? &entries_[start_ + k] : nullptr);
}

void ThumbnailGrid::ActivateSlot(std::size_t slot) {
    const std::size_t entry = start_ + slot;
    if (entry < entries_.size() && activate_)
        activate_(entry);
}

std::size_t ThumbnailGrid::SlotAt(Point pointer) const {
    for (std::size_t k = 0; k < Slots; ++k)
        if (slots_[k]->Visible() && RectContains(slots_[k]->rect, pointer))
            return k;
    return Slots;
}

void ThumbnailGrid::FocusEntry(std::size_t entry) {
    if (entry >= start_ && entry < start_ + Slots)
        slots_[entry - start_]->focusRequest = true;
}

bool ThumbnailGrid::HandleInput(const Platform::Event& event, Point pointer) {
    using Platform::EventKind;
    if (event.kind == EventKind::MouseWheel) {
        if (!RectContains(rect_, pointer))
            return false;
        // Found before scrolling, because `SlotAt` skips hidden slots and scrolling may hide this
        // one.
        const std::size_t k = SlotAt(pointer);
        const int steps = ScrollAccumulate(wheel_, event);
        if (Scroll(-steps) && k < Slots) {
            // Keeps the focus in the pointer's column, climbing past slots emptied by a short last
            // row. With 16 entries scrolled to start 5, slot 13 is empty, so slot 8 gets the
            // focus. Stopping in the top row keeps the unsigned `s` from wrapping.
            for (std::size_t s = k;; s -= Columns) {
                if (slots_[s]->Visible()) {
                    slots_[s]->focusRequest = true;
                    break;
                }
                if (s < Columns)
                    break;
            }
        }
        return true;
    }
    int direction = 0;
    if (event.kind == EventKind::KeyDown && (event.scancode == 82 || event.scancode == 81))
        direction = event.scancode == 82 ? -1 : 1;
    else if (event.kind == EventKind::GamepadButtonDown && (event.gamepadButton == 11 || event.gamepadButton == 12))
        direction = event.gamepadButton == 11 ? -1 : 1;
    if (direction == 0)
        return false;
    const std::size_t k = SlotAt(pointer);
    if (k == Slots)
        return false;
    const std::size_t n = entries_.size();
    const std::size_t e = start_ + k;
    std::size_t target = e;
    if (direction < 0) {
        // Moves within the grid are left unhandled; only a step up from the top row is taken here.
        if (k >= Columns)
            return false;
        // From the first entry row this wraps to the last entry in the same column: with 17
        // entries, entry 3 goes to 3 + 13 / 5 x 5 = 13.
        target = e >= Columns ? e - Columns : e % Columns + (n - e % Columns - 1) / Columns * Columns;
    } else {
        // The upper two rows are left alone only if an entry lies below. Where the column ends
        // early, the step wraps to the column's top, as from 13 to 3 with 17 entries.
        if (k < 2 * Columns && e + Columns < n)
            return false;
        target = e + Columns < n ? e + Columns : e % Columns;
    }
    // Scrolls just far enough to show the target, in the top row when going up and the bottom row
    // when going down. From start 0, target 15 needs 15 / 5 - 2 = 1 row.
    if (target < start_)
        Scroll(-static_cast<int>((start_ - target + Columns - 1) / Columns));
    else if (target >= start_ + Slots)
        Scroll(static_cast<int>((target - start_) / Columns) - 2);
    // Follows the scroll because `FocusEntry` works from the new `start_` and ignores entries
    // outside the window. A column with a single entry leads back to itself: the event is consumed
    // without a focus request.
    if (target != e)
        FocusEntry(target);
    return true;
}

bool ThumbnailGrid::HandleEvent(const Platform::Event& event, Point pointer) {
    return HandleInput(event, pointer);
}

void ThumbnailGrid::CancelInteraction() {
    wheel_ = 0.0f;
    for (Thumbnail* slot : slots_)
        slot->Disarm();
}

} // namespace Engine::UI
