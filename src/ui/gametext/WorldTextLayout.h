// The steps of the world-text build shared by its files (not for other callers).
#pragma once

#include "ui/gametext/WorldTextQuads.h"

namespace Engine::Text {

inline constexpr std::uint16_t HiddenLineFlag = 0x400;
inline constexpr std::uint32_t TutorialTextKey = 0x0B004619;
inline constexpr std::uint32_t SubtitleTextKey = 0x2F00872C;

inline bool LineHidden(const World::TextVisual::Line& line) {
    return (line.flags & HiddenLineFlag) != 0;
}
// The line's visible characters: [first, end) cut to its length.
struct VisibleRange {
    std::size_t first = 0;
    std::size_t end = 0;
};
VisibleRange VisibleCharacters(const World::TextVisual::Line& line);

// Runs the effects over the geometry's quads (through its character-to-quad table).
void ApplyWorldTextEffects(const World::TextVisual& text, std::span<const WorldTextEffect> effects,
                           WorldTextGeometry& geometry);
// Fills the slot with the text's shown lines (same texts kept once, the brighter) from their quads.
void CaptureWorldText(std::size_t slot, const WorldTextProjection& projection, const World::TextVisual& text,
                      const WorldTextGeometry& geometry);

} // namespace Engine::Text
