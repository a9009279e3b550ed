// The inspector's labels over the game: a diamond at each shown label's point, and for the selected and
// the hovered label the object's name with its distance, on ImGui's foreground draw list.
#pragma once

#include <imgui.h>

#include <cstddef>

namespace Engine::Debug {

struct InspectorLabel;

// Label colours (red, green, blue, alpha).
struct LabelColours {
    static constexpr ImU32 Selected = IM_COL32(255, 185, 48, 255);
    static constexpr ImU32 Hovered = IM_COL32(64, 160, 255, 255);
    static constexpr ImU32 Light = IM_COL32(72, 220, 235, 225);
    static constexpr ImU32 Fx = IM_COL32(255, 72, 196, 225);
    static constexpr ImU32 Other = IM_COL32(255, 96, 72, 225);
    static constexpr ImU32 Outline = IM_COL32(0, 0, 0, 230);
    static constexpr ImU32 TextBox = IM_COL32(0, 0, 0, 190);
};

// The diamond's half-size for the current font: the larger of 0.38 x the font size and 6.
float LabelSize();

// The text of a selected or hovered label: "%s  [inside]" for a trigger with the camera inside, else
// "%s  %.1f" with the distance; the object's name or "<unnamed>".
void LabelText(const InspectorLabel& label, char* out, std::size_t size);

// Draws the shown labels of the inspector's list.
void DrawInspectorLabels();

} // namespace Engine::Debug
