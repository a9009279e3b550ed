// Kind 34: free-standing pendulums with world-space pivots, pushed by the wind at the owner and by the
// objects touching it, carrying child objects along; a strong push plays a sound on the pushing object,
// one at a time per object.
#include "audio/session/Session.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/components/wind/Wind.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <array>
#include <cmath>
#include <memory_resource>

namespace Engine::World::Components {
namespace {

using Math::Vec3;
using ContactRef = std::shared_ptr<vur::ziz::GameObject>;
constexpr std::uint32_t PushSoundAttachment = 2;

// Runs before the pushes of a step, so a slot whose sound has ended can be taken again in that
// step. The token is cleared along with the instance, because SoundPush refuses any object still
// listed.
void FreeFinishedSounds(SwingSet& payload) {
    if (payload.soundId == NoSwingSound)
        return;
    for (SwingSetSoundSlot& slot : payload.soundSlots)
        if (!Audio::Session::IsSoundActive(slot.instance))
            slot = SwingSetSoundSlot{};
}

// A pushing object sounds once until its sound ends; it takes the last free slot, and with none free it
// stays silent.
void SoundPush(SwingSet& payload, const vur::ziz::GameObject& contact) {
    const auto token = static_cast<std::int32_t>(Objects::TokenOf(&contact));
    SwingSetSoundSlot* free = nullptr;
    // The loop does not stop at a free slot, since a later one may already list this object. With
    // slots 0 and 2 free, slot 2 is taken.
    for (SwingSetSoundSlot& slot : payload.soundSlots) {
        if (slot.objectToken == token)
            return;
        if (slot.instance == -1)
            free = &slot;
    }
    if (!free)
        return;
    // A failed start is stored as -1, so the slot still counts as free, while the token keeps the
    // same object from trying again as long as it is listed there.
    const std::int32_t instance =
        Audio::Session::PlayEventAt(&contact, PushSoundAttachment, payload.soundId, false);
    *free = SwingSetSoundSlot{token, instance < 0 ? -1 : instance};
}

// Sums the pushes on one element at its place before the step. Only live contacts with dynamics
// count, and each must have its origin closer than the push radius; contacts without dynamics add
// nothing.
Vec3 Pushes(SwingSet& payload, const Vec3& at, std::span<const ContactRef> contacts) {
    Vec3 total;
    for (const ContactRef& ref : contacts) {
        vur::ziz::GameObject* contact = Objects::LiveGet(ref);
        if (!contact || !(contact->flagWord & vur::ziz::ObjectFlags::Dynamics) || !contact->dynamics)
            continue;
        const Vec3 apart = at - contact->worldTransform.matrix.Translation();
        // Compares squared distances, which avoids a root. Written as a negation so that a NaN
        // distance skips the contact too.
        if (!(payload.pushRadiusSquared > Math::Dot(apart, apart)))
            continue;
        const Dynamics::State& dynamics = *contact->dynamics;
        // Momentum times inverse mass is the contact's velocity. With the default factors,
        // momentum (10, 0, 0) and inverse mass 0.5 push by (10, 0, -8), squared length 164, below
        // the threshold of 225; momentum 15 gives 289 and sounds. The vertical part is added even
        // for a contact at rest.
        const float s = dynamics.inverseMass * payload.pushFactor;
        const Vec3 push{dynamics.momentum.x * s, dynamics.momentum.y * s,
                        dynamics.momentum.z * s + payload.verticalPush};
        total = total + push;
        if (payload.soundId != NoSwingSound && Math::Dot(push, push) > payload.soundThreshold)
            SoundPush(payload, *contact);
    }
    return total;
}

void PlaceChild(const SwingSetElement& element, const vur::ziz::GameObject& owner) {
    if (!element.child)
        return;
    auto* child = Objects::LivePointer(static_cast<vur::ziz::GameObject*>(element.child->object));
    // An owner listed as its own child is left out, since its transform is the input for placing
    // the elements and must not move during the loop.
    if (!child || child == &owner)
        return;
    // Uses the transform just solved, not a blended one, so the child follows the simulation step
    // rather than the drawing fraction.
    TransformValue placed =
        TransformElements::ComposeElement(element, owner.worldTransform, element.worldTransform);
    // The child keeps its own scale; one within 1e-4 of none (or of zero) is cleared.
    const TransformValue& now = child->worldTransform;
    Math::Transform::SetScale(placed.matrix, placed.flags,
                              now.flags.hasScale ? now.matrix.Scale() : Math::Vec3{1, 1, 1});
    SetMatrixAndFlags(child->worldTransform, placed);
}

} // namespace

void UpdateSwingSet(SwingSet& payload, vur::ziz::GameObject& owner, float dt, bool rewinding) {
    if (dt == 0.0f || !std::isfinite(dt) || owner.state.excluded || !Objects::LivePointer(&owner))
        return;
    FreeFinishedSounds(payload);
    // Token and stamps record which snapshot of the owner this step belongs to; drawing blends
    // only while they still match.
    payload.ownerToken = Objects::TokenOf(&owner);
    payload.ownerStamps[0] = owner.interpolation.stampResync;
    payload.ownerStamps[1] = owner.interpolation.stampStep;

    // The contacts are gathered once per step; a short list stays in the stack buffer.
    std::array<std::byte, 1024> buffer;
    // Buffer, resource and vector must stay in this order: they are destroyed in reverse, so the
    // vector goes before the memory it uses. The references it holds keep the contacts alive until
    // all elements are done.
    std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
    std::pmr::vector<ContactRef> contacts(&memory);
    for (vur::ziz::GameObject* contact : owner.contacts)
        if (contact != &owner)
            if (ContactRef ref = Objects::SharedFromPointer(contact))
                contacts.push_back(std::move(ref));

    Vec3 wind;
    // The wind is sampled once at the owner and shared by the elements, each scaling it by its own
    // factor.
    FX::Wind::ForceAt(owner, wind);
    const float sign = rewinding ? -1.0f : 1.0f;
    for (SwingSetElement& element : payload.elements) {
        // Must come before the solve, as drawing blends from this transform to the new one.
        element.previousWorldTransform = element.worldTransform;
        TransformValue w = Compose(element.localTransform, element.anchorTransform);
        Vec3 force = wind * (element.constraint.windFactor * sign);
        force = force + Pushes(payload, w.matrix.Translation(), contacts);
        // The rest transform is the base, so each step turns from the rest orientation and twist
        // does not build up over time. When the solver rejects a result, w keeps the placement
        // from before the step.
        SolveTransformConstraint(element.constraint, w, element.restTransform, element.anchorTransform, force,
                                 dt, rewinding);
        element.worldTransform = w;
        // Stored relative to the pivot, so composing it with the anchor at the next step gives w
        // again.
        element.localTransform = Compose(w, Inverse(element.anchorTransform));
        PlaceChild(element, owner);
    }
}

// Puts the elements back to rest and captures rod length and aim from there. The previous world
// transform can stay stale: token 0 prevents blending, and the next step overwrites it first.
void RebindSwingSet(SwingSet& payload) {
    payload.ownerToken = 0;
    for (SwingSetElement& element : payload.elements) {
        element.localTransform = element.restTransform;
        const TransformValue world = Compose(element.localTransform, element.anchorTransform);
        InitTransformConstraint(element.constraint, world, element.localTransform, element.anchorTransform);
        element.worldTransform = world;
    }
    for (SwingSetSoundSlot& slot : payload.soundSlots)
        slot = SwingSetSoundSlot{};
}

// Dead children are left out, so a position in the result need not equal an element index.
// Elements sharing a child list it more than once.
std::vector<std::shared_ptr<vur::ziz::GameObject>> SwingSetChildren(const SwingSet& payload) {
    std::vector<std::shared_ptr<vur::ziz::GameObject>> children;
    for (const SwingSetElement& element : payload.elements)
        if (element.child)
            if (auto ref =
                    Objects::SharedFromPointer(static_cast<vur::ziz::GameObject*>(element.child->object)))
                children.push_back(std::move(ref));
    return children;
}

// Appends without clearing, so entries the caller already holds stay in front.
void TransformElementsBoundObjects(SwingSet& payload,
                                   std::pmr::vector<std::shared_ptr<vur::ziz::GameObject>>& out) {
    for (const SwingSetElement& element : payload.elements)
        if (element.child)
            if (auto ref =
                    Objects::SharedFromPointer(static_cast<vur::ziz::GameObject*>(element.child->object)))
                out.push_back(std::move(ref));
}

void StepTransformElements(SwingSet& payload, vur::ziz::GameObject& object, const StepParameters& step) {
    UpdateSwingSet(payload, object, step.delta, step.rewinding != 0);
}

} // namespace Engine::World::Components
