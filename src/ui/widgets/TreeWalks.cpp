/*
 * Visits widget trees in two orders: parent first from the front for updating, pointer state,
 * drawing and collecting, and from the last entry backwards for events, capture and navigation, so
 * later widgets, which are drawn on top, get the first say. The public functions open a WalkScope
 * and leave the recursion to the helpers above them. Callbacks may replace a list in mid-walk: the
 * scope delays destruction of widgets passed to RetireWidgets, while comparing list revisions
 * tells a helper to leave the changed list.
 */
#include "ui/widgets/TreeWalks.h"

#include "ui/widgets/Drawable.h"

namespace Engine::UI {
namespace {

// Counts the open scopes, nested ones included. Neither this nor the waiting list is locked, so
// walks and retirements must share one thread.
int walkDepth = 0;
std::vector<std::unique_ptr<Drawable>> retiredWidgets;

// First to last, each widget before its subtree. The visit is called for every widget; the walk of a
// list ends when the list was replaced meanwhile.
template <class Visit> void PreOrder(const ChildList& list, Visit& visit) {
    const std::uint64_t revision = list.Revision();
    for (std::size_t i = 0; i < list.size(); ++i) {
        Drawable* widget = list[i];
        if (!widget)
            continue;
        visit(*widget);
        // Checked after the visit and again after the descent, since either can run code that
        // replaces this list. Returning leaves only this level; the caller's loop goes on if its
        // own list is unchanged.
        if (list.Revision() != revision)
            return;
        if (const ChildList* children = widget->Children())
            PreOrder(*children, visit);
        if (list.Revision() != revision)
            return;
    }
}

template <class Visit> void PreOrderWalk(const ChildList& list, Visit visit) {
    // One scope covers the whole recursion, so widgets retired at any depth outlive the walk that
    // may still hold pointers to them.
    const WalkScope scope;
    PreOrder(list, visit);
}

Drawable* FindCapturerIn(const ChildList& list) {
    const std::uint64_t revision = list.Revision();
    for (std::size_t i = list.size(); i-- > 0;) {
        // The size is read again because the list may have shrunk since the loop began; indices
        // now past the end are passed over.
        if (i >= list.size())
            continue;
        Drawable* widget = list[i];
        if (!widget)
            continue;
        if (const ChildList* children = widget->Children())
            if (Drawable* found = FindCapturerIn(*children))
                return found;
        // Tested before the widget is asked, so an entry of a replaced list is not reported as the
        // capturer.
        if (list.Revision() != revision)
            return nullptr;
        if (widget->CaptureMode() != 0)
            return widget;
    }
    return nullptr;
}

bool DispatchIn(const ChildList& list, const Platform::Event& event, Point pointer, const Drawable* skip) {
    const std::uint64_t revision = list.Revision();
    for (std::size_t i = list.size(); i-- > 0;) {
        if (i >= list.size())
            continue;
        Drawable* widget = list[i];
        if (!widget)
            continue;
        // A true result from below returns before the revision test, so an event whose handler
        // replaced this list still counts as handled.
        if (const ChildList* children = widget->Children())
            if (DispatchIn(*children, event, pointer, skip))
                return true;
        if (list.Revision() != revision)
            return false;
        // Only the skipped widget itself is left out; its descendants were already offered the
        // event above.
        if (widget != skip && widget->HandleEvent(event, pointer))
            return true;
        if (list.Revision() != revision)
            return false;
    }
    return false;
}

bool NotifyIn(const ChildList& list, const Platform::Event& event, Point pointer) {
    const std::uint64_t revision = list.Revision();
    for (std::size_t i = list.size(); i-- > 0;) {
        if (i >= list.size())
            continue;
        Drawable* widget = list[i];
        if (!widget)
            continue;
        // Here the widget comes before its children, the reverse of DispatchIn, so a parent can
        // stop the notification before its subtree sees it.
        if (widget->OnNavigated(event, pointer))
            return true;
        if (list.Revision() != revision)
            return false;
        if (const ChildList* children = widget->Children())
            if (NotifyIn(*children, event, pointer))
                return true;
        if (list.Revision() != revision)
            return false;
        // A widget under the pointer ends the walk even if nothing reacted, which keeps the
        // notification from entries behind it. Inside a subtree this true also stops the callers'
        // loops.
        const std::optional<Rect> bounds = widget->Bounds();
        if (bounds && RectContains(*bounds, pointer))
            return true;
    }
    return false;
}

std::optional<Point> RedirectIn(const ChildList& list, Point from, Point to) {
    const std::uint64_t revision = list.Revision();
    for (std::size_t i = list.size(); i-- > 0;) {
        if (i >= list.size())
            continue;
        Drawable* widget = list[i];
        if (!widget)
            continue;
        // An explicit redirection beats the bounds test, even when `to` lies inside this widget.
        // The children get the same chance before the widget's own bounds accept `to` unchanged.
        if (const std::optional<Point> redirected = widget->RedirectNavigation(from, to))
            return redirected;
        if (list.Revision() != revision)
            return std::nullopt;
        if (const ChildList* children = widget->Children())
            if (const std::optional<Point> redirected = RedirectIn(*children, from, to))
                return redirected;
        if (list.Revision() != revision)
            return std::nullopt;
        const std::optional<Rect> bounds = widget->Bounds();
        if (bounds && RectContains(*bounds, to))
            return to;
    }
    return std::nullopt;
}

bool PassesFilter(const Drawable& widget, BoundsFilter filter) {
    switch (filter) {
    case BoundsFilter::All:
        return true;
    case BoundsFilter::Focusable:
        return widget.IsFocusable();
    case BoundsFilter::GamepadFocusable:
        return widget.IsFocusable() && widget.IsGamepadFocusable();
    }
    // Reached only by a value outside the enumeration, which then matches no widget.
    return false;
}

// Each entry of one list, no descent; stops when the list is replaced.
template <class Visit> void EachEntry(const ChildList& list, Visit visit) {
    // The scope also covers these flat loops, because the visited widget may recurse or replace
    // lists itself.
    const WalkScope scope;
    const std::uint64_t revision = list.Revision();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (Drawable* widget = list[i])
            visit(*widget);
        if (list.Revision() != revision)
            return;
    }
}

} // namespace

WalkScope::WalkScope() {
    ++walkDepth;
}

WalkScope::~WalkScope() {
    // Only the outermost scope destroys: with two nested walks the inner end lowers the depth from
    // 2 to 1 and returns, the outer one reaches 0 and goes on.
    if (--walkDepth > 0 || retiredWidgets.empty())
        return;
    // Destroying may retire more widgets (a destructor is no walk, so they go at once).
    std::vector<std::unique_ptr<Drawable>> retired = std::move(retiredWidgets);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. Destruction
    // works on the local vector, which keeps the shared list untouched if a destructor retires
    // more widgets.
    retiredWidgets.clear();
    DestroyInOrder(retired);
}

bool WalkScope::Active() {
    return walkDepth > 0;
}

void RetireWidgets(std::vector<std::unique_ptr<Drawable>> widgets) {
    if (walkDepth == 0) {
        DestroyInOrder(widgets);
        return;
    }
    // Ownership moves to the waiting list in the given order, behind widgets retired earlier in
    // the same walk; null entries are dropped.
    for (std::unique_ptr<Drawable>& widget : widgets)
        if (widget)
            retiredWidgets.push_back(std::move(widget));
}

void UpdateTree(const ChildList& list, const FrameState& frame) {
    PreOrderWalk(list, [&frame](Drawable& widget) { widget.Update(frame); });
}

void SetPointerStateTree(const ChildList& list, const PointerState& state) {
    PreOrderWalk(list, [&state](Drawable& widget) { widget.SetPointerState(state); });
}

void DrawTree(const ChildList& list, const DrawContext& context) {
    PreOrderWalk(list, [&context](Drawable& widget) { widget.Draw(context); });
}

void CollectBounds(const ChildList& list, BoundsFilter filter, std::vector<Rect>& out) {
    PreOrderWalk(list, [filter, &out](Drawable& widget) {
        // Bounds are asked for first, so the focus queries run only on widgets that have a
        // rectangle.
        if (const std::optional<Rect> bounds = widget.Bounds(); bounds && PassesFilter(widget, filter))
            out.push_back(*bounds);
    });
}

std::optional<Point> TakeFocusRequest(const ChildList& list) {
    std::optional<Point> last;
    PreOrderWalk(list, [&last](Drawable& widget) {
        // No early exit: polling has to reach the remaining widgets too, or their requests would
        // stay pending and surface in a later call.
        if (const std::optional<Point> request = widget.PollFocusRequest())
            last = request;
    });
    return last;
}

Drawable* FindCapturer(const ChildList& list) {
    const WalkScope scope;
    return FindCapturerIn(list);
}

bool DispatchEvent(const ChildList& list, const Platform::Event& event, Point pointer, const Drawable* skip) {
    const WalkScope scope;
    return DispatchIn(list, event, pointer, skip);
}

bool NotifyNavigated(const ChildList& list, const Platform::Event& event, Point pointer) {
    const WalkScope scope;
    return NotifyIn(list, event, pointer);
}

std::optional<Point> RedirectTarget(const ChildList& list, Point from, Point to) {
    const WalkScope scope;
    return RedirectIn(list, from, to);
}

void UpdateLayoutOfList(const ChildList& list) {
    EachEntry(list, [](Drawable& widget) { widget.UpdateLayout(); });
}

void CancelInteractionOfList(const ChildList& list) {
    EachEntry(list, [](Drawable& widget) { widget.CancelInteraction(); });
}

} // namespace Engine::UI
