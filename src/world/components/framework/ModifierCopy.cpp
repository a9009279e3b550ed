// CopyModifiers: a spawned object takes copies of its template's modifiers.
#include "core/AppState.h"
#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/PaletteFade.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/payloads/RewindPayloads.h"
#include "world/components/payloads/RoomPortalPayload.h"
#include "world/components/pendulum/SpringOffset.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"

namespace Engine::World::Components {
namespace {

// A new payload with every field of the template's, or the creation defaults when it has none.
template <class T> std::shared_ptr<T> CopyOf(const Modifier& from) {
    // How deep the copy goes depends on T's copy constructor: a shared_ptr field ends up pointing
    // at the template's object. Cases below therefore reset or replace what must belong to the
    // copy alone. The result is non-null even when the template has no payload.
    if (const T* source = PayloadAs<T>(from))
        return std::make_shared<T>(*source);
    return std::make_shared<T>();
}

template <class T> void Copy(Modifier& to, const Modifier& from, std::uint32_t bits = 0) {
    // Conversion to shared_ptr<void> keeps T's own deleter, so the record can later free the
    // payload without knowing its type.
    to.payload = CopyOf<T>(from);
    to.flags |= bits;
}

// Selectors absent from the source stay null, so the copy picks the same branch as its template
// wherever the code tests which of a, b, c and d is set.
std::shared_ptr<FxController> CopyFx(const FxController& source) {
    auto copy = std::make_shared<FxController>();
    if (source.a) {
        copy->a = std::make_unique<FxSelectorA>(*source.a);
        // The member-wise copy above is not enough for the dissolve, so FX::Dissolve::Copy makes
        // the one that the new selector keeps.
        if (source.a->dissolve)
            copy->a->dissolve = FX::Dissolve::Copy(*source.a->dissolve);
    }
    if (source.b)
        copy->b = std::make_unique<FxSelectorB>(*source.b);
    if (source.c)
        copy->c = std::make_unique<FX::Burst::Record>(*source.c); // the four handles are shared
    if (source.d) {
        // The copy takes its own palette when its fade begins.
        copy->d = std::make_unique<FX::PaletteFade::Effect>(*source.d);
        copy->d->savedPalette.fill(0);
        copy->d->paletteSaved = 0;
    }
    return copy;
}

// Builds the payload of one new record and adds the kind's starting flag bits. The owner and the
// resource slots must be set before the call, because kinds 23, 36 and 46 count another use of
// what the slots point to.
void CopyPayload(vur::ziz::GameObject* target, Modifier& to, const Modifier& from, int game) {
    switch (from.kind) {
    case 1:
        Copy<FX::WaveDeformation::Deformer>(to, from);
        break;
    case 6:
        if (const auto* source = PayloadAs<Render::ShadowControllers::Controller>(from))
            Render::ShadowControllers::CreateController(target, &to, source);
        break;
    case 7:
        Copy<ObjectLink>(to, from, ModifierActive);
        break;
    case 9:
        CreateTrail(target, &to, PayloadAs<Trail>(from));
        to.flags |= ModifierActive;
        break;
    case 11:
        to.payload = FX::FillNoiseTables(PayloadAs<FX::EffectShape::Parameters>(from));
        break;
    case 13: {
        auto info = CopyOf<AttachmentInfo>(from);
        // The token is cleared so that the copy does not carry the template's parent;
        // RebindModifier later runs AttachmentInfo::Bind for the new owner.
        info->parentToken = 0;
        to.payload = std::move(info);
        to.flags |= ModifierActive;
        break;
    }
    case 14:
        // Until ResetObjectGroup runs through RebindModifier, the copied group still shares the
        // template's member objects and has its ready value.
        Copy<ObjectGroup>(to, from, ModifierActive);
        break;
    case 15: {
        auto sound = CopyOf<SpatialSoundController>(from);
        sound->mode &= ~SoundRunBits;
        to.payload = std::move(sound);
        to.flags |= ModifierWorldPass;
        break;
    }
    case 16: {
        auto record = std::make_shared<Kind16Record>();
        if (const auto* source = PayloadAs<Kind16Record>(from)) {
            record->mode = source->mode;
            // Only mode 256 carries values over. Nine are copied and the first is then zeroed
            // below, so entries 1 to 8 survive; in any other mode the values keep the new record's
            // defaults.
            if (source->mode == 256)
                std::copy(source->values, source->values + 9, record->values);
        }
        record->values[0] = 0;
        to.payload = std::move(record);
        to.flags |= ModifierWorldPass;
        break;
    }
    case 18:
        if (const auto* source = PayloadAs<Tether>(from)) {
            to.payload = CopyTether(*source, target, to);
            to.flags |= ModifierActive;
        } else {
            CreateTetherPayload(target, to);
        }
        break;
    case 19: {
        // Tested before CopyOf, whose result is non-null either way. A default spring is bound to
        // the target here, while a copied one gets its new owner when RebindModifier handles kind
        // 19.
        const bool missing = !from.payload;
        auto spring = CopyOf<SpringOffset>(from);
        if (missing) {
            spring->owner = target;
            if (target)
                BindKind19(*spring, *target);
        }
        to.payload = std::move(spring);
        to.flags |= ModifierActive;
        break;
    }
    case 20:
        if (const auto* source = PayloadAs<ConstraintController>(from))
            to.payload = CopyConstraintController(*source, target, to);
        else
            to.payload = CreateConstraintController(target, to);
        to.flags |= ModifierAlternatePass;
        break;
    case 21:
        // Although a payload of this kind may be shared with snapshots and world lists, a spawn
        // gets a new surface and not another share of the template's.
        Copy<FX::Water::Surface>(to, from);
        break;
    case 22:
        Copy<PendulumAttachment>(to, from, ModifierActive);
        break;
    case 23:
        if (const auto* source = PayloadAs<GeneratedSurfaceController>(from)) {
            auto controller = std::shared_ptr<GeneratedSurfaceController>(CreateEffectController());
            CopyEffectController(*controller, *source);
            // Must follow the copy, which would otherwise bring the template's run state back.
            ClearEffectRunState(*controller);
            to.payload = std::move(controller);
            // Both records now point at the same graphic tree, so the copy takes its own reference
            // to it.
            AddRefGraphicTree(to.graphicSlot);
        }
        break;
    case 24:
        Copy<FX::Water::Floater>(to, from, ModifierActive);
        // RebindByKind writes restTransform back to the owner of a three-point floater. With the
        // template's value left in place, the spawned object would jump to the template's resting
        // placement.
        if (target)
            PayloadAs<FX::Water::Floater>(to)->restTransform = target->worldTransform;
        break;
    case 25:
        Copy<ThreeLinkController>(to, from, ModifierActive);
        break;
    case 26: {
        auto scale = CopyOf<ScaleFactors>(from);
        // The target has not been scaled by this copy yet, whatever the template's state is.
        scale->applied = 0;
        to.payload = std::move(scale);
        to.flags |= ModifierActive;
        break;
    }
    case 27:
        Copy<FX::Wind::Controller>(to, from, ModifierActive);
        break;
    case 28:
        if (const auto* source = PayloadAs<FxController>(from))
            to.payload = CopyFx(*source);
        break;
    case 29:
        Copy<ChainDeformation::Deformation>(to, from);
        to.flags = 0;
        break;
    case 30:
        CreateKind30Payload(&to, PayloadAs<MeshParticleController>(from));
        break;
    case 31:
        if (const auto* source = PayloadAs<ModelInstances::State>(from))
            to.payload = source->CopyForSpawn(game);
        else
            to.payload = std::make_shared<ModelInstances::State>();
        // Outside game 0 CopyModifiers overwrites the flag word, so the bit matters in the first
        // game alone.
        to.flags |= game == 0 ? ModifierActive : 0;
        break;
    case 32: {
        auto halo = CopyOf<HaloController>(from);
        halo->flag = 1;
        to.payload = std::move(halo);
        to.flags |= ModifierActive;
        break;
    }
    case 33:
        Copy<std::vector<BonePendulum>>(to, from, ModifierActive);
        break;
    case 34:
        Copy<SwingSet>(to, from, ModifierActive);
        break;
    case 35:
        CreateSoundEmitter(&to, PayloadAs<MovieAudioVoiceSet>(from));
        break;
    case 36:
        if (from.payload) {
            auto item = CopyOf<RoomPortalPayload>(from);
            item->quadValid = 0;
            to.payload = std::move(item);
            // The copied slot points at the template's object list, so the list gains one more
            // user.
            if (auto* list = static_cast<Resource::ObjectList*>(to.resourceSlot))
                ++list->uses;
        }
        // Set even when the template has no payload, unlike the use count above.
        to.flags |= ModifierWorldPass;
        break;
    case 37:
        Copy<ValueAnimator>(to, from);
        break;
    case 38:
    case 43:
        Copy<HandleBinding>(to, from);
        break;
    case 39:
    case 40:
    case 41:
        CopyZoneBlock(&to, &from);
        break;
    case 42: {
        auto oscillation = CopyOf<Oscillation>(from);
        // The copy starts each axis from phase 0, not from the point the template has reached.
        for (Oscillation::Axis& axis : oscillation->axes)
            axis.phase = 0.0f;
        to.payload = std::move(oscillation);
        break;
    }
    case 44:
        Copy<ParticleSourceController>(to, from);
        break;
    case 45:
        if (target)
            to.payload = CopyKeyedCurve(PayloadAs<KeyedCurve>(from), *target);
        else
            Copy<KeyedCurve>(to, from);
        break;
    case 46:
        if (from.payload) {
            auto trail = CopyOf<TrailRenderFx>(from);
            // Trail points recorded for the template belong to its path, so the copy starts with
            // an empty ring.
            ClearTrailRing(trail->trail);
            to.payload = std::move(trail);
            if (target)
                target->partTrails = 1;
            // For this kind the untyped slot holds a graphic object; the copied pointer needs a
            // reference of its own.
            AddRefGraphicTree(static_cast<Resource::GraphicObject*>(to.resourceSlot));
        }
        break;
    case 47:
        Copy<FX::EffectSets::Controller>(to, from);
        break;
    case 48: {
        // A fresh chain for the copy: the template's section, segments and graphic stay with it.
        auto chain = SegmentChain::CreateController(target);
        chain->Bind(to);
        to.payload = std::move(chain);
        break;
    }
    case 49:
        CreateKind49Payload(to, PayloadAs<EllipsoidCollider>(from));
        break;
    // Kinds without a case, such as 5 and 50, get a record with the common fields but no payload.
    default:
        break;
    }
}

} // namespace

// Replaces the target's whole modifier list with copies of the template's. When the template's
// list is empty or starts with a null entry, the call ends before anything is released and the
// target keeps its modifiers.
void CopyModifiers(vur::ziz::GameObject* target, const vur::ziz::GameObject* templateObject, float time) {
    if (!target || !templateObject || templateObject->modifiers.empty() || !templateObject->modifiers.front())
        return;
    // Runs while the target's list still holds its old modifiers, before they are moved out below.
    FX::EffectSets::ReleaseObjectControllers(target);
    std::vector<Modifier*> replaced;
    // The target's list is empty while the old records are released, so code reached from there
    // finds no half-destroyed entries in it.
    replaced.swap(target->modifiers);
    for (Modifier* modifier : replaced) {
        // Needs the payload still in place; DestroyModifierRecord drops it and frees the record.
        ReleasePayload(target, modifier, time);
        DestroyModifierRecord(modifier);
    }
    const int game = Core::CurrentGame();
    target->modifiers.reserve(templateObject->modifiers.size());
    for (const Modifier* from : templateObject->modifiers) {
        // Null entries are dropped, so the copy's list can be shorter than the template's and
        // positions may differ.
        if (!from)
            continue;
        Modifier* to = NewModifier();
        to->kind = from->kind;
        to->owner = target;
        to->rawBytes = from->rawBytes;
        // The slots are copied as plain pointers before CopyPayload, which adds the uses for the
        // kinds that count them.
        to->resourceSlot = from->resourceSlot;
        to->graphicSlot = from->graphicSlot;
        to->spare = from->spare;
        to->drawHook = from->drawHook;
        CopyPayload(target, *to, *from, game);
        // The first game keeps the starting bits chosen by CopyPayload; the later games take the
        // template's word. For a kind 7 template with flags 0x3000000 (active and suspended), the
        // copy gets 0x1000000 in game 0 and 0x3000000 in games 1 and 2.
        if (game != 0)
            to->flags = from->flags;
        target->modifiers.push_back(to);
    }
}

} // namespace Engine::World::Components
