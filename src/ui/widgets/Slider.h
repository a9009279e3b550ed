// The options pages' integer control: a track with a thumb between a left and a right arrow. An arrow
// click (on release) or a left/right key or d-pad press with the pointer over the slider steps the value;
// dragging the track makes the value follow the pointer and commits once when the drag ends. The change
// callback hears every new value, the commit callback each step and each finished drag. Either callback
// may destroy the slider: both are copied and the value taken before the first call, and nothing of the
// slider is touched after it.
#pragma once

#include "ui/widgets/Drawable.h"

#include <cstdint>
#include <functional>

namespace Engine::UI {

struct SliderStyle {
    ImageSource leftArrow;
    ImageSource rightArrow;
    ImageSource track;
    ImageSource thumb;
    float arrowWidth = 0.025f;
    float arrowHeight = 0.033333335f;
    float thumbWidth = 0.0375f;
    std::uint32_t thumbFitMode = 1;
    Rect thumbImageRect{0.0f, 0.0f, 1.0f, 1.0f};
    std::uint32_t arrowNormal = 0;
    std::uint32_t arrowHighlight = 0;
    std::uint32_t trackNormal = 0;
    std::uint32_t trackHighlight = 0;
    std::uint32_t thumbNormal = 0;
    std::uint32_t thumbHighlight = 0;
    std::uint32_t disabled = 0xFF666666u;
};

// The current game's slider look.
SliderStyle CurrentSliderStyle();

class Slider : public Drawable {
public:
    // Parts of the slider a point may hit.
    enum Part : std::uint32_t { None = 0, LeftArrow = 1, Track = 2, RightArrow = 3 };

    Slider& SetOnChange(std::function<void(int)> onChange);
    Slider& SetOnCommit(std::function<void(int)> onCommit);
    // Stores the range (swapped when the minimum lies above the maximum), clamps the value into it and
    // drops a press; no callback.
    void SetRange(int minimum, int maximum);
    // Stores the value clamped into the range; no callback.
    void SetValue(int value);

    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    int Value() const { return value_; }
    std::uint32_t HoveredPart() const { return hovered_; }
    std::uint32_t PressedPart() const { return pressed_; }
    const Rect& Area() const { return rect_; }

    // The part under the point (edges inclusive); an arrow that cannot move the value is no part.
    std::uint32_t HitTest(Point point) const;
    // The value for a pointer x over the track (the thumb's centre follows it), calling the change
    // callback when it changes.
    void SetFromPointerX(float x);
    // One step up (d > 0) or down: the change then the commit callback, then the change sound.
    void Step(int d);

    // Switches the slider on or off; off drops the hover and any press. An off slider keeps its place in
    // the layout, is drawn greyed and takes no input, hover or navigation.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_ != 0; }

    std::uint8_t visible = 1;

    // 190 x 31 virtual pixels whatever the width.
    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    bool IsVisible() const override;
    void Update(const FrameState& frame) override;
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    std::optional<Rect> Bounds() const override;
    int CaptureMode() const override;
    void CancelInteraction() override;
    void Draw(const DrawContext& context) override;

private:
    struct Geometry {
        float aw = 0.0f, ah = 0.0f, ay = 0.0f, tx = 0.0f, tw = 0.0f, rx = 0.0f, thw = 0.0f, uw = 0.0f;
    };
    Geometry Measured(float thumbWidth) const;
    // The value a pointer x over the track gives: the smaller of minimum and maximum for a range or track
    // without width.
    int TargetForX(float x) const;
    // Stores v and calls the change callback when it differs.
    void ChangeTo(int v);
    // The commit callback with the current value.
    void Commit();

    Rect rect_;
    int minimum_ = 0;
    int maximum_ = 0;
    int value_ = 0;
    std::function<void(int)> onChange_;
    std::function<void(int)> onCommit_;
    // Shown and switched on: the only state in which it takes input.
    bool Active() const { return visible != 0 && enabled_ != 0; }

    std::uint32_t hovered_ = None;
    std::uint32_t pressed_ = None;
    std::uint8_t enabled_ = 1;
};

} // namespace Engine::UI
