#include "support/ImGuiTestContext.h"

namespace Karnwick::Testing {

ImGuiTestContext::ImGuiTestContext(float width, float height)
    : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
}

ImGuiTestContext::~ImGuiTestContext() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
}

bool BuildKnownWindowFrame(int extraRectangles) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(4, 4));
    ImGui::SetNextWindowSize(ImVec2(120, 60));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0x28, 0x28, 0x28, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(KnownWindowName, nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int i = 0; i < extraRectangles; ++i)
        list->AddRectFilled(ImVec2(100, 50), ImVec2(101, 51), IM_COL32(0, 0, 0, 255));
    const std::uint32_t c = KnownRectangleColour;
    list->AddRectFilled(ImVec2(KnownRectangleLeft, KnownRectangleTop),
                        ImVec2(KnownRectangleRight, KnownRectangleBottom),
                        IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24));
    ImGui::SetCursorScreenPos(ImVec2(KnownTextX, KnownTextY));
    ImGui::TextUnformatted(KnownText);
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::Render();
    return true;
}

bool ShowKnownWindow() {
    return BuildKnownWindowFrame();
}

bool ShowDebugUiWithoutWindows() {
    return true;
}

} // namespace Karnwick::Testing
