/*
 * Makes a row of objects trail its first member: each later one is turned and placed relative to
 * the one before it, with limits on how fast it may straighten. ReadObjectGroupSection loads
 * indices and rates, ResetObjectGroup resolves the indices to objects, measures the rest lengths
 * and sets ready, and UpdateObjectGroup moves nothing until that has succeeded. The update runs
 * from front to back, so each member works from the already updated transform of its predecessor.
 */
#include "world/components/followchain/ObjectGroup.h"

#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Engine::World::Components {
namespace {

using Math::Vec3;
namespace T = Math::Transform;

constexpr std::size_t GroupSectionBytes = 96;
constexpr std::size_t ThirdGameExtraBytes = 4;
constexpr std::size_t SkippedWordBytes = 4;

bool IsLinked(const vur::ziz::GameObject& object) {
    return object.hierarchyFlag && vur::ziz::IsAttached(object);
}

vur::ziz::GameObject* Candidate(const std::vector<vur::ziz::GameObject*>& list, std::uint32_t index) {
    return index < list.size() ? list[index] : nullptr;
}

// Zero is refused along with infinities and NaN because UpdateObjectGroup divides by the length.
bool FiniteLength(float length) {
    return std::isfinite(length) && length != 0.0f;
}

} // namespace

bool ReadObjectGroupSection(ObjectGroup& payload, const std::uint8_t*& cursor, const std::uint8_t* end,
                            bool fullLayout, int game) {
    SectionCursor in(cursor, end);
    // Game 2 with the full layout needs 96 + 4 + 4 = 104 bytes. Checking the whole size first is
    // why the later index and flag reads go unchecked.
    const std::size_t size =
        GroupSectionBytes + (game == 2 ? ThirdGameExtraBytes : 0) + (fullLayout ? SkippedWordBytes : 0);
    if (!in.Has(size) || (fullLayout && !in.Skip(SkippedWordBytes)))
        return false;
    ObjectGroup read;
    float rates[3] = {};
    if (!in.U32(read.count) || read.count > ObjectGroupCapacity || !in.Floats(rates, 3))
        return false;
    // Every index slot is read whatever count says, as the section has a fixed size.
    for (std::uint32_t& index : read.indices)
        in.U32(index);
    if (game == 2) {
        std::uint32_t flags = 0;
        in.U32(flags);
        read.thirdRowMode = (flags & 0x1) ? 1 : 0;
    }
    read.turnRate = rates[0];
    read.lengthRate = rates[1];
    read.turnRateStep = rates[2];
    payload = std::move(read);
    cursor = in.At();
    return true;
}

void ResetObjectGroup(ObjectGroup& payload, vur::ziz::GameObject& owner, const Modifier& modifier) {
    // Cleared first, so any early return below leaves the group switched off.
    payload.ready = 0;
    if (payload.count < 2)
        return;
    vur::ziz::GameObject* context = Objects::LivePointer(modifier.context);
    // A context that is set but no longer live ends the reset; the owner's children are used only
    // when no context was given.
    if (!context && (modifier.context || owner.childObjects.empty()))
        return;
    const std::vector<vur::ziz::GameObject*>& list =
        context ? context->animation.partList.parts : owner.childObjects;
    const std::uint32_t count = std::min(payload.count, ObjectGroupCapacity);
    for (std::uint32_t k = 0; k < count; ++k) {
        // An index past the end of the list yields no candidate, and one unresolved member leaves
        // the whole group not ready.
        payload.members[k] = Objects::SharedFromPointer(Candidate(list, payload.indices[k]));
        vur::ziz::GameObject* member = payload.members[k].get();
        if (!member)
            return;
        if (IsLinked(*member) && !Objects::LivePointer(member->parent))
            return;
        member->FollowParent();
    }
    // Measured only after all members have followed their parents. Entry k - 1 belongs to the
    // segment between members k - 1 and k, so four members give three lengths.
    for (std::uint32_t k = 1; k < count; ++k) {
        const float length = Math::Length3(payload.members[k]->worldTransform.matrix.Translation() -
                                           payload.members[k - 1]->worldTransform.matrix.Translation());
        if (!std::isfinite(length))
            return;
        payload.restLengths[k - 1] = length;
    }
    payload.ready = 1;
}

void CollectObjectGroupObjects(ObjectGroup& payload,
                               std::pmr::vector<std::shared_ptr<vur::ziz::GameObject>>& out) {
    if (!payload.ready)
        return;
    // All or nothing: one member that is no longer live leaves out unchanged, and
    // UpdateObjectGroup then skips the step.
    const std::uint32_t count = std::min(payload.count, ObjectGroupCapacity);
    for (std::uint32_t k = 0; k < count; ++k)
        if (!Objects::LiveGet(payload.members[k]))
            return;
    out.insert(out.end(), payload.members, payload.members + count);
}

void UpdateObjectGroup(ObjectGroup& payload, float dt) {
    if (dt == 0.0f || !std::isfinite(dt))
        return;
    // The members are held for the step; the list stays in the stack buffer.
    std::array<std::byte, 1024> buffer;
    std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
    std::pmr::vector<std::shared_ptr<vur::ziz::GameObject>> members(&memory);
    CollectObjectGroupObjects(payload, members);
    if (members.empty())
        return;
    // The leader is brought up to date first, since the first segment is built on its world
    // matrix.
    members[0]->UpdateAttachmentChain();
    const bool swapped = payload.thirdRowMode != 0;
    float extra = 0.0f;
    for (std::size_t k = 1; k < members.size(); ++k) {
        vur::ziz::GameObject& p = *members[k - 1];
        vur::ziz::GameObject& q = *members[k];
        T::Value& pm = p.worldTransform.matrix;
        T::Value& qm = q.worldTransform.matrix;

        const Vec3 aP = swapped ? pm.Axis(2) : -pm.Axis(1);
        const Vec3 aQ = swapped ? qm.Axis(2) : -qm.Axis(1);
        Vec3 up;
        Math::RotateTowards(up, aQ, aP, payload.turnRate * dt);

        const Vec3 d = qm.Translation() - pm.Translation();
        const float stretched = Math::Length3(d);
        // The reference direction continues the segment before this one, so the row straightens
        // over time; the first segment has none and uses an axis of the leader.
        const Vec3 before = k == 1 ? pm.Axis(swapped ? 1 : 2)
                                   : pm.Translation() - members[k - 2]->worldTransform.matrix.Translation();
        const Vec3 previous = Math::Normalize3(before) * payload.restLengths[k - 1];

        Vec3 v;
        Math::RotateTowards(v, d, previous, (payload.turnRate + extra) * dt);
        extra += payload.turnRateStep;
        // Keeps the effective rate from going negative: turnRate 2 and step -0.5 give 2, 1.5, 1,
        // 0.5, 0 and then stay at 0.
        if (payload.turnRate + extra < 0.0f)
            extra = -payload.turnRate;

        // t is the share of the current distance that is kept: rest length 2, distance 3 and t =
        // 0.1 give 0.9 * 2 + 0.1 * 3 = 2.1. At t = 0 the segment returns to its rest length at
        // once.
        const float t = std::clamp(payload.lengthRate * dt, 0.0f, 1.0f);
        const float length = (1.0f - t) * payload.restLengths[k - 1] + t * stretched;

        // A segment without a direction this step leaves its member where it is.
        const float vLength = Math::Length3(v);
        if (!FiniteLength(vLength))
            continue;
        const Vec3 n = v * (1.0f / vLength);
        // A copy is turned and only its three axes are taken back; the translation is set
        // separately below.
        T::Value turned = qm;
        if (swapped)
            T::LookAlong(turned, -n);
        else
            T::LookAt(turned, v, &up);
        for (int row = 0; row < 3; ++row)
            qm.SetAxis(row, turned.Axis(row));
        q.worldTransform.flags.hasRotation = 1;
        qm.SetTranslation(pm.Translation() + n * length);
        q.worldTransform.flags.hasTranslation = 1;

        vur::ziz::GameObject* parent = Objects::LivePointer(q.attachParent);
        if (IsLinked(q) && parent) {
            // The world transform was written directly, so the local one is derived again relative
            // to the parent to agree with it; its classification is kept.
            TransformValue local = Compose(q.worldTransform, Inverse(parent->worldTransform));
            T::Orthonormalize(local.matrix);
            local.classification = q.localTransform.classification;
            q.localTransform = local;
        }
    }
    // Runs once all members are placed, and includes those the loop above skipped.
    for (std::size_t k = 1; k < members.size(); ++k)
        members[k]->RememberTransformSource();
}

} // namespace Engine::World::Components
