// The galleries' thumbnail grid: 15 thumbnails in 3 rows of 5 over a list of entries that scrolls by
// rows (the wheel, the scroll buttons, Up and Down across the grid's edge), each thumbnail showing its
// entry's image and caption, highlighted while hovered, and activating its entry on a click or the
// activation input.
#pragma once

#include "ui/input/InputTranslation.h"
#include "ui/widgets/Compound.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine::UI {

struct ThumbnailEntry {
    std::uint32_t imageKey = 0; // menu texture pack key
    std::string caption;
    bool operator==(const ThumbnailEntry&) const = default;
};

class ThumbnailGrid;

class Thumbnail : public Drawable {
public:
    static constexpr float NominalWidth = 0.10625f; // 68 x 68 canvas units

    Thumbnail(ThumbnailGrid& grid, std::size_t slot) : grid_(grid), slot_(slot) {}

    // (min(w, 0.10625), that width x 640 / 480).
    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    bool IsVisible() const override;
    // Hovered while the pointer is in use and inside; becoming hovered plays the hover sound.
    void SetPointerState(const PointerState& state) override;
    // A press inside arms it; the release of the same control activates its entry.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    std::optional<Rect> Bounds() const override;
    std::optional<Point> PollFocusRequest() override;
    void CancelInteraction() override;
    void Draw(const DrawContext& context) override;

    // Shows the entry (or nothing); a different image disarms it.
    void Show(const ThumbnailEntry* entry);
    void Disarm() { armed_ = false; }

    Rect rect;
    bool focusRequest = false;

    bool Visible() const { return visible_; }
    bool Hovered() const { return hovered_; }
    bool Armed() const { return armed_; }
    std::uint32_t ImageKey() const { return imageKey_; }
    const std::string& Caption() const { return caption_; }

private:
    ThumbnailGrid& grid_;
    std::size_t slot_;
    std::uint32_t imageKey_ = 0;
    std::string caption_;
    bool visible_ = false;
    bool hovered_ = false;
    bool armed_ = false;
    ConfirmInput armedBy_;
};

class ThumbnailGrid : public Compound {
public:
    static constexpr std::size_t Columns = 5;
    static constexpr std::size_t Slots = 15;

    // The callback gets the activated entry's index.
    explicit ThumbnailGrid(std::function<void(std::size_t)> activate);

    // The width offered: thumbnails of min(0.10625, w / 5 - 0.01875), as many rows as the entries fill.
    Size Measure(float availableWidth) override;
    // Places the thumbnails in the rectangle: five columns, rows a gap of at most 0.025 apart.
    void Arrange(const Rect& rect) override;
    // The wheel over the grid, and Up and Down leaving the grid's top or bottom row.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    // Resets the wheel remainder and disarms every thumbnail.
    void CancelInteraction() override;

    // Replaces the entries, starting at the row of `start` (no further than the last rows allow).
    void SetEntries(std::vector<ThumbnailEntry> entries, std::size_t start);
    // Moves by whole rows within 0 .. the last start; false when it did not move.
    bool Scroll(int rows);
    // Shows the entries from the start in the slots.
    void Refresh();
    bool HandleInput(const Platform::Event& event, Point pointer);
    // Runs the callback for the entry in the slot, when it exists.
    void ActivateSlot(std::size_t slot);

    std::size_t Start() const { return start_; }
    std::size_t MaxStart() const;
    const std::vector<ThumbnailEntry>& Entries() const { return entries_; }
    Thumbnail& Slot(std::size_t slot) const { return *slots_[slot]; }
    const Rect& Placed() const { return rect_; }

private:
    // The first visible slot under the pointer; Slots for none.
    std::size_t SlotAt(Point pointer) const;
    // Asks focus for the slot of the entry (shown after any scroll).
    void FocusEntry(std::size_t entry);

    std::array<Thumbnail*, Slots> slots_{};
    std::vector<ThumbnailEntry> entries_;
    std::size_t start_ = 0;
    Rect rect_;
    float wheel_ = 0.0f;
    std::function<void(std::size_t)> activate_;
};

} // namespace Engine::UI
