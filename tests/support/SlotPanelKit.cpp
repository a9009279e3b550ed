/*
 * Fills slot panels with fixed arrangements and switches the global game index and HUD layout for
 * a scope. The arrangements go through PutSlot, which makes a fresh slot each time; slots that are
 * not named keep what they had.
 */
#include "support/SlotPanelKit.h"

#include "core/AppState.h"
#include "core/config/Settings.h"

#include <memory>

namespace Karnwick::Testing {

using vur::ziz::NodeSlot;
using vur::ziz::SlotKind;

NodeSlot& PutSlot(vur::ziz::NodeSlotPanel& panel, int i, SlotKind kind, float x, float y, float w, float h,
                  std::int8_t imageA) {
    // Assigning the new slot destroys the old one, so references from an earlier PutSlot for the
    // same index dangle.
    panel.slots[i] = std::make_unique<NodeSlot>();
    NodeSlot& s = *panel.slots[i];
    s.kind = static_cast<std::uint32_t>(kind);
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.imageA = imageA;
    s.visible = 1;
    return s;
}

void PutMainGroup(vur::ziz::NodeSlotPanel& panel, int game) {
    if (game == 0) {
        PutSlot(panel, 1, SlotKind::MeterBar, 0.1f, 0.05f, 0.3f, 0.04f, 0);
        PutSlot(panel, 0, SlotKind::WedgeSweep, 0.02f, 0.02f, 0.08f, 0.1f, 3);
        return;
    }
    PutSlot(panel, 0, SlotKind::Image, 0.02f, 0.02f, 0.1f, 0.1f, 1);
    // Only the partner's index depends on the game here: slot 1 for game 1, slot 41 for any other
    // nonzero value.
    PutSlot(panel, game == 1 ? 1 : 41, SlotKind::PlanarSweep, 0.05f, 0.05f, 0.06f, 0.08f, 25);
}

void PutTwinGauges(vur::ziz::NodeSlotPanel& panel) {
    constexpr struct {
        int slot;
        std::int8_t image;
    } Twins[] = {{1, 25}, {3, 28}, {30, 25}, {32, 28}, {33, 30}, {35, 33}};
    // x follows the slot number, so no two gauges share a position: slot 3 sits at 0.03, slot 30
    // at 0.3.
    for (const auto& t : Twins)
        PutSlot(panel, t.slot, SlotKind::PlanarSweep, 0.01f * t.slot, 0.1f, 0.05f, 0.05f, t.image);
}

// The old values are read before the body overwrites them. Nested scopes must end in reverse order
// to restore them properly.
HudScope::HudScope(int game, int hudLayout)
    : savedGame_(Engine::Core::App().gameIndex),
      savedLayout_(Engine::Config::CurrentSettings().game.hudLayout) {
    Engine::Core::App().gameIndex = game;
    Engine::Config::CurrentSettings().game.hudLayout = hudLayout;
}

HudScope::~HudScope() {
    Engine::Core::App().gameIndex = savedGame_;
    Engine::Config::CurrentSettings().game.hudLayout = savedLayout_;
}

} // namespace Karnwick::Testing
