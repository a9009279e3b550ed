// The timelines of effect sets (kind-47 controllers) that scripts play and stop: on the selected object's
// own last controller (while its script is switched on) or on the controller of its effect root's child in
// a slot. Every row puts the selection back to the running pair; a missing controller or timeline changes
// nothing and reads 0.
#include "ai/natives/Adapter.h"
#include "ai/natives/objects/ObjectTarget.h"
#include "ai/natives/visual/VisualNativeRows.h"

#include "fx/effectsets/Controller.h"
#include "world/components/framework/Modifier.h"

#include <cstdint>
#include <memory>

namespace Engine::AI::Natives {
namespace {

using FX::EffectSets::Controller;
using FX::EffectSets::Timeline;

constexpr std::uint32_t EffectSetModifierKind = 47;
constexpr float NaturalSpeed = -1.0f;

// The selected object's own last kind-47 controller, kept alive for the call; empty without one.
std::shared_ptr<Controller> OwnController(const Selected& selected) {
    vur::ziz::GameObject* o = Objects::Live(selected);
    if (!o || !o->animation.aiEnabled)
        return nullptr;
    World::Components::Modifier* m = World::Components::LastOfKind(o->modifiers, EffectSetModifierKind);
    return m && m->payload ? std::static_pointer_cast<Controller>(m->payload) : nullptr;
}

std::shared_ptr<Controller> ChildController(const Selected& selected, std::int32_t slot) {
    Controller* c = FX::FindEffectControllers(Objects::Live(selected), static_cast<std::uint32_t>(slot));
    return c ? c->weak_from_this().lock() : nullptr;
}

void Stop(const std::shared_ptr<Controller>& controller, std::int32_t timeline) {
    if (!controller)
        return;
    if (Timeline* t = controller->FindTimeline(timeline))
        controller->StopTimeline(*t);
}

void PlayEffectTimeline(std::int32_t timeline, Selected selected) {
    if (const auto c = OwnController(selected))
        c->PlayTimeline(timeline, NaturalSpeed);
}

void StopEffectTimeline(std::int32_t timeline, Selected selected) {
    Stop(OwnController(selected), timeline);
}

std::int32_t IsEffectTimelinePlaying(std::int32_t timeline, Selected selected) {
    const auto c = OwnController(selected);
    return c && c->IsTimelinePlaying(timeline) ? 1 : 0;
}

void PlayChildEffectTimeline(std::int32_t slot, std::int32_t timeline, Selected selected) {
    if (const auto c = ChildController(selected, slot))
        c->PlayTimeline(timeline, NaturalSpeed);
}

void StopChildEffectTimeline(std::int32_t slot, std::int32_t timeline, Selected selected) {
    Stop(ChildController(selected, slot), timeline);
}

void PlayChildEffectTimelineIn(std::int32_t slot, std::int32_t timeline, float seconds, Selected selected) {
    if (const auto c = ChildController(selected, slot))
        c->PlayTimeline(timeline, seconds);
}

constexpr NativeRow EffectTimelineTable[] = {
    Row<PlayEffectTimeline, Selection::Reset>(15869),
    Row<StopEffectTimeline, Selection::Reset>(15873),
    Row<IsEffectTimelinePlaying, Selection::Reset>(15874),
    Row<PlayChildEffectTimeline, Selection::Reset>(15876),
    Row<StopChildEffectTimeline, Selection::Reset>(15879),
    Row<PlayChildEffectTimelineIn, Selection::Reset>(15881),
};

} // namespace

NativeRows EffectTimelineRows() {
    return EffectTimelineTable;
}

} // namespace Engine::AI::Natives
