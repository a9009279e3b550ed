// RebindModifier: after an object is initialised, spawned or re-parented its modifiers reset their
// run-time links. The checks run in a fixed order and the first that applies ends the call.
#include "world/components/framework/ModifierRebinding.h"

#include "core/AppState.h"
#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/PaletteFade.h"
#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/pendulum/SpringOffset.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/components/wind/Wind.h"
#include "world/objects/GameObject.h"

#include <cstring>

namespace Engine::World::Components {
namespace {

constexpr std::uint32_t PartObjectBit = vur::ziz::ObjectFlags::PartObject;
constexpr std::uint32_t VisualDrawn = 0x8;

// The owner itself, or the first object up its parent chain that is not a part object.
vur::ziz::GameObject* FirstWholeObject(vur::ziz::GameObject* object) {
    // When every object up the chain is a part object, the starting object is returned, so a
    // non-null argument gives a non-null result.
    for (vur::ziz::GameObject* at = object; at; at = at->parent)
        if (!(at->flagWord & PartObjectBit))
            return at;
    return object;
}

// Last stage, for the kinds that the switches in RebindModifier let through. A kind without a case
// is left as it is.
void RebindByKind(vur::ziz::GameObject* owner, Modifier& m) {
    switch (m.kind) {
    case 24:
        // A three-point floater starts again from its resting placement.
        if (auto* floater = PayloadAs<FX::Water::Floater>(m); floater && floater->threePoint)
            SetMatrixAndFlags(owner->worldTransform, floater->restTransform);
        break;
    case 34:
        if (auto* swings = PayloadAs<SwingSet>(m))
            RebindSwingSet(*swings);
        break;
    case 45:
        if (auto* curve = PayloadAs<KeyedCurve>(m))
            RebindKeyedCurve(*curve, *owner);
        break;
    case FX::EffectSets::ControllerKind:
        // The effect set goes back to rest: emissions stop, alphas return, spawned copies go.
        if (auto* controller = PayloadAs<FX::EffectSets::Controller>(m))
            controller->Reset(owner, 0.0f);
        break;
    case 48:
        // Its payload carries no saved state until its kind's own code exists.
        break;
    case 27:
        if (auto* source = PayloadAs<FX::Wind::Controller>(m))
            FX::Wind::BindSource(*source, *owner);
        break;
    case 28:
        if (auto* fx = PayloadAs<FxController>(m)) {
            // The selectors are tried in the order c, d, a, and only the first that applies is
            // reset. An effect with just b set is left unchanged.
            if (fx->c) {
                if (owner->visual)
                    owner->visual->visualFlags |= VisualDrawn;
            } else if (fx->d) {
                // The fade finishes (palette, shadow and elements restored) and runs again.
                fx->d->finishRequested = 1;
                fx->d->suspended = 0;
            } else if (Core::CurrentGame() == 0 && fx->a && fx->a->subKind == 0 && fx->a->dissolve) {
                // Only in the first game, and only for subKind 0, does the dissolve go back to
                // idle.
                fx->a->dissolve->state = FX::Dissolve::Idle;
            }
        }
        break;
    case 42:
        // The base placement counts only once the oscillation has started. Clearing started after
        // the restore keeps a second rebind from putting the old base over a placement the object
        // has been given since.
        if (auto* oscillation = PayloadAs<Oscillation>(m); oscillation && oscillation->started) {
            owner->worldTransform.matrix = oscillation->base;
            owner->worldTransform.flags = oscillation->baseFlags;
            oscillation->started = 0;
        }
        break;
    case 44:
        if (auto* source = PayloadAs<ParticleSourceController>(m)) {
            // Each running value returns to the first entry of its pair; four bytes are moved as
            // they stand, without any conversion.
            std::memcpy(&source->running[0], &source->firstPair[0], 4);
            std::memcpy(&source->running[1], &source->secondPair[0], 4);
        }
        break;
    default:
        break;
    }
}

} // namespace

// The kinds in the first switch return as soon as their payload is handled; without a payload they
// go on to the later checks. The kinds in the second switch return in either case, so RebindByKind
// sees only what is left.
void RebindModifier(vur::ziz::GameObject* owner, Modifier* modifier) {
    if (!owner || !modifier)
        return;
    Modifier& m = *modifier;
    switch (m.kind) {
    case 1:
        if (auto* deformer = PayloadAs<FX::WaveDeformation::Deformer>(m)) {
            FX::WaveDeformation::Rebind(*deformer);
            return;
        }
        break;
    case 29:
        if (auto* chain = PayloadAs<ChainDeformation::Deformation>(m)) {
            ChainDeformation::Rebind(*chain, owner);
            return;
        }
        break;
    case 7:
        if (auto* link = PayloadAs<ObjectLink>(m)) {
            // Slot -1 means that the link is not chosen by slot, and linked stays as it is. It
            // also stays when the whole object has no child in that slot.
            if (link->childSlot != -1) {
                vur::ziz::GameObject* base = FirstWholeObject(owner);
                if (vur::ziz::GameObject* child =
                        base->FindChildBySlot(static_cast<std::uint8_t>(link->childSlot)))
                    link->linked = child;
            }
            return;
        }
        break;
    case 13:
        if (auto* info = PayloadAs<AttachmentInfo>(m)) {
            AttachmentInfo::Bind(*info, *owner);
            return;
        }
        break;
    case 14:
        if (auto* group = PayloadAs<ObjectGroup>(m)) {
            // Uses the record's context as well as the owner, because the group's members can be
            // children of the context object.
            ResetObjectGroup(*group, *owner, m);
            return;
        }
        break;
    default:
        break;
    }
    switch (m.kind) {
    case 15:
        if (auto* sound = PayloadAs<SpatialSoundController>(m)) {
            // Assigned, not added, so a suspended sound becomes active in its pass again:
            // 0x6000000 turns into 0x4000000.
            m.flags = ModifierWorldPass;
            sound->mode &= ~SoundRunBits;
        }
        return;
    case 16:
        if (auto* record = PayloadAs<Kind16Record>(m)) {
            // As with kind 15, the whole flag word is replaced, which also drops a suspended bit.
            m.flags = ModifierWorldPass;
            record->values[0] = 0;
        }
        return;
    case 19:
        if (auto* spring = PayloadAs<SpringOffset>(m)) {
            // A spring copied from a template still names the template's owner, so the owner is
            // replaced before binding.
            spring->owner = owner;
            BindKind19(*spring, *owner);
        }
        return;
    case 22:
        // A pendulum that cannot hang from its owner stays off until it is made or copied again.
        if (auto* pendulum = PayloadAs<PendulumAttachment>(m); pendulum && !PrepareKind22(*pendulum, *owner))
            m.flags |= ModifierSuspended;
        return;
    case 18:
        if (auto* tether = PayloadAs<Tether>(m))
            RebindTether(*tether, m);
        return;
    case 20:
        if (auto* chain = PayloadAs<ConstraintController>(m))
            chain->Rebind(m);
        return;
    default:
        break;
    }
    if (m.kind == 33) {
        // The payload is the vector itself, so all bone pendulums of the modifier are rebound in
        // one call.
        if (auto* bones = PayloadAs<std::vector<BonePendulum>>(m))
            RebindKind33(*bones, *owner);
        return;
    }
    RebindByKind(owner, m);
}

// Rebinds the object's own modifiers first, then those of the parts in its part list. It goes one
// level deep: parts held by a part are not visited from here.
void RebindChildModifiers(vur::ziz::GameObject* object) {
    if (!object)
        return;
    auto rebindAll = [object](vur::ziz::GameObject* holder) {
        for (Modifier* modifier : holder->modifiers) {
            if (!modifier)
                continue;
            // Must be set before the rebind, since ResetObjectGroup reads it. For a part's
            // modifier the context is the object passed in, while the part itself is handed on as
            // owner.
            modifier->context = object;
            RebindModifier(holder, modifier);
        }
    };
    rebindAll(object);
    // Entries of the part list may be null and are skipped.
    for (vur::ziz::GameObject* child : object->animation.partList.parts)
        if (child)
            rebindAll(child);
}

} // namespace Engine::World::Components
