/*
 * Implements a widget that logs the calls it receives and answers them from fields set by the
 * test. Most slots go through Record, which appends to the probe's own list and, if there is one,
 * to the shared journal, so the order of calls across several probes can be compared. The const
 * queries return their field without a record, since Record changes the probe. The journal is held
 * by pointer and must outlive the probes that use it.
 */
#include "support/WidgetProbe.h"

#include "core/UIFrame.h"
#include "ui/widgets/Drawable.h"

#include <algorithm>
#include <utility>

namespace Karnwick::Testing {

using namespace Engine::UI;

std::vector<std::string> ProbeJournal::Of(std::string_view slot) const {
    std::vector<std::string> names;
    for (const std::string& call : calls) {
        // Splitting at the last dot lets probe names contain dots: "page.ok.Update" gives the name
        // "page.ok" and the slot "Update".
        const std::size_t dot = call.rfind('.');
        if (dot != std::string::npos && std::string_view(call).substr(dot + 1) == slot)
            names.push_back(call.substr(0, dot));
    }
    return names;
}

WidgetProbe::WidgetProbe(std::string name, ProbeJournal* journal, ChildList children)
    : Compound(std::move(children)), name_(std::move(name)), journal_(journal) {}

WidgetProbe::~WidgetProbe() {
    // The entry goes to the journal alone, as the probe's own list dies with it. The journal and
    // the flag behind `destroyed` must both still exist at this point.
    if (journal_)
        journal_->calls.push_back(name_ + ".Destroyed");
    if (destroyed)
        *destroyed = true;
}

void WidgetProbe::Record(std::string_view slot) {
    calls.emplace_back(slot);
    if (journal_)
        journal_->calls.push_back(name_ + "." + std::string(slot));
}

int WidgetProbe::Count(std::string_view slot) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), slot));
}

Size WidgetProbe::Measure(float) {
    Record("Measure");
    return measured;
}

void WidgetProbe::Arrange(const Rect& rect) {
    Record("Arrange");
    arranged = rect;
}

void WidgetProbe::UpdateLayout() {
    Record("UpdateLayout");
    Compound::UpdateLayout();
}

void WidgetProbe::SetPointerState(const PointerState& state) {
    Record("SetPointerState");
    lastPointerState = state;
}

void WidgetProbe::Update(const FrameState& frame) {
    Record("Update");
    lastFrame = frame;
    // The frame is stored before the callback runs, so the callback can read it from lastFrame.
    if (onUpdate)
        onUpdate();
}

bool WidgetProbe::HandleEvent(const Engine::Platform::Event& event, Point pointer) {
    Record("HandleEvent");
    // The event and pointer are kept before the answer is worked out, so onEvent already finds
    // them in the probe.
    events.push_back(event);
    lastPointer = pointer;
    return onEvent ? onEvent(event) : consumeEvents;
}

bool WidgetProbe::OnNavigated(const Engine::Platform::Event&, Point pointer) {
    Record("OnNavigated");
    lastPointer = pointer;
    return stopNotification;
}

std::optional<Point> WidgetProbe::RedirectNavigation(Point, Point) {
    Record("RedirectNavigation");
    return redirect;
}

bool WidgetProbe::IsGamepadFocusable() const {
    return gamepadFocusable;
}

bool WidgetProbe::IsFocusable() const {
    return focusable;
}

std::optional<Rect> WidgetProbe::Bounds() const {
    return bounds;
}

std::optional<Point> WidgetProbe::PollFocusRequest() {
    Record("PollFocusRequest");
    // The exchange hands out the request and empties the field in one step, so a second poll gets
    // nothing until the test sets it again.
    return std::exchange(focusRequest, std::nullopt);
}

int WidgetProbe::CaptureMode() const {
    return captureMode;
}

void WidgetProbe::CancelInteraction() {
    Record("CancelInteraction");
    interactionCancelled = true;
    Compound::CancelInteraction();
}

void WidgetProbe::Draw(const DrawContext& context) {
    Record("Draw");
    // The call is already recorded, so a probe without bounds or a frame still counts as drawn.
    if (!bounds || !context.frame)
        return;
    const Rect& v = context.viewport;
    Engine::Render::UIFrame::DrawState state = Engine::Render::UIFrame::DefaultDrawState();
    // Bounds are fractions of the viewport: with a viewport at x 0 and 800 wide, bounds x 0.1 and
    // w 0.2 make a quad from 80 to 240.
    Engine::Render::UIFrame::AddQuad(*context.frame, state, v.x + v.w * bounds->x, v.y + v.h * bounds->y,
                                     v.x + v.w * (bounds->x + bounds->w), v.y + v.h * (bounds->y + bounds->h),
                                     0.0f, 0.0f, 1.0f, 1.0f, colour, 0.0f);
}

WidgetProbe* AddProbe(ChildList& list, std::string name, ProbeJournal* journal, std::optional<Rect> bounds) {
    WidgetProbe* probe = list.Emplace<WidgetProbe>(std::move(name), journal);
    probe->bounds = bounds;
    return probe;
}

} // namespace Karnwick::Testing
