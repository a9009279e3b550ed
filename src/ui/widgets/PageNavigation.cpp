// Keyboard and gamepad navigation of a page: the pointer moves from widget to widget.
#include "ui/widgets/Page.h"

#include "ui/input/NavigationDirection.h"
#include "ui/widgets/ChangeSound.h"
#include "ui/widgets/TreeWalks.h"

#include <optional>

namespace Engine::UI {
namespace {

// d = candidate centre - reference, along the direction (f) and across it (s).
struct Along {
    // f is positive when the candidate lies ahead in the pressed direction and negative when it
    // lies behind. The sign of s carries no meaning, because the code below only squares it.
    float f = 0.0f;
    float s = 0.0f;
};

Along Project(int direction, float dx, float dy) {
    switch (direction) {
    case Menu::NavigateUp:
        return {-dy, dx};
    case Menu::NavigateRight:
        return {dx, dy};
    case Menu::NavigateDown:
        return {dy, dx};
    default:
        return {-dx, dy};
    }
}

// The two rectangles overlap or touch across the direction: the vertical spans for left and right, the
// horizontal spans for up and down.
bool SpansTouch(int direction, const Rect& candidate, const Rect& reference) {
    const bool horizontalMove = direction == Menu::NavigateRight || direction == Menu::NavigateLeft;
    const float start = horizontalMove ? candidate.y : candidate.x;
    const float extent = horizontalMove ? candidate.h : candidate.w;
    const float referenceStart = horizontalMove ? reference.y : reference.x;
    const float referenceExtent = horizontalMove ? reference.h : reference.w;
    // One of the two differences is the real distance between the spans and the larger one
    // decides. For a candidate from 0.25 to 0.5 and a reference from 0.5 to 0.75 they are -0.5 and
    // 0, so the spans touch.
    float gap = start - (referenceStart + referenceExtent);
    const float otherGap = referenceStart - (start + extent);
    if (otherGap > gap)
        gap = otherGap;
    return gap <= 0.0f;
}

// The rectangle navigation moves to, or none when the pointer must stay.
std::optional<Rect> ChooseTarget(int direction, const std::vector<Rect>& candidates, Point pointer) {
    std::optional<std::size_t> reference;
    // The search runs from the back, so where rectangles overlap under the pointer the last one in
    // the list becomes the reference.
    for (std::size_t i = candidates.size(); i-- > 0;) {
        if (RectContains(candidates[i], pointer)) {
            reference = i;
            break;
        }
    }
    // With a reference, distances run from its centre, so the place of the pointer inside the
    // widget does not affect the choice.
    const Point origin = reference ? RectCentre(candidates[*reference]) : pointer;

    const Rect* aheadAligned = nullptr;
    float aheadF = 0.0f;
    float aheadS2 = 0.0f;
    const Rect* behindAligned = nullptr;
    float behindF = 0.0f;
    const Rect* bestAhead = nullptr;
    float bestScore = 0.0f;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (reference && i == *reference)
            continue;
        const Rect& candidate = candidates[i];
        const Point centre = RectCentre(candidate);
        const Along d = Project(direction, centre.x - origin.x, centre.y - origin.y);
        if (d.f == 0.0f)
            continue;
        const bool aligned = reference && SpansTouch(direction, candidate, candidates[*reference]);
        // A candidate outside the reference's row or column must lie ahead and within |s| <= 2f:
        // at f = 0.1, an s of 0.15 passes and 0.25 does not. Without a reference nothing is
        // aligned, so this test applies to all candidates.
        if (!aligned && (d.f < 0.0f || d.s * d.s > 4.0f * d.f * d.f))
            continue;
        if (aligned && d.f > 0.0f) {
            const float s2 = d.s * d.s;
            if (!aheadAligned || d.f < aheadF || (d.f == aheadF && s2 < aheadS2)) {
                aheadAligned = &candidate;
                aheadF = d.f;
                aheadS2 = s2;
            }
        }
        // The smallest f is the aligned candidate farthest behind, which makes navigation wrap
        // from one end of a row or column to the other.
        if (aligned && d.f < 0.0f && (!behindAligned || d.f < behindF)) {
            behindAligned = &candidate;
            behindF = d.f;
        }
        if (d.f > 0.0f) {
            // Sideways distance counts double: f = 0.3 with s = 0 scores 0.09 and beats f = 0.1
            // with s = 0.15, which scores 0.10.
            const float score = d.f * d.f + 4.0f * d.s * d.s;
            if (!bestAhead || score < bestScore) {
                bestAhead = &candidate;
                bestScore = score;
            }
        }
    }
    // The order matters: wrapping within the row or column comes before a candidate that is ahead
    // but not aligned.
    if (aheadAligned)
        return *aheadAligned;
    if (behindAligned)
        return *behindAligned;
    if (bestAhead)
        return *bestAhead;
    if (reference)
        return std::nullopt;
    // Only a pointer outside all candidates gets here, and it goes to the nearest centre in any
    // direction. The final dereference needs a non-empty list, which Navigate checks before the
    // call.
    const Rect* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const Rect& candidate : candidates) {
        const Point centre = RectCentre(candidate);
        const float dx = centre.x - pointer.x;
        const float dy = centre.y - pointer.y;
        const float distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) {
            nearest = &candidate;
            nearestDistance = distance;
        }
    }
    return *nearest;
}

} // namespace

bool Page::Navigate(const Platform::Event& event, Point& pointer) {
    const std::optional<int> direction = Menu::NavigationDirection(event);
    if (!direction)
        return false;
    const WalkScope scope;
    // The widgets get the event first, and one that consumes it keeps the pointer where it is.
    // SavedGameList uses this to scroll at its edge rows.
    if (HandleEvent(event, pointer))
        return true;

    const Point from = pointer;
    UpdateTopLevelLayout();
    bounds_.clear();
    const bool gamepad = event.kind == Platform::EventKind::GamepadButtonDown;
    CollectBounds(Widgets(), gamepad ? BoundsFilter::GamepadFocusable : BoundsFilter::Focusable, bounds_);
    // From here on the event counts as handled even when there is nothing to move to.
    if (bounds_.empty())
        return true;
    const std::optional<Rect> target = ChooseTarget(*direction, bounds_, from);
    if (!target)
        return true;
    Point to = RectCentre(*target);
    if (const std::optional<Point> redirected = RedirectTarget(Widgets(), from, to))
        to = *redirected;
    if (to == pointer)
        return true;
    // The pointer is written before the widgets are notified, so they are told the final position,
    // after any redirection. An unchanged position has already returned, without notice or sound.
    pointer = to;
    NotifyNavigated(Widgets(), event, pointer);
    PlayNavigationSound();
    return true;
}

void Page::PlayNavigationSound() {
    PlaySelectionSound();
}

} // namespace Engine::UI
