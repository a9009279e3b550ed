// The profile page's scrolling list: a fixed number of visible text rows between an up and a down arrow,
// one selected entry and an optional picture per entry in a column left of the texts. Activating a row
// selects its entry and runs one of the entry's two actions; the selection moves with the arrows, the
// wheel, Home and End, the up and down keys and d-pad (repeating while held) and navigation onto the
// rows, and the list scrolls so that the selected entry stays visible.
#pragma once

#include "ui/widgets/Compound.h"
#include "ui/widgets/HeldDirection.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Engine::UI {

class Button;
class Panel;
class Texture;

struct ScrollableItem {
    std::string label;
    std::function<void()> action;
    std::function<void()> alternateAction; // double click, South, Return, keypad Enter
    std::uint32_t pictureKey = 0;          // a game texture key
    std::uint8_t hasPicture = 0;
};

struct ScrollableStyle {
    Rect rect;
    float rowWidth = 0.0f;
    float rowHeight = 0.0f;
    float arrowInset = 0.0f; // from the top and bottom edges, before the first Arrange
    std::uint64_t visibleRows = 1; // at least 1
};

class Scrollable : public Compound {
public:
    Scrollable(const ScrollableStyle& style, std::vector<ScrollableItem> items);
    ~Scrollable() override;

    // Selects entry n (scrolling it into view); nothing when it is past the end or already selected.
    // With sound: the game's selection sound.
    void Select(std::uint64_t n, bool withSound);
    // Selects the entry shown in row r and runs its action (which 0) or alternate action (1) after the
    // activate cue; the action may destroy the list.
    void RunItemAction(std::uint64_t row, int which);

    std::uint64_t Selected() const { return selected_; }
    std::uint64_t FirstVisible() const { return firstVisible_; }
    std::uint64_t VisibleRows() const { return visibleRows_; }
    const std::vector<ScrollableItem>& Items() const { return items_; }
    const HeldDirection& Held() const { return held_; }
    Button* UpArrow() const { return up_; }
    Button* DownArrow() const { return down_; }
    Button* Row(std::size_t r) const { return rows_[r]; }
    const Texture& RowPicture(std::size_t r) const { return *pictures_[r]; }
    const Rect& Area() const { return rect_; }
    // The larger of the row height and every row button's measured height.
    float RowPitch();

    // (W, row pitch x min(visible rows, entries) + 82/480).
    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    void Update(const FrameState& frame) override;
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    bool OnNavigated(const Platform::Event& event, Point pointer) override;
    std::optional<Point> RedirectNavigation(Point from, Point to) override;
    std::optional<Point> PollFocusRequest() override;
    void CancelInteraction() override;
    void Draw(const DrawContext& context) override;

private:
    void Refresh();
    void UpdateArrows();
    // The row under the point among the enabled rows.
    std::optional<std::size_t> EnabledRowAt(Point point) const;
    std::optional<Point> SelectedRowCentre() const;
    std::uint64_t WrappedStep(std::uint64_t from, bool down) const;

    Panel* background_ = nullptr;
    Rect rect_;
    float rowWidth_ = 0.0f;
    float rowHeight_ = 0.0f;
    float arrowInset_ = 0.0f;
    std::uint64_t visibleRows_ = 1;
    std::vector<ScrollableItem> items_;
    bool anyPicture_ = false; // any entry, shown or not, has a picture: every row gets the column
    std::uint64_t selected_ = 0;
    std::uint64_t firstVisible_ = 0;
    std::uint8_t moved_ = 0;
    float wheelRemainder_ = 0.0f;
    HeldDirection held_;
    Button* up_ = nullptr;
    std::vector<Button*> rows_;
    std::vector<std::unique_ptr<Texture>> pictures_;
    Button* down_ = nullptr;
};

} // namespace Engine::UI
