/*
 * Hands a modifier's section bytes to the reader that belongs to its kind. One entry point serves
 * the effect kinds, the other the water surface, the floater and the wind source. Both pass the
 * caller's cursor on by reference, so the kind's reader advances it directly, and both answer
 * false for a kind they do not list.
 */
#include "world/components/payloads/LaterKinds.h"

#include "world/components/framework/Modifier.h"
#include "world/components/framework/ObjectEffectHooks.h"

namespace Engine::World::Components {

bool ReadOwnKindSection(Modifier& modifier, bool fullLayout, const std::uint8_t*& cursor,
                        const std::uint8_t* end, vur::ziz::GameObject* owner, std::vector<std::uint32_t>&) {
    if (modifier.kind == FixedRateEffectKind) {
        auto* shape = PayloadAs<FX::EffectShape::Parameters>(modifier);
        return shape && FX::EffectShape::ReadSection(*shape, cursor, end);
    }
    if (modifier.kind != FX::EffectSets::ControllerKind)
        return false;
    auto* controller = PayloadAs<FX::EffectSets::Controller>(modifier);
    // The controller's reader takes the layout flag in the opposite sense: fullLayout true is
    // passed on as false.
    if (!controller || !controller->ReadSection(owner, !fullLayout, cursor, end))
        return false;
    // Assigned, not or-ed: bits set earlier are dropped once the section has been read.
    modifier.flags = ModifierActive;
    return true;
}

bool ReadEnvironmentSection(Modifier& m, const std::uint8_t*& cursor, const std::uint8_t* end) {
    // The cases below dereference the payload without a check of their own, so an empty one has to
    // be refused here.
    if (!m.payload)
        return false;
    switch (m.kind) {
    case 21:
        return FX::Water::ReadSection(*PayloadAs<FX::Water::Surface>(m), cursor, end);
    case 24:
        return FX::Water::ReadFloaterSection(*PayloadAs<FX::Water::Floater>(m), cursor, end);
    case 27:
        return FX::Wind::ReadSection(*PayloadAs<FX::Wind::Controller>(m), cursor, end);
    default:
        return false;
    }
}

} // namespace Engine::World::Components
