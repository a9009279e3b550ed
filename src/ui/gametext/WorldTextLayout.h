// The steps of the world-text build shared by its files (not for other callers).
#pragma once

#include "core/math/Conversions.h"
#include "ui/gametext/WorldTextQuads.h"

#include <cmath>

namespace Engine::Text {

inline constexpr std::uint16_t HiddenLineFlag = 0x400;
inline constexpr std::uint32_t TutorialTextKey = 0x0B004619;
inline constexpr std::uint32_t SubtitleTextKey = 0x2F00872C;

inline bool LineHidden(const World::TextVisual::Line& line) {
    return (line.flags & HiddenLineFlag) != 0;
}
// The values of the character layout that are the same for a whole text: the game, its scale s (1 in the
// first game, 0.5 in the others) and the layout viewport.
struct WorldCharLayout {
    WorldCharLayout(int gameIndex, int viewportWidth, int viewportHeight)
        : game(gameIndex), s(gameIndex == 0 ? 1.0f : 0.5f), halfW(static_cast<float>(viewportWidth) / 2.0f),
          height(static_cast<float>(viewportHeight)) {}
    int game;
    float s;
    float halfW;
    float height;
};

inline constexpr std::uint32_t AnchorCentreX = 1u << 24;
inline constexpr std::uint32_t AnchorCentreY = 1u << 25;
inline constexpr std::uint32_t AnchorFarX = 1u << 26;
inline constexpr std::uint32_t AnchorFarY = 1u << 27;

inline float AnchorOffset(int game, float size, bool centre, bool far) {
    if (centre)
        return game == 0 ? std::floor(size * 0.5f) : Math::TruncFloat(size * 0.25f);
    if (far)
        return Math::TruncFloat(size * (game == 0 ? 1.0f : 0.5f));
    return 0.0f;
}

// The screen box (from the viewport's bottom left, y upwards) of a character at design box x, y, w, h with
// anchor bits (24 centre x, 26 far x, 25 centre y, 27 far y) and the line origin. Inline: it runs for
// every character of every text each frame.
[[gnu::always_inline]] inline WorldCharBox LayoutWorldChar(const WorldCharLayout& layout, float x, float y, float w,
                                                           float h, std::uint32_t flags, int ox, int oy,
                                                           float leftBearing, float rightBearing, float leftU,
                                                           float rightU) {
    const int game = layout.game;
    const float s = layout.s;
    const float a = AnchorOffset(game, w, (flags & AnchorCentreX) != 0, (flags & AnchorFarX) != 0);
    const float b = AnchorOffset(game, h, (flags & AnchorCentreY) != 0, (flags & AnchorFarY) != 0);
    const float halfW = layout.halfW;
    WorldCharBox box;
    box.top = layout.height - (y * s + static_cast<float>(oy) - b);
    box.left = halfW - (halfW - (x + static_cast<float>(ox) - a)) * 0.65f * s;
    box.right = box.left + w * 0.65f * s;
    box.bottom = box.top - h * 0.65f * s;
    if (game == 0) {
        box.left = Math::TruncFloat(box.left);
        box.right = Math::TruncFloat(box.right);
        box.bottom = Math::TruncFloat(box.bottom);
    }
    if (leftBearing != 0.0f || rightBearing != 0.0f) {
        const float t = 1.0f / (rightBearing + rightU + leftBearing - leftU);
        box.left += Math::TruncFloat(leftBearing * t * w * 0.25f);
        box.right -= Math::TruncFloat(rightBearing * t * w * 0.25f);
    }
    return box;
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
