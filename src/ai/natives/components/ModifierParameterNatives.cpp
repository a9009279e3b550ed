// Scripts tuning the selected object's modifiers: switching modifiers of a kind, the effect modifiers'
// and floaters' script values, starting effect-set emitters, shadow and wind-source parameters, and the
// tether's anchor, stretch, wind vectors and rebinding. Every row puts the selection back to the running
// pair; an object that is not live, or (for the kinds 11, 24 and 47 and the parameters) has no script,
// changes nothing and reads 0.
#include "ai/natives/Adapter.h"
#include "ai/natives/components/ComponentNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "core/AppState.h"
#include "fx/EffectShape.h"
#include "fx/effectsets/Controller.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierLookup.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/tether/Tether.h"
#include "world/components/water/Water.h"
#include "world/components/wind/Wind.h"

#include <cmath>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using vur::ziz::GameObject;
using World::Components::Modifier;

constexpr std::int32_t EveryChildSlot = 255;

// The selected object when it is live and its script is switched on.
GameObject* ScriptedObject(const Selected& selected) {
    GameObject* o = Objects::Live(selected);
    return o && o->animation.aiEnabled ? o : nullptr;
}

Modifier* LastOfKind(GameObject& object, std::uint32_t kind) {
    return World::Components::LastOfKind(object.modifiers, kind);
}

Modifier* FirstWithPayload(GameObject& object, std::uint32_t kind) {
    for (Modifier* m : object.modifiers)
        if (m && m->kind == kind && m->payload)
            return m;
    return nullptr;
}

// The later games read kind -1 as "every modifier of the kind given as the index".
void SetModifierState(std::int32_t kind, std::int32_t index, bool state, Selected selected) {
    GameObject* o = Objects::Live(selected);
    if (!o)
        return;
    if (kind == -1 && Core::CurrentGame() != 0) {
        kind = index;
        index = -1;
    }
    World::ForEachModifierOfKind(o, static_cast<std::uint32_t>(kind), index, state, EveryChildSlot);
}

void SetModifierStateWith(std::int32_t extra, std::int32_t kind, std::int32_t index, bool state,
                          Selected selected) {
    if (GameObject* o = Objects::Live(selected))
        World::ForEachModifierOfKind(o, static_cast<std::uint32_t>(kind), index, state, extra);
}

void SetParticleModifierValue(std::int32_t value, Selected selected) {
    GameObject* o = ScriptedObject(selected);
    if (!o)
        return;
    for (Modifier* m : o->modifiers)
        if (m && (m->kind & 0xFFFFFFu) == 11)
            if (auto* effect = World::Components::PayloadAs<FX::EffectShape::Parameters>(*m))
                effect->scriptValue = static_cast<std::uint32_t>(value);
}

void StartEffectEmitter(std::int32_t id, Selected selected) {
    GameObject* o = ScriptedObject(selected);
    Modifier* m = o ? LastOfKind(*o, 47) : nullptr;
    if (auto* controller = m ? World::Components::PayloadAs<FX::EffectSets::Controller>(*m) : nullptr)
        controller->StartEmitter(id);
}

// The floater's splash strength for the particle systems it is in.
void SetFloatingValue(std::int32_t value, Selected selected) {
    GameObject* o = ScriptedObject(selected);
    Modifier* m = o ? LastOfKind(*o, 24) : nullptr;
    if (auto* floater = m ? World::Components::PayloadAs<FX::Water::Floater>(*m) : nullptr)
        floater->pendingSplash = value;
}

// The level value x 255 in every byte of the shadow parameter word; 0 beyond the range of the level.
std::uint32_t ShadowLevelWord(float value) {
    const double level = static_cast<double>(value) * 255.0;
    const std::int64_t c = level >= -9.2e18 && level <= 9.2e18 ? static_cast<std::int64_t>(level) : 0;
    return (static_cast<std::uint32_t>(c) & 0xFFu) * 0x01010101u;
}

// Parameters 0, 1, 3, 4 and 5: the strength range, the gust bias, jitter and frequency.
void SetWindParameter(FX::Wind::Controller& wind, std::int32_t parameter, float value) {
    switch (parameter) {
    case 0:
        wind.minimumStrength = value;
        break;
    case 1:
        wind.maximumStrength = value;
        break;
    case 3:
        wind.gustBias = value;
        break;
    case 4:
        wind.gustJitter = value;
        break;
    case 5:
        wind.gustFrequency = value;
        break;
    default:
        break;
    }
}

// A selector record of kind 6: parameter 0 is its first value (the value truncated), parameter 1 its flag
// (the truncated value's lowest bit).
void SetEffectRecordParameter(GameObject& o, std::int32_t id, std::int32_t parameter, float value) {
    Modifier* m = World::FindModifierEntry(&o, 28, 0, id);
    auto* fx = m ? World::Components::PayloadAs<World::Components::FxController>(*m) : nullptr;
    if (!fx || !fx->a || fx->a->subKind != 6)
        return;
    const double v = value;
    const std::int32_t n = v > -2147483649.0 && v < 2147483648.0 ? static_cast<std::int32_t>(v) : 0;
    if (parameter == 0)
        fx->a->values[0] = static_cast<std::uint32_t>(n);
    else if (parameter == 1)
        fx->a->firstFlag = static_cast<std::uint8_t>(n & 1);
}

void SetModifierParameter(GameObject* o, std::int32_t kind, std::int32_t id, std::int32_t parameter,
                          float value) {
    if (!o || !o->animation.aiEnabled)
        return;
    if (kind == 28) {
        SetEffectRecordParameter(*o, id, parameter, value);
        return;
    }
    if (kind == 6) {
        Modifier* m = FirstWithPayload(*o, 6);
        if (auto* shadow =
                m ? World::Components::PayloadAs<Render::ShadowControllers::Controller>(*m) : nullptr)
            shadow->shadowParameter = ShadowLevelWord(value);
    } else if (kind == 27) {
        Modifier* m = FirstWithPayload(*o, 27);
        if (auto* wind = m ? World::Components::PayloadAs<FX::Wind::Controller>(*m) : nullptr)
            SetWindParameter(*wind, parameter, value);
    }
}

void SetModifierParameterFloat(std::int32_t kind, std::int32_t id, std::int32_t parameter, float value,
                               Selected selected) {
    SetModifierParameter(Objects::Live(selected), kind, id, parameter, value);
}

void SetModifierParameterInt(std::int32_t kind, std::int32_t id, std::int32_t parameter, std::int32_t value,
                             Selected selected) {
    SetModifierParameter(Objects::Live(selected), kind, id, parameter, static_cast<float>(value));
}

World::Components::Tether* SelectedTether(const Selected& selected) {
    return World::Components::FindTether(selected.object);
}

ObjectRef GetTetherTarget(Selected selected) {
    const World::Components::Tether* t = SelectedTether(selected);
    if (!t || !World::Objects::LivePointer(t->owner.get()))
        return {};
    return Objects::RefOf(World::Components::TetherAnchor(*t));
}

float GetTetherStretch(Selected selected) {
    const World::Components::Tether* t = SelectedTether(selected);
    return t ? World::Components::TetherStretch(*t) : 0.0f;
}

// The low and high wind force scales of the tether's points.
void SetTetherVectors(Vec3 first, Vec3 second, Selected selected) {
    if (World::Components::Tether* t = SelectedTether(selected)) {
        t->windScale = first;
        t->forceHigh = second;
    }
}

void RebindTethers(Selected selected) {
    GameObject* o = ScriptedObject(selected);
    if (!o || !(o->flagWord & vur::ziz::ObjectFlags::Behaviour))
        return;
    for (Modifier* m : o->modifiers)
        if (m && m->kind == 18)
            if (auto* t = World::Components::PayloadAs<World::Components::Tether>(*m))
                World::Components::RebindTether(*t, *m);
}

constexpr NativeRow ModifierParameterTable[] = {
    Row<SetModifierState, Selection::Reset>(8173),
    Row<SetModifierStateWith, Selection::Reset>(8174),
    Row<SetModifierParameterFloat, Selection::Reset>(8195, Game2),
    Row<SetModifierParameterInt, Selection::Reset>(8196, Game2),
    Row<SetParticleModifierValue, Selection::Reset>(8482),
    Row<GetTetherTarget, Selection::Reset>(15707),
    Row<GetTetherStretch, Selection::Reset>(15739),
    Row<SetTetherVectors, Selection::Reset>(15763),
    Row<RebindTethers, Selection::Reset>(15764),
    Row<StartEffectEmitter, Selection::Reset>(15871, Game2),
    Row<SetFloatingValue, Selection::Reset>(15872, Game0 | Game1),
    Row<SetFloatingValue, Selection::Reset>(19005, Game2),
};

} // namespace

NativeRows ModifierParameterRows() {
    return ModifierParameterTable;
}

} // namespace Engine::AI::Natives
