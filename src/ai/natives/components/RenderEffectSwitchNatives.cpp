// Switching and triggering the selected object's kind-28 render effects by id: a palette fade's state and
// suspension, a burst's toggle and finish bytes, a dissolve's flags and phases, or the flag record's flag
// word. Every row puts the selection back to the running pair; an object whose script is switched off or
// without an effect of the id changes nothing.
#include "ai/natives/Adapter.h"
#include "ai/natives/components/ComponentNativeRows.h"
#include "ai/natives/components/RenderEffects.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "core/AppState.h"
#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/PaletteFade.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using RenderEffects::EffectOf;
using World::Components::FxController;

void SwitchPaletteFade(FX::PaletteFade::Effect& fade, std::int32_t which, std::uint32_t bit, bool on) {
    switch (which) {
    case 0:
        fade.state = 2 * bit + ((fade.state & ~2u) != 0 ? 1 : 0);
        break;
    case 1:
        fade.suspended = static_cast<std::uint8_t>(bit);
        break;
    case 2:
        fade.state = bit + (fade.state > 1 ? 2 : 0);
        break;
    case 3:
    case 4:
        fade.suspended = 0;
        fade.state = on ? 1 : 0;
        fade.finishRequested = on ? 0 : 1;
        break;
    default:
        break;
    }
}

// Toggles 0 to 2 are the request bytes (the third also starts the burst); the fourth byte finishes it.
void SwitchBurst(FX::Burst::Record& burst, std::int32_t which, std::uint32_t bit, bool on) {
    if (which >= 0 && which <= 2) {
        burst.requests[which] = static_cast<std::uint8_t>(bit);
    } else if (which == 3 || which == 4) {
        burst.requests[0] = 0;
        burst.requests[2] = on ? 1 : 0;
        burst.fire = on ? 0 : 1;
    }
}

void SwitchDissolve(FX::Dissolve::Controller& dissolve, std::int32_t which, std::uint32_t bit, bool on) {
    const auto b = static_cast<std::uint8_t>(bit);
    switch (which) {
    case 0:
        dissolve.glowFirstPalette = b;
        break;
    case 1:
        dissolve.emitFlag = b;
        break;
    case 2:
        dissolve.noFinalBurst = b;
        break;
    case 3:
    case 4:
        if (Core::CurrentGame() == 0)
            break;
        dissolve.emitFlag = 0;
        dissolve.glowFirstPalette = 0;
        dissolve.noFinalBurst = on ? 1 : 0;
        dissolve.fadingOut = on ? 0 : 1;
        break;
    default:
        break;
    }
}

// Which 0, 1 and 2 set flag 2, 8 and 1 of the flag record's word; 3 and 4 make it 1 (on) or 4.
void SwitchFlagWord(std::uint32_t& word, std::int32_t which, std::uint32_t bit, bool on) {
    constexpr std::uint32_t FlagOf[3] = {2, 8, 1};
    if (which >= 0 && which <= 2)
        word = (word & ~FlagOf[which]) | (bit ? FlagOf[which] : 0);
    else if (which == 3 || which == 4)
        word = on ? 1 : 4;
}

void SetRenderEffectSwitch(std::int32_t id, std::int32_t which, std::int32_t value, Selected selected) {
    if (Core::CurrentGame() == 0 && which > 2)
        return;
    FxController* fx = EffectOf(selected, id);
    if (!fx)
        return;
    const std::uint32_t bit = static_cast<std::uint32_t>(value) & 1u;
    const bool on = value != 0;
    if (fx->d)
        SwitchPaletteFade(*fx->d, which, bit, on);
    else if (fx->c)
        SwitchBurst(*fx->c, which, bit, on);
    else if (fx->a && fx->a->dissolve)
        SwitchDissolve(*fx->a->dissolve, which, bit, on);
    else if (fx->b)
        SwitchFlagWord(fx->b->values[0], which, bit, on);
}

void TriggerRenderEffect(std::int32_t id, std::int32_t action, Selected selected) {
    FxController* fx = EffectOf(selected, id);
    if (!fx)
        return;
    if (fx->c) {
        fx->c->requests[0] = fx->c->requests[1] = 0;
        fx->c->requests[2] = 1;
        fx->c->fire = 0;
        return;
    }
    if (Core::CurrentGame() != 0 || !fx->a || fx->a->subKind != 0 || !fx->a->dissolve)
        return;
    FX::Dissolve::Controller& d = *fx->a->dissolve;
    switch (action) {
    case 0:
        d.state = FX::Dissolve::StartRequested;
        break;
    case 1:
        d.glowPhase = 1;
        break;
    case 2:
        d.dimPhase = 1;
        break;
    case 3:
        d.dimPhase = 3;
        break;
    case 4:
        d.glowPhase = 4;
        break;
    default:
        break;
    }
}

constexpr NativeRow RenderEffectSwitchTable[] = {
    Row<SetRenderEffectSwitch, Selection::Reset>(15743),
    Row<TriggerRenderEffect, Selection::Reset>(15744),
};

} // namespace

NativeRows RenderEffectSwitchRows() {
    return RenderEffectSwitchTable;
}

} // namespace Engine::AI::Natives
