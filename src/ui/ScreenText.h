// The scripts' on-screen texts (20 slots) and their styles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Text {

struct ScreenTextSlot {
    std::string text;
    std::int32_t x = 0; // 640-wide units; negative centres the line
    std::int32_t y = 0; // 480-high units from the bottom
    std::uint32_t colour = 0;
    float widthStretch = 1.0f;
    float heightStretch = 1.0f;
    float size = 0.0f;
    bool icons = false;
    bool used = false;
};

} // namespace Engine::Text

namespace Engine::Text::ScreenText {

inline constexpr std::size_t SlotCount = 20;

// Empties every slot.
void Clear();
void ResetStyles();
// The screen-text fade level (1.0: fully shown).
float& Fade();
std::array<ScreenTextSlot, SlotCount>& Slots();
// The shift of all slots in screen fractions.
float& ShiftX();
float& ShiftY();
// Puts a line into the first free slot at a position in 640 x 480 units; the slot index, or -1 when all
// are used.
int ShowAt(std::string_view text, std::int32_t x, std::int32_t y, std::uint32_t colour, float widthStretch,
           float heightStretch, float size, bool icons);
// The same at a position in screen fractions (y from the top).
int Show(std::string_view text, float x, float y, std::uint32_t colour, float widthStretch, float heightStretch,
         float size);

} // namespace Engine::Text::ScreenText
