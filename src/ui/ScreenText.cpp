#include "ui/ScreenText.h"

namespace Engine::Text::ScreenText {

// The slots are kept; nothing draws them until the UI toolkit's text drawing exists.
void Clear() {
    for (ScreenTextSlot& slot : Slots())
        slot = ScreenTextSlot{};
}

void ResetStyles() {}

float& Fade() {
    static float fade = 1.0f;
    return fade;
}

std::array<ScreenTextSlot, SlotCount>& Slots() {
    static std::array<ScreenTextSlot, SlotCount> slots;
    return slots;
}

float& ShiftX() {
    static float shift = 0.0f;
    return shift;
}

float& ShiftY() {
    static float shift = 0.0f;
    return shift;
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
    return ShowAt(text, static_cast<std::int32_t>(x * 640.0f), static_cast<std::int32_t>((1.0f - y) * 480.0f),
                  colour, widthStretch, heightStretch, size, true);
}

} // namespace Engine::Text::ScreenText
