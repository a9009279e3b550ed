// Wind sources and the wind state.
#pragma once

#include "core/StepPasses.h"

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Wind {

struct WindState;

// Replaces the wind state, freeing the old one; null frees it.
void Reset(WindState* state);
// Resets the object's wind record (its two shared parts and its state byte) when it has one.
void ResetObjectState(vur::ziz::GameObject* object);
// Whether the wind registry exists (wind sources can only be bound then). It does not until the wind
// kinds are built.
bool IsInitialized();
// Clears the sources' accumulators, gathers the listed worlds' objects and updates each source.
void UpdatePass(Core::WindPass& pass);

} // namespace Engine::FX::Wind
