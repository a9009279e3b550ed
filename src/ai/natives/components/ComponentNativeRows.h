// The rows of the natives of the components: tethers (grab, swing in stages, rebind to another object) and
// hanging chains (grab, length, swing and its sounds, swing parameters and reads, the turn), and the
// modifier parameters of the selected object (switching kinds, script values, emitters, shadow and wind,
// effect-controller parameters), its three-link controller, its bone trails and the switches and triggers
// and parameters of its render effects.
// Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows TetherRows();
NativeRows ChainRows();
NativeRows ChainTurnRows();
NativeRows ModifierParameterRows();
NativeRows TrailAndLinkRows();
NativeRows RenderEffectSwitchRows();
NativeRows RenderEffectParameterRows();

} // namespace Engine::AI::Natives
