/*
 * Finds modifiers in an object's list by kind, position or a kind-specific id, and sets or clears
 * their suspended bit. FindModifierEntry either counts through the list or asks MatchesId, which
 * looks into the payload for the kinds whose id is stored there. ForEachModifierOfKind builds on
 * that search and, in the later games, also turns to a child object picked by slot. Both end in
 * SetModifierSuspended, which accepts null, so a failed search needs no separate handling.
 */
#include "world/components/framework/ModifierLookup.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "world/components/framework/Modifier.h"
#include "fx/render_effects/PaletteFade.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/objects/GameObject.h"

namespace Engine::World::Components {

void SetModifierSuspended(Modifier* modifier, bool on) {
    if (!modifier)
        return;
    if (!on) {
        modifier->flags &= ~ModifierSuspended;
        return;
    }
    if (modifier->kind == 15)
        if (auto* sound = PayloadAs<SpatialSoundController>(*modifier);
            sound && (sound->mode & SoundFirstListPlayed)) {
            // The closing list must be started before the run bits are cleared below, as it is
            // played from the same controller.
            if (!(sound->mode & SoundSideMode))
                Audio::Session::PlaySoundList(modifier->owner, *sound, 1);
            sound->mode &= ~SoundRunBits;
        }
    modifier->flags |= ModifierSuspended;
}

} // namespace Engine::World::Components

namespace Engine::World {
namespace {

using Components::Modifier;
using Components::PayloadAs;

constexpr std::uint32_t CarriesModifiers = vur::ziz::ObjectFlags::Behaviour;

// The first selector present, in the order b, d, c, a, decides alone. Besides its exact id, a
// negative id can name the sort of effect: -4 fits any b, and for a with subKind 2 it is -1 - 2 =
// -3.
bool MatchesFx(const Components::FxController& fx, std::int32_t id) {
    const auto is = [id](std::uint32_t first, std::int32_t negative) {
        return id == static_cast<std::int32_t>(first) || (id < 0 && id == negative);
    };
    if (fx.b)
        return is(fx.b->selector, -4);
    if (fx.d)
        return is(fx.d->id, fx.d->mode != 0 ? -6 : -5);
    if (fx.c)
        return is(fx.c->selector, -2);
    if (fx.a)
        return is(fx.a->selector, -1 - static_cast<std::int32_t>(fx.a->subKind));
    return false;
}

bool MatchesId(const Modifier& m, std::int32_t id, int game) {
    switch (m.kind) {
    case 6:
        return game == 2;
    case 9:
    // These kinds ignore the id, so the search returns the first modifier of the kind in the list.
    case 24:
    case 27:
        return true;
    case 23: {
        const auto* controller = PayloadAs<Components::GeneratedSurfaceController>(m);
        return controller && static_cast<std::int32_t>(controller->controllerId) == id;
    }
    case 28: {
        const auto* fx = PayloadAs<Components::FxController>(m);
        return fx && MatchesFx(*fx, id);
    }
    case 46: {
        const auto* trail = PayloadAs<Components::TrailRenderFx>(m);
        return trail && static_cast<std::int32_t>(trail->field1) == id;
    }
    default:
        return false;
    }
}

// The i-th modifier of the kind, or null.
Modifier* NthOfKind(vur::ziz::GameObject* object, std::uint32_t kind, std::int64_t index) {
    if (!object || !(object->flagWord & CarriesModifiers))
        return nullptr;
    // The index drops only on modifiers of the kind, as the tests before it stop early. For kinds
    // 9, 24, 9 and index 1, the first 9 lowers it to 0, 24 is passed over and the second 9 is
    // returned.
    for (Modifier* m : object->modifiers)
        if (m && m->kind == kind && index-- == 0)
            return m;
    return nullptr;
}

vur::ziz::GameObject* ChildBySlot(vur::ziz::GameObject* object, std::int32_t slot) {
    if (!object || !(object->flagWord & vur::ziz::ObjectFlags::Animated))
        return nullptr;
    vur::ziz::GameObject* base = object;
    // A part object is not searched itself: the walk climbs to the first ancestor that is not a
    // part, and gives null when the chain ends without one.
    if (base->flagWord & vur::ziz::ObjectFlags::PartObject) {
        base = base->parent;
        while (base && (base->flagWord & vur::ziz::ObjectFlags::PartObject))
            base = base->parent;
        if (!base)
            return nullptr;
    }
    return base->FindChildBySlot(static_cast<std::uint8_t>(slot));
}

} // namespace

Modifier* FindModifierEntry(vur::ziz::GameObject* object, std::uint32_t kind, int mode, std::int32_t id) {
    if (!object || !(object->flagWord & CarriesModifiers) || object->modifiers.empty())
        return nullptr;
    // Counting by position skips the kind range and the game rule below, so it also reaches kinds
    // that MatchesId refuses.
    if (mode == 1)
        return id < 0 ? nullptr : NthOfKind(object, kind, id);
    const int game = Core::CurrentGame();
    if (kind < 6 || kind > 46 || (game == 0 && kind != 23))
        return nullptr;
    for (Modifier* m : object->modifiers)
        if (m && m->kind == kind && MatchesId(*m, id, game))
            return m;
    return nullptr;
}

void ForEachModifierOfKind(vur::ziz::GameObject* object, std::uint32_t kind, std::int32_t id, bool on,
                           std::int32_t childSlot) {
    const int game = Core::CurrentGame();
    // -1 is taken here as every modifier, so it does not reach MatchesFx from this function, where
    // it would name one sort of effect.
    if (id == -1) {
        vur::ziz::GameObject* current = object;
        for (std::int64_t i = 0;; ++i) {
            Modifier* m = NthOfKind(current, kind, i);
            if (!m) {
                if (game == 0)
                    return;
                current = ChildBySlot(current, childSlot);
                m = NthOfKind(current, kind, i);
                if (!m)
                    return;
            }
            Components::SetModifierSuspended(m, on);
        }
    }
    if (Modifier* m = FindModifierEntry(object, kind, 0, id)) {
        Components::SetModifierSuspended(m, on);
        return;
    }
    // The fallback ignores the id and takes the child's first modifier of the kind; a missing
    // child or modifier passes through as null and changes nothing.
    if (game != 0)
        Components::SetModifierSuspended(NthOfKind(ChildBySlot(object, childSlot), kind, 0), on);
}

} // namespace Engine::World
