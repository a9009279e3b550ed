// The parameter words of a particle-system definition whose meaning is known, by number, and the named
// field each fills. Every other word stays by number only (Definition::Parameter) and nothing reads it:
// a loaded definition's shape, timing and motion records stay 0 until their numbers are known.
#pragma once

#include "fx/Particles.h"

#include <cstdint>

namespace Engine::FX {

struct NamedParameter {
    std::uint32_t number;
    float Particles::Definition::*field;
};

inline constexpr NamedParameter NamedParameters[] = {
    {520, &Particles::Definition::minimumRateFactor},
};

// Copies each named parameter word (a float) into its field.
void PlaceNamedParameters(Particles::Definition& definition);

} // namespace Engine::FX
