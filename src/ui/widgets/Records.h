// The records that pages hand to widgets. Widget geometry is in canvas units: the 4:3 box letterboxed in
// the window, 0 to 1 across and down; a fixed size of n virtual pixels is n / 640 across and n / 480
// down. The viewport is the canvas box in window-normalised units (the UI frame's coordinates): a canvas
// point (x, y) lies at (viewport.x + viewport.w * x, viewport.y + viewport.h * y) of the window.
#pragma once

#include "ui/DrawContext.h"

#include <cstdint>

namespace Engine::UI {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Point&) const = default;
};

struct Size {
    float w = 0.0f;
    float h = 0.0f;
    bool operator==(const Size&) const = default;
};

// x <= px <= x + w and y <= py <= y + h: the edges count as inside.
constexpr bool RectContains(const Rect& rect, Point point) {
    return point.x >= rect.x && point.x <= rect.x + rect.w && point.y >= rect.y && point.y <= rect.y + rect.h;
}

constexpr Point RectCentre(const Rect& rect) {
    return {rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f};
}

// Handed to SetPointerState after layout.
struct PointerState {
    Point pointer;
    bool pointerActive = false;    // the pointer is shown and in use
    bool pointerOverWidget = false; // the pointer lies inside the Bounds of some widget of the page
    Rect viewport;
};

// Handed to Update once a frame.
struct FrameState {
    Point pointer;
    float dt = 0.0f; // the frame clock's step in seconds, capped and time-scaled
    bool pointerActive = false;
    double realElapsed = 0.0; // the frame's uncapped wall-clock seconds
};

// An image a widget shows: kind 0 a game texture resource key, 1 a menu image id, 2 a savepoint picture
// number.
struct ImageSource {
    std::uint32_t id = 0;
    std::uint8_t kind = 0;
    bool operator==(const ImageSource&) const = default;
};

} // namespace Engine::UI
