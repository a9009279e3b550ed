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
#include <vector>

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

// Entry i once the entries it waits for are done: following, its transform-driving modifiers, the first
// game's part placement and whether it moved.
void FinishObjectFrame(std::uint64_t i, vur::ziz::GameObject* followed, Entries& entries,
                       const FX::ObjectIndex& index, const StepParameters& step) {
    vur::ziz::GameObject* o = entries[i].object; // live: checked when the entry was entered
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

// One entry on the work list: the entry, and how far it got through what it waits for (its
// dependencies, then the object it follows, its attachment parent and its parent).
struct FramePending {
    std::uint64_t entry;
    std::uint32_t next = 0;
    vur::ziz::GameObject* followed = nullptr;
    const vur::ziz::GameObject* related[3] = {};
};

// The work list, kept between steps so that a warm step allocates nothing; a call works above the
// entries it found (a nested call leaves them as they were).
std::vector<FramePending>& FrameWorkList() {
    static thread_local std::vector<FramePending> pending;
    return pending;
}

// Starts entry i: false when it needs no waiting (done, in progress, or not to be updated).
bool EnterObjectFrame(std::uint64_t i, Entries& entries) {
    if (entries[i].state != 0)
        return false;
    entries[i].state = 1;
    vur::ziz::GameObject* o = LiveObject(entries[i]);
    if (!o || !WorldLive(entries[i]) ||
        (!entries[i].partObject && !entries[i].nodeMode && o->state.hidden)) {
        entries[i].state = 2;
        return false;
    }
    o->displayScaleSet = 0;
    return true;
}

} // namespace

void UpdateObjectFrame(std::uint64_t i, Entries& entries, const FX::ObjectIndex& index,
                       const StepParameters& step) {
    // Depth first, as a recursion would go, but on a work list: a chain of leaders as long as the data
    // makes it costs no stack.
    if (!EnterObjectFrame(i, entries))
        return;
    std::vector<FramePending>& pending = FrameWorkList();
    const std::size_t base = pending.size();
    pending.push_back(FramePending{i});
    while (pending.size() > base) {
        FramePending& top = pending.back();
        const std::uint64_t at = top.entry;
        const std::size_t dependencyCount = entries[at].dependencies.size();
        std::uint64_t wait = at;
        while (wait == at && top.next < dependencyCount + 3) {
            const std::uint32_t stage = top.next++;
            if (stage < dependencyCount) {
                wait = entries[at].dependencies[stage];
                continue;
            }
            if (stage == dependencyCount) {
                // What it follows and hangs from, taken once its dependencies are done.
                vur::ziz::GameObject* o = entries[at].object;
                top.followed = o->follow.token ? Objects::FromToken(o->follow.token) : nullptr;
                top.related[0] = top.followed;
                top.related[1] = o->attachParent;
                top.related[2] = o->parent;
            }
            const vur::ziz::GameObject* related = top.related[stage - dependencyCount];
            const UpdatePassLookup found =
                related ? UpdatePassObjectIndex(index, related) : UpdatePassLookup{};
            if (found.found)
                wait = found.entry;
        }
        if (wait != at) {
            if (EnterObjectFrame(wait, entries))
                pending.push_back(FramePending{wait}); // `top` is not used past this point
            continue;
        }
        vur::ziz::GameObject* followed = top.followed;
        pending.pop_back();
        FinishObjectFrame(at, followed, entries, index, step);
    }
}

} // namespace Engine::World
