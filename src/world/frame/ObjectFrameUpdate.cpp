// The per-object frame update: an object's leaders first, then following, its transform-driving
// modifiers in list order, the first game's part placement and whether the object moved.
#include "core/math/Matrix4.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/containers/Containers.h"
#include "world/frame/KindStepTable.h"
#include "world/frame/ObjectUpdatePass.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Engine::World {
namespace {

using namespace ObjectUpdatePass;
namespace C = Components;
namespace Flags = vur::ziz::ObjectFlags;

bool Differs(const TransformValue& now, const TransformValue& saved) {
    return !Math::MatricesEqual(now.matrix.m, saved.matrix.m) || !(now.flags == saved.flags);
}

bool WorldLive(const Entry& entry) {
    return entry.world && *entry.world && Containers::LiveGet(*entry.world);
}

bool UsableDelta(float delta) {
    return delta != 0.0f && std::isfinite(delta);
}

// Marks each listed object that is in the index as moved when it changed in this step.
void MarkMoved(Entries& entries, const FX::ObjectIndex& index, const C::ObjectRef* first,
               const C::ObjectRef* last) {
    for (; first != last; ++first) {
        const vur::ziz::GameObject* object = first->get();
        const UpdatePassLookup found = UpdatePassObjectIndex(index, object);
        if (object && found.found)
            entries[found.entry].moved = Differs(object->worldTransform, entries[found.entry].savedTransform);
    }
}

bool TakesPart(const C::Modifier& m) {
    switch (m.kind) {
    case 5:
        return true;
    case 13:
    case 14:
    case 18:
    case 19:
    case 22:
    case 25:
    case 26:
    case 33:
    case 34:
    case 38:
    case 43:
    case 42:
    case 45:
        return m.payload != nullptr;
    default:
        return false;
    }
}

bool Stepped(const C::Modifier& m, const Entry& entry) {
    const bool active =
        (m.flags & C::ModifierActive) || ((m.flags & C::ModifierAlternatePass) && entry.partObject);
    return active && !(m.flags & C::ModifierSuspended);
}

struct LoopState {
    bool scaleApplied = false;
};

// One record's kind, in the group that holds it, under that group's and the kind's conditions.
void StepRecord(C::Modifier& m, std::uint64_t i, Entries& entries, const FX::ObjectIndex& index,
                const StepParameters& step, LoopState& loop) {
    const Frame::KindStepTable& steps = Frame::KindSteps();
    vur::ziz::GameObject& o = *entries[i].object;
    const bool excluded = o.state.excluded != 0;
    const bool ownMotion = entries[i].partObject || !excluded;
    const bool rewinding = step.rewinding != 0;

    switch (m.kind) {
    // Group one.
    case 5:
        if (ownMotion)
            o.UpdateAttachmentChain();
        return;
    case 13:
        if (ownMotion)
            steps.attachmentInfoUpdate(*C::PayloadAs<C::AttachmentInfo>(m), o, step.delta);
        return;
    case 38:
    case 43:
        if (ownMotion)
            steps.updateHandleBinding(*C::PayloadAs<C::HandleBinding>(m), o);
        return;
    case 14:
        if (ownMotion)
            steps.updateObjectGroup(*C::PayloadAs<C::ObjectGroup>(m), step.delta);
        return;
    case 25: {
        if (!ownMotion)
            return;
        auto& controller = *C::PayloadAs<C::ThreeLinkController>(m);
        if (steps.threeLinkControllerStep(controller, o)) {
            const C::ThreeLinks links = steps.threeLinkControllerResolve(controller, o);
            MarkMoved(entries, index, links.data(), links.data() + links.size());
        }
        return;
    }
    // Group two.
    case 42:
        if (!excluded && UsableDelta(step.delta))
            steps.stepOscillation(*C::PayloadAs<C::Oscillation>(m), o, step);
        return;
    case 45:
        if (!excluded && UsableDelta(step.delta) && std::isfinite(step.clockSeconds) &&
            std::isfinite(step.time))
            steps.stepKeyedCurve(*C::PayloadAs<C::KeyedCurve>(m), o, step);
        return;
    case 26:
        if (steps.stepNoiseScale(*C::PayloadAs<C::ScaleFactors>(m), o, step))
            loop.scaleApplied = true;
        return;
    default:
        break;
    }

    // Group three.
    if (m.flags & C::ModifierFirstGroupsOnly)
        return;
    switch (m.kind) {
    case 18: {
        if (!ownMotion)
            return;
        auto& tether = *C::PayloadAs<C::Tether>(m);
        steps.updateTether(tether, step.delta, rewinding);
        C::ObjectRefList points(entries.get_allocator().resource());
        steps.syncTetherPoints(tether, points);
        for (const auto& point : points)
            if (Objects::IsLive(point.get()))
                MarkMoved(entries, index, &point, &point + 1);
        return;
    }
    case 19:
        steps.updateKind19(*C::PayloadAs<C::SpringOffset>(m), o, step.delta, rewinding);
        return;
    case 22:
        if (UsableDelta(step.delta) && !excluded && Objects::LivePointer(&o))
            steps.updateKind22(*C::PayloadAs<C::PendulumAttachment>(m), o, step.delta, rewinding);
        return;
    case 33:
        if (ownMotion)
            steps.updateKind33(*C::PayloadAs<std::vector<C::BonePendulum>>(m), o, step.delta, rewinding);
        return;
    case 34:
        if (UsableDelta(step.delta) && !excluded && Objects::LivePointer(&o))
            steps.stepTransformElements(*C::PayloadAs<C::SwingSet>(m), o, step);
        return;
    default:
        return;
    }
}

// After the loop: the display scale, then the kind-26 base scales and the kind-45 channel times.
void FinishLoop(vur::ziz::GameObject& o, const StepParameters& step, const LoopState& loop) {
    const Frame::KindStepTable& steps = Frame::KindSteps();
    if (loop.scaleApplied)
        steps.storeDisplayScale(o);
    for (C::Modifier* m : o.modifiers) {
        if (!m || !m->payload)
            continue;
        const bool switchedOn = (m->flags & C::ModifierActive) && !(m->flags & C::ModifierSuspended);
        if (m->kind == 26)
            steps.restoreNoiseScaleBase(*C::PayloadAs<C::ScaleFactors>(*m), o, switchedOn);
        else if (m->kind == 45 && switchedOn && !o.state.excluded)
            steps.advanceKeyedCurveChannels(*C::PayloadAs<C::KeyedCurve>(*m), o, step);
    }
}

void PlaceOnOwners(Entry& entry, Entries& entries) {
    vur::ziz::GameObject& o = *entry.object;
    for (const auto& [ownerEntry, k] : entry.partPlacements) {
        const Entry& owner = entries[ownerEntry];
        vur::ziz::GameObject* ownerObject = LiveObject(owner);
        if (!ownerObject || !WorldLive(owner) || !ownerObject->animation.partList.owner)
            continue;
        if (k >= ownerObject->ActiveBoneCount() || k >= ownerObject->childTransforms.size() ||
            ownerObject->animation.partList.parts[k] != &o)
            continue;
        o.ComputeChildTransform(ownerObject, ownerObject->childTransforms[k]);
    }
}

} // namespace

void UpdateObjectFrame(std::uint64_t i, Entries& entries, const FX::ObjectIndex& index,
                       const StepParameters& step) {
    if (entries[i].state != 0)
        return;
    entries[i].state = 1;
    vur::ziz::GameObject* o = LiveObject(entries[i]);
    if (!o || !WorldLive(entries[i]) || (!entries[i].partObject && !entries[i].nodeMode && o->state.hidden)) {
        entries[i].state = 2;
        return;
    }
    o->displayScaleSet = 0;

    for (std::size_t k = 0; k < entries[i].dependencies.size(); ++k) {
        const std::uint64_t d = entries[i].dependencies[k];
        if (d != i)
            UpdateObjectFrame(d, entries, index, step);
    }
    vur::ziz::GameObject* followed = o->follow.token ? Objects::FromToken(o->follow.token) : nullptr;
    for (const vur::ziz::GameObject* related : {static_cast<const vur::ziz::GameObject*>(followed),
                                                static_cast<const vur::ziz::GameObject*>(o->attachParent),
                                                static_cast<const vur::ziz::GameObject*>(o->parent)}) {
        const UpdatePassLookup found = related ? UpdatePassObjectIndex(index, related) : UpdatePassLookup{};
        if (found.found && found.entry != i)
            UpdateObjectFrame(found.entry, entries, index, step);
    }

    if (followed && !o->state.excluded) {
        const UpdatePassLookup found = UpdatePassObjectIndex(index, followed);
        if (found.found && found.entry != i && entries[found.entry].moved && Objects::IsLive(followed) &&
            Differs(followed->worldTransform, o->follow.transform))
            o->CopyTransformFrom(followed);
    }

    if (o->behaviour.settings[ModifierUpdateSetting] && (o->flagWord & Flags::Behaviour)) {
        LoopState loop;
        for (std::size_t k = 0; k < o->modifiers.size(); ++k) {
            C::Modifier* m = o->modifiers[k];
            if (m && TakesPart(*m) && Stepped(*m, entries[i]))
                StepRecord(*m, i, entries, index, step, loop);
        }
        FinishLoop(*o, step, loop);
    }

    PlaceOnOwners(entries[i], entries); // placements exist in the first game only

    entries[i].moved = Differs(o->worldTransform, entries[i].savedTransform);
    entries[i].state = 2;
}

} // namespace Engine::World
