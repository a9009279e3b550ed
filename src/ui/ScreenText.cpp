/*
 * Keeps the fixed table of screen-text slots and turns the used ones into text runs each frame.
 * Show converts screen fractions to 640 x 480 units and hands over to ShowAt, which fills a slot;
 * Draw then applies the global shift and opacity without changing the slots. The animations in
 * ScreenTextGroups.cpp work on the same slots, rewriting their colours between showing and
 * drawing. A slot is identified by its index alone, and Clear is what frees it here.
 */
#include "ui/ScreenText.h"
#include "ui/ScreenTextState.h"

#include "core/AppState.h"
#include "text/ActionPlaceholders.h"
#include "ui/fonts/MenuFont.h"
#include "ui/text/ScreenTextRun.h"

#include <algorithm>

namespace Engine::Text::ScreenText {

namespace {

// Slot colours keep red in their lowest byte; the frame's colours are ARGB.
std::uint32_t SlotColourToArgb(std::uint32_t colour, float opacity) {
    // Colour 0x80112233 at opacity 0.5 gives alpha 64 and, with red and blue swapped, 0x40332211.
    const float scaled = static_cast<float>(colour >> 24) * opacity;
    const auto alpha = static_cast<std::uint32_t>(std::clamp(static_cast<int>(scaled), 0, 255));
    return alpha << 24 | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
}

} // namespace

ScreenTextState& State() {
    static ScreenTextState state;
    return state;
}

void Clear() {
    ScreenTextState& state = State();
    state.opacity = 1.0f;
    state.suspended = false;
    state.shiftX = state.shiftY = 0.0f;
    state.frameOffset = 0;
    // Effects are only switched off; the groups keep their slot lists, and RunAnimation passes
    // over a listed slot while it is free. ResetGroups is what empties those lists.
    for (ScreenTextEffect& effect : ScreenTextEffects())
        effect.active = false;
    for (ScreenTextSlot& slot : Slots())
        slot = ScreenTextSlot{};
}

float Opacity() {
    return State().opacity;
}

void SetOpacity(float value) {
    State().opacity = std::clamp(value, 0.0f, 1.0f);
}

std::array<ScreenTextSlot, SlotCount>& Slots() {
    static std::array<ScreenTextSlot, SlotCount> slots;
    return slots;
}

float& ShiftX() {
    return State().shiftX;
}

float& ShiftY() {
    return State().shiftY;
}

std::int32_t& FrameOffset() {
    return State().frameOffset;
}

int ShowAt(std::string_view text, std::int32_t x, std::int32_t y, std::uint32_t colour, float widthStretch,
           float heightStretch, float size, bool icons) {
    std::array<ScreenTextSlot, SlotCount>& slots = Slots();
    for (std::size_t index = 0; index < slots.size(); ++index) {
        ScreenTextSlot& slot = slots[index];
        if (slot.used)
            continue;
        slot = ScreenTextSlot{std::string(text), x, y, colour, widthStretch, heightStretch, size, icons, true};
        return static_cast<int>(index);
    }
    return -1;
}

int Show(std::string_view text, float x, float y, std::uint32_t colour, float widthStretch, float heightStretch,
         float size) {
    // Looks for room first so that placeholders aren't expanded for nothing; ShowAt repeats the
    // search and finds the same slot.
    const auto free = std::find_if(Slots().begin(), Slots().end(), [](const ScreenTextSlot& s) { return !s.used; });
    if (free == Slots().end())
        return -1;
    // The point (0.5, 0.25) becomes x 320 and y 360, since y is flipped to count from the bottom.
    // The casts drop the fraction.
    return ShowAt(ExpandActionPlaceholders(text), static_cast<std::int32_t>(x * 640.0f),
                  static_cast<std::int32_t>((1.0f - y) * 480.0f), colour, widthStretch, heightStretch, size, true);
}

const Resource::Textures::Texture* ScreenTextFont() {
    return Core::CurrentGame() == 2 ? SecondMenuFont() : CurrentMenuFont();
}

void ShowMapCaption(std::string_view text) {
    std::string caption(text);
    const std::size_t placeholder = caption.find('\xBC');
    if (placeholder != std::string::npos)
        caption[placeholder] = '\xBA';
    // Measured on the expanded text, as Show stores it, and divided by 640 to get a screen
    // fraction: a width of 128 is 0.2, so the line starts at 0.714.
    const float w = static_cast<float>(UI::ScreenTextWidth(ScreenTextFont(), ExpandActionPlaceholders(caption),
                                                           18.0f)) /
                    640.0f;
    // Shown before the line so that it gets the lower slot index and is drawn beneath it. Both
    // colours have alpha 0 and stay invisible until the group writes their alpha.
    const int shadow = Show(caption, 0.917f - w, 0.9085f, 0x00222222u, 1.0f, 1.0f, 18.0f);
    if (shadow >= 0)
        Slots()[static_cast<std::size_t>(shadow)].icons = false;
    const int line = Show(caption, 0.914f - w, 0.906f, 0x00FFFFFFu, 1.0f, 1.0f, 18.0f);
    ScreenTextGroup& group = ScreenTextGroups()[MapCaptionGroup];
    // A failed Show gives -1, which AddSlot refuses, so a full slot table needs no check here.
    ScreenTextGroup::AddSlot(group, shadow);
    ScreenTextGroup::AddSlot(group, line);
}

void Draw(Render::UIFrame& frame) {
    const Resource::Textures::Texture* font = ScreenTextFont();
    if (!font || font->width == 0 || font->height == 0 || font->pixels.empty())
        return;
    const ScreenTextState& state = State();
    for (const ScreenTextSlot& slot : Slots()) {
        if (!slot.used)
            continue;
        UI::ScreenTextRunStyle style;
        // Every negative x counts as -1 before the shift is added. A positive shiftY raises the
        // text, as y counts from the bottom.
        style.x = static_cast<std::int32_t>(state.shiftX * 640.0f + static_cast<float>(slot.x < 0 ? -1 : slot.x));
        style.y = static_cast<std::int32_t>(static_cast<float>(slot.y) + state.shiftY * 480.0f);
        style.size = slot.size;
        style.colour = SlotColourToArgb(slot.colour, state.opacity);
        style.widthStretch = slot.widthStretch;
        style.heightStretch = slot.heightStretch;
        style.icons = slot.icons;
        UI::DrawScreenTextRun(font, frame, slot.text, style);
    }
}

} // namespace Engine::Text::ScreenText
