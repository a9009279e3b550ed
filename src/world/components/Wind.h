// Wind sources and the wind state.
#pragma once

#include "core/StepPasses.h"

namespace Engine::FX::Wind {

struct WindState;

// Replaces the wind state, freeing the old one; null frees it.
void Reset(WindState* state);
// Clears the sources' accumulators, gathers the listed worlds' objects and updates each source.
void UpdatePass(Core::WindPass& pass);

} // namespace Engine::FX::Wind
