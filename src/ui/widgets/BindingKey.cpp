/*
 * Moves one key through three states: idle, press pending and capturing. A press inside the
 * rectangle arms it, the release of the same control starts the capture, and from then on
 * HandleEvent passes events to HandleCapture until a suitable input, Escape, Backspace or
 * CancelInteraction ends it. The result leaves only through the callbacks: binding_ is not changed
 * here, so a new binding shows once the owner has built a new key. Update advances the animation
 * values that Draw and Label read.
 */
#include "ui/widgets/BindingKey.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "input/BindingNames.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "ui/icons/GamepadIcons.h"
#include "ui/widgets/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Engine::UI {
namespace {

constexpr int CaptureEscape = 41;
constexpr int CaptureBackspace = 42;
constexpr int CapturePrintScreen = 70;
// Both limits are exclusive: buttons 0 to 25 and axes 0 to 5 can be captured.
constexpr int GamepadButtonLimit = 26;
constexpr int GamepadAxisLimit = 6;
constexpr int StickDeadZone = 16000;
constexpr float HotLabelSize = 11.0f / 480.0f;
constexpr float LabelSize = 10.0f / 480.0f;

ImageSource KeyImage(int game) {
    switch (game) {
    case 0:
        return {2, 1};
    case 1:
        return {0x2F004D31u, 0};
    default:
        return {0xCB000FBFu, 0};
    }
}

// Gates the focus and the activation sound alike: a game index of 2 or more is silent, and so is a
// session that is not ready.
bool FirstTwoGamesWithSound() {
    return Core::CurrentGame() < 2 && Audio::Session::IsReady();
}

} // namespace

BindingKey::BindingKey(std::uint32_t deviceClass, std::optional<Input::Binding> binding)
    : deviceClass_(deviceClass), binding_(std::move(binding)) {}

std::string BindingKey::Label() const {
    if (capturing_ != 0)
        return blink_ < 0.5f ? "_" : " ";
    return binding_ ? Input::BindingDisplayName(*binding_, true) : std::string(" ");
}

void BindingKey::Update(const FrameState& frame) {
    // hovered_ stays frozen during a capture, so a pointer still on the key when it ends does not
    // set off the focus sound again.
    if (capturing_ != 0) {
        blink_ = std::fmod(blink_ + frame.dt, 1.0f);
        return;
    }
    const bool wasHovered = hovered_ != 0;
    hovered_ = frame.pointerActive && RectContains(rect, frame.pointer) ? 1 : 0;
    if (hovered_ != 0 && !wasHovered && FirstTwoGamesWithSound() && !Menu::FocusSoundPlayed())
        Menu::PlayMenuSound(Menu::FocusSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());
    // The pulse starts on the second hovered frame, falling from 1. At 3 per unit of dt it goes
    // from 1 to 0 over a dt total of one third; clamping and turning at both ends keeps it within
    // 0 to 1, as it is used as an opacity.
    if (hovered_ != 0 && pressPending_ == 0 && wasHovered) {
        pulse_ += (pulseRising_ != 0 ? 3.0f : -3.0f) * frame.dt;
        if (pulse_ >= 1.0f) {
            pulse_ = 1.0f;
            pulseRising_ = 0;
        } else if (pulse_ <= 0.0f) {
            pulse_ = 0.0f;
            pulseRising_ = 1;
        }
    } else {
        pulse_ = 1.0f;
        pulseRising_ = 0;
    }
}

bool BindingKey::HandleEvent(const Platform::Event& event, Point pointer) {
    if (capturing_ != 0)
        return HandleCapture(event);
    const ConfirmInput input = TranslateInputEvent(event);
    if (input.valid == 0)
        return false;
    if (input.pressed != 0) {
        if (pressPending_ != 0 || !RectContains(rect, pointer))
            return false;
        press_ = input;
        pressPending_ = 1;
        pulse_ = 1.0f;
        pulseRising_ = 0;
        return true;
    }
    // The pointer is not tested here: only the control must match the one that armed the key, so a
    // release outside the rectangle starts the capture too.
    if (pressPending_ == 0 || !input.SameControl(press_))
        return false;
    pressPending_ = 0;
    capturing_ = 1;
    blink_ = 0.0f;
    pulse_ = 1.0f;
    pulseRising_ = 0;
    if (FirstTwoGamesWithSound())
        Menu::PlayMenuSound(Menu::ActivateSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());
    return true;
}

// capturing_ is cleared first and the callback copied to the stack, because the call may destroy
// this key and onCapture with it. No member may be touched after the call, here or in
// HandleCapture.
void BindingKey::Capture(const Input::Binding& binding) {
    capturing_ = 0;
    if (onCapture) {
        const std::function<void(const Input::Binding&)> call = onCapture;
        call(binding);
    }
}

bool BindingKey::HandleCapture(const Platform::Event& event) {
    using Platform::EventKind;
    const bool keyboardClass = deviceClass_ != 1;
    switch (event.kind) {
    case EventKind::KeyUp:
        // Escape and Backspace are tested before the device class, so they also work on a gamepad
        // key and can never be bound themselves. Scancode 0 and Print Screen are swallowed and the
        // capture goes on.
        if (event.scancode == CaptureEscape) {
            capturing_ = 0;
        } else if (event.scancode == CaptureBackspace) {
            capturing_ = 0;
            if (onClear) {
                const std::function<void()> call = onClear;
                call();
            }
        } else if (keyboardClass && event.scancode != 0 && event.scancode != CapturePrintScreen) {
            Capture(Input::KeyboardBinding{static_cast<std::uint32_t>(event.scancode)});
        }
        return true;
    case EventKind::MouseButtonDown:
        if (keyboardClass)
            Capture(Input::MouseButtonBinding{static_cast<std::uint8_t>(event.mouseButton)});
        return true;
    case EventKind::GamepadButtonDown:
        if (!keyboardClass && event.gamepadButton >= 0 && event.gamepadButton < GamepadButtonLimit)
            Capture(Input::GamepadButtonBinding{static_cast<std::uint32_t>(event.gamepadButton)});
        return true;
    case EventKind::GamepadAxisMotion:
        // The deflection must exceed the dead zone: 16000 is ignored, while 20000 on axis 1 gives
        // {1, true} and -20000 gives {1, false}.
        if (!keyboardClass && event.gamepadAxis >= 0 && event.gamepadAxis < GamepadAxisLimit &&
            std::abs(static_cast<int>(event.axisValue)) > StickDeadZone)
            Capture(Input::GamepadAxisBinding{static_cast<std::uint32_t>(event.gamepadAxis), event.axisValue > 0});
        return true;
    case EventKind::KeyDown:
    case EventKind::TextInput:
    case EventKind::MouseButtonUp:
    case EventKind::MouseWheel:
    case EventKind::GamepadButtonUp:
        return true;
    default:
        return false;
    }
}

std::optional<Rect> BindingKey::Bounds() const {
    return rect;
}

int BindingKey::CaptureMode() const {
    return capturing_ != 0 ? 3 : 0;
}

void BindingKey::CancelInteraction() {
    pressPending_ = 0;
    capturing_ = 0;
}

void BindingKey::Draw(const DrawContext& context) {
    const int game = Core::CurrentGame();
    // A pending or capturing key is lit but not hot: it keeps the smaller label and full opacity
    // instead of pulsing.
    const bool hot = hovered_ != 0 && pressPending_ == 0 && capturing_ == 0;
    const bool lit = hot || pressPending_ != 0 || capturing_ != 0;

    Texture background(KeyImage(game));
    background.rect = rect;
    background.preferred = {rect.w, rect.h};
    background.colour = lit ? 0xAFC0C0C0u : (game == 2 ? 0xAF000000u : 0xAF282828u);
    background.Draw(context);

    const float f = hot ? HotLabelSize : LabelSize;
    // Shrinks the icon on keys lower than 1/30 or narrower than 0.025. A wide key 1/60 high gives
    // s = 0.5, so its hot icon is drawn at 0.5 * 0.35 * 1.1 = 0.1925. The text label ignores s.
    const float s = std::min({1.0f, rect.h / (1.0f / 30.0f), rect.w / 0.025f});
    // When no icon is drawn for the binding, control falls through to the text label below.
    if (deviceClass_ == 1 && binding_ && capturing_ == 0) {
        const Point c = RectCentre(rect);
        if (Engine::Text::DrawGamepadIcon(context, *binding_, c.x, c.y, s * 0.35f * f / LabelSize,
                                          hot ? pulse_ : 1.0f, 0xFFFFFFFFu))
            return;
    }

    const bool first = game == 0;
    TextStyle style = text_.Style();
    style.size = f;
    style.alignment = 1;
    style.colour = lit ? (first ? 0xFFFFFFFFu : 0xFFFFFFB4u) : (first ? 0xFFBCA07Au : 0xFFEBEBEBu);
    style.shadow = lit ? 1 : 0;
    style.opacity = hot ? pulse_ : 1.0f;
    style.shadowDx = style.shadowDy = hot ? 2.0f : 1.0f;
    text_.SetText(Label());
    // SetStyle drops the cached layouts: only on a change of the style.
    const TextStyle& current = text_.Style();
    // A style field newly varied above must join this test, or its change would not reach text_.
    // shadowDy is left out because it is set together with shadowDx.
    if (current.size != style.size || current.colour != style.colour || current.shadow != style.shadow ||
        current.opacity != style.opacity || current.shadowDx != style.shadowDx || current.alignment != style.alignment)
        text_.SetStyle(style);
    text_.Arrange(rect);
    text_.Draw(context);
}

} // namespace Engine::UI
