/*
 * Turns a modifier's kind number into a default payload plus the flag bits the kind starts with.
 * Kinds the running game does not accept are refused first; one switch then either
 * default-constructs a record, calls the kind's own creator, or fills a record from the owner. The
 * payload member holds unrelated types, so the type made for a kind here must be the one its
 * section reader and release step cast to. Apart from kind 48, which requires an owner with a
 * visual, the cases that dereference the owner here test it for null first.
 */
#include "world/components/payloads/Payloads.h"

#include "core/AppState.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierKinds.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/payloads/RewindPayloads.h"
#include "world/components/payloads/RoomPortalPayload.h"
#include "world/components/pendulum/SpringOffset.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ProjectionSession.h"

#include <stdexcept>

namespace Engine::World::Components {
namespace {

// Replaces the payload with a default-constructed T. The shared pointer remembers how to destroy a
// T, so a later reset needs no knowledge of the kind. The bits are or-ed in, so flags already on
// the modifier survive; with the default of 0 the word is unchanged.
template <class T> void Make(Modifier& modifier, std::uint32_t bits = 0) {
    modifier.payload = std::make_shared<T>();
    modifier.flags |= bits;
}

// Kind 13: filled from the owner's parent; the parent token is bound later.
void MakeAttachment(vur::ziz::GameObject* owner, Modifier& modifier) {
    auto info = std::make_shared<AttachmentInfo>();
    // Row 2 of the owner's local matrix is its z axis. Without an owner the rest direction stays
    // zero.
    if (owner)
        for (int i = 0; i < 3; ++i)
            info->restDirection[i] = owner->localTransform.matrix.m[2][i];
    info->parentToken = 0;
    modifier.payload = std::move(info);
    modifier.flags |= ModifierActive;
}

} // namespace

bool CreatePayload(vur::ziz::GameObject* owner, Modifier* modifier) {
    if (!modifier)
        return false;
    const int game = Core::CurrentGame();
    const std::uint32_t kind = modifier->kind;
    // Tested before the switch, so a refused kind leaves payload and flags untouched.
    if (!KindAccepted(kind, game))
        return false;
    Modifier& m = *modifier;
    switch (kind) {
    case 1:
        Make<FX::WaveDeformation::Deformer>(m);
        break;
    case 5:
    case 50:
        // These two kinds succeed without a payload, so a true result does not prove that one
        // exists.
        break;
    case 6:
        Render::ShadowControllers::CreateController(owner, modifier, nullptr);
        break;
    case 7:
        Make<ObjectLink>(m, ModifierActive);
        break;
    case 9:
        CreateTrail(owner, &m, nullptr);
        break;
    case 11:
        m.payload = FX::FillNoiseTables(nullptr);
        break;
    case 13:
        MakeAttachment(owner, m);
        break;
    case 14:
        Make<ObjectGroup>(m, ModifierActive);
        break;
    case 15:
        Make<SpatialSoundController>(m, ModifierWorldPass);
        break;
    case 16:
        Make<Kind16Record>(m, ModifierWorldPass);
        break;
    case 18:
        CreateTetherPayload(owner, m);
        break;
    case 19: {
        auto spring = std::make_shared<SpringOffset>();
        spring->owner = owner;
        // Bind before the move below, which leaves spring empty. Without an owner the record keeps
        // its defaults.
        if (owner)
            BindKind19(*spring, *owner);
        m.payload = std::move(spring);
        m.flags |= ModifierActive;
        break;
    }
    case 20:
        m.payload = CreateConstraintController(owner, m);
        m.flags |= ModifierAlternatePass;
        break;
    case 21:
        // The session is required even without an owner, although only the owner branch uses it.
        // Throwing before Make leaves the modifier as it was.
        if (!CurrentProjectionSession())
            throw std::logic_error("Water surface construction requires the CPU projection session");
        Make<FX::Water::Surface>(m);
        if (owner) {
            // The owner's world transform is applied first and the session's after it, as Compose
            // takes the inner transform first.
            const ProjectionSession& session = *CurrentProjectionSession();
            PayloadAs<FX::Water::Surface>(m)->transform =
                Compose(owner->worldTransform, TransformValue{session.transform, 0, session.flags});
        }
        break;
    case 22:
        Make<PendulumAttachment>(m, ModifierActive);
        break;
    case 23:
        m.payload = std::shared_ptr<GeneratedSurfaceController>(CreateEffectController());
        break;
    case 24:
        Make<FX::Water::Floater>(m, ModifierActive);
        if (owner)
            PayloadAs<FX::Water::Floater>(m)->restTransform = owner->worldTransform;
        break;
    case 25:
        Make<ThreeLinkController>(m, ModifierActive);
        break;
    case 26:
        Make<ScaleFactors>(m, ModifierActive);
        break;
    case 27:
        Make<FX::Wind::Controller>(m, ModifierActive);
        break;
    case 28: {
        auto controller = std::make_shared<FxController>();
        controller->a = std::make_unique<FxSelectorA>();
        m.payload = std::move(controller);
        break;
    }
    case 29:
        Make<ChainDeformation::Deformation>(m);
        break;
    case 30:
        CreateKind30Payload(modifier, nullptr);
        break;
    case 31:
        Make<ModelInstances::State>(m, ModifierActive);
        break;
    case 32:
        Make<HaloController>(m, ModifierActive);
        break;
    case 33:
        Make<std::vector<BonePendulum>>(m, ModifierActive);
        break;
    case 34:
        Make<SwingSet>(m, ModifierActive);
        break;
    case 35:
        Make<MovieAudioVoiceSet>(m, ModifierActive);
        break;
    case 36:
        Make<RoomPortalPayload>(m, ModifierWorldPass);
        break;
    case 37:
        Make<ValueAnimator>(m);
        break;
    case 38:
    case 43: {
        auto binding = std::make_shared<HandleBinding>();
        // Both kinds share one record and differ only in this number: 43 stores 1, 38 stores 0.
        binding->variant = kind == 43 ? 1 : 0;
        m.payload = std::move(binding);
        m.flags |= ModifierActive;
        break;
    }
    case 39:
    case 40:
    case 41:
        CopyZoneBlock(modifier, nullptr);
        break;
    case 42:
        Make<Oscillation>(m, ModifierActive);
        break;
    case 44:
        Make<ParticleSourceController>(m, ModifierActive);
        break;
    case 45: {
        auto curve = std::make_shared<KeyedCurve>();
        // The base is taken at creation because ReleasePayload later calls RestoreBase for the
        // owner; taken after the curve had moved the object, it would no longer be the starting
        // state.
        if (owner)
            curve->base = OwnBase(*owner);
        m.payload = std::move(curve);
        m.flags |= ModifierActive;
        break;
    }
    case 46:
        // The byte set below is shared by all kind-46 trails of the object, so ReleasePayload
        // clears it only when no other one still holds a payload.
        Make<TrailRenderFx>(m);
        // The object's trail byte: its kind-46 trails are advanced once per step.
        if (owner)
            owner->partTrails = 1;
        break;
    case 47:
        Make<FX::EffectSets::Controller>(m, ModifierActive);
        break;
    case 48: {
        // Built on the owner: it needs the owner's child objects and visual.
        const bool usable = owner && (owner->flagWord & vur::ziz::ObjectFlags::Animated) &&
                            (owner->flagWord & vur::ziz::ObjectFlags::Visual) && owner->visual;
        // A null owner fails the same test, and the refusal comes before the flag word is cleared.
        if (!usable)
            return false;
        // Cleared before Bind receives the modifier; clearing afterwards would wipe any bits set
        // there.
        m.flags = 0;
        auto chain = SegmentChain::CreateController(owner);
        // Must precede the move, after which chain is null.
        chain->Bind(m);
        m.payload = std::move(chain);
        break;
    }
    case 49:
        // Here the creator's own result is returned, while the cases that break end in true.
        return CreateKind49Payload(m, nullptr);
    default:
        return false;
    }
    return true;
}

} // namespace Engine::World::Components
