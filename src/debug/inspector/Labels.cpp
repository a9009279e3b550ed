/*
 * Paints the labels that the frame step has already placed and marked as shown. Selection and
 * hover are resolved again at draw time, so picking must come first for a click to show in the
 * same frame. It needs an ImGui frame in progress, since font size, display size and draw list all
 * come from ImGui.
 */
#include "debug/inspector/Labels.h"

#include "debug/Inspector.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace Engine::Debug {
namespace {

// Selection wins over hover, and both win over the kind's colour. The match is by object, so an
// object's FX label and its light label are highlighted together.
ImU32 ColourOf(const InspectorLabel& label, const vur::ziz::GameObject* selected,
               const vur::ziz::GameObject* hovered) {
    if (label.object == selected)
        return LabelColours::Selected;
    if (label.object == hovered)
        return LabelColours::Hovered;
    if (label.kind == InspectLight)
        return LabelColours::Light;
    if (label.kind == InspectFx)
        return LabelColours::Fx;
    return LabelColours::Other;
}

// The object's name and its distance beside the diamond, kept inside the display.
void DrawLabelText(ImDrawList& list, const InspectorLabel& label, float size) {
    // A longer name is cut to fit, since LabelText writes with snprintf and the buffer's size.
    char text[192];
    LabelText(label, text, sizeof text);
    const float padding = std::max(0.45f * size, 3.0f);
    const ImVec2 extent = ImGui::CalcTextSize(text);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    float x = label.screenX + size + padding;
    float y = label.screenY - extent.y * 0.5f;
    // Limits the far edge first and the near edge last, so a text too wide for the display keeps
    // its start visible. With a display width of 800, an extent of 100 and padding of 5, an x of
    // 790 becomes 695.
    x = std::max(std::min(x, display.x - padding - extent.x), padding);
    y = std::max(std::min(y, display.y - padding - extent.y), padding);
    list.AddRectFilled(ImVec2(x - padding, y - padding),
                       ImVec2(x + extent.x + padding, y + extent.y + padding), LabelColours::TextBox);
    list.AddText(ImVec2(x, y), IM_COL32_WHITE, text);
}

} // namespace

// The label must have an object, as its name is read without a test. A trigger's distance is 0
// when the camera is inside, so the word replaces the number.
void LabelText(const InspectorLabel& label, char* out, std::size_t size) {
    const char* name = label.object->name.empty() ? "<unnamed>" : label.object->name.c_str();
    if (label.kind == InspectTrigger && label.inside)
        std::snprintf(out, size, "%s  [inside]", name);
    else
        std::snprintf(out, size, "%s  %.1f", name, static_cast<double>(label.distance));
}

// A font size of 13 gives 4.94 and is raised to 6; a size of 20 gives 7.6. PickLabel scales the
// same value, so the clickable area grows with the diamond.
float LabelSize() {
    return std::max(0.38f * ImGui::GetFontSize(), 6.0f);
}

void DrawInspectorLabels() {
    const InspectorState& inspector = Inspector();
    if (inspector.labels.empty())
        return;
    const vur::ziz::GameObject* selected = SelectedObject();
    const vur::ziz::GameObject* hovered =
        inspector.hoveredToken ? World::Objects::LiveFromToken(inspector.hoveredToken) : nullptr;
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    const float s = LabelSize();
    const float outline = std::max(0.18f * s, 1.0f);
    for (const InspectorLabel& label : inspector.labels) {
        if (!label.shown || !label.object)
            continue;
        const float x = label.screenX;
        const float y = label.screenY;
        // Top, right, bottom, left: clockwise on screen, the order ImGui expects for filled convex
        // shapes.
        const ImVec2 diamond[4] = {ImVec2(x, y - s), ImVec2(x + s, y), ImVec2(x, y + s), ImVec2(x - s, y)};
        list.AddConvexPolyFilled(diamond, 4, ColourOf(label, selected, hovered));
        list.AddPolyline(diamond, 4, LabelColours::Outline, ImDrawFlags_Closed, outline);
        if (label.object == selected || label.object == hovered)
            DrawLabelText(list, label, s);
    }
}

} // namespace Engine::Debug
