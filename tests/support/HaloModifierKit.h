// Halo modifiers (kind 32) for the renderers' tests: each shows the kit's sprite material (one layer) and
// carries a halo record the test may change. The kit puts back the halo occlusion setting and the halos'
// flicker state on leaving; the modifiers belong to their objects.
//
//   HaloModifierKit halos;
//   halos.Occlusion(false);
//   Modifier& m = halos.Add(object);
//   halos.Record(m).field10 = 0; // no pull toward the camera
#pragma once

#include "render/Material.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Karnwick::Testing {

class HaloModifierKit {
public:
    HaloModifierKit();
    ~HaloModifierKit();
    HaloModifierKit(const HaloModifierKit&) = delete;
    HaloModifierKit& operator=(const HaloModifierKit&) = delete;

    // A halo modifier appended to the object's list, owned by it, with the given flag word.
    Engine::World::Components::Modifier& Add(vur::ziz::GameObject& object,
                                             std::uint32_t flags = Engine::World::Components::ModifierActive);
    static Engine::World::Components::HaloController& Record(Engine::World::Components::Modifier& modifier);
    // The "halo_occlusion_enabled" setting.
    void Occlusion(bool on);

    Engine::Render::Material sprite;

private:
    bool occlusionWas_ = true;
    std::uint32_t flickerWas_ = 0;
};

} // namespace Karnwick::Testing
