/*
 * Saves two pieces of global halo state on construction and writes them back on destruction; the
 * modifiers made in between all share one material.
 */
#include "support/HaloModifierKit.h"

#include "core/config/Settings.h"
#include "render/scene/ModifierPayloads.h"
#include "support/ModifierRecords.h"
#include "world/objects/GameObject.h"

#include <memory>

namespace Karnwick::Testing {

namespace C = Engine::World::Components;

HaloModifierKit::HaloModifierKit()
    : occlusionWas_(Engine::Config::CurrentSettings().video.haloOcclusionEnabled),
      flickerWas_(Engine::Render::HaloRandomState()) {
    sprite.layers.resize(1);
}

HaloModifierKit::~HaloModifierKit() {
    Engine::Config::CurrentSettings().video.haloOcclusionEnabled = occlusionWas_;
    Engine::Render::HaloRandomState() = flickerWas_;
}

C::Modifier& HaloModifierKit::Add(vur::ziz::GameObject& object, std::uint32_t flags) {
    C::Modifier& m = AttachRecord(object, 32, flags, std::make_shared<C::HaloController>());
    // Points into the kit itself, so the kit must outlive any use of the modifier.
    m.resourceSlot = &sprite;
    return m;
}

// The payload is dereferenced unchecked, so pass only modifiers that carry a halo record.
C::HaloController& HaloModifierKit::Record(C::Modifier& modifier) {
    return *C::PayloadAs<C::HaloController>(modifier);
}

void HaloModifierKit::Occlusion(bool on) {
    Engine::Config::CurrentSettings().video.haloOcclusionEnabled = on;
}

} // namespace Karnwick::Testing
