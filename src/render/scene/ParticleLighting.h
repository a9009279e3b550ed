// The light colour of a particle system at its emitter, which both renderers give its sprite quads as the
// colour they add or mix in: the lights ObjectLightColour finds there, asked for by the effect flags'
// bits 16, 24 and 25 (want flags, want colour, use the first focus object); the first game asks for none.
#pragma once

#include "core/math/Vector.h"
#include "render/scene/WorldLights.h"

#include <cstdint>
#include <span>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Render {

// The effect flag bits that ask for the lighting, in the order ObjectLightColour takes them.
namespace ParticleLightRequest {
inline constexpr int Flags = 16;
inline constexpr int Colour = 24;
inline constexpr int FocusObject = 25;
} // namespace ParticleLightRequest

// The packed colour of the lights at position; 0 when nothing is asked for.
std::uint32_t ParticleLightColour(std::span<const WorldLight> lights, const vur::ziz::GameObject& object,
                                  const Math::Vec3& position, std::uint32_t effectFlags);

} // namespace Engine::Render
