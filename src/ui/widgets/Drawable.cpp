/*
 * Supplies the behaviour a widget inherits when it overrides nothing: no size, no bounds, no
 * capture and events left unused, yet visible and focusable. UpdateLayout is the one default that
 * does work, and it finds the subtree through the virtual Children(), so a container type only has
 * to expose its list to be recursed into.
 */
#include "ui/widgets/Drawable.h"

#include "ui/widgets/TreeWalks.h"

namespace Engine::UI {

Drawable::~Drawable() = default;

Size Drawable::Measure(float) {
    return {};
}

void Drawable::Arrange(const Rect&) {}

bool Drawable::IsVisible() const {
    return true;
}

void Drawable::UpdateLayout() {
    // This picks the non-const Children(); a class overriding just the const twin would not have
    // its children laid out.
    if (ChildList* children = Children())
        UpdateLayoutOfList(*children);
}

void Drawable::SetPointerState(const PointerState&) {}

void Drawable::Update(const FrameState&) {}

bool Drawable::HandleEvent(const Platform::Event&, Point) {
    return false;
}

bool Drawable::OnNavigated(const Platform::Event&, Point) {
    return false;
}

std::optional<Point> Drawable::RedirectNavigation(Point, Point) {
    return std::nullopt;
}

bool Drawable::IsGamepadFocusable() const {
    return true;
}

bool Drawable::IsFocusable() const {
    return true;
}

std::optional<Rect> Drawable::Bounds() const {
    return std::nullopt;
}

std::optional<Point> Drawable::PollFocusRequest() {
    return std::nullopt;
}

int Drawable::CaptureMode() const {
    return 0;
}

void Drawable::CancelInteraction() {}

const ChildList* Drawable::Children() const {
    return nullptr;
}

ChildList* Drawable::Children() {
    return nullptr;
}

void Drawable::Draw(const DrawContext&) {}

} // namespace Engine::UI
