// Walks over widget trees. Every walk skips null entries and descends through Children(), so a hidden
// Compound is skipped with its subtree.
//
// A slot called from a walk may replace a child list with Compound::SetChildren (a selector's change
// callback, for one). The widgets it replaces are then destroyed only after the outermost walk has
// ended, and a walk whose list was replaced stops at that list: no walk ever touches a destroyed widget
// or a list that changed under it.
#pragma once

#include "core/platform/Events.h"
#include "ui/widgets/ChildList.h"
#include "ui/widgets/Records.h"

#include <memory>
#include <optional>
#include <vector>

namespace Engine::UI {

// Held by every walk: while one is open, replaced widgets wait; the outermost scope's end destroys them.
class WalkScope {
public:
    WalkScope();
    ~WalkScope();
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    static bool Active();
};

// Destroys the widgets first to last, at once outside walks, else when the outermost walk ends.
void RetireWidgets(std::vector<std::unique_ptr<Drawable>> widgets);

enum class BoundsFilter {
    All = 0,
    Focusable = 1,        // IsFocusable
    GamepadFocusable = 2, // IsFocusable and IsGamepadFocusable
};

// First to last, each widget before its children: Update on every widget.
void UpdateTree(const ChildList& list, const FrameState& frame);
// First to last, parent first: SetPointerState on every widget.
void SetPointerStateTree(const ChildList& list, const PointerState& state);
// First to last, parent first: Draw on every widget.
void DrawTree(const ChildList& list, const DrawContext& context);
// First to last, parent first: appends the Bounds of every widget that has one and passes the filter.
void CollectBounds(const ChildList& list, BoundsFilter filter, std::vector<Rect>& out);
// First to last, parent first: PollFocusRequest on every widget (every pending request is consumed);
// the last request met.
std::optional<Point> TakeFocusRequest(const ChildList& list);
// Last to first, a widget's descendants before the widget: the first widget whose CaptureMode is not 0.
Drawable* FindCapturer(const ChildList& list);
// Last to first, descendants before the widget: offers the event to HandleEvent of each widget but
// `skip`; stops at and returns the first true.
bool DispatchEvent(const ChildList& list, const Platform::Event& event, Point pointer, const Drawable* skip);
// Last to first: for each widget OnNavigated (true stops the walk), then its subtree, then the walk stops
// when the pointer lies inside the widget's Bounds. True when the walk was stopped.
bool NotifyNavigated(const ChildList& list, const Platform::Event& event, Point pointer);
// Last to first: for each widget a point from RedirectNavigation is returned at once; then its subtree
// likewise; then `to` itself when it lies inside the widget's Bounds. None when no widget matched.
std::optional<Point> RedirectTarget(const ChildList& list, Point from, Point to);

// UpdateLayout on each entry of the list (each widget recurses itself).
void UpdateLayoutOfList(const ChildList& list);
// CancelInteraction on each entry of the list.
void CancelInteractionOfList(const ChildList& list);

} // namespace Engine::UI
