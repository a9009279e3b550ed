// The selected object's three-link controller (move the object, its links follow; the kept position), its
// kind-23 effect controllers' parameters by the controller's key, and its bone trails (switch them, set
// their style, share another object's trail graphic). Every row puts the selection back to the running
// pair; a selection that is not live changes nothing and reads zero.
#include "ai/natives/Adapter.h"
#include "ai/natives/components/ComponentNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "fx/EffectParameters.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierLookup.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/threelink/ThreeLinkController.h"
#include "world/components/trails/Trail.h"

#include <cmath>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using vur::ziz::GameObject;
namespace C = World::Components;

// An attached object moves only while its chain of parents is whole (brought up to date first).
void MoveThreeLinkObject(Vec3 position, Selected selected) {
    GameObject* o = Objects::Live(selected);
    if (!o || !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
        (Objects::IsAttached(*o) && !o->UpdateAttachmentChain()))
        return;
    o->worldTransform.matrix.SetTranslation(position);
    o->worldTransform.flags.hasTranslation = 1;
    o->UpdateLocalFromWorld();
    if (C::ThreeLinkController* c = C::FindThreeLinkController(*o))
        C::ThreeLinkControllerStep(*c, *o);
}

// The object's own pose as the controller recorded it after animation playback.
Vec3 GetThreeLinkPosition(Selected selected) {
    GameObject* o = Objects::Live(selected);
    const C::ThreeLinkController* c = o ? C::FindThreeLinkController(*o) : nullptr;
    return c ? c->poses[2].matrix.Translation() : Vec3{};
}

C::GeneratedSurfaceController* EffectControllerOf(const Selected& selected, std::int32_t key) {
    GameObject* o = Objects::Live(selected);
    C::Modifier* m = o ? World::FindModifierEntry(o, 23, 0, key) : nullptr;
    return m ? C::PayloadAs<C::GeneratedSurfaceController>(*m) : nullptr;
}

void SetEffectParameter(std::int32_t key, std::int32_t number, float value, Selected selected) {
    C::GeneratedSurfaceController* c = EffectControllerOf(selected, key);
    if (c && static_cast<std::uint32_t>(number) <= 12)
        FX::EffectParameters::SetParameter(*c, static_cast<std::uint32_t>(number), BitsOf(value));
}

void SetEffectSecondaryParameter(std::int32_t key, std::int32_t number, std::int32_t value,
                                 Selected selected) {
    if (C::GeneratedSurfaceController* c = EffectControllerOf(selected, key))
        FX::EffectParameters::SetSecondaryParameter(*c, static_cast<std::uint32_t>(number),
                                                    static_cast<std::uint32_t>(value));
}

// The object and, when it groups children (flag 0x2), each of its child objects.
template <class Fn> void ForObjectAndChildren(GameObject& o, Fn&& fn) {
    fn(o);
    if (!(o.flagWord & vur::ziz::ObjectFlags::Animated))
        return;
    for (GameObject* child : o.childObjects)
        if (GameObject* live = World::Objects::LivePointer(child))
            fn(*live);
}

void SwitchTrails(std::int32_t trailId, bool enabled, Selected selected) {
    if (GameObject* o = Objects::Live(selected))
        ForObjectAndChildren(*o, [&](GameObject& x) { C::SetTrailEnabled(&x, trailId, enabled); });
}

void SetTrailsEnabled(std::int32_t trailId, std::int32_t enabled, Selected selected) {
    if (GameObject* o = Objects::Live(selected))
        ForObjectAndChildren(*o, [&](GameObject& x) {
            if (x.animation.aiEnabled)
                C::SetTrailStyle(&x, trailId, enabled != 0 ? 1 : 0);
        });
}

void ShareTrailGraphic(ObjectArg source, Selected selected) {
    GameObject* o = Objects::Live(selected);
    GameObject* from = Objects::Live(source);
    if (o && from && from->animation.aiEnabled)
        C::CopyTrailGraphic(o, from);
}

constexpr NativeRow TrailAndLinkTable[] = {
    Row<SwitchTrails, Selection::Reset>(15700),
    Row<SetEffectParameter, Selection::Reset>(15736),
    Row<SetEffectSecondaryParameter, Selection::Reset>(15737),
    Row<ShareTrailGraphic, Selection::Reset>(15866),
    Row<SetTrailsEnabled, Selection::Reset>(15867),
    Row<MoveThreeLinkObject, Selection::Reset>(15900),
    Row<GetThreeLinkPosition, Selection::Reset>(15902),
};

} // namespace

NativeRows TrailAndLinkRows() {
    return TrailAndLinkTable;
}

} // namespace Engine::AI::Natives
