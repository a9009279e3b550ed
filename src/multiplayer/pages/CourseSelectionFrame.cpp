/*
 * Works out the coloured bars around a course button and draws them. Update stores the hover
 * state, Bars turns it, the button's state and the choosing slots into rectangles, and Draw paints
 * these with a single tinted texture. Bars reads the button's arranged rectangle, so the button
 * must be laid out first and must outlive the frame.
 */
#include "multiplayer/pages/CourseSelectionFrame.h"

#include "core/AppState.h"
#include "multiplayer/RaceHud.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Panel.h"
#include "ui/widgets/Texture.h"

namespace Engine::UI {
namespace {

constexpr std::uint32_t HoveredFrameColour = 0xFFFFDD8Fu;
constexpr std::uint32_t EnabledFrameColour = 0xB4B7935Bu;
constexpr std::uint32_t DisabledFrameColour = 0x80696969u;
constexpr float HoveredFramePixels = 3.0f;
constexpr float SlotFramePixels = 3.0f;
constexpr float SlotInsetPixels = 4.0f;

} // namespace

std::array<FrameBar, 4> FrameBars(const Rect& r, float pixels, std::uint32_t colour) {
    // Canvas units are fractions of a 640 by 480 screen, so the two thicknesses differ: 3 pixels
    // are 0.00625 high but about 0.0047 wide.
    const float h = pixels / 480.0f;
    const float w = pixels / 640.0f;
    // The bottom and right bars are moved back by their own thickness to stay inside the
    // rectangle; at the corners two bars overlap.
    return {FrameBar{{r.x, r.y, r.w, h}, colour}, FrameBar{{r.x, r.y + r.h - h, r.w, h}, colour},
            FrameBar{{r.x, r.y, w, r.h}, colour}, FrameBar{{r.x + r.w - w, r.y, w, r.h}, colour}};
}

void CourseSelectionFrame::Update(const FrameState& frame) {
    hovered = button_ && button_->enabled != 0 && frame.pointerActive && RectContains(button_->arranged, frame.pointer);
}

void CourseSelectionFrame::Bars(std::vector<FrameBar>& out) const {
    out.clear();
    if (!button_)
        return;
    const Rect r = button_->arranged;
    auto append = [&out](const std::array<FrameBar, 4>& bars) { out.insert(out.end(), bars.begin(), bars.end()); };
    if (selectingSlots.empty()) {
        if (button_->enabled == 0)
            append(FrameBars(r, 1.0f, DisabledFrameColour));
        else if (hovered)
            append(FrameBars(r, HoveredFramePixels, HoveredFrameColour));
        else
            append(FrameBars(r, 1.0f, EnabledFrameColour));
        return;
    }
    for (std::size_t n = 0; n < selectingSlots.size(); ++n) {
        const std::uint64_t slot = selectingSlots[n];
        // The second slot (n = 1) moves in by 4/640 and 4/480. With frames 3 pixels thick, that
        // leaves one pixel between neighbours.
        const float dx = SlotInsetPixels * static_cast<float>(n) / 640.0f;
        const float dy = SlotInsetPixels * static_cast<float>(n) / 480.0f;
        const Rect inset{r.x + dx, r.y + dy, r.w - 2.0f * dx, r.h - 2.0f * dy};
        // Any slot above 1 takes the colour of slot 1, which keeps the index within the two player
        // slots.
        append(FrameBars(inset, SlotFramePixels, Multiplayer::SlotColours[slot < 2 ? slot : 1]));
    }
}

void CourseSelectionFrame::Draw(const DrawContext& context) {
    // bars_ is a member so that its storage is reused from one draw to the next.
    Bars(bars_);
    Texture bar(PanelImage(Core::CurrentGame()));
    for (const FrameBar& b : bars_) {
        bar.rect = b.rect;
        bar.colour = b.colour;
        bar.Draw(context);
    }
}

} // namespace Engine::UI
