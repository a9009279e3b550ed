// The two per-frame hand-over slots of world texts: the renderers' world-text pass may capture a text's
// lines into a slot instead of drawing them with the bitmap font, and the UI redraws them with a scalable
// font: slot 0 with the subtitle font of the second game, slot 1 with the tutorial font set. A slot's
// redraw flag says whether its font exists. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Text {

struct CapturedText {
    std::string text; // lines joined by LF
    float alpha = 0.0f;
    // The screen box as fractions of the screen.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    // The tallest quad as a fraction of the screen height.
    float height = 0.0f;
    std::uint32_t colour = 0xFFFFFF; // RGB
};

struct CaptureSlot {
    bool redraw = false;
    std::vector<CapturedText> texts;
};

inline constexpr std::size_t SubtitleCaptureSlot = 0;
inline constexpr std::size_t TutorialCaptureSlot = 1;

std::array<CaptureSlot, 2>& CaptureSlots();

// Puts a captured text into the slot: an entry with the same text is overwritten, else it is appended.
// An index past the two slots is ignored.
void StoreCapturedText(std::size_t slot, CapturedText text);
// The slot's texts of this frame into `out` (its earlier contents dropped), the slot left empty; both lists
// keep their capacity, so a caller that keeps `out` from frame to frame does not allocate. Nothing for an
// index past the two.
void TakeCapturedTexts(std::size_t slot, std::vector<CapturedText>& out);

} // namespace Engine::Text
