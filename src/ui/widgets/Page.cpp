/*
 * Runs a layout pass before every walk over a page's widgets, so that updates, events, pointer
 * state, capture queries and drawing work on current geometry. Each pass compares a fresh stamp
 * with that of the last one and lets the arrangement stand when they match. Handling an event
 * raises the layout revision on the way out, so the next pass lays out in full.
 */
#include "ui/widgets/Page.h"

#include "input/Input.h"
#include "menus/MenuCommands.h"
#include "ui/widgets/Drawable.h"
#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/TreeWalks.h"

#include <utility>

namespace Engine::UI {

using Platform::EventKind;

namespace {

// Raises the revision from its destructor, which covers each return path of the function that
// declares it.
struct LayoutInvalidation {
    LayoutInvalidation() = default;
    LayoutInvalidation(const LayoutInvalidation&) = delete;
    LayoutInvalidation& operator=(const LayoutInvalidation&) = delete;
    ~LayoutInvalidation() { InvalidateLayout(); }
};

} // namespace

Page::Page(ChildList widgets) : widgets_(std::move(widgets)) {}

Page::~Page() = default;

void Page::UpdateTopLevelLayout() {
    // The stamp is taken before the pass: a pass that changes the layout's inputs runs again next time.
    const LayoutStamp stamp = CurrentLayoutStamp();
    // laidOut_ forces a full first pass, when there is no earlier stamp to compare with.
    const KeptLayoutScope keep(laidOut_ && stamp == layoutStamp_);
    layoutStamp_ = stamp;
    laidOut_ = true;
    UpdateLayoutOfList(widgets_);
}

Drawable* Page::Capturer() {
    return FindCapturer(widgets_);
}

void Page::Update(const FrameState& frame) {
    UpdateTopLevelLayout();
    UpdateTree(widgets_, frame);
}

bool Page::HandleEvent(const Platform::Event& event, Point pointer) {
    const WalkScope scope;
    UpdateTopLevelLayout();
    // Whatever an event's handlers change (actions may set any widget's fields) is laid out again.
    const LayoutInvalidation invalidation;
    if (event.kind == EventKind::WindowFocusLost || event.kind == EventKind::GamepadRemoved) {
        CancelInteractionOfList(widgets_);
        // Reported as used, so neither the widgets' event handlers nor the back action see it.
        return true;
    }
    Drawable* capturer = Capturer();
    if (capturer && capturer->HandleEvent(event, pointer))
        return true;
    // The capturer has already declined the event here; it is passed along so that the walk knows
    // which widget that was.
    if (DispatchEvent(widgets_, event, pointer, capturer))
        return true;
    // Comes last, so a widget that uses the cancel press itself, such as one ending an edit, keeps
    // the page from going back.
    if (Input::IsCancelPress(event)) {
        Back();
        return true;
    }
    return false;
}

void Page::Layout(const PointerState& state) {
    UpdateTopLevelLayout();
    PointerState copy = state;
    // Bounds are collected after the layout pass, so the hit test matches what is about to be
    // drawn. The flag is only ever raised here; a value the caller had already set stays.
    if (copy.pointerActive) {
        bounds_.clear();
        CollectBounds(widgets_, BoundsFilter::All, bounds_);
        for (const Rect& rect : bounds_) {
            if (RectContains(rect, copy.pointer)) {
                copy.pointerOverWidget = true;
                break;
            }
        }
    }
    SetPointerStateTree(widgets_, copy);
}

bool Page::ShowsPointer() const {
    return true;
}

bool Page::PlaysMenuSounds() const {
    return true;
}

bool Page::DrawsWithBackdrop() const {
    return false;
}

void Page::Back() {
    Menu::PostBackAction();
}

int Page::CaptureMode() {
    UpdateTopLevelLayout();
    const Drawable* capturer = Capturer();
    return capturer ? capturer->CaptureMode() : 0;
}

void Page::Draw(const DrawContext& context) {
    UpdateTopLevelLayout();
    DrawTree(widgets_, context);
}

} // namespace Engine::UI
