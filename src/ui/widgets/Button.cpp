/*
 * Turns a label or image into a control with a hit area, a pulse and actions. Measure and Arrange
 * work at the larger of the two sizes; Arrange fixes scale_ and the resting position, and
 * PlaceLabel derives labelBlock_ from them. Bounds, Update, HandleEvent and Draw then read those
 * results, so a button must be arranged before it is hit-tested or drawn. A press is remembered
 * until the matching release, which runs the action; a repeating button acts from the press and
 * from Update instead. Label measurements go through a small cache that font changes empty.
 */
#include "ui/widgets/Button.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "input/ActionQueries.h"
#include "input/Actions.h"
#include "input/BindingNames.h"
#include "input/Bindings.h"
#include "input/Input.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "text/ActionPlaceholders.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "ui/icons/GamepadIcons.h"
#include "ui/text/DrawText.h"
#include "ui/text/TextLayout.h"
#include "ui/widgets/LayoutRevision.h"
#include "ui/widgets/Texture.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {
namespace {

constexpr float PromptGap = 6.0f / 640.0f;
constexpr double RepeatPeriod = 0.25;

// The menu font and the font sets together: either changing invalidates every label layout.
std::uint64_t LabelFontGeneration() {
    // The menu font's count sits in the upper half, so a step of one count does not cancel an
    // equal step of the other.
    return (Engine::Text::MenuFontGeneration() << 32) ^ FontSetGeneration();
}

// The gamepad binding a prompt shows, when prompts show at all.
std::optional<Input::Binding> PromptBinding(int action) {
    // The range check precedes the narrowing cast, which would turn 256 into action 0. The default
    // promptAction of -1 ends here too, meaning no prompt.
    if (action < 0 || action > 255 || !Input::GamepadOpened() || Input::ActiveDevice() != Input::GamepadDevice)
        return std::nullopt;
    return Input::BindingForActionSlot(static_cast<std::uint8_t>(action), Input::GamepadClass, 0);
}

// The vertical centre of a capital H below the line's top at that size (half the size without one).
float CapitalCentre(float size) {
    const GlyphQuad h = PlaceGlyph(SelectTextFont(0), 'H', NoPreviousByte, {}, size);
    return h.valid && h.h > 0.0f ? h.h * 0.5f + h.y : size * 0.5f;
}

float MinRatio(float room, float needed) {
    // An empty label needs no room and yields 1 instead of a division by zero. Ratios above 1 are
    // possible; Arrange caps them.
    return needed > 0.0f ? room / needed : 1.0f;
}

} // namespace

Button::Button(std::string label) : label_(std::move(label)) {
    // Sizes are fractions of a 480-unit height: 22 / 480 is about 0.0458 and 24 / 480 is 0.05, so
    // the hover size decides the layout.
    normalSize = 22.0f / 480.0f;
    hoverSize = 24.0f / 480.0f;
    pulse = 1;
    ApplyGameDefaults();
    normalColour = Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFE1E1E1u;
    highlightColour = Core::CurrentGame() == 0 ? 0xFFFFFFFFu : 0xFFFFFFE0u;
}

// The text sizes and pulse keep their zero defaults, so an image does not fade under the pointer
// unless a page sets pulse.
Button::Button(ImageSource image) : image_(image), imageButton_(1) {
    ApplyGameDefaults();
    normalColour = Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    highlightColour = Core::CurrentGame() == 0 ? 0xFFFFFFFFu : 0xFFFFFFB4u;
}

void Button::ApplyGameDefaults() {
    alignment = 1;
    enabled = 1;
    gamepadUsable = 1;
    focusable = 1;
    sounds = 1;
}

// Drops the entries' validity alone; the round-robin position carries on.
void Button::ClearLabelCache() const {
    for (LabelLayout& entry : cache_)
        entry.valid = false;
}

const Button::LabelLayout& Button::LayoutAt(float size) const {
    const std::uint64_t generation = LabelFontGeneration();
    if (generation != cacheGeneration_) {
        ClearLabelCache();
        cacheGeneration_ = generation;
    }
    for (const LabelLayout& entry : cache_) {
        // Exact comparison suffices because callers derive a size from the same fields by the same
        // arithmetic; a near miss merely costs another layout.
        if (entry.valid && entry.size == size)
            return entry;
    }
    ++layoutsComputed_;
    // Slots are reused in turn, so a returned reference holds its values until the fourth later
    // miss overwrites it. Copy what must outlive further calls.
    LabelLayout& slot = cache_[nextSlot_ % CacheSize];
    ++nextSlot_;
    slot.size = size;
    slot.advance = MeasureTextWidth(label_, size).w;
    slot.ink = TextInkBounds(SelectTextFont(0), label_, size, size, false, 0);
    slot.valid = true;
    return slot;
}

// Room is reserved for the larger size, so growing on hover needs no new layout.
float Button::MaxSize() const {
    return std::max(normalSize, hoverSize);
}

// The result includes the gap, so callers read a positive width as "a prompt is shown".
float Button::PromptWidth(float size) const {
    if (imageButton_ != 0)
        return 0.0f;
    const std::optional<Input::Binding> binding = PromptBinding(promptAction);
    if (!binding)
        return 0.0f;
    const Engine::Text::GamepadIcon icon = Engine::Text::GamepadIconForBinding(*binding);
    // The icon is as tall as the text, and its width is converted from 480ths of the height to
    // 640ths of the width. At size 0.05 a 32 by 32 icon is 24 units wide: 24 / 640 + 6 / 640 =
    // 0.046875.
    if (icon.found && icon.height > 0.0f)
        return size * 480.0f * icon.width / icon.height / 640.0f + PromptGap;
    return MeasureTextWidth(Input::BindingDisplayName(*binding, false), size).w + PromptGap;
}

void Button::SetLabel(std::string label) {
    if (label == label_)
        return;
    label_ = std::move(label);
    ClearLabelCache();
    UpdateTextLayout();
}

void Button::SetAction(std::function<void()> action) {
    action_ = std::move(action);
}

void Button::SetAlternateAction(std::function<void()> action) {
    alternateAction_ = std::move(action);
}

// The label cache survives a style change since its entries are keyed by size. scale_ stays that
// of the last Arrange until the next one recomputes it.
void Button::SetStyle(const ButtonStyle& style) {
    normalSize = style.normalSize;
    hoverSize = style.hoverSize;
    pulse = style.pulse != 0 ? 1 : 0;
    alignment = style.alignment;
    normalColour = style.normalColour;
    highlightColour = style.highlightColour;
    shadowOnlyWhenHighlighted = style.shadowOnlyWhenHighlighted;
    UpdateTextLayout();
}

Size Button::Measure(float availableWidth) {
    if (imageButton_ != 0)
        return preferred;
    const float m = MaxSize();
    const float p = PromptWidth(m);
    const LabelLayout& layout = LayoutAt(m);
    // Height is that of the ink, not of the line, but at least the full text size when a prompt
    // stands beside it.
    return {std::min(p + layout.advance, availableWidth), std::max(p > 0.0f ? m : 0.0f, layout.ink.h)};
}

void Button::Arrange(const Rect& rect) {
    const float m = MaxSize();
    const float p = PromptWidth(m);
    const std::uint64_t generation = LabelFontGeneration();
    // The prompt width is part of the key because switching the active device shows or hides the
    // prompt while the rectangle stays the same. Image buttons leave before the record is written
    // and are placed again every time.
    if (arrangedOnce_ != 0 && lastRect_.x == rect.x && lastRect_.y == rect.y && lastRect_.w == rect.w &&
        lastRect_.h == rect.h && lastPrompt_ == p && lastGeneration_ == generation)
        return;
    if (imageButton_ != 0) {
        arranged = rect;
        PlaceLabel();
        return;
    }
    const LabelLayout& full = LayoutAt(m);
    const float neededW = p + full.advance;
    const float neededH = std::max(p > 0.0f ? m : 0.0f, full.ink.h);
    // The tighter direction wins and text is not enlarged. A rectangle 0.3 wide for a label
    // needing 0.4, with height to spare, gives 0.75, so a size of 0.05 is drawn at 0.0375.
    scale_ = std::min({1.0f, MinRatio(rect.w, neededW), MinRatio(rect.h, neededH)});

    const Rect b = LayoutAt(normalSize * scale_).ink;
    // Centres the ink of the resting size, not its line box, in the rectangle. A label without ink
    // takes two thirds of the size as its centre.
    const float centre = b.h > 0.0f ? b.h * 0.5f + b.y : normalSize * scale_ * 2.0f / 3.0f;
    arranged = {rect.x, rect.y + rect.h * 0.5f - centre, rect.w, rect.h};
    preferred = {rect.w, rect.h};
    PlaceLabel();
    lastRect_ = rect;
    // Must follow PlaceLabel, which clears this flag; set earlier, it would be lost and the skip
    // above would not take effect.
    arrangedOnce_ = 1;
    lastPrompt_ = p;
    lastGeneration_ = generation;
}

void Button::UpdateTextLayout() {
    InvalidateLayout();
    PlaceLabel();
}

void Button::PlaceLabel() {
    // Forgets Arrange's record, so the next Arrange recomputes scale_ even for an unchanged
    // rectangle.
    arrangedOnce_ = 0;
    if (imageButton_ != 0) {
        labelBlock_ = arranged;
        return;
    }
    const float s = MaxSize() * scale_;
    const LabelLayout& layout = LayoutAt(s);
    // Right alignment uses the ink width, so the visible edge of the last glyph, not its trailing
    // advance, meets the right side.
    const float c = alignment == 2 ? layout.ink.w : layout.advance;
    float x = arranged.x;
    if (alignment == 1)
        x = arranged.x + (arranged.w - c) * 0.5f;
    else if (alignment == 2)
        x = arranged.x + arranged.w - c;
    const auto lines = static_cast<float>(std::count(label_.begin(), label_.end(), '\n') + 1);
    // The block describes the label at its larger size. Its top is raised by the growth: at scale
    // 1 with the default sizes, 0.05 - 0.0458 = 0.0042 above the resting top.
    labelBlock_ = {x, arranged.y - (s - normalSize * scale_), c, lines * s};
}

void Button::SetPointerState(const PointerState& state) {
    viewport_ = state.viewport;
}

bool Button::IsGamepadFocusable() const {
    return gamepadUsable != 0;
}

bool Button::IsFocusable() const {
    return focusable != 0;
}

std::optional<Rect> Button::Bounds() const {
    // No bounds means no hover, press or focus point for a disabled button.
    if (enabled == 0)
        return std::nullopt;
    Rect r = imageButton_ != 0 ? arranged : labelBlock_;
    if (imageButton_ == 0) {
        const float size = MaxSize() * scale_;
        const float p = PromptWidth(size);
        if (p > 0.0f) {
            // Draw centres prompt and label as one unit, so the left edge moves by half the
            // prompt; right-aligned it moves by all of it, and left-aligned the area just grows to
            // the right.
            if (alignment == 1)
                r.x -= p * 0.5f;
            else if (alignment == 2)
                r.x -= p;
            r.w += p;
            const std::optional<Input::Binding> binding = PromptBinding(promptAction);
            if (binding && Engine::Text::GamepadIconForBinding(*binding).found) {
                // The icon is one text size tall around the capital's centre and can stick out of
                // the label block, so the area becomes the union of both.
                const float top = r.y + CapitalCentre(size) - size * 0.5f;
                const float newTop = std::min(r.y, top);
                const float newBottom = std::max(r.y + r.h, top + size);
                r.y = newTop;
                r.h = newBottom - newTop;
            }
        }
    }
    r = {r.x - marginX, r.y - marginY, r.w + 2.0f * marginX, r.h + 2.0f * marginY};
    // Maps the rectangle through the viewport stored by the last SetPointerState, which therefore
    // has to come before hit testing. Both sizes are divisors; without positive ones the rectangle
    // stays unmapped.
    if (windowAnchored != 0 && viewport_.h > 0.0f && viewport_.w > 0.0f)
        r = {r.x / viewport_.h - viewport_.x / viewport_.w, (r.y - viewport_.y) / viewport_.h, r.w / viewport_.h,
             r.h / viewport_.h};
    return r;
}

std::optional<Point> Button::PollFocusRequest() {
    if (focusRequest == 0)
        return std::nullopt;
    // Cleared before the bounds are known: a request made on a disabled button is dropped, not
    // kept until it is enabled.
    focusRequest = 0;
    const std::optional<Rect> bounds = Bounds();
    if (!bounds)
        return std::nullopt;
    return RectCentre(*bounds);
}

int Button::CaptureMode() const {
    return enabled != 0 && repeatWhileHeld != 0 && pressed_ != 0 ? 1 : 0;
}

void Button::CancelInteraction() {
    // The later release then finds no press and runs nothing.
    pressed_ = 0;
}

void Button::ClearInteractionState() {
    hovered_ = 0;
    pressed_ = 0;
    // Full opacity and falling is the resting state, so the next hover starts by fading out.
    pulseValue_ = 1.0f;
    pulseRising_ = 0;
}

void Button::Activate(bool alternate) {
    const std::function<void()>& chosen = alternate && alternateAction_ ? alternateAction_ : action_;
    if (!chosen)
        return;
    // The copy keeps the callable alive while it runs, even if it replaces this button's action or
    // destroys the button. The sound comes first because it still reads a member.
    const std::function<void()> call = chosen;
    if (sounds != 0 && Audio::Session::IsReady() && Core::CurrentGame() < 2)
        Menu::PlayMenuSound(Menu::ActivateSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());
    call();
}

bool Button::HandleEvent(const Platform::Event& event, Point pointer) {
    if (enabled == 0)
        return false;
    const ConfirmInput input = TranslateInputEvent(event);
    if (input.valid == 0)
        return false;
    if (input.device == InputDeviceKind::Gamepad && gamepadUsable == 0)
        return false;
    if (input.pressed != 0) {
        const std::optional<Rect> bounds = Bounds();
        // While one control is held, a second press is refused, so press_ keeps describing the
        // control whose release counts.
        if (!bounds || !RectContains(*bounds, pointer) || pressed_ != 0)
            return false;
        press_ = input;
        pressed_ = 1;
        repeatTimer_ = RepeatPeriod;
        pulseValue_ = 1.0f;
        pulseRising_ = 0;
        // A repeating button acts at once on the press; Update supplies the later activations.
        // Nothing of the button is used after this call.
        if (repeatWhileHeld != 0)
            Activate(false);
        return true;
    }
    // The release must come from the control that pressed. The pointer is not tested here, so a
    // release outside the bounds still activates.
    if (pressed_ == 0 || !input.SameControl(press_))
        return false;
    pressed_ = 0;
    if (repeatWhileHeld == 0) {
        // Decided from the stored press, not from the release event. Activate falls back to the
        // plain action when no alternate one is set.
        const bool alternate = press_.doubleClick != 0 || press_.device == InputDeviceKind::Gamepad ||
                               (press_.device == InputDeviceKind::Keyboard &&
                                (press_.code == ScancodeReturn || press_.code == ScancodeKeypadEnter));
        Activate(alternate);
    }
    return true;
}

void Button::Update(const FrameState& frame) {
    if (enabled == 0)
        return;
    const bool wasHovered = hovered_ != 0;
    const std::optional<Rect> bounds = Bounds();
    hovered_ = frame.pointerActive && bounds && RectContains(*bounds, frame.pointer) ? 1 : 0;
    // Plays on the step from outside to inside only, and stays silent when the focus-sound flag is
    // already set, as PlayValueChangeSound and PlaySelectionSound do.
    if (hovered_ != 0 && !wasHovered && sounds != 0 && Audio::Session::IsReady() && !Menu::FocusSoundPlayed() &&
        Core::CurrentGame() < 2)
        Menu::PlayMenuSound(Menu::FocusSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());

    if (hovered_ != 0 && pressed_ == 0 && pulse != 0) {
        if (wasHovered) {
            // The first hovered update leaves the pulse at 1. After that it moves by three times
            // dt, so a dt of 0.1 takes 1.0 to 0.7, and it turns round at 0 and 1.
            pulseValue_ += (pulseRising_ != 0 ? 3.0f : -3.0f) * frame.dt;
            if (pulseValue_ >= 1.0f) {
                pulseValue_ = 1.0f;
                pulseRising_ = 0;
            } else if (pulseValue_ <= 0.0f) {
                pulseValue_ = 0.0f;
                pulseRising_ = 1;
            }
        }
    } else {
        pulseValue_ = 1.0f;
        pulseRising_ = 0;
    }

    // At most one repeat per update however long the frame took (a stall must not fire a burst of
    // activations), and the activation is the last use of the button: its callback may destroy it.
    if (repeatWhileHeld == 0 || pressed_ == 0)
        return;
    repeatTimer_ -= std::max(frame.realElapsed, 0.0);
    if (repeatTimer_ > 0.0)
        return;
    // Adds as many whole periods as make the timer positive, keeping the rhythm. With 0.25 left
    // and 0.6 elapsed it is -0.35; floor(1.4) + 1 = 2 periods bring it to 0.15.
    repeatTimer_ += RepeatPeriod * (std::floor(-repeatTimer_ / RepeatPeriod) + 1.0);
    // Written as a negation so that a NaN, which an infinite elapsed time would produce, also
    // restarts the period.
    if (!(repeatTimer_ > 0.0))
        repeatTimer_ = RepeatPeriod;
    Activate(false);
}

bool Button::Highlighted() const {
    // A pressed button returns to its resting size and stops pulsing, though StateColour keeps it
    // in the highlight colour.
    return enabled != 0 && hovered_ != 0 && pressed_ == 0;
}

std::uint32_t Button::StateColour() const {
    // The order sets the priority: disabled beats selected, which beats pressed or hovered.
    if (enabled == 0)
        return 0xFF666666u;
    if (selected != 0)
        return Core::CurrentGame() == 0 ? 0xFFFFFFFFu : 0xFFFFFFB4u;
    if (pressed_ != 0 || hovered_ != 0)
        return highlightColour;
    return normalColour;
}

Rect Button::ViewportOf(const Rect& viewport) const {
    if (windowAnchored == 0 || !(viewport.h > 0.0f))
        return viewport;
    // Keeps just the aspect ratio, with height 1 as the unit: 1.6 by 0.9 becomes about 1.78 by 1.
    return {0.0f, 0.0f, viewport.w / viewport.h, 1.0f};
}

void Button::Draw(const DrawContext& context) {
    DrawContext local = context;
    local.viewport = ViewportOf(context.viewport);
    const bool highlighted = Highlighted();
    const std::uint32_t colour = StateColour();
    const float opacity = highlighted && pulse != 0 ? pulseValue_ : 1.0f;

    if (imageButton_ != 0) {
        Texture image(image_);
        image.rect = arranged;
        if (highlighted) {
            const Point c = RectCentre(arranged);
            const float w = arranged.w * hoverZoom;
            const float h = arranged.h * hoverZoom;
            // Zooms about the centre. Bounds uses the unzoomed rectangle, so the hit area does not
            // change with hovering.
            image.rect = {c.x - w * 0.5f, c.y - h * 0.5f, w, h};
        }
        image.colour = colour;
        image.rotation = rotation;
        image.Draw(local);
        return;
    }

    const float m = MaxSize();
    const float s = scale_ * (highlighted ? hoverSize : normalSize);
    const float block = m * scale_;
    // Scales the block's width instead of measuring again: 0.3 at size 0.05 becomes 0.275 at 22 /
    // 480.
    const float labelWidth = block > 0.0f ? s * labelBlock_.w / block : 0.0f;
    const float p = PromptWidth(s);
    float startX = arranged.x;
    if (alignment == 1)
        startX = arranged.x + (arranged.w - labelWidth - p) * 0.5f;
    else if (alignment == 2)
        startX = arranged.x + arranged.w - labelWidth - p;
    float labelX = startX + p;
    // The right-aligned width is that of the ink, so the ink's left offset is taken off to make
    // the ink end at the edge.
    if (alignment == 2)
        labelX -= LayoutAt(s).ink.x;
    // Raises the top by the growth, so a highlighted label extends upwards from its resting place.
    const float labelY = arranged.y - (s - normalSize * scale_);

    TextStyle style;
    style.size = s;
    style.colour = colour;
    style.opacity = opacity;
    style.alignment = 0;
    // Tests hovered_ rather than highlighted, so the shadow stays while a hovered button is
    // pressed.
    style.shadow = enabled == 0 || shadowOnlyWhenHighlighted == 0 || hovered_ != 0 || selected != 0 ? 1 : 0;
    style.shadowDx = style.shadowDy = highlighted ? 2.0f : 1.0f;
    style.shadowColour = 0xFF000000u;

    if (p > 0.0f) {
        const std::optional<Input::Binding> binding = PromptBinding(promptAction);
        const Engine::Text::GamepadIcon icon =
            binding ? Engine::Text::GamepadIconForBinding(*binding) : Engine::Text::GamepadIcon{};
        if (binding && icon.found && icon.height > 0.0f) {
            const float cx = startX + (p - PromptGap) * 0.5f;
            const float cy = labelY + CapitalCentre(s);
            // Scale factor that makes the icon one text size tall: at 0.05, a 32-unit icon gets 24
            // / 32 = 0.75.
            const float iconSize = s * 480.0f / icon.height;
            if (style.shadow != 0) {
                // The shadow offset grows with the text; at size 0.05 the factor is 1. The shadow
                // is drawn first so the icon covers it.
                const float t = s / 0.05f;
                Engine::Text::DrawGamepadIcon(local, *binding, cx + style.shadowDx / 640.0f * t,
                                              cy + style.shadowDy / 480.0f * t, iconSize, opacity,
                                              style.shadowColour);
            }
            Engine::Text::DrawGamepadIcon(local, *binding, cx, cy, iconSize, opacity, colour);
        } else if (binding) {
            DrawText(local, Input::BindingDisplayName(*binding, false), {startX, labelY}, style, 0.0f);
        }
    }
    DrawText(local, label_, {labelX, labelY}, style, 0.0f);
}

Button* AddButton(ChildList& list, std::string label) {
    return list.Emplace<Button>(std::move(label));
}

Button* AddImageButton(ChildList& list, ImageSource image) {
    return list.Emplace<Button>(image);
}

} // namespace Engine::UI
