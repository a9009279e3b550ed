// One row of the saved-game list: a save's date and time, its description and, in the first game, its
// completion percentage, in the current game's style. A press and release on the row selects its save;
// a double click, Return, keypad Enter or the gamepad's South button also activates it.
#pragma once

#include "ui/input/InputTranslation.h"
#include "ui/widgets/Drawable.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Engine::UI {

struct SavedGameEntry {
    std::string date;        // the save's date and time
    std::string description;
    std::uint16_t percentage = 0;
    std::uint8_t hasPercentage = 0;
};

// The rows' height and width per game: 52/480 (first two games) or 33/480, 385/640 wide.
float SavedGameRowHeight();
inline constexpr float SavedGameRowWidth = 0.6015625f;

class SavedGameListRow : public Drawable {
public:
    // The action hears whether the row was activated (not only selected); it may destroy the row.
    SavedGameListRow(SavedGameEntry entry, float x, float y, bool selected, std::function<void(bool)> action);

    const std::string& Date() const { return date_; }
    const std::string& Description() const { return description_; }
    const std::string& PercentageText() const { return percentageText_; }
    const Rect& Area() const { return rect_; }
    bool Selected() const { return selected_ != 0; }
    bool Hovered() const { return hovered_ != 0; }
    bool Pressed() const { return pressed_ != 0; }

    void Arrange(const Rect& rect) override;
    void Update(const FrameState& frame) override;
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    std::optional<Rect> Bounds() const override;
    void CancelInteraction() override;
    void Draw(const DrawContext& context) override;

private:
    void DrawThirdGame(const DrawContext& context, bool emphasised, std::uint32_t colour,
                       std::uint32_t shadowColour) const;

    std::string date_;
    std::string description_;
    std::string percentageText_;
    Point origin_;
    Rect rect_;
    std::uint8_t selected_ = 0;
    std::uint8_t hovered_ = 0;
    ConfirmInput press_;
    std::uint8_t pressed_ = 0;
    std::function<void(bool)> action_;
};

} // namespace Engine::UI
