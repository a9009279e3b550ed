// The rows of the natives that drive what an object shows: its particle system and effect-set timelines,
// the world view's camera, field of view and projection with the letterbox and the pulsing highlight, the
// visual record's flags and reference objects, query flags, texture parameters and the contact setting,
// and the lines, glyphs and text effects of a text visual.
// Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows ParticleRows();
NativeRows EffectTimelineRows();
NativeRows WorldViewRows();
NativeRows VisualLinkRows();
NativeRows TextVisualRows();

} // namespace Engine::AI::Natives
