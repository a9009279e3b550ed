// The colour modulation of the display pass: a mode and three values chosen from the frame's post
// effects.
#pragma once

#include "fx/PostProcessBlock.h"

#include <cstdint>

namespace Engine::Render {

struct ColorModulation {
    std::uint32_t mode = 0;
    float values[3] = {};
};

// basic (water present) sets mode 1; full (heat present) or any colour-changing post effect sets mode 4.
// The values come from the effects in a fixed order, a later one overwriting an earlier one.
void ResolveColorModulation(ColorModulation& out, const FX::PostProcessBlock& post, bool forceBasic,
                            bool forceFull);

} // namespace Engine::Render
