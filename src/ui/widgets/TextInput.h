// The menus' single-line text field (a new profile's name, an address, an invite code). It takes focus
// from the pointer, receives the platform's text input while focused (its capture mode 2 tells the menu
// controller to switch text input on), edits with a blinking caret, pastes the clipboard with Ctrl+V,
// keeps only the bytes its filter and its maximum length allow, and submits its text when the confirm
// control (Return, keypad Enter, the gamepad's South button) is released.
#pragma once

#include "ui/input/InputTranslation.h"
#include "ui/widgets/Drawable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Engine::UI {

class TextInput : public Drawable {
public:
    // Set by pages directly.
    Rect rect;                      // also the field's bounds
    std::uint32_t maxLength = 0;    // bytes; 0 unlimited
    std::string text;
    std::size_t caret = 0;          // byte index into the text

    // The filter decides per byte which characters the field accepts (empty accepts every printable
    // byte).
    TextInput& SetCharacterFilter(std::function<bool(char)> filter);
    // Called with the text when the confirm control is released over the focused field. The callback may
    // destroy the field: it gets a copy of the text and nothing of the field is touched after it.
    TextInput& SetOnSubmit(std::function<void(std::string_view)> onSubmit);

    // Inserts the bytes 32..126 that the filter accepts at the caret while the maximum allows; true when
    // anything was inserted (the caret then blinks on from the start).
    bool InsertText(std::string_view bytes);

    bool Focused() const { return focused_ != 0; }
    bool Suppressed() const { return suppressed_ != 0; }
    float BlinkTimer() const { return blink_; }
    bool ConfirmPressed() const { return pressed_ != 0; }

    // (available width, 31/480).
    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    void SetPointerState(const PointerState& state) override;
    void Update(const FrameState& frame) override;
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    std::optional<Rect> Bounds() const override;
    // 2 (text entry) while focused.
    int CaptureMode() const override;
    // Drops focus and the confirm press; focus is refused until the pointer leaves the field.
    void CancelInteraction() override;
    void Draw(const DrawContext& context) override;

private:
    bool HandleKey(const Platform::Event& event);
    void DrawCaret(const DrawContext& context, float textTop, float size) const;

    std::function<bool(char)> filter_;
    std::function<void(std::string_view)> onSubmit_;
    std::uint8_t focused_ = 0;
    std::uint8_t suppressed_ = 0;
    float blink_ = 0.0f;
    ConfirmInput press_;
    std::uint8_t pressed_ = 0;
};

// Appends an empty field (zero rectangle, no maximum, no filter) to the list.
TextInput* AddTextInput(ChildList& list);

// The characters of profile names: the ASCII digits and letters (62 byte values).
bool IsProfileNameCharacter(char c);

} // namespace Engine::UI
