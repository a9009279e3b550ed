/*
 * Keeps a selected entry and a scrolled window over the entries, and shows that window as row
 * widgets between two arrows. Clicks, held keys, Home, End and the wheel change the selection
 * through Select, which only marks the rows stale; SetPointerState rebuilds them later. Keyboard
 * and wheel moves also set moved_, which PollFocusRequest turns into one request for the pointer
 * to follow the selected row. OnNavigated works the other way and makes the selection follow the
 * pointer.
 */
#include "ui/widgets/SavedGameList.h"

#include "core/AppState.h"
#include "ui/input/InputTranslation.h"
#include "ui/input/NavigationDirection.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ChangeSound.h"
#include "ui/widgets/ListArrows.h"

#include <algorithm>

namespace Engine::UI {
namespace {

constexpr float ArrowCentreInset = 0.016666668f;
constexpr float ArrowColumnOffset = 0.30625f;
// This equals the 24 / 480 that Rebuild uses for the first row and half of the 48 in
// NaturalHeight, so the three must change together.
constexpr float RowsTop = 0.05f;

} // namespace

std::uint64_t SavedGameList::VisibleRows() {
    return Core::CurrentGame() == 2 ? 6 : 5;
}

float SavedGameList::NaturalHeight() {
    return (static_cast<float>(VisibleRows()) * SavedGameRowHeight() * 480.0f + 48.0f) / 480.0f;
}

SavedGameList::SavedGameList(float x, float y, std::vector<SavedGameEntry> entries, std::function<void()> onActivate)
    : origin_{x, y}, entries_(std::move(entries)), onActivate_(std::move(onActivate)) {
    held_.direction = 2;
    held_.repeatTimer = 0.0;
    const ListArrowLook look = CurrentListArrows();
    const float arrowX = origin_.x + ArrowColumnOffset - look.anchor * look.width;

    ChildList children;
    up_ = AddListArrow(children, look.up, arrowX, origin_.y + ArrowCentreInset, look.width);
    // An arrow click ends any key repeat and stops at the end of the list, where Step may wrap. It
    // leaves moved_ alone, so the pointer stays on the arrow.
    up_->SetAction([this] {
        held_.held = 0;
        if (!entries_.empty() && selected_ > 0)
            Select(selected_ - 1, true);
    });
    rows_ = AddCompound(children, ChildList{});
    down_ = AddListArrow(children, look.down, arrowX, origin_.y + NaturalHeight() - ListArrowHeight, look.width);
    down_->SetAction([this] {
        held_.held = 0;
        // Adding 1 on the left avoids size() - 1, which would wrap to a huge number for an empty
        // list.
        if (selected_ + 1 < entries_.size())
            Select(selected_ + 1, true);
    });
    SetChildren(std::move(children));
    // Rebuild uses both arrows and the row container, so it can run only once all three exist.
    Rebuild();
}

SavedGameListRow* SavedGameList::Row(std::size_t i) const {
    const ChildList& rows = rows_->OwnChildren();
    // The cast holds because Rebuild puts nothing but SavedGameListRow objects into this
    // container.
    return i < rows.size() ? static_cast<SavedGameListRow*>(rows[i]) : nullptr;
}

void SavedGameList::Rebuild() {
    // The arrows follow the selection, not the scroll position: up stays enabled while entry 0 is
    // in view but not selected.
    EnableListArrow(*up_, !entries_.empty() && selected_ > 0);
    EnableListArrow(*down_, selected_ + 1 < entries_.size());
    const float h = SavedGameRowHeight();
    ChildList rows;
    // With 8 entries, firstVisible_ 3 and five rows, this builds entries 3 to 7; a shorter list
    // simply gives fewer rows.
    for (std::uint64_t i = 0; i < VisibleRows() && firstVisible_ + i < entries_.size(); ++i) {
        const std::uint64_t e = firstVisible_ + i;
        const float y = origin_.y + (static_cast<float>(i) * h * 480.0f + 24.0f) / 480.0f;
        // The callback carries the row's position, and RowAction adds firstVisible_ when it is
        // called.
        rows.Emplace<SavedGameListRow>(entries_[e], origin_.x, y, e == selected_,
                                       [this, i](bool activate) { RowAction(i, activate); });
    }
    rows_->SetChildren(std::move(rows));
    // The width is 0 until the first Arrange. After that, new rows need the arranged position and
    // scale in place of the constructor's layout.
    if (rect_.w > 0.0f)
        Arrange(rect_);
    rowsStale_ = 0;
}

void SavedGameList::RowAction(std::uint64_t row, bool activate) {
    held_.held = 0;
    const std::uint64_t e = firstVisible_ + row;
    if (e >= entries_.size())
        return;
    // Selecting the selected entry again does nothing, so activating it goes straight on to the
    // callback.
    Select(e, true);
    if (!activate || !onActivate_)
        return;
    // The callback may change the page and destroy the list: it runs on a copy, last.
    const std::function<void()> call = onActivate_;
    PlayActivateSound();
    call();
}

// Scrolls by the least amount needed: with five rows from entry 2, selecting 7 moves the start to
// 3 and selecting 1 moves it to 1.
void SavedGameList::ScrollIntoView(std::uint64_t n) {
    if (n < firstVisible_)
        firstVisible_ = n;
    else if (n >= firstVisible_ + VisibleRows())
        firstVisible_ = n - VisibleRows() + 1;
}

void SavedGameList::Select(std::uint64_t n, bool withSound) {
    if (n >= entries_.size() || n == selected_)
        return;
    selected_ = n;
    ScrollIntoView(n);
    // Rebuilding here could replace the very row whose callback led to this call, so it waits for
    // SetPointerState.
    rowsStale_ = 1;
    if (withSound)
        PlaySelectionSound();
}

// With 8 entries and wrapping on, down from 7 gives 0 and up from 0 gives 7. Without wrapping, or
// with a single entry, b stays equal to a and no focus move is requested.
void SavedGameList::Step(std::uint64_t a, bool down) {
    std::uint64_t b = a;
    if (down)
        b = a + 1 < entries_.size() ? a + 1 : (wrap != 0 ? 0 : a);
    else
        b = a > 0 ? a - 1 : (wrap != 0 && !entries_.empty() ? entries_.size() - 1 : a);
    Select(b, true);
    if (b != a)
        moved_ = 1;
}

// This clears moved_, so RequestFocus has to be called after it to have an effect. The selection
// is assigned directly because Select would return early when entry 0 is already selected.
void SavedGameList::SetRows(std::vector<SavedGameEntry> entries) {
    held_.held = 0;
    moved_ = 0;
    wheelRemainder_ = 0.0f;
    Compound::CancelInteraction();
    entries_ = std::move(entries);
    selected_ = 0;
    firstVisible_ = 0;
    rowsStale_ = 1;
}

Size SavedGameList::Measure(float availableWidth) {
    return {availableWidth, NaturalHeight()};
}

void SavedGameList::Arrange(const Rect& r) {
    rect_ = r;
    origin_ = {r.x, r.y};
    const float natural = NaturalHeight();
    // The list shrinks to fit but never grows: a natural height of 0.5 in a rectangle of 0.4 gives
    // s = 0.8. Rows keep the full width and scale only in height, while arrows scale both ways.
    const float s = std::min(1.0f, r.h / natural);
    const ListArrowLook look = CurrentListArrows();
    const float ah = ListArrowHeight * s;
    const float aw = s * look.width;
    const float x = r.x + r.w * 0.5f - look.anchor * aw;
    PlaceListArrow(*up_, {x, r.y + ArrowCentreInset * s - ah * 0.5f, aw, ah});
    PlaceListArrow(*down_, {x, r.y + (natural - ArrowCentreInset) * s - ah * 0.5f, aw, ah});
    const float h = SavedGameRowHeight() * s;
    float y = r.y + RowsTop * s;
    const ChildList& rows = rows_->OwnChildren();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] != nullptr)
            rows[i]->Arrange({r.x, y, r.w, h});
        // The position advances for an empty slot too, so later rows keep their places.
        y += h;
    }
}

void SavedGameList::SetPointerState(const PointerState&) {
    if (rowsStale_ != 0)
        Rebuild();
}

void SavedGameList::Update(const FrameState& frame) {
    // The repeat runs on uncapped wall-clock time, so time scaling does not change its speed.
    // Direction 2 means down.
    if (held_.Tick(frame.realElapsed) && !entries_.empty())
        Step(selected_, held_.direction == 2);
}

std::optional<std::size_t> SavedGameList::RowAt(Point point) const {
    if (!rows_->IsVisible())
        return std::nullopt;
    const ChildList& rows = rows_->OwnChildren();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<Rect> bounds = rows[i] != nullptr ? rows[i]->Bounds() : std::nullopt;
        if (bounds && RectContains(*bounds, point))
            return i;
    }
    return std::nullopt;
}

bool SavedGameList::HandleEvent(const Platform::Event& event, Point pointer) {
    if (!IsVisible())
        return false;
    if (held_.Feed(event, RowAt(pointer).has_value()))
        return true;

    // Before the first Arrange the area comes from the constructor's origin and the natural size.
    const Rect area = rect_.w > 0.0f ? rect_ : Rect{origin_.x, origin_.y, SavedGameRowWidth, NaturalHeight()};
    const bool inside = RectContains(area, pointer);
    if (event.kind == Platform::EventKind::KeyDown && (event.scancode == Menu::ScancodeHome || event.scancode == Menu::ScancodeEnd) &&
        !entries_.empty() && inside) {
        CancelInteraction();
        Select(event.scancode == Menu::ScancodeHome ? 0 : entries_.size() - 1, true);
        // CancelInteraction clears moved_, so the flag must be set after it.
        moved_ = 1;
        return true;
    }

    const std::optional<int> direction = Menu::NavigationDirection(event);
    const std::size_t rowCount = rows_->OwnChildren().size();
    if (direction && (*direction == Menu::NavigateUp || *direction == Menu::NavigateDown) && !entries_.empty() &&
        rowCount > 0) {
        const bool down = *direction == Menu::NavigateDown;
        const std::size_t edge = down ? rowCount - 1 : 0;
        const SavedGameListRow* row = Row(edge);
        // Only the first row for up and the last for down are handled here. With firstVisible_ 2
        // and the pointer on the last of five rows, down steps from entry 6 to 7 and scrolls. From
        // other rows the event falls through, and page navigation moves the pointer itself.
        if (row != nullptr && RectContains(row->Area(), pointer)) {
            Step(firstVisible_ + edge, down);
            return true;
        }
    }

    if (event.kind == Platform::EventKind::MouseWheel && event.wheelY != 0.0f && inside) {
        const std::uint64_t before = selected_;
        const int n = ScrollAccumulate(wheelRemainder_, event);
        // A positive count moves up and a negative one down. Neither loop wraps.
        for (int k = 0; k < n && selected_ > 0; ++k) {
            held_.held = 0;
            Select(selected_ - 1, true);
        }
        for (int k = 0; k < -n && selected_ + 1 < entries_.size(); ++k) {
            held_.held = 0;
            Select(selected_ + 1, true);
        }
        if (selected_ != before)
            moved_ = 1;
        // The wheel is consumed over the list even when the selection cannot move further.
        return true;
    }
    return false;
}

bool SavedGameList::OnNavigated(const Platform::Event& event, Point pointer) {
    const std::optional<std::size_t> row = RowAt(pointer);
    if (!row)
        return false;
    held_.Feed(event, true);
    const std::uint64_t e = firstVisible_ + *row;
    if (e < entries_.size() && e != selected_) {
        // Page::Navigate has already moved the pointer here and plays the sound itself, so neither
        // a sound nor moved_ is needed.
        selected_ = e;
        ScrollIntoView(e);
        rowsStale_ = 1;
    }
    return true;
}

std::optional<Point> SavedGameList::SelectedRowCentre() const {
    // Without this check the unsigned subtraction below would wrap around for a selection above
    // the shown range.
    if (selected_ < firstVisible_)
        return std::nullopt;
    const SavedGameListRow* row = Row(selected_ - firstVisible_);
    if (row == nullptr)
        return std::nullopt;
    return RectCentre(row->Area());
}

std::optional<Point> SavedGameList::RedirectNavigation(Point from, Point to) {
    // Only a move from outside the rows onto one of them is redirected, so entering the list lands
    // on the selected row while steps between rows stay as they are.
    if (!IsVisible() || entries_.empty() || RowAt(from) || !RowAt(to))
        return std::nullopt;
    return SelectedRowCentre();
}

std::optional<Point> SavedGameList::PollFocusRequest() {
    if (moved_ == 0)
        return std::nullopt;
    // The request is used up even when the selected row has no widget and no point is returned.
    moved_ = 0;
    return SelectedRowCentre();
}

void SavedGameList::CancelInteraction() {
    held_.held = 0;
    moved_ = 0;
    wheelRemainder_ = 0.0f;
    Compound::CancelInteraction();
}

} // namespace Engine::UI
