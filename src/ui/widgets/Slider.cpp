/*
 * Turns pointer, key and pad input into an integer between two limits and draws the result.
 * HandleEvent starts and ends presses, while Update refreshes the hover and carries a drag on
 * between events. Measured divides the arranged rectangle for HitTest, TargetForX and Draw alike,
 * with the thumb width of CurrentSliderStyle, so the places that react match the picture. pressed_
 * links these steps: a press sets it, and a release clears it before the callbacks run. Arrange
 * must come first, as it supplies the rectangle.
 */
#include "ui/widgets/Slider.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/platform/Mouse.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "ui/input/InputTranslation.h"
#include "ui/widgets/ChangeSound.h"
#include "ui/widgets/Texture.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {
namespace {

constexpr int SliderKeyRight = 79;
constexpr int SliderKeyLeft = 80;
constexpr int SliderPadLeft = 13;
constexpr int SliderPadRight = 14;

bool InsideBox(Point p, float x0, float y0, float x1, float y1) {
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

void DrawSliderImage(const DrawContext& context, ImageSource image, const Rect& rect, std::uint32_t colour,
                     std::uint32_t fitMode = 0, Rect textureRect = {0.0f, 0.0f, 1.0f, 1.0f}) {
    Texture texture(image);
    texture.rect = rect;
    texture.colour = colour;
    texture.fitMode = fitMode;
    texture.textureRect = textureRect;
    texture.Draw(context);
}

} // namespace

SliderStyle CurrentSliderStyle() {
    SliderStyle style;
    // Fields a case leaves alone keep the defaults of SliderStyle: thumbWidth stays 0.0375 for
    // games 0 and 1, and thumbFitMode stays 1 except for game 1.
    switch (Core::CurrentGame()) {
    case 0:
        style.leftArrow = {7, 1};
        style.rightArrow = {8, 1};
        style.track = {9, 1};
        style.thumb = {10, 1};
        style.thumbImageRect = {0.3125f, 0.125f, 0.375f, 0.75f};
        break;
    case 1:
        style.leftArrow = {0x2F004D2Au, 0};
        style.rightArrow = {0x2F004D2Du, 0};
        style.track = {0x2F004D37u, 0};
        style.thumb = {0x2F004D2Cu, 0};
        style.thumbFitMode = 0;
        break;
    default:
        style.leftArrow = {0x68011C72u, 0};
        style.rightArrow = {0x68011C70u, 0};
        style.track = {0x68011C74u, 0};
        style.thumb = {0x68011C71u, 0};
        style.thumbWidth = 0.05f;
        break;
    }
    const bool first = Core::CurrentGame() == 0;
    style.arrowNormal = first ? 0xFFBCA07Au : 0xFFEBEBEBu;
    style.arrowHighlight = first ? 0xFFFFFFFFu : 0xFFFFFFB4u;
    style.trackNormal = first ? 0xFFBCA07Au : 0xFFC0C0C0u;
    style.trackHighlight = first ? 0xFFFFFFFFu : 0xFFFFFFE0u;
    style.thumbNormal = first ? 0xFFBCA07Au : 0xFFD2D2D2u;
    style.thumbHighlight = first ? 0xFFFFFFFFu : 0xFFFFFFB4u;
    return style;
}

Slider& Slider::SetOnChange(std::function<void(int)> onChange) {
    onChange_ = std::move(onChange);
    return *this;
}

Slider& Slider::SetOnCommit(std::function<void(int)> onCommit) {
    onCommit_ = std::move(onCommit);
    return *this;
}

void Slider::SetRange(int minimum, int maximum) {
    // std::clamp is undefined when its lower limit exceeds its upper one, so the order is settled
    // first; SetValue, Step and TargetForX rely on it as well.
    if (minimum > maximum)
        std::swap(minimum, maximum);
    minimum_ = minimum;
    maximum_ = maximum;
    value_ = std::clamp(value_, minimum_, maximum_);
    // A press from before the range change ends here without a step or a commit.
    pressed_ = None;
}

void Slider::SetValue(int value) {
    value_ = std::clamp(value, minimum_, maximum_);
}

// Splits the rectangle into arrow, track and arrow. For the width of 0.296875 that Measure asks
// for, the arrows take 0.025 each and the track 0.246875, which leaves a thumb of 0.0375 a travel
// of 0.209375. A narrow box gives no negative sizes: at 0.04 the arrows take 0.02 each, and track
// and travel are 0.
Slider::Geometry Slider::Measured(float thumbWidth) const {
    const Rect& r = rect_;
    Geometry g;
    g.aw = std::min(r.w * 0.5f, 0.025f);
    g.ah = std::min(r.h, 0.033333335f);
    g.ay = r.y + (r.h - g.ah) * 0.5f;
    g.tx = r.x + g.aw;
    g.tw = std::max(0.0f, r.w - 2.0f * g.aw);
    g.rx = g.tx + g.tw;
    g.thw = std::min(g.tw, thumbWidth);
    g.uw = std::max(0.0f, g.tw - g.thw);
    return g;
}

std::uint32_t Slider::HitTest(Point p) const {
    const Rect& r = rect_;
    if (!InsideBox(p, r.x, r.y, r.x + r.w, r.y + r.h))
        return None;
    const Geometry g = Measured(CurrentSliderStyle().thumbWidth);
    // The arrows are tested before the track, so a point on a shared edge belongs to the arrow. An
    // arrow that cannot move the value still covers its box and does not let the track show
    // through.
    if (InsideBox(p, r.x, g.ay, r.x + g.aw, g.ay + g.ah))
        return minimum_ < value_ ? LeftArrow : None;
    if (InsideBox(p, g.rx, g.ay, g.rx + g.aw, g.ay + g.ah))
        return value_ < maximum_ ? RightArrow : None;
    if (InsideBox(p, g.tx, r.y, g.rx, r.y + r.h))
        return Track;
    return None;
}

void Slider::ChangeTo(int v) {
    if (v == value_)
        return;
    value_ = v;
    if (onChange_) {
        // Destroying a std::function while it runs is undefined behaviour. The local copy also
        // covers a callback that replaces itself through SetOnChange.
        const std::function<void(int)> call = onChange_;
        call(v);
    }
}

int Slider::TargetForX(float x) const {
    const Geometry g = Measured(CurrentSliderStyle().thumbWidth);
    if (maximum_ == minimum_ || g.uw == 0.0f)
        return std::min(minimum_, maximum_);
    // Half a thumb is taken off because its centre follows the pointer. With the slider at x 0,
    // the width from Measure and a thumb of 0.0375, a pointer at 0.1484375 gives (0.1484375 -
    // 0.04375) / 0.209375 = 0.5; in a range of 0 to 5 that is 2.5, rounded to 3.
    const float t = std::clamp((x - (g.tx + g.thw * 0.5f)) / g.uw, 0.0f, 1.0f);
    // Taken in double, since the difference of two ints can overflow an int and float cannot hold
    // every int exactly.
    const double span = static_cast<double>(maximum_) - static_cast<double>(minimum_);
    // std::round rounds halves away from zero.
    const double v = static_cast<double>(minimum_) + std::round(span * static_cast<double>(t));
    return static_cast<int>(std::clamp(v, static_cast<double>(minimum_), static_cast<double>(maximum_)));
}

void Slider::SetFromPointerX(float x) {
    ChangeTo(TargetForX(x));
}

void Slider::Commit() {
    if (onCommit_) {
        const std::function<void(int)> call = onCommit_;
        call(value_);
    }
}

void Slider::Step(int d) {
    if (!((d > 0 && value_ < maximum_) || (d < 0 && minimum_ < value_)))
        return;
    // Widened so that a value near the int limits cannot overflow: 9 with a d of 5 in a range up
    // to 10 gives 14, clamped to 10.
    const long long wanted = static_cast<long long>(value_) + d;
    const int n = static_cast<int>(std::clamp<long long>(wanted, minimum_, maximum_));
    if (n == value_)
        return;
    value_ = n;
    // Copies first: either callback may destroy the slider.
    const std::function<void(int)> change = onChange_;
    const std::function<void(int)> commit = onCommit_;
    if (change)
        change(n);
    if (commit)
        commit(n);
    PlayValueChangeSound();
}

Size Slider::Measure(float) {
    return {0.296875f, 0.064583335f};
}

void Slider::Arrange(const Rect& rect) {
    rect_ = rect;
}

bool Slider::IsVisible() const {
    return visible != 0;
}

void Slider::SetEnabled(bool enabled) {
    enabled_ = enabled ? 1 : 0;
    if (!enabled) {
        hovered_ = None;
        pressed_ = None;
    }
}

std::optional<Rect> Slider::Bounds() const {
    if (!Active())
        return std::nullopt;
    return rect_;
}

int Slider::CaptureMode() const {
    return Active() && pressed_ != None ? 1 : 0;
}

void Slider::CancelInteraction() {
    pressed_ = None;
}

void Slider::Update(const FrameState& frame) {
    if (!Active())
        return;
    if (frame.pointerActive) {
        const std::uint32_t part = HitTest(frame.pointer);
        const std::uint32_t previous = hovered_;
        hovered_ = part;
        // The sound marks the entry into a part: resting on it is silent, and so is an arrow at
        // its limit, since HitTest gives None there. It is limited to games 0 and 1 and skipped
        // when FocusSoundPlayed says so.
        if (part != None && part != previous && Core::CurrentGame() < 2 && Audio::Session::IsReady() &&
            !Menu::FocusSoundPlayed())
            Menu::PlayMenuSound(Menu::FocusSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());
    } else {
        hovered_ = None;
    }
    if (pressed_ == None)
        return;
    float mx = 0.0f;
    float my = 0.0f;
    // The live button state decides whether the press goes on. The value follows frame.pointer; mx
    // and my are filled by the call and not used.
    const bool leftDown = (Platform::GetMouseState(mx, my) & 1u) != 0;
    if (leftDown) {
        if (pressed_ == Track)
            SetFromPointerX(frame.pointer.x);
        return;
    }
    // A release the event stream did not deliver (the button went up outside the window).
    const bool track = pressed_ == Track;
    // Cleared before Commit, because its callback may destroy the slider. A held arrow ends here
    // without a step.
    pressed_ = None;
    if (track)
        Commit();
}

bool Slider::HandleEvent(const Platform::Event& event, Point pointer) {
    if (!Active())
        return false;
    using Platform::EventKind;
    if (event.kind == EventKind::MouseButtonDown && event.mouseButton == LeftMouseButton) {
        if (pressed_ != None)
            return false;
        // An arrow press is only remembered, and its step waits for the release; a track press
        // moves the value at once.
        pressed_ = HitTest(pointer);
        if (pressed_ == Track)
            SetFromPointerX(pointer.x);
        return pressed_ != None;
    }
    int direction = 0;
    if (event.kind == EventKind::KeyDown)
        direction = event.scancode == SliderKeyLeft ? -1 : event.scancode == SliderKeyRight ? 1 : 0;
    else if (event.kind == EventKind::GamepadButtonDown)
        direction = event.gamepadButton == SliderPadLeft ? -1 : event.gamepadButton == SliderPadRight ? 1 : 0;
    if (direction != 0) {
        if (!RectContains(rect_, pointer))
            return false;
        // The input counts as handled even at the end of the range, where Step does nothing.
        Step(direction);
        return true;
    }
    if (event.kind == EventKind::MouseButtonUp && event.mouseButton == LeftMouseButton && pressed_ != None) {
        const std::uint32_t part = pressed_;
        // Cleared before the callbacks, so that Update finds no press left and cannot commit the
        // same drag a second time.
        pressed_ = None;
        if (part == Track) {
            // The drag's last value, then the commit with the value as it stands (the change callback may
            // destroy the slider: the commit is copied first and nothing else is touched after the calls).
            const std::function<void(int)> commit = onCommit_;
            const int target = TargetForX(pointer.x);
            const bool changed = target != value_;
            const std::function<void(int)> change = changed ? onChange_ : std::function<void(int)>{};
            value_ = target;
            if (change)
                change(target);
            // A drag that ends on the value it already has skips the change callback but still
            // commits.
            if (commit)
                commit(target);
        } else {
            Step(part == LeftArrow ? -1 : 1);
        }
        return true;
    }
    return false;
}

void Slider::Draw(const DrawContext& context) {
    const SliderStyle style = CurrentSliderStyle();
    const Geometry g = Measured(style.thumbWidth);
    const Rect& r = rect_;
    // A held part outranks the hovered one, so track and thumb stay lit while a drag passes over
    // an arrow.
    const std::uint32_t active = pressed_ != None ? pressed_ : hovered_;
    const bool shown = Active();
    auto arrowColour = [&](bool movable, std::uint32_t part) {
        if (!shown || !movable)
            return style.disabled;
        return active == part ? style.arrowHighlight : style.arrowNormal;
    };
    DrawSliderImage(context, style.leftArrow, {r.x, g.ay, g.aw, g.ah},
                    arrowColour(value_ != minimum_, LeftArrow));
    DrawSliderImage(context, style.track, {g.tx, g.ay, g.tw, g.ah},
                    !shown            ? style.disabled
                    : active == Track ? style.trackHighlight
                                      : style.trackNormal);
    DrawSliderImage(context, style.rightArrow, {g.rx, g.ay, g.aw, g.ah},
                    arrowColour(value_ != maximum_, RightArrow));
    // The share of the range below the value: 3 in 0 to 5 gives 0.6, so with a travel of 0.209375
    // the thumb starts 0.125625 into the track. An empty range would divide by zero, so it puts
    // the thumb at the left end.
    const float f = maximum_ != minimum_
                        ? static_cast<float>((static_cast<double>(value_) - static_cast<double>(minimum_)) /
                                             (static_cast<double>(maximum_) - static_cast<double>(minimum_)))
                        : 0.0f;
    DrawSliderImage(context, style.thumb, {g.tx + g.uw * f, r.y, g.thw, r.h},
                    !shown            ? style.disabled
                    : active == Track ? style.thumbHighlight
                                      : style.thumbNormal,
                    style.thumbFitMode, style.thumbImageRect);
}

} // namespace Engine::UI
