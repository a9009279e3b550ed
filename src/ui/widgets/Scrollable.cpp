/*
 * Shows a window of a longer list through a fixed set of row buttons that are relabelled as the
 * list scrolls. The state is selected_ and firstVisible_: row r stands for entry firstVisible_ +
 * r, and Select moves the window just far enough to contain the selection. Input from the arrows,
 * wheel, keys and held directions ends in Select. Where the focus point must follow the selection,
 * the caller also sets moved_, which PollFocusRequest later turns into the selected row's centre.
 */
#include "ui/widgets/Scrollable.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "menus/MenuSounds.h"
#include "ui/input/InputTranslation.h"
#include "ui/input/NavigationDirection.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ChangeSound.h"
#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/ListArrows.h"
#include "ui/widgets/Panel.h"
#include "ui/widgets/Texture.h"

#include <algorithm>

namespace Engine::UI {
namespace {

// Two arrow heights above and below the rows and two gaps of 9/480: 82/480.
constexpr float ListFrameHeight = 0.17083333f;
// ListFrameHeight already counts this gap twice, so the two constants must change together.
constexpr float RowGap = 0.01875f;
constexpr float RowsCentreLift = 0.0076388889f + 0.0041666669f;

} // namespace

// The button actions capture this, so they rely on the list staying at one address. The positions
// set here hold until the first Arrange.
Scrollable::Scrollable(const ScrollableStyle& style, std::vector<ScrollableItem> items)
    : rect_(style.rect), rowWidth_(style.rowWidth), rowHeight_(style.rowHeight), arrowInset_(style.arrowInset),
      visibleRows_(std::max<std::uint64_t>(1, style.visibleRows)), items_(std::move(items)) {
    // Update reads direction 2 as down.
    held_.direction = 2;
    held_.repeatTimer = 0.0;
    anyPicture_ = std::any_of(items_.begin(), items_.end(), [](const ScrollableItem& i) { return i.hasPicture != 0; });

    ChildList children;
    background_ = children.Emplace<Panel>();
    background_->rect = rect_;
    background_->outset = 0;

    const ListArrowLook look = CurrentListArrows();
    const float arrowX = rect_.x + rect_.w * 0.5f - look.anchor * look.width;
    const float upY = rect_.y + arrowInset_;
    const float downY = rect_.y + rect_.h - arrowInset_ - ListArrowHeight;
    up_ = AddListArrow(children, look.up, arrowX, upY, look.width);
    // A click on an arrow ends any held repeat and stops at the end of the list, unlike the held
    // keys, which wrap.
    up_->SetAction([this] {
        held_.held = 0;
        if (!items_.empty() && selected_ > 0)
            Select(selected_ - 1, true);
    });

    const bool first = Core::CurrentGame() == 0;
    ButtonStyle rowStyle;
    rowStyle.normalSize = 0.045833334f;
    rowStyle.hoverSize = 0.05f;
    rowStyle.pulse = 1;
    rowStyle.alignment = 1;
    rowStyle.normalColour = first ? 0xFFBCA07Au : 0xFFEBEBEBu;
    rowStyle.highlightColour = first ? 0xFFFFFFFFu : 0xFFFFFFE0u;
    rowStyle.shadowOnlyWhenHighlighted = 1;
    // Centres the block of rows between the arrows, then lifts it slightly. With the up arrow
    // ending at 0.2, the down arrow starting at 0.8 and five rows of 0.1, the top is 0.25 less the
    // lift, about 0.238.
    const float rowsTop =
        (upY + ListArrowHeight + downY - static_cast<float>(visibleRows_) * rowHeight_) * 0.5f - RowsCentreLift;
    const float rowX = rect_.x + (rect_.w - rowWidth_) * 0.5f;
    rows_.reserve(visibleRows_);
    pictures_.reserve(visibleRows_);
    for (std::uint64_t r = 0; r < visibleRows_; ++r) {
        // The pictures stay outside the child list, so this class has to place and draw them
        // itself.
        auto picture = std::make_unique<Texture>(ImageSource{0, 0});
        picture->fitMode = 1;
        picture->colour = 0xFFFFFFFFu;
        picture->visible = 0;
        pictures_.push_back(std::move(picture));

        Button* row = AddButton(children, "");
        row->SetStyle(rowStyle);
        row->sounds = 0;
        row->Arrange({rowX, rowsTop + static_cast<float>(r) * rowHeight_, rowWidth_, rowHeight_});
        // The captured r is a row, not an entry; RunItemAction adds firstVisible_ at the time of
        // the click, so the action stays right after scrolling.
        row->SetAction([this, r] { RunItemAction(r, 0); });
        row->SetAlternateAction([this, r] { RunItemAction(r, 1); });
        rows_.push_back(row);
    }

    down_ = AddListArrow(children, look.down, arrowX, downY, look.width);
    down_->SetAction([this] {
        held_.held = 0;
        if (selected_ + 1 < items_.size())
            Select(selected_ + 1, true);
    });
    SetChildren(std::move(children));
    // Needs both arrows, the rows and the pictures to exist already.
    Refresh();
}

// Defined here, where Texture is complete, because the header only declares it and pictures_ must
// delete it.
Scrollable::~Scrollable() = default;

// Binds the rows to the current window: with firstVisible_ at 3, row 2 shows entry 5. New labels
// can change the measured row height, hence the layout invalidation.
void Scrollable::Refresh() {
    InvalidateLayout();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        Button& row = *rows_[r];
        Texture& picture = *pictures_[r];
        const std::uint64_t i = firstVisible_ + r;
        if (i < items_.size()) {
            const ScrollableItem& item = items_[i];
            row.SetLabel(item.label);
            row.enabled = 1;
            picture.visible = item.hasPicture != 0 ? 1 : 0;
            if (item.hasPicture != 0)
                picture.image = {item.pictureKey, 0};
        } else {
            row.SetLabel({});
            row.enabled = 0;
            // A row left without an entry must not keep a hover or press from the entry it showed
            // before.
            row.ClearInteractionState();
            picture.visible = 0;
        }
    }
    UpdateArrows();
}

void Scrollable::UpdateArrows() {
    EnableListArrow(*up_, !items_.empty() && selected_ > 0);
    // In an empty list selected_ is 0 and would match row 0, so the second test keeps that row
    // unselected.
    for (std::size_t r = 0; r < rows_.size(); ++r)
        rows_[r]->selected = firstVisible_ + r == selected_ && selected_ < items_.size() ? 1 : 0;
    EnableListArrow(*down_, selected_ + 1 < items_.size());
}

// Doesn't set moved_; callers do that when the focus point should follow.
void Scrollable::Select(std::uint64_t n, bool withSound) {
    if (n >= items_.size() || n == selected_)
        return;
    selected_ = n;
    if (n < firstVisible_) {
        firstVisible_ = n;
        Refresh();
    } else if (n >= firstVisible_ + visibleRows_) {
        // Puts the new entry in the last row: with five rows, selecting entry 5 from the top makes
        // entry 1 the first visible.
        firstVisible_ = n - visibleRows_ + 1;
        Refresh();
    } else {
        UpdateArrows();
    }
    if (withSound)
        PlaySelectionSound();
}

void Scrollable::RunItemAction(std::uint64_t row, int which) {
    held_.held = 0;
    const std::uint64_t i = firstVisible_ + row;
    // Rows past the last entry have nothing to run.
    if (i >= items_.size())
        return;
    // The action may destroy the list: it runs on a copy, last.
    const std::function<void()> call = which == 0 ? items_[i].action : items_[i].alternateAction;
    Select(i, true);
    if (!call)
        return;
    // An entry without the requested action is only selected, without the activate cue.
    if (Core::CurrentGame() < 2 && Audio::Session::IsReady())
        Menu::PlayMenuCue(Menu::ActivateCue);
    call();
}

// All rows share the tallest height, measured at the style's row width rather than the arranged
// one.
float Scrollable::RowPitch() {
    float pitch = rowHeight_;
    for (Button* row : rows_)
        pitch = std::max(pitch, row->Measure(rowWidth_).h);
    return pitch;
}

Size Scrollable::Measure(float availableWidth) {
    // A short list takes less room: three entries at a pitch of 22/480 need 66/480 + 82/480 =
    // 148/480, even with five visible rows.
    const auto k = static_cast<float>(std::min<std::uint64_t>(visibleRows_, items_.size()));
    return {availableWidth, RowPitch() * k + ListFrameHeight};
}

void Scrollable::Arrange(const Rect& r) {
    rect_ = r;
    background_->rect = r;
    background_->outset = 1;

    const std::uint64_t shown = std::min<std::uint64_t>(visibleRows_, items_.size());
    const float pitch = RowPitch();
    const float needed = pitch * static_cast<float>(shown) + ListFrameHeight;
    // Everything shrinks by one factor when the height is short: 0.4 available for 0.5 needed
    // gives 0.8. Spare height is left below the list. The frame height keeps the divisor above
    // zero.
    const float s = std::min(1.0f, r.h / needed);

    const ListArrowLook look = CurrentListArrows();
    const float aw = s * look.width;
    const float ah = s * ListArrowHeight;
    const float arrowX = r.x + r.w * 0.5f - look.anchor * aw;
    PlaceListArrow(*up_, {arrowX, r.y + ah, aw, ah});

    const float h = pitch * s;
    float y = r.y + 2.0f * ah + RowGap * s;
    // The picture box is 0.8 of the row's height and four times as wide as high: a row of 0.05
    // gives 0.16 by 0.04. Rows without a picture reserve the column too, so the labels line up.
    const float a = anyPicture_ ? 0.8f * h : 0.0f;
    const float c = 4.0f * a;
    const float b = anyPicture_ ? 0.009375f * s : 0.0f;
    // The text gets what remains after the margins, the picture column and its gap, and never a
    // negative width.
    const float d = std::max(0.0f, std::max(0.0f, r.w - 0.05f * s) - c - b);
    const float left = r.x + 0.025f * s;
    for (std::uint64_t i = 0; i < shown; ++i) {
        pictures_[i]->rect = {left, y + (h - a) * 0.5f, c, a};
        rows_[i]->Arrange({left + c + b, y, d, h});
        y += h;
    }
    PlaceListArrow(*down_, {arrowX, y + RowGap * s, aw, ah});
}

// Wraps at both ends: with four entries, down from 3 gives 0 and up from 0 gives 3. The list must
// not be empty, or size() - 1 would wrap round; both callers check this.
std::uint64_t Scrollable::WrappedStep(std::uint64_t from, bool down) const {
    if (down)
        return from + 1 < items_.size() ? from + 1 : 0;
    return from > 0 ? from - 1 : items_.size() - 1;
}

void Scrollable::Update(const FrameState& frame) {
    if (!held_.Tick(frame.realElapsed) || items_.empty())
        return;
    const std::uint64_t target = WrappedStep(selected_, held_.direction == 2);
    // A single entry wraps to itself, which counts as no move.
    if (target != selected_) {
        Select(target, true);
        moved_ = 1;
    }
}

std::optional<std::size_t> Scrollable::EnabledRowAt(Point point) const {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r]->enabled == 0)
            continue;
        const std::optional<Rect> bounds = rows_[r]->Bounds();
        if (bounds && RectContains(*bounds, point))
            return r;
    }
    return std::nullopt;
}

bool Scrollable::HandleEvent(const Platform::Event& event, Point pointer) {
    if (!IsVisible())
        return false;
    // The held direction sees the event first, along with whether the pointer is on an enabled
    // row.
    if (held_.Feed(event, EnabledRowAt(pointer).has_value()))
        return true;

    const bool inside = RectContains(rect_, pointer);
    if (event.kind == Platform::EventKind::KeyDown && (event.scancode == Menu::ScancodeHome || event.scancode == Menu::ScancodeEnd) &&
        !items_.empty() && inside) {
        // Must come before moved_ is set, because it clears that flag.
        CancelInteraction();
        Select(event.scancode == Menu::ScancodeHome ? 0 : items_.size() - 1, true);
        moved_ = 1;
        return true;
    }

    const std::optional<int> direction = Menu::NavigationDirection(event);
    if (direction && (*direction == Menu::NavigateUp || *direction == Menu::NavigateDown) && !items_.empty()) {
        const bool down = *direction == Menu::NavigateDown;
        // Cannot underflow: firstVisible_ never exceeds selected_, which is below the size of a
        // non-empty list.
        const std::uint64_t filled = std::min<std::uint64_t>(items_.size() - firstVisible_, rows_.size());
        if (filled > 0) {
            const std::size_t edge = down ? filled - 1 : 0;
            const std::optional<Rect> bounds = rows_[edge]->Bounds();
            // Only a step off the edge of the window is handled here. With eight entries and five
            // rows from the top, down on row 4 selects entry 5 and scrolls by one; down on entry 7
            // wraps to 0.
            if (rows_[edge]->enabled != 0 && bounds && RectContains(*bounds, pointer)) {
                const std::uint64_t m = firstVisible_ + edge;
                const std::uint64_t target = WrappedStep(m, down);
                if (target != m) {
                    Select(target, true);
                    moved_ = 1;
                }
                // Consumed even when a lone entry gives no move.
                return true;
            }
        }
    }

    if (event.kind == Platform::EventKind::MouseWheel && event.wheelY != 0.0f && inside) {
        const std::uint64_t before = selected_;
        // Positive steps go up, negative ones down; the wheel stops at the ends instead of
        // wrapping.
        const int n = ScrollAccumulate(wheelRemainder_, event);
        for (int k = 0; k < n && selected_ > 0; ++k) {
            held_.held = 0;
            Select(selected_ - 1, true);
        }
        for (int k = 0; k < -n && selected_ + 1 < items_.size(); ++k) {
            held_.held = 0;
            Select(selected_ + 1, true);
        }
        if (selected_ != before)
            moved_ = 1;
        return true;
    }
    return false;
}

// Navigation has already brought the pointer onto the row, so the selection follows silently and
// no focus request is raised.
bool Scrollable::OnNavigated(const Platform::Event& event, Point pointer) {
    const std::optional<std::size_t> row = EnabledRowAt(pointer);
    if (!row)
        return false;
    held_.Feed(event, true);
    Select(firstVisible_ + *row, false);
    return true;
}

std::optional<Point> Scrollable::SelectedRowCentre() const {
    // Testing the lower bound first keeps the unsigned subtraction from wrapping.
    if (selected_ < firstVisible_ || selected_ - firstVisible_ >= rows_.size())
        return std::nullopt;
    const std::optional<Rect> bounds = rows_[selected_ - firstVisible_]->Bounds();
    if (!bounds)
        return std::nullopt;
    return RectCentre(*bounds);
}

// Entering the rows from outside lands on the selected row instead of the nearest one; moves
// between rows are left alone.
std::optional<Point> Scrollable::RedirectNavigation(Point from, Point to) {
    if (!IsVisible() || items_.empty() || EnabledRowAt(from))
        return std::nullopt;
    if (!EnabledRowAt(to))
        return std::nullopt;
    return SelectedRowCentre();
}

std::optional<Point> Scrollable::PollFocusRequest() {
    if (moved_ == 0)
        return std::nullopt;
    // Each request is answered once.
    moved_ = 0;
    return SelectedRowCentre();
}

void Scrollable::CancelInteraction() {
    held_.held = 0;
    moved_ = 0;
    // A part step of the wheel must not carry over into the next interaction.
    wheelRemainder_ = 0.0f;
    Compound::CancelInteraction();
}

void Scrollable::Draw(const DrawContext& context) {
    if (!IsVisible())
        return;
    for (const std::unique_ptr<Texture>& picture : pictures_)
        picture->Draw(context);
}

} // namespace Engine::UI
