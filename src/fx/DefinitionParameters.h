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

// The float fields scripts set by number (0 to 34): the shape's offset y, extents, speeds, angles, sizes
// and radii; the life, fade-out and fade-in ranges; the grow factor; gravity, drag, floor and ceiling;
// the first rotation ranges; the base rate; then the force field (32 its type byte, 33 and 34 its two
// parameters). Null for 32 and for any number outside 0..34.
inline constexpr std::int32_t ScriptParameterCount = 35;
inline constexpr std::int32_t ScriptParameterFieldType = 32;
float* ScriptParameterField(Particles::Definition& definition, std::int32_t number);

} // namespace Engine::FX
