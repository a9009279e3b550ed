// The few places where the debug UI meets Dear ImGui 1.86 (Debian's libimgui-dev) instead of the newer
// interface it was laid out for; every other call is plain ImGui.
//
// - The style's main font scale is the IO's global font scale.
// - A block (a self-sizing panel with a background) is a group whose background rectangle goes on channel
//   0 of a draw-list splitter once its size is known: 1.86 has no child-window flags that size a child
//   to its content.
// - Escape is read through the key map (the platform backend fills KeysDown by SDL scancode).
// - The draw data's list count is CmdListsCount.
// - The SDL2 platform backend's new frame takes no window.
// - Gamepad navigation stays off by leaving NavEnableGamepad unset.
// - NewFrame asserts a built font atlas: there is no frame until a renderer backend built it.
#pragma once

#include <imgui.h>

namespace Engine::Debug::ImGuiCompat {

inline void SetMainFontScale(float scale) {
    ImGui::GetIO().FontGlobalScale = scale;
}

inline bool EscapePressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

inline int DrawListCount() {
    const ImDrawData* data = ImGui::GetDrawData();
    return data ? data->CmdListsCount : 0;
}

inline bool FontAtlasReady() {
    const ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    return fonts && fonts->IsBuilt() && fonts->TexID != nullptr;
}

// A block, open while the object lives: the background covers its content and the style's window
// padding around it, in the style's child background colour and rounding; its separators span the block
// (ImGui's own would span the window). Blocks are not nested; they share one splitter, which keeps its
// channels' memory from frame to frame.
class Block {
public:
    Block(const char* id, ImDrawListSplitter& splitter) : splitter_(splitter) {
        ImGui::PushID(id);
        list_ = ImGui::GetWindowDrawList();
        splitter_.Split(list_, 2);
        splitter_.SetCurrentChannel(list_, 1);
        start_ = ImGui::GetCursorScreenPos();
        const ImVec2 padding = ImGui::GetStyle().WindowPadding;
        ImGui::SetCursorScreenPos(ImVec2(start_.x + padding.x, start_.y + padding.y));
        ImGui::BeginGroup();
    }
    ~Block() {
        ImGui::EndGroup();
        const ImVec2 padding = ImGui::GetStyle().WindowPadding;
        const ImVec2 contentMax = ImGui::GetItemRectMax();
        const ImVec2 end(contentMax.x + padding.x, contentMax.y + padding.y);
        const ImU32 separator = ImGui::GetColorU32(ImGuiCol_Separator);
        for (int i = 0; i < separatorCount_; ++i)
            list_->AddLine(ImVec2(start_.x, separatorY_[i]), ImVec2(end.x, separatorY_[i]), separator);
        splitter_.SetCurrentChannel(list_, 0);
        list_->AddRectFilled(start_, end, ImGui::GetColorU32(ImGuiCol_ChildBg), ImGui::GetStyle().ChildRounding);
        splitter_.Merge(list_);
        ImGui::SetCursorScreenPos(start_);
        ImGui::Dummy(ImVec2(end.x - start_.x, end.y - start_.y));
        ImGui::PopID();
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // A horizontal line across the block, taking the room of ImGui's separator.
    void Separator() {
        if (separatorCount_ < MaxSeparators)
            separatorY_[separatorCount_++] = ImGui::GetCursorScreenPos().y;
        ImGui::Dummy(ImVec2(0.0f, 1.0f));
    }

private:
    static constexpr int MaxSeparators = 4;
    float separatorY_[MaxSeparators] = {};
    int separatorCount_ = 0;
    ImDrawList* list_ = nullptr;
    ImDrawListSplitter& splitter_;
    ImVec2 start_;
};

} // namespace Engine::Debug::ImGuiCompat
