// Seeds of the effect shape section (fuzz/targets/effect_shape.cpp): every version, with and without the
// path mode, and a section cut inside its groups.
#include "seeds/SeedWriter.h"
#include "support/EffectShapeKit.h"

#include <string>

namespace Karnwick::Fuzz {

void WriteEffectShapeSeeds(SeedWriter& out) {
    Engine::FX::EffectShape::Parameters p;
    p.billboardSize = 0.05f;
    p.maxLevel = 3;
    p.jitter = 0.5f;
    p.groups[2].materialSlot = 2;
    p.pathMode = 1;
    p.pathNetworkKey = 0x0C000001u;
    for (std::uint32_t version = 0; version <= 10; ++version)
        out.AddWhole("effect_shape", "v" + std::to_string(version),
                     Karnwick::Testing::ModifierSections::EffectShape(p, version));
    auto cut = Karnwick::Testing::ModifierSections::EffectShape(p, 5);
    cut.resize(cut.size() - 10);
    out.AddWhole("effect_shape", "cut-groups", cut);
}

} // namespace Karnwick::Fuzz
