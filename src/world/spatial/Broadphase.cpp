/*
 * Finds objects whose bounding volumes overlap by sweep and prune. Each volume has a low and a
 * high endpoint in one list per axis, and Update refreshes and re-sorts those lists. When a low
 * and a high endpoint pass each other, the pair's bit for that axis changes; three set bits mean
 * an overlap, which goes into the contact lists of objects that track overlaps. Reset must run
 * before AddVolume, which leaves finding overlaps to the next Update.
 */
#include "world/spatial/Broadphase.h"

#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::World {
namespace {

using vur::ziz::GameObject;

// headerId holds an object's slot number, or this value while it has none.
constexpr std::uint16_t NoSlot = 0xFFFF;

bool KeepsContacts(const GameObject& object) {
    return (object.stateWord & vur::ziz::StateBits::TracksOverlaps) != 0;
}

void SetPairBit(Broadphase& bp, int axis, std::uint32_t a, std::uint32_t b, bool on) {
    const std::uint32_t n = Broadphase::PairBitNumber(a, b);
    std::uint32_t& word = bp.pairs[axis][n / 32];
    const std::uint32_t mask = 1u << (n % 32);
    word = on ? (word | mask) : (word & ~mask);
}

void ClearPairBits(Broadphase& bp, std::uint32_t a, std::uint32_t b) {
    for (int axis = 0; axis < 3; ++axis)
        SetPairBit(bp, axis, a, b, false);
}

void AddContact(GameObject& holder, GameObject& other) {
    // Each side is tested on its own, so a contact may be listed by only one of the two objects.
    if (!KeepsContacts(holder))
        return;
    if (std::find(holder.contacts.begin(), holder.contacts.end(), &other) == holder.contacts.end())
        holder.contacts.push_back(&other);
}

// The volume's centre for a sphere: the object-space centre through the rotation rows, plus the position.
void SphereCentre(const GameObject& object, const float* p, float (&c)[3]) {
    const auto& m = object.worldTransform.matrix.m;
    for (int axis = 0; axis < 3; ++axis)
        c[axis] = p[0] * m[0][axis] + p[1] * m[1][axis] + p[2] * m[2][axis] + m[3][axis];
}

void UpdateAxis(Broadphase& bp, int axis) {
    // Insertion sort, cheap when the order barely changes between calls. Endpoints before i were
    // already refreshed in this pass, so comparisons use current positions.
    std::vector<Broadphase::Endpoint>& list = bp.endpoints[axis];
    const int count = bp.endpointCount;
    const int other1 = (axis + 1) % 3;
    const int other2 = (axis + 2) % 3;
    Broadphase::EndpointValue(list[0], axis);
    for (int i = 1; i < count; ++i) {
        const float v = Broadphase::EndpointValue(list[i], axis);
        const Broadphase::Endpoint moving = list[i];
        const bool movingIsMin = (moving.kind & Broadphase::Minimum) != 0;
        int j = i;
        // Moving down takes a gap larger than Hysteresis, so touching volumes do not flicker
        // between states. Neighbours may stay out of order by up to that margin.
        while (j > 0 && list[j - 1].value > v + Broadphase::Hysteresis) {
            const Broadphase::Endpoint& passed = list[j - 1];
            const bool passedIsMin = (passed.kind & Broadphase::Minimum) != 0;
            // Two ends of the same sort passing each other change nothing. A low end dropping
            // below a high end starts the overlap on this axis; a high end dropping below a low
            // end ends it.
            if (movingIsMin != passedIsMin) {
                const bool before = bp.PairBit(axis, moving.slot, passed.slot);
                SetPairBit(bp, axis, moving.slot, passed.slot, movingIsMin);
                // The last axis to start overlapping adds the contact. On separation the first
                // axis to clear drops it, and later axes then find a bit missing.
                if (before != movingIsMin && bp.PairBit(other1, moving.slot, passed.slot) &&
                    bp.PairBit(other2, moving.slot, passed.slot)) {
                    if (movingIsMin) {
                        AddContact(*passed.object, *moving.object);
                        AddContact(*moving.object, *passed.object);
                    } else {
                        RemoveOverlap(*passed.object, *moving.object);
                    }
                }
            }
            --j;
        }
        if (j != i) {
            // With i = 5 and j = 2, entries 2 to 4 move to 3 to 5 and the saved copy goes into 2.
            std::move_backward(list.begin() + j, list.begin() + i, list.begin() + i + 1);
            list[j] = moving;
        }
    }
}

} // namespace

std::uint32_t Broadphase::PairBitNumber(std::uint32_t a, std::uint32_t b) {
    if (a > b)
        std::swap(a, b);
    // Numbers the pairs a < b row by row: (0, 1) is 0, (0, 1023) is 1022 and (1, 2) is 1023 - 1 +
    // 2 - 1 = 1023. The slots must differ, as (1, 1) would give 1022 again.
    return a * 1023 - a * (a + 1) / 2 + b - 1;
}

bool Broadphase::PairBit(int axis, std::uint32_t a, std::uint32_t b) const {
    if (a == b || a >= SlotCount || b >= SlotCount || pairs[axis].size() != PairWords)
        return false;
    const std::uint32_t n = PairBitNumber(a, b);
    return (pairs[axis][n / 32] >> (n % 32)) & 1;
}

void Broadphase::Reset(Broadphase& bp) {
    bp.enabled = 1;
    bp.endpointCount = 0;
    bp.removalCount = 0;
    bp.slots.fill(nullptr);
    for (int axis = 0; axis < 3; ++axis) {
        bp.endpoints[axis].clear();
        bp.endpoints[axis].reserve(MaxEndpoints);
        bp.pairs[axis].assign(PairWords, 0);
    }
}

void Broadphase::Release(vur::ziz::WorldContainer& world) {
    Broadphase& bp = world.broadphase;
    for (int axis = 0; axis < 3; ++axis) {
        // Swapping with an empty vector gives the memory back, which clear would not. PairBit then
        // answers false and AddVolume declines until Reset rebuilds the table.
        std::vector<Endpoint>().swap(bp.endpoints[axis]);
        std::vector<std::uint32_t>().swap(bp.pairs[axis]);
    }
    bp.slots.fill(nullptr);
    bp.endpointCount = 0;
    bp.removalCount = 0;
    bp.enabled = 0;
}

float Broadphase::EndpointValue(Endpoint& e, int axis) {
    const GameObject& object = *e.object;
    // A box's source is a single offset, added to the position without rotation. A sphere's source
    // is four floats, the centre and the radius.
    if (e.kind & Box) {
        e.value = object.worldTransform.matrix.m[3][axis] + *e.source;
    } else {
        float c[3];
        SphereCentre(object, e.source, c);
        const float radius = e.source[3];
        e.value = (e.kind & Minimum) ? c[axis] - radius : c[axis] + radius;
    }
    return e.value;
}

void Broadphase::AddVolume(Broadphase& bp, GameObject& object) {
    std::uint16_t s = 0;
    while (s < SlotCount && bp.slots[s])
        ++s;
    if (s >= SlotCount || bp.pairs[0].size() != PairWords)
        return;
    object.headerId = s;
    // A reused slot may still have bits set, because RemoveVolume clears only the listed contacts
    // of an object that tracks overlaps. Stale bits would pass for overlaps of the new volume.
    for (std::uint32_t j = 0; j < SlotCount; ++j)
        if (j != s)
            ClearPairBits(bp, s, j);
    bp.slots[s] = &object;

    const bool sphere = vur::ziz::BoundsAreSphere(object.bounds);
    const float* bounds = object.bounds.working;
    const std::uint8_t shape = sphere ? Sphere : Box;
    for (int axis = 0; axis < 3; ++axis) {
        // The source points into the object's own bounds, so the object must keep its address
        // until it is removed. Box bounds hold three low offsets, then three high ones: axis 1
        // uses elements 1 and 4.
        Endpoint low{&object, s, static_cast<std::uint8_t>(shape | Minimum), sphere ? bounds : bounds + axis,
                     0.0f};
        Endpoint high{&object, s, static_cast<std::uint8_t>(shape | Maximum),
                      sphere ? bounds : bounds + 3 + axis, 0.0f};
        EndpointValue(low, axis);
        EndpointValue(high, axis);
        // Low goes in before high: in the next Update the low end sets bits for the high ends it
        // passes, then the high end clears those that do not overlap.
        bp.endpoints[axis].push_back(low);
        bp.endpoints[axis].push_back(high);
    }
    bp.endpointCount = static_cast<std::uint16_t>(bp.endpointCount + 2);
}

void Broadphase::CompactEndpoints(Broadphase& bp, int axis) {
    std::vector<Endpoint>& list = bp.endpoints[axis];
    const auto removing = [&](const GameObject* o) {
        return std::find(bp.removals.begin(), bp.removals.begin() + bp.removalCount, o) !=
               bp.removals.begin() + bp.removalCount;
    };
    bp.removedEntryCount = 0;
    const std::size_t count = std::min<std::size_t>(bp.endpointCount, list.size());
    for (std::size_t i = 0; i < count && bp.removedEntryCount < MaxEndpoints; ++i)
        if (removing(list[i].object))
            bp.removedEntries[bp.removedEntryCount++] = static_cast<std::uint16_t>(i);
    // Closes the gaps while keeping the sorted order. The list keeps its length here; RemoveVolume
    // trims the tail afterwards.
    bp.writeIndex = 0;
    std::uint16_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (next < bp.removedEntryCount && bp.removedEntries[next] == i) {
            ++next;
            continue;
        }
        list[bp.writeIndex++] = list[i];
    }
}

void Broadphase::RemoveVolume(vur::ziz::WorldContainer& world, GameObject& object) {
    Broadphase& bp = world.broadphase;
    if (bp.endpointCount == 0)
        return;
    bp.removals[0] = &object;
    bp.removalCount = 1;
    bp.removedEntryCount = 0;
    const std::uint16_t s = object.headerId;
    if (s != NoSlot && s < SlotCount && bp.pairs[0].size() == PairWords) {
        if (KeepsContacts(object)) {
            for (std::size_t n = object.contacts.size(); n > 0 && !object.contacts.empty(); --n) {
                // RemoveOverlap erases this contact, so the next one moves to the front.
                GameObject* o = object.contacts.front();
                if (o->headerId != NoSlot && o->headerId < SlotCount && o->headerId != s)
                    ClearPairBits(bp, s, o->headerId);
                RemoveOverlap(object, *o);
            }
        } else {
            // Without a contact list to follow, every slot's bits are scanned, and read before
            // they are cleared.
            for (std::uint32_t j = 0; j < SlotCount; ++j) {
                if (j == s)
                    continue;
                const bool all = bp.PairBit(0, s, j) && bp.PairBit(1, s, j) && bp.PairBit(2, s, j);
                ClearPairBits(bp, s, j);
                if (all && bp.slots[j])
                    RemoveOverlap(object, *bp.slots[j]);
            }
        }
    }
    for (int axis = 0; axis < 3; ++axis)
        CompactEndpoints(bp, axis);
    const auto at = std::find(bp.slots.begin(), bp.slots.end(), &object);
    if (at != bp.slots.end()) {
        *at = nullptr;
        object.headerId = NoSlot;
        bp.endpointCount = static_cast<std::uint16_t>(bp.endpointCount - 2 * bp.removalCount);
        for (int axis = 0; axis < 3; ++axis)
            bp.endpoints[axis].resize(bp.endpointCount);
    }
    bp.removalCount = 0;
}

void Broadphase::Update(vur::ziz::WorldContainer* world) {
    if (!world)
        return;
    Broadphase& bp = world->broadphase;
    if (!bp.enabled || bp.endpointCount == 0)
        return;
    for (int axis = 0; axis < 3; ++axis)
        UpdateAxis(bp, axis);
}

void RemoveOverlap(GameObject& a, GameObject& b) {
    if (KeepsContacts(a))
        std::erase(a.contacts, &b);
    if (KeepsContacts(b))
        std::erase(b.contacts, &a);
}

} // namespace Engine::World

namespace vur::ziz {

void WorldContainer::EnsureInBroadphase(GameObject* object) {
    // AddVolume sets headerId, so repeating the call for a placed object does nothing.
    if (object && object->headerId == 0xFFFF &&
        broadphase.endpointCount < Engine::World::Broadphase::MaxEndpoints)
        Engine::World::Broadphase::AddVolume(broadphase, *object);
}

} // namespace vur::ziz
