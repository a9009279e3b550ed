// The base of every widget: the whole contract between a widget, the page that owns it and the menu
// controller that drives pages once a frame. Focus is the pointer: keyboard and gamepad navigation move
// the pointer to the centre of a widget, and a widget is focused while the pointer lies inside its
// Bounds. A widget that does not override a slot gets the default written beside it.
#pragma once

#include "core/platform/Events.h"
#include "ui/widgets/ChildList.h"
#include "ui/widgets/Records.h"

#include <optional>

namespace Engine::UI {

class Drawable {
public:
    Drawable() = default;
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;
    // Destroys owned children and callbacks.
    virtual ~Drawable();

    // The size the widget wants when given that width. Default (0, 0).
    virtual Size Measure(float availableWidth);
    // Places the widget in a rectangle and caches derived geometry. Default nothing.
    virtual void Arrange(const Rect& rect);
    // Layouts skip invisible widgets. Default true.
    virtual bool IsVisible() const;
    // Called on the top-level widgets before every page pass: re-arranges what has a fixed placement and
    // recurses. Default: forwards to each child (of Children()).
    virtual void UpdateLayout();
    // The pointer and the viewport after layout. Default nothing.
    virtual void SetPointerState(const PointerState& state);
    // Per-frame animation, hover, timers. Default nothing.
    virtual void Update(const FrameState& frame);
    // One input event with the pointer in canvas units; true consumes it. Default false.
    virtual bool HandleEvent(const Platform::Event& event, Point pointer);
    // Navigation has just moved the pointer; true stops the notification walk. Default false.
    virtual bool OnNavigated(const Platform::Event& event, Point pointer);
    // May replace the point navigation is about to move the pointer to. Default none.
    virtual std::optional<Point> RedirectNavigation(Point from, Point to);
    // May be reached by d-pad navigation. Default true.
    virtual bool IsGamepadFocusable() const;
    // May be reached by arrow-key navigation. Default true.
    virtual bool IsFocusable() const;
    // The hit and navigation rectangle; none takes no part in hover or navigation. Default none.
    virtual std::optional<Rect> Bounds() const;
    // One-shot: a point the pointer should move to (a widget that asked for focus returns its centre
    // once). Default none.
    virtual std::optional<Point> PollFocusRequest();
    // 0 not capturing; otherwise events go to this widget first; 2 also means text entry, 3 also hides
    // the pointer. Default 0.
    virtual int CaptureMode() const;
    // Drops any press, hold or edit in progress. Default nothing.
    virtual void CancelInteraction();
    // The child list, or null (both twins give the same). Default null.
    virtual const ChildList* Children() const;
    virtual ChildList* Children();
    // Appends quads to the UI frame. Default nothing.
    virtual void Draw(const DrawContext& context);
};

} // namespace Engine::UI
