// The frame drawn around a course button of the multiplayer pages: a thin frame in the state's colour
// while nobody chose the course, else one 3-pixel frame per choosing slot in that slot's colour, each 4
// pixels further inside, in the order the slots chose it.
#pragma once

#include "ui/widgets/Drawable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine::UI {

class Button;

// One bar of a frame, in canvas units.
struct FrameBar {
    Rect rect;
    std::uint32_t colour = 0;
};

// The bars of a frame of `pixels` thickness inside the rectangle (top, bottom, left, right).
std::array<FrameBar, 4> FrameBars(const Rect& rect, float pixels, std::uint32_t colour);

class CourseSelectionFrame : public Drawable {
public:
    explicit CourseSelectionFrame(Button* button) : button_(button) {}

    // Hovered: the button is enabled and the valid pointer lies inside its rectangle.
    void Update(const FrameState& frame) override;
    // The bars in drawing order, with the game's plain image tinted.
    void Draw(const DrawContext& context) override;

    // The bars Draw draws, into `out` (cleared first).
    void Bars(std::vector<FrameBar>& out) const;

    // The slots that chose the course, in the order they chose it.
    std::vector<std::uint64_t> selectingSlots;
    bool hovered = false;

private:
    Button* button_ = nullptr;
    std::vector<FrameBar> bars_;
};

} // namespace Engine::UI
