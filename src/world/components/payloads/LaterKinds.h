// The payloads of the kinds whose behaviour and section layouts belong to their own code (chain
// deformations, water, wind, effect modifiers and sets, segment chains; wave deformers, trails, camera
// zones, tethers, hanging chains, follow chains, model instances, the pendulum kinds and the keyed
// curves live in their own folders). Until that code exists each payload is an empty record that is
// made, copied and released like the others, and each section reader refuses its section, so an object
// that carries one fails to load with the usual message instead of misreading the bytes that follow.
#pragma once

#include "fx/effectsets/Controller.h" // kind 47
#include "world/components/camerazones/ZoneRecords.h"
#include "world/components/chaindeform/ChainDeformation.h"
#include "world/components/followchain/ObjectGroup.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/tether/Tether.h"
#include "world/components/trails/Trail.h"
#include "world/components/water/Water.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/components/wind/Wind.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX {
// Kind 11. The effects pass advances the phase by the rate for every 1/30 s of step time, keeping the
// remainder in the accumulator.
struct EffectModifier {
    std::uint8_t active = 0;
    double accumulator = 0.0;
    float phase = 0.0f;
    float rate = 0.0f;
    std::uint32_t scriptValue = 0; // set by scripts only
};
} // namespace Engine::FX

namespace Engine::World::Components {

struct Modifier;
// The section reader of a kind whose layout belongs to that kind's own code (kinds 11, 21, 24, 27,
// 29, 47, 48). Kind 47 goes to its effect-set controller (and leaves the modifier's flag word exactly
// active); the others refuse (false) until their kinds are built.
bool ReadOwnKindSection(Modifier& modifier, bool fullLayout, const std::uint8_t*& cursor,
                        const std::uint8_t* end, vur::ziz::GameObject* owner,
                        std::vector<std::uint32_t>& keys);
// The sections of the wind source (27), the water surface (21) and the floater (24); false when the
// section is cut short or the modifier holds no payload.
bool ReadEnvironmentSection(Modifier& modifier, const std::uint8_t*& cursor, const std::uint8_t* end);

} // namespace Engine::World::Components
