// The clickable element of every menu: a text label (optionally after the gamepad button that triggers
// it) or an image. A text label shrinks to fit the rectangle it is arranged in, grows upwards while
// hovered and pulses; the colour follows the state; activation by mouse, keyboard or gamepad runs the
// action (or the alternate action for a double click, the gamepad and Return or keypad Enter) after the
// activate sound; a button may repeat while held. A text button's hit area is its label block.
#pragma once

#include "ui/input/InputTranslation.h"
#include "ui/widgets/Drawable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace Engine::UI {

struct ButtonStyle {
    float normalSize = 0.0f;
    float hoverSize = 0.0f;
    int pulse = 0;
    int alignment = 1;
    std::uint32_t normalColour = 0;
    std::uint32_t highlightColour = 0;
    std::uint8_t shadowOnlyWhenHighlighted = 0;
};

class Button : public Drawable {
public:
    // A text button with the current game's defaults.
    explicit Button(std::string label);
    // An image button with the current game's defaults.
    explicit Button(ImageSource image);

    // A different label empties the label cache and lays the label out again.
    void SetLabel(std::string label);
    void SetAction(std::function<void()> action);
    void SetAlternateAction(std::function<void()> action);
    void SetStyle(const ButtonStyle& style);
    // Lays the label block out from the arranged rectangle and the sizes (call after changing sizes) and
    // marks the page layouts stale.
    void UpdateTextLayout();
    // The same without marking anything stale: for a parent that places the button in its own Arrange.
    void PlaceLabel();
    // Runs the alternate action when asked and set, else the action, after the activate sound. The
    // callback may destroy the button: nothing of it is touched after the call.
    void Activate(bool alternate);
    // Drops hover, press and pulse (pulse 1, falling): for a button its owner has just disabled.
    void ClearInteractionState();

    const std::string& Label() const { return label_; }
    bool IsImageButton() const { return imageButton_ != 0; }
    ImageSource Image() const { return image_; }
    float Scale() const { return scale_; }
    const Rect& LabelBlock() const { return labelBlock_; }
    bool Hovered() const { return hovered_ != 0; }
    bool Pressed() const { return pressed_ != 0; }
    float PulseValue() const { return pulseValue_; }
    // How many label layouts were computed rather than found in the cache (for tests and benchmarks).
    std::uint64_t LayoutsComputed() const { return layoutsComputed_; }

    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    void SetPointerState(const PointerState& state) override;
    void Update(const FrameState& frame) override;
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    bool IsGamepadFocusable() const override;
    bool IsFocusable() const override;
    std::optional<Rect> Bounds() const override;
    std::optional<Point> PollFocusRequest() override;
    int CaptureMode() const override;
    void CancelInteraction() override;
    void Draw(const DrawContext& context) override;

    // Set by pages directly.
    Rect arranged;   // for text buttons y is the label's top
    Size preferred;
    float marginX = 0.0f; // added on every side of the hit rectangle
    float marginY = 0.0f;
    // Positioned in window-height units from the window's left edge instead of on the canvas.
    int windowAnchored = 0;
    float normalSize = 0.0f;
    float hoverSize = 0.0f;
    std::uint8_t pulse = 0;
    int alignment = 1; // 0 left, 1 centred, 2 right
    std::uint32_t normalColour = 0;
    std::uint32_t highlightColour = 0;
    float rotation = 0.0f;  // of the image, degrees
    float hoverZoom = 1.0f; // of the image
    std::uint8_t shadowOnlyWhenHighlighted = 0;
    std::uint8_t enabled = 1;
    std::uint8_t gamepadUsable = 1;
    std::uint8_t focusable = 1;
    int promptAction = -1; // the action whose gamepad binding is shown before the label
    std::uint8_t selected = 0;
    std::uint8_t focusRequest = 0;
    std::uint8_t sounds = 1;
    std::uint8_t repeatWhileHeld = 0;

private:
    struct LabelLayout {
        float size = 0.0f;
        float advance = 0.0f;
        Rect ink;
        bool valid = false;
    };
    static constexpr std::size_t CacheSize = 4;

    void ApplyGameDefaults();
    void ClearLabelCache() const;
    const LabelLayout& LayoutAt(float size) const;
    float MaxSize() const;
    float PromptWidth(float size) const;
    bool Highlighted() const;
    std::uint32_t StateColour() const;
    Rect ViewportOf(const Rect& viewport) const;

    mutable std::array<LabelLayout, CacheSize> cache_{};
    mutable std::uint64_t nextSlot_ = 0;
    mutable std::uint64_t cacheGeneration_ = 0;
    mutable std::uint64_t layoutsComputed_ = 0;

    // Arrange's skip record.
    Rect lastRect_;
    std::uint8_t arrangedOnce_ = 0;
    float lastPrompt_ = 0.0f;
    std::uint64_t lastGeneration_ = 0;

    std::string label_;
    ImageSource image_;
    std::uint8_t imageButton_ = 0;
    Rect labelBlock_;
    Rect viewport_{0.0f, 0.0f, 1.0f, 1.0f};
    float scale_ = 1.0f;
    std::function<void()> action_;
    std::function<void()> alternateAction_;
    std::uint8_t hovered_ = 0;
    double repeatTimer_ = 0.0;
    ConfirmInput press_;
    std::uint8_t pressed_ = 0;
    float pulseValue_ = 1.0f;
    std::uint8_t pulseRising_ = 0;
};

// Append a text button of the label, or an image button of the image, to the list.
Button* AddButton(ChildList& list, std::string label);
Button* AddImageButton(ChildList& list, ImageSource image);

} // namespace Engine::UI
