// The base of every menu page (and of the wrapper that shows a popup over a page): it owns the top-level
// widgets of one screen and turns the menu controller's calls into walks over them.
//
// The controller drives the open page each frame: for each event Navigate, and HandleEvent when that
// returns false; after each event Layout, then TakeFocusRequest over Widgets() (a point found moves the
// pointer, and Layout runs again); then Update with the frame's FrameState; and Draw. CaptureMode after
// each event and each frame switches text input (2) and the pointer's visibility (3).
#pragma once

#include "core/platform/Events.h"
#include "ui/widgets/ChildList.h"
#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/Records.h"

#include <vector>

namespace Engine::UI {

class Drawable;

class Page {
public:
    explicit Page(ChildList widgets = {});
    virtual ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // UpdateLayout on the top-level widgets, then Update over the tree.
    virtual void Update(const FrameState& frame);
    // Focus loss and gamepad removal cancel every interaction; otherwise the capturer gets the event
    // first, then the tree (last drawn first); an unused cancel press (Escape, the active gamepad's East
    // button) runs Back. True when the event was used.
    virtual bool HandleEvent(const Platform::Event& event, Point pointer);
    // Arrow keys and the d-pad: offered to HandleEvent first, then move the pointer (updated in place) to
    // the best widget in that direction, with the focus sound. False for other events.
    virtual bool Navigate(const Platform::Event& event, Point& pointer);
    // UpdateLayout on the top-level widgets, then SetPointerState over the tree, with the flag telling
    // whether the active pointer lies over a widget.
    virtual void Layout(const PointerState& state);
    // The controller draws the mouse pointer only for pages that say so. True.
    virtual bool ShowsPointer() const;
    // The controller plays open and close sounds only for such pages. True.
    virtual bool PlaysMenuSounds() const;
    // The controller draws such pages over the text backdrop. False.
    virtual bool DrawsWithBackdrop() const;
    // Posts the back action.
    virtual void Back();

    // The capture mode of the capturer, 0 when none captures.
    int CaptureMode();
    // UpdateLayout on the top-level widgets, then Draw over the tree, each widget before its children.
    void Draw(const DrawContext& context);

    // UpdateLayout on the top-level widgets; when nothing that affects the layout changed since the last
    // time, containers and frames keep their arrangement (see LayoutRevision.h).
    void UpdateTopLevelLayout();

    ChildList& Widgets() { return widgets_; }
    const ChildList& Widgets() const { return widgets_; }

protected:
    // The widget that captures input (the top-level widgets last to first, descendants first), or null.
    Drawable* Capturer();

private:
    // Plays the focus sound of a navigation move while the game's audio session is ready.
    static void PlayNavigationSound();

    ChildList widgets_;
    LayoutStamp layoutStamp_;
    bool laidOut_ = false;
    std::vector<Rect> bounds_; // scratch of Layout and Navigate
};

} // namespace Engine::UI
