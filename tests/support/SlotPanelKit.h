// HUD slot panels for tests: the arrangement each game's console layout enlarges, the second game's twin
// gauges, and a scope that sets the game index and the HUD layout and puts both back.
#pragma once

#include "render/nodes/NodeSlots.h"

#include <cstdint>

namespace Karnwick::Testing {

// Sets slot i of the panel (replacing one there) with a kind, a rectangle in panel units and imageA.
vur::ziz::NodeSlot& PutSlot(vur::ziz::NodeSlotPanel& panel, int i, vur::ziz::SlotKind kind, float x, float y,
                            float w, float h, std::int8_t imageA);
// The slots that make the game's main group (its console-layout anchor and partner) at the panel origin.
void PutMainGroup(vur::ziz::NodeSlotPanel& panel, int game);
// The second game's six twin-gauge slots (planar sweeps 1, 3, 30, 32, 33, 35 with their images).
void PutTwinGauges(vur::ziz::NodeSlotPanel& panel);

class HudScope {
public:
    // hudLayout 0 "pc", 1 "console".
    HudScope(int game, int hudLayout);
    ~HudScope();
    HudScope(const HudScope&) = delete;
    HudScope& operator=(const HudScope&) = delete;

private:
    int savedGame_;
    std::int32_t savedLayout_;
};

} // namespace Karnwick::Testing
