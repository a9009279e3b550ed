// The slot records of a HUD slot panel (node type 24): up to 64 slots in the first two games, 90 in the
// third, each a small gauge, bar, icon or image with its flag word and flash state.
#pragma once

#include <cstdint>
#include <memory>

namespace vur::ziz {

struct WorldContainer;

enum class SlotKind : std::uint32_t { Image = 0, PlanarSweep = 1, WedgeSweep = 2, MeterBar = 3, FrameIcon = 4 };

struct NodeSlot {
    std::uint32_t kind = 0;
    float value = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    std::int8_t imageA = -1;
    std::int8_t imageB = -1;
    std::int8_t imageC = -1;
    std::int8_t imageD = -1;
    std::uint8_t glowFactor = 255;
    float extent = 1.0f;
    float state = 0.0f;
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uMax = 1.0f;
    float vMax = 1.0f;
    std::uint8_t visible = 0;       // bit 0
    std::uint8_t rotateUv = 0;      // bit 4
    std::uint8_t tint = 0;          // bit 12
    std::uint8_t altColour = 0;     // bit 14
    std::uint8_t levelAlpha = 0;    // bit 15
    std::uint8_t frameGlow = 0;     // bit 16
    std::uint8_t marker = 0;        // bit 17
    std::uint8_t flagBit1 = 0;      // bit 1
    std::uint8_t levelMultiply = 0; // bit 2
    std::uint8_t flashActive = 0;
    std::uint8_t spare[6] = {};
    double flashProgress = 0.0;
    double flashBase = 0.0;
    double level = 0.0;
    std::uint32_t extraFlags = 0; // flag bits without a byte of their own, as they came
    float spareValue = 0.0f;      // what the scripts keep in a slot that is neither a bar nor an icon

    // Slot drawing's alpha rules (SlotPanelGeometry.cpp). The flash level as a byte: rounded half away
    // from zero, clamped to 0..255; 0 for a NaN, infinite or out-of-range level.
    static std::uint8_t LevelByte(const NodeSlot& slot);
    // A colour with only its alpha set: the panel opacity times a and b (255 counting as a full 256), under
    // the level rules of the later games.
    static std::uint32_t ComposeAlpha(const NodeSlot& slot, float opacity, std::uint8_t a, std::uint8_t b);
    // The alpha of a slot's layers: the panel opacity, gated or scaled by the level in the later games.
    static std::uint32_t LayerAlpha(const NodeSlot& slot, float opacity);
    // The glow layer's colour: ComposeAlpha of the level and the glow factor, its greys half its alpha.
    static std::uint32_t GlowColour(const NodeSlot& slot, float opacity);
};

// The flag bits that have bytes of their own.
inline constexpr std::uint32_t NamedSlotFlags = 0x3D017;
inline constexpr int SlotRoom = 90;

struct NodeSlotPanel {
    float origin[3] = {}; // x, y used
    float opacity = 0.0f;
    std::unique_ptr<NodeSlot> slots[SlotRoom];
    float panelValue = 0.0f;

    // The second game's twin gauges: slots 1, 3, 30, 32, 33 and 35 all planar sweeps with images 25, 28,
    // 25, 28, 30 and 33.
    static bool HasTwinGauges(const NodeSlotPanel& panel);
    // The panel opacity as a byte (truncated; 0 at or below 0 and for NaN, 255 from 1).
    static std::uint8_t OpacityByte(float opacity);
};

// A slot's screen rectangle in pixels and its depth (always 1).
struct NodeSlotRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float z = 1.0f;
};

// 64 in the first and second game, 90 in the third.
int SlotLimit(int game);

} // namespace vur::ziz
