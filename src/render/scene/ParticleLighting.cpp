/*
 * Turns three bits of a particle system's effect flags into the yes-or-no arguments of
 * ObjectLightColour and keeps the second member of its result; game 0 returns 0 before the lights
 * are looked at.
 */
#include "render/scene/ParticleLighting.h"

#include "core/AppState.h"
#include "render/scene/AmbientLight.h"

namespace Engine::Render {

std::uint32_t ParticleLightColour(std::span<const WorldLight> lights, const vur::ziz::GameObject& object,
                                  const Math::Vec3& position, std::uint32_t effectFlags) {
    if (Core::CurrentGame() == 0)
        return 0;
    const auto bit = [effectFlags](int b) { return ((effectFlags >> b) & 1u) != 0; };
    return ObjectLightColour(lights, object, position, bit(ParticleLightRequest::Flags),
                             bit(ParticleLightRequest::Colour), bit(ParticleLightRequest::FocusObject), 0)
        .second;
}

} // namespace Engine::Render
