// One key of the controls page: shows a binding of an action (its name, or its gamepad icon in the
// gamepad class) and, once activated, captures the next suitable input of its device class as the new
// binding. Keys are captured on release and buttons and sticks on press, so the Return that activated
// the key is never captured; Escape cancels and Backspace clears.
#pragma once

#include "input/Bindings.h"
#include "ui/input/InputTranslation.h"
#include "ui/widgets/Drawable.h"
#include "ui/widgets/Text.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Engine::UI {

class BindingKey : public Drawable {
public:
    // Device class 0 keyboard and mouse, 1 gamepad; the binding shown, if the slot has one.
    BindingKey(std::uint32_t deviceClass, std::optional<Input::Binding> binding);

    // The layout of the controls page writes it directly.
    Rect rect;
    // Called with a captured binding, and when Backspace clears the slot. Either may rebuild the list and
    // destroy this key: each runs on a copy, last.
    std::function<void(const Input::Binding&)> onCapture;
    std::function<void()> onClear;

    std::uint32_t DeviceClass() const { return deviceClass_; }
    const std::optional<Input::Binding>& Binding() const { return binding_; }
    bool Capturing() const { return capturing_ != 0; }
    bool Hovered() const { return hovered_ != 0; }
    bool PressPending() const { return pressPending_ != 0; }
    float Pulse() const { return pulse_; }
    float Blink() const { return blink_; }
    // The label Draw shows: the binding's name, a space, or the blinking capture cursor.
    std::string Label() const;

    void Update(const FrameState& frame) override;
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    std::optional<Rect> Bounds() const override;
    // 3 (events first, pointer hidden) while capturing.
    int CaptureMode() const override;
    void CancelInteraction() override;
    void Draw(const DrawContext& context) override;

private:
    bool HandleCapture(const Platform::Event& event);
    void Capture(const Input::Binding& binding);

    std::uint32_t deviceClass_ = 0;
    std::optional<Input::Binding> binding_;
    std::uint8_t hovered_ = 0;
    std::uint8_t capturing_ = 0;
    ConfirmInput press_;
    std::uint8_t pressPending_ = 0;
    float pulse_ = 1.0f;
    std::uint8_t pulseRising_ = 0;
    float blink_ = 0.0f;
    Text text_{" "};
};

} // namespace Engine::UI
