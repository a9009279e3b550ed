// The load and save pages' list of the current profile's saved games: five rows (six in the third game)
// between an up and a down arrow. The list owns the entries, the selection and the scrolling and rebuilds
// its rows whenever the selection or the shown range changes. A click selects a row; a double click,
// Return, keypad Enter or the gamepad's South button on a row also runs the activation callback (load or
// save). Held up and down keys and d-pad repeat and wrap around.
#pragma once

#include "ui/widgets/Compound.h"
#include "ui/widgets/HeldDirection.h"
#include "ui/widgets/SavedGameListRow.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Engine::UI {

class Button;

class SavedGameList : public Compound {
public:
    SavedGameList(float x, float y, std::vector<SavedGameEntry> entries, std::function<void()> onActivate);

    // Replaces the entries and selects the first; drops every press, hold and scroll remainder.
    void SetRows(std::vector<SavedGameEntry> entries);
    // Selects entry n (scrolling it into view); nothing when it is past the end or already selected.
    void Select(std::uint64_t n, bool withSound);
    // One step up or down from entry a (wrapping around when the list wraps).
    void Step(std::uint64_t from, bool down);
    // Asks for the focus once: the next PollFocusRequest gives the selected row's centre.
    void RequestFocus() { moved_ = 1; }
    // Builds the rows of the shown range and the arrows' state.
    void Rebuild();

    std::uint64_t Selected() const { return selected_; }
    std::uint64_t FirstVisible() const { return firstVisible_; }
    const std::vector<SavedGameEntry>& Entries() const { return entries_; }
    const HeldDirection& Held() const { return held_; }
    Button* UpArrow() const { return up_; }
    Button* DownArrow() const { return down_; }
    Compound* Rows() const { return rows_; }
    SavedGameListRow* Row(std::size_t i) const;
    bool RowsStale() const { return rowsStale_ != 0; }
    // 5 or 6 rows; (N x H x 480 + 48) / 480 high.
    static std::uint64_t VisibleRows();
    static float NaturalHeight();

    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    void SetPointerState(const PointerState& state) override;
    void Update(const FrameState& frame) override;
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    bool OnNavigated(const Platform::Event& event, Point pointer) override;
    std::optional<Point> RedirectNavigation(Point from, Point to) override;
    std::optional<Point> PollFocusRequest() override;
    void CancelInteraction() override;

    std::uint8_t wrap = 1; // held keys wrap around

private:
    void RowAction(std::uint64_t row, bool activate);
    // The row whose bounds hold the point.
    std::optional<std::size_t> RowAt(Point point) const;
    std::optional<Point> SelectedRowCentre() const;
    void ScrollIntoView(std::uint64_t n);

    Rect rect_;
    Point origin_;
    std::vector<SavedGameEntry> entries_;
    std::uint64_t selected_ = 0;
    std::uint64_t firstVisible_ = 0;
    std::uint8_t rowsStale_ = 0;
    std::uint8_t moved_ = 0;
    float wheelRemainder_ = 0.0f;
    HeldDirection held_;
    Button* up_ = nullptr;
    Compound* rows_ = nullptr;
    Button* down_ = nullptr;
    std::function<void()> onActivate_;
};

} // namespace Engine::UI
