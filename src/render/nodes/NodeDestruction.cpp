/*
 * Undoes a node's lasting effects when it is destroyed. The destructor first restores the global
 * screen-effect state according to the kind of the node's sequence, then frees the panel's slots.
 */
#include "render/nodes/RenderManagerNode.h"

#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"

namespace vur::ziz {
namespace {

namespace Effects = Engine::FX::ScreenEffects;

// The diffusion a pinch leaves behind: on, 128 samples, strength 4 / 128 / 0.95.
constexpr float RestingDiffusionStrength = 0.032894738f;

// Puts back what a held screen-effect mode changed, while the screen effects run.
void ReleaseScreenEffectMode(const Effects::Sequence& mode) {
    // With the effects not running, the state is neither fetched nor changed.
    if (!Effects::ActiveFlag())
        return;
    Effects::State& state = Effects::CurrentState();
    switch (mode.kind) {
    case 1:
        state.switches[Effects::PinchCompanion] = 0;
        state.switches[Effects::Pinch] = 0;
        for (const std::uint32_t effect : {Effects::PinchCompanion, Effects::Pinch, Effects::ColourDiffusion})
            Effects::Unclaim(effect);
        // Diffusion is left switched on at its resting values, although its claim was just
        // released with the other two.
        state.diffusion.switchOn = 1;
        state.diffusion.secondStep = 128;
        state.diffusion.strength = RestingDiffusionStrength;
        break;
    case 2:
    case 3:
        Effects::SetSwitch(mode.kind == 2 ? Effects::MotionBlur : Effects::SpeedKillBlur, 0);
        Effects::SetOverlaySwitch(mode.savedOverlaySwitch);
        // Both blurs restore the overlay switch, but only kind 3 also puts back the three saved
        // overlay colours.
        if (mode.kind == 3)
            for (std::uint32_t i = 0; i < 3; ++i)
                Effects::SetOverlayColour(i, mode.savedOverlay[i]);
        break;
    default:
        break;
    }
}

} // namespace

RenderManagerNode::~RenderManagerNode() {
    ReleaseScreenEffectMode(sequence);
    sequence.kind = 0;
    DestroyParts(slotPanel);
}

void RenderManagerNode::DestroyParts(SlotPanel& panel) {
    // Frees the slots in index order and leaves null pointers in place, so a repeated call does
    // nothing.
    for (std::unique_ptr<Slot>& slot : panel.slots)
        slot.reset();
}

} // namespace vur::ziz
