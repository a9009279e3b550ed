/*
 * Lets the user edit a short text, with the caret kept as a byte index into it. SetPointerState
 * gives the field focus when the pointer is over it, and focus decides the look, the blinking
 * caret and whether a confirm press counts. HandleEvent tries an event as a mouse click, then a
 * confirm control, then a d-pad move and last as typing or an editing key. Typed and pasted text
 * both pass through InsertText, which applies the filter and the length limit.
 */
#include "ui/widgets/TextInput.h"

#include "core/AppState.h"
#include "core/platform/Clipboard.h"
#include "ui/input/NavigationDirection.h"
#include "ui/text/DrawText.h"
#include "ui/text/TextLayout.h"
#include "ui/widgets/ChangeSound.h"
#include "ui/widgets/Texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Engine::UI {
namespace {

// Sizes are fractions of a 640 x 480 screen, widths over 640 and heights over 480.
constexpr float FieldHeight = 31.0f / 480.0f;
constexpr float FocusedTextSize = 24.0f / 480.0f;
constexpr float TextSize = 22.0f / 480.0f;
constexpr float CaretWidth = 16.0f / 640.0f;
constexpr float CaretHeight = 32.0f / 480.0f;
constexpr float CaretLift = 18.0f / 480.0f;

constexpr int ScancodeV = 25;
constexpr int ScancodeBackspace = 42;
constexpr int ScancodeDelete = 76;
constexpr std::uint16_t ModifierCtrl = 0x0040 | 0x0080; // left and right Ctrl

// The third game's caret: a 16 x 32 image, transparent but for two rows of a grey bar with darker ends.
// The words are 0xAARRGGBB, the UI frame's 32-bit texels.
constexpr std::uint32_t CaretSide = 16;
constexpr std::uint32_t CaretRows = 32;

struct CaretTexels {
    std::array<std::uint32_t, CaretSide * CaretRows> words{};
};

// The arguments run r, g, b, a while the word runs a, r, g, b: Argb(1, 2, 3, 4) gives 0x04010203.
// The casts come before the shifts because a byte would be promoted to a signed int.
constexpr std::uint32_t Argb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | b;
}

constexpr CaretTexels BuildCaret() {
    CaretTexels texels;
    for (std::uint32_t x = 3; x <= 14; ++x) {
        const bool end = x == 3 || x == 14;
        texels.words[6 * CaretSide + x] = end ? Argb(0x15, 0x15, 0x18, 0x20) : Argb(0x4D, 0x61, 0x57, 0x5D);
        texels.words[7 * CaretSide + x] = end ? Argb(0x33, 0x33, 0x33, 0x36) : Argb(0x84, 0xD6, 0xD5, 0xD3);
    }
    return texels;
}

constexpr CaretTexels BuiltInCaret = BuildCaret();

Render::UIFrame::DrawState BuiltInCaretState() {
    Render::UIFrame::DrawState state;
    // The state holds a pointer and no copy; the array has static storage, so the pointer stays
    // good after this function returns.
    state.data = reinterpret_cast<const std::uint8_t*>(BuiltInCaret.words.data());
    state.size = sizeof BuiltInCaret.words;
    state.width = CaretSide;
    state.height = CaretRows;
    state.mipCount = 1;
    state.blockClass = 0;
    state.version = 1;
    return state;
}

bool IsLeftMouseButton(const Platform::Event& event) {
    return (event.kind == Platform::EventKind::MouseButtonDown || event.kind == Platform::EventKind::MouseButtonUp) &&
           event.mouseButton == LeftMouseButton;
}

// The confirm controls of a text field: Space types a blank, so only Return, keypad Enter and South.
bool IsFieldConfirm(const ConfirmInput& input) {
    if (input.valid == 0)
        return false;
    // The device is tested before the code, so that a pad button and a key with the same number
    // are not confused.
    if (input.device == InputDeviceKind::Gamepad)
        return input.code == SouthButton;
    if (input.device == InputDeviceKind::Keyboard)
        return input.code == ScancodeReturn || input.code == ScancodeKeypadEnter;
    return false;
}

} // namespace

TextInput& TextInput::SetCharacterFilter(std::function<bool(char)> filter) {
    filter_ = std::move(filter);
    return *this;
}

TextInput& TextInput::SetOnSubmit(std::function<void(std::string_view)> onSubmit) {
    onSubmit_ = std::move(onSubmit);
    return *this;
}

bool TextInput::InsertText(std::string_view bytes) {
    // A caret beyond the end counts as the end; std::string::insert would throw for it.
    caret = std::min(caret, text.size());
    // A maxLength of 0 means no limit. With a limit of 16 and 14 bytes present, room is 2; a text
    // already at or over the limit gives 0 instead of an unsigned wrap-around.
    std::size_t room = maxLength == 0 ? bytes.size() : (text.size() < maxLength ? maxLength - text.size() : 0);
    std::size_t inserted = 0;
    // Accepted bytes are gathered first and inserted at once, so a long paste costs one move of the
    // text's tail.
    std::string accepted;
    for (const char c : bytes) {
        if (room == 0)
            break;
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes 32 to 126 pass, so control characters and the bytes of multi-byte UTF-8
        // characters are dropped. Dropped bytes use no room: with room for 2, a tab followed by
        // "abc" inserts "ab".
        if (byte < 32 || byte >= 127)
            continue;
        if (filter_ && !filter_(c))
            continue;
        accepted.push_back(c);
        --room;
        ++inserted;
    }
    if (inserted == 0)
        return false;
    text.insert(caret, accepted);
    caret += inserted;
    blink_ = 0.0f;
    return true;
}

Size TextInput::Measure(float availableWidth) {
    return {availableWidth, FieldHeight};
}

void TextInput::Arrange(const Rect& r) {
    rect = r;
}

void TextInput::SetPointerState(const PointerState& state) {
    const bool inside = state.pointerActive && RectContains(rect, state.pointer);
    // After CancelInteraction a pointer still resting on the field must not focus it again at
    // once. The block ends when the pointer is no longer inside, or with a left press on the field
    // in HandleEvent.
    if (suppressed_ != 0) {
        if (inside)
            return;
        suppressed_ = 0;
    }
    if (inside) {
        if (focused_ == 0)
            blink_ = 0.0f;
        focused_ = 1;
        return;
    }
    // Focus goes when the pointer is over another widget. Over empty space, or with the pointer
    // inactive, the field keeps it, so typing can go on.
    if (state.pointerActive && state.pointerOverWidget) {
        focused_ = 0;
        pressed_ = 0;
        return;
    }
    if (focused_ == 0)
        pressed_ = 0;
}

void TextInput::Update(const FrameState& frame) {
    // The blink phase runs from 0 up to 1 and starts over: 0.9 plus 0.3 gives 0.2. Draw shows the
    // caret in the first half, and edits reset the phase to 0 so that it is visible at once.
    if (focused_ != 0)
        blink_ = std::fmod(blink_ + frame.dt, 1.0f);
}

bool TextInput::HandleEvent(const Platform::Event& event, Point pointer) {
    const bool inside = RectContains(rect, pointer);
    if (IsLeftMouseButton(event)) {
        if (!inside)
            return false;
        if (event.kind == Platform::EventKind::MouseButtonDown) {
            // A click puts the caret at the end of the text, wherever in the field it lands.
            caret = text.size();
            blink_ = 0.0f;
            focused_ = 1;
            suppressed_ = 0;
        }
        return true;
    }

    const ConfirmInput input = TranslateInputEvent(event);
    if (IsFieldConfirm(input)) {
        if (input.pressed != 0) {
            // The press only arms the field and the release submits. A further press while one is
            // held is not consumed and leaves the stored control as it is.
            if (focused_ == 0 || pressed_ != 0)
                return false;
            press_ = input;
            pressed_ = 1;
            return true;
        }
        // The control that made the press must also end it: Return down followed by South up does
        // not submit.
        if (pressed_ == 0 || !input.SameControl(press_))
            return false;
        pressed_ = 0;
        if (onSubmit_) {
            // The action may change the page and destroy this field: it runs on copies, last.
            const std::function<void(std::string_view)> submit = onSubmit_;
            const std::string submitted = text;
            PlayActivateSound();
            submit(submitted);
        }
        return true;
    }

    if (focused_ != 0 && event.kind == Platform::EventKind::GamepadButtonDown &&
        (event.gamepadButton == Menu::DpadLeftButton || event.gamepadButton == Menu::DpadRightButton)) {
        caret = std::min(caret, text.size());
        if (event.gamepadButton == Menu::DpadLeftButton && caret > 0)
            --caret;
        else if (event.gamepadButton == Menu::DpadRightButton && caret < text.size())
            ++caret;
        blink_ = 0.0f;
        // Consumed at either end of the text too, where the caret stays put.
        return true;
    }

    // Typing needs no focus while the pointer is inside, but a suppressed field takes none at all.
    if (suppressed_ != 0 || (focused_ == 0 && !inside))
        return false;
    // The length is bounded by the array, so a text that fills it without a terminator is not read
    // past its end. Input with no accepted byte gives false and stays unconsumed.
    if (event.kind == Platform::EventKind::TextInput)
        return InsertText(std::string_view(event.text, strnlen(event.text, sizeof event.text)));
    if (event.kind == Platform::EventKind::KeyDown)
        return HandleKey(event);
    return false;
}

bool TextInput::HandleKey(const Platform::Event& event) {
    caret = std::min(caret, text.size());
    switch (event.scancode) {
    case ScancodeV:
        // Without Ctrl the key is declined, and the letter itself comes in through the TextInput
        // event. Repeats of a held Ctrl+V are consumed but paste nothing, so one press makes one
        // paste.
        if ((event.modifiers & ModifierCtrl) == 0)
            return false;
        if (!event.repeat)
            InsertText(Platform::ClipboardText());
        return true;
    case ScancodeBackspace:
        if (caret > 0) {
            // Erasing one byte removes one whole character, since InsertText admits only
            // single-byte ones.
            text.erase(caret - 1, 1);
            --caret;
        }
        break;
    case Menu::ScancodeHome:
        caret = 0;
        break;
    case ScancodeDelete:
        if (caret < text.size())
            text.erase(caret, 1);
        break;
    case Menu::ScancodeEnd:
        caret = text.size();
        break;
    case Menu::ScancodeRight:
        if (caret < text.size())
            ++caret;
        break;
    case Menu::ScancodeLeft:
        if (caret > 0)
            --caret;
        break;
    default:
        return false;
    }
    blink_ = 0.0f;
    return true;
}

std::optional<Rect> TextInput::Bounds() const {
    return rect;
}

int TextInput::CaptureMode() const {
    return focused_ != 0 ? 2 : 0;
}

void TextInput::CancelInteraction() {
    focused_ = 0;
    pressed_ = 0;
    suppressed_ = 1;
}

void TextInput::Draw(const DrawContext& context) {
    const bool focused = focused_ != 0;
    const bool first = Core::CurrentGame() == 0;
    const float size = focused ? FocusedTextSize : TextSize;
    // Focused text is 2/480 larger and starts that much higher, so top plus size stays the same
    // and the lower edge does not jump when focus changes.
    const float top = rect.y - (size - TextSize);

    TextStyle style;
    style.size = size;
    style.shadow = 1;
    style.shadowDx = style.shadowDy = focused ? 2.0f : 1.0f;
    if (focused)
        style.colour = first ? 0xFFFFFFFFu : 0xFFFFFFE0u;
    else
        style.colour = first ? 0xFFBCA07Au : 0xFFE1E1E1u;
    DrawText(context, text, {rect.x, top}, style, 0.0f);

    if (focused && blink_ < 0.5f)
        DrawCaret(context, top, size);
}

void TextInput::DrawCaret(const DrawContext& context, float textTop, float size) const {
    const std::size_t upTo = std::min(caret, text.size());
    // The text before the caret is measured at the size it is drawn in; another size would let the
    // caret drift away from the letters.
    const float x = rect.x + MeasureTextWidth(std::string_view(text).substr(0, upTo), size).w;
    // As top plus size equals rect.y + 22/480, the caret starts at rect.y + 4/480 and reaches down
    // to rect.y + 36/480.
    const float y = textTop + size - CaretLift;
    const Rect caretRect{x, y, CaretWidth, CaretHeight};
    const int game = Core::CurrentGame();
    if (game < 2) {
        Texture caretImage(game == 0 ? ImageSource{6, 1} : ImageSource{0x2F004D28u, 0});
        caretImage.rect = caretRect;
        caretImage.colour = 0xFFFFFFFFu;
        caretImage.Draw(context);
        return;
    }
    if (context.frame == nullptr)
        return;
    const Rect& vp = context.viewport;
    // AddQuad is given positions scaled to the viewport: a fraction of 0.25 in a viewport 1280
    // wide lies 320 from its left edge.
    const float x0 = vp.x + vp.w * caretRect.x;
    const float y0 = vp.y + vp.h * caretRect.y;
    const float opacity = std::clamp(context.opacity, 0.0f, 1.0f);
    // The added 0.5 rounds to the nearest step: an opacity of 0.5 gives 128. The clamp above keeps
    // the result within 0 to 255, so it fits the top byte of the colour.
    const auto alpha = static_cast<std::uint32_t>(255.0f * opacity + 0.5f);
    Render::UIFrame::DrawState state = BuiltInCaretState();
    Render::UIFrame::AddQuad(*context.frame, state, x0, y0, x0 + vp.w * caretRect.w, y0 + vp.h * caretRect.h, 0.0f,
                             1.0f, 1.0f, 0.0f, alpha << 24 | 0x00FFFFFFu, 0.0f);
}

TextInput* AddTextInput(ChildList& list) {
    return list.Emplace<TextInput>();
}

// Accepts ASCII letters and digits whatever the locale, and no blanks; the signature fits
// SetCharacterFilter.
bool IsProfileNameCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

} // namespace Engine::UI
