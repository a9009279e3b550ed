/*
 * Works out which of a panel's slots are drawn, in what order, where on the screen, and with what
 * packed alpha. CollectSlots gives the draw list, SlotScreenRect turns a slot's fractions of the
 * panel into pixels, and the alpha functions fold opacity, level and factor bytes into the top
 * byte of a colour word. Nearly all of it branches on the current game, read afresh from the
 * application state, and slot numbers carry fixed meanings within each game. A slot is therefore
 * recognised by its place in the panel, and layouts are confirmed by probing the kind and image of
 * known slots.
 */
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/nodes/RenderManagerNode.h"

#include <algorithm>
#include <cmath>

namespace vur::ziz {

namespace {

bool SlotIs(const NodeSlotPanel& panel, int index, SlotKind kind, std::int8_t imageA) {
    const NodeSlot* s = panel.slots[index].get();
    return s && s->kind == static_cast<std::uint32_t>(kind) && s->imageA == imageA;
}

// Compares addresses, so a copy of a slot gives -1. That index lies in none of the ranges below,
// so such a slot is neither centred nor enlarged.
int SlotIndexOf(const NodeSlotPanel& panel, const NodeSlot& slot) {
    for (int i = 0; i < SlotRoom; ++i)
        if (panel.slots[i].get() == &slot)
            return i;
    return -1;
}

bool InRange(int i, int low, int high) {
    return i >= low && i <= high;
}

// Slots whose group centres on slot 27 in the later games.
bool CentredOnSlot27(int i, int game) {
    return InRange(i, 25, 29) || InRange(i, 36, 40) || (game == 2 && (InRange(i, 48, 51) || i == 85));
}

// The console layout's anchor slot of the panel's main group, or -1 when the panel is not arranged so.
int ConsoleAnchor(const NodeSlotPanel& panel, int game) {
    switch (game) {
    case 0:
        return SlotIs(panel, 1, SlotKind::MeterBar, 0) && SlotIs(panel, 0, SlotKind::WedgeSweep, 3) ? 1 : -1;
    case 1:
        return SlotIs(panel, 0, SlotKind::Image, 1) && SlotIs(panel, 1, SlotKind::PlanarSweep, 25) ? 0 : -1;
    case 2:
        return SlotIs(panel, 0, SlotKind::Image, 1) && SlotIs(panel, 41, SlotKind::PlanarSweep, 25) ? 0 : -1;
    default:
        return -1;
    }
}

bool ConsoleEnlarged(int i, int game) {
    switch (game) {
    case 0: return InRange(i, 0, 35);
    case 1: return InRange(i, 0, 24) || InRange(i, 30, 35) || InRange(i, 41, 43);
    case 2: return InRange(i, 0, 18) || InRange(i, 41, 46) || InRange(i, 54, 84);
    default: return false;
    }
}

} // namespace

std::uint8_t NodeSlot::LevelByte(const NodeSlot& slot) {
    const double r = std::round(slot.level);
    // Written as a negated range test so that NaN also gives 0. A level past the 32-bit range
    // gives 0 too, while 300 clamps to 255.
    if (!(r >= -2147483648.0 && r < 2147483648.0))
        return 0;
    return static_cast<std::uint8_t>(r < 0.0 ? 0.0 : r > 255.0 ? 255.0 : r);
}

std::uint8_t NodeSlotPanel::OpacityByte(float opacity) {
    if (!(opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    // Truncates instead of rounding: an opacity of 0.5 gives 127.
    return static_cast<std::uint8_t>(static_cast<double>(opacity) * 255.0);
}

// Opacity and two factor bytes are multiplied in fixed point, leaving the result in bits 16 to 23
// before the last shift. A factor of 255 counts as 256 so that it leaves the opacity unchanged.
// Opacity 127 with factors 128 and 255 gives 0x3F8000, which ends as alpha 63 (0x3F000000). The
// low 24 bits are always clear.
std::uint32_t NodeSlot::ComposeAlpha(const NodeSlot& slot, float opacity, std::uint8_t a, std::uint8_t b) {
    std::uint32_t e = NodeSlotPanel::OpacityByte(opacity);
    e *= a == 255 ? 256u : a;
    e *= b == 255 ? 256u : b;
    if (slot.levelAlpha && Engine::Core::CurrentGame() != 0) {
        // The level either scales the alpha or merely switches it off at 0. Multiplying by it
        // stands in for the shift by 8, and the largest product, 0xFF0000 * 255, still fits 32
        // bits; its alpha is 254, not 255.
        const std::uint32_t g = LevelByte(slot);
        if (slot.levelMultiply)
            return (e * g) & 0xFF000000u;
        if (g == 0)
            return 0;
    }
    return (e & 0xFFFF0000u) << 8;
}

// Equals ComposeAlpha with both factor bytes at 255.
std::uint32_t NodeSlot::LayerAlpha(const NodeSlot& slot, float opacity) {
    const std::uint32_t f = NodeSlotPanel::OpacityByte(opacity);
    if (slot.levelAlpha && Engine::Core::CurrentGame() != 0) {
        const std::uint32_t g = LevelByte(slot);
        if (slot.levelMultiply)
            return (f * 65536u * g) & 0xFF000000u;
        return g != 0 ? f << 24 : 0u;
    }
    return f << 24;
}

std::uint32_t NodeSlot::GlowColour(const NodeSlot& slot, float opacity) {
    const std::uint32_t k = ComposeAlpha(slot, opacity, LevelByte(slot), slot.glowFactor);
    // Half the alpha goes into each of the three colour bytes: alpha 0xC8 gives 0xC8646464. The OR
    // needs the low bytes clear, as ComposeAlpha leaves them.
    return k | (k >> 25) * 0x010101u;
}

bool NodeSlotPanel::HasTwinGauges(const NodeSlotPanel& panel) {
    if (Engine::Core::CurrentGame() != 1)
        return false;
    constexpr struct {
        int slot;
        std::int8_t image;
    } Twins[] = {{1, 25}, {3, 28}, {30, 25}, {32, 28}, {33, 30}, {35, 33}};
    for (const auto& t : Twins)
        if (!SlotIs(panel, t.slot, SlotKind::PlanarSweep, t.image))
            return false;
    return true;
}

// Packs the drawn slots to the front of the list, so the first null ends it unless the list is
// full.
void RenderManagerNode::CollectSlots(const SlotPanel& panel, const Slot* (&out)[SlotRoom]) {
    std::fill(std::begin(out), std::end(out), nullptr);
    const bool twin = SlotPanel::HasTwinGauges(panel);
    std::size_t n = 0;
    // The value -0.5 is exact in binary, so the equality test is reliable for a gauge set to it.
    auto hiddenTwin = [](const Slot& s) {
        return s.kind == static_cast<std::uint32_t>(SlotKind::PlanarSweep) && s.value == -0.5f;
    };
    auto append = [&](int j, bool twinHides) {
        const Slot* s = panel.slots[j].get();
        if (s && s->visible && !(twinHides && hiddenTwin(*s)))
            out[n++] = s;
    };
    const int limit = std::min(SlotLimit(Engine::Core::CurrentGame()), SlotRoom);
    for (int j = 0; j < limit; ++j) {
        // With twin gauges the order becomes 0, 1, 30, 33, 2, 3 and so on, which draws 30 and 33
        // before slot 2. The skip below keeps them from being listed a second time.
        if (twin && j == 2) {
            append(30, false);
            append(33, true);
        }
        if (twin && (j == 30 || j == 33))
            continue;
        append(j, twin && j >= 33 && j <= 35);
    }
}

RenderManagerNode::SlotRect RenderManagerNode::SlotScreenRect(const SlotScreen& screen, const Slot& slot,
                                                              const SlotPanel& panel) {
    const int game = Engine::Core::CurrentGame();
    const double width = screen.width;
    const double height = screen.height;
    // Horizontal fractions scale with the height, not the width, so slots keep their shape on wide
    // screens. A height of 1080 gives 1440 in the third game and 1350 in the others.
    const double unitX = game == 2 ? height * 4.0 / 3.0 : height / 0.8;
    const double baseX = static_cast<double>(panel.origin[0]) * width + screen.offsetX;
    const int index = SlotIndexOf(panel, slot);
    // The share of the spare width placed to the left of the slot. At 1920 x 1080 in the second
    // game the spare is 570, so a slot 27 centred at 0.5 moves its group right by 285 pixels; 0
    // leaves a slot at the panel's origin.
    double g = 0.0;
    if ((game == 1 || game == 2) && panel.slots[27] && CentredOnSlot27(index, game))
        g = static_cast<double>(panel.slots[27]->x) + static_cast<double>(panel.slots[27]->w) * 0.5;
    double x = (width - unitX) * g + baseX + static_cast<double>(slot.x) * unitX;
    double w = static_cast<double>(slot.w) * unitX;
    double y = (static_cast<double>(slot.y) + panel.origin[1]) * height + screen.offsetY;
    double h = static_cast<double>(slot.h) * height;
    if (Engine::Config::CurrentSettings().game.hudLayout == 1 && ConsoleEnlarged(index, game)) {
        const int anchorIndex = ConsoleAnchor(panel, game);
        if (anchorIndex >= 0) {
            // Never null here: ConsoleAnchor returns an index only after SlotIs has found that
            // slot.
            const Slot& anchor = *panel.slots[anchorIndex];
            const double ax = static_cast<double>(anchor.x) * unitX + baseX;
            const double ay = (static_cast<double>(anchor.y) + panel.origin[1]) * height + screen.offsetY;
            // Scales positions by 1.05 about the anchor, then shifts the group by 45 and 22.5
            // pixels at 1920 x 1080. The anchor is slot 0 or 1, which is never centred on slot 27,
            // so its own corner moves by the shift alone.
            x = (x - ax) * 1.05 + ax + width * 0.0234375;
            y = (y - ay) * 1.05 + ay + height / 48.0;
            w *= 1.05;
            h *= 1.05;
        }
    }
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h), 1.0f};
}

} // namespace vur::ziz
