/*
 * Decides whether an object passes a query's filter of two bit masks and a kind. The kind picks
 * one word of the object and how a is tested against it: kinds 0 to 5 need one shared bit, kinds
 * 10 to 15 need every bit of a. A bit shared with b rejects in both cases, as does a kind whose
 * word the object does not have.
 */
#include "collision/queries/ObjectQueries.h"

#include "ai/natives/CollisionOptions.h"
#include "world/objects/GameObject.h"

namespace Engine::Collision {
namespace {

constexpr std::uint32_t CategoryBlock = 0x40;
constexpr std::uint32_t AllBits = 0xFFFFFFFF;

// The value a filter kind tests, or nothing for an object without it.
bool FilterValue(const vur::ziz::GameObject& object, std::uint32_t kind, std::uint32_t& value) {
    const std::uint32_t flags = object.flagWord;
    const bool behaviour = (flags & vur::ziz::ObjectFlags::Behaviour) != 0;
    const bool categories = behaviour && (flags & CategoryBlock) != 0;
    switch (kind) {
    case 0:
    case 10:
        value = flags;
        return true;
    case 1:
    case 11:
        value = object.PackedStateFlags() & 0xFF;
        return true;
    case 2:
    case 12:
        value = object.categoryWords[0];
        return categories;
    case 3:
    case 13:
        // The 13-bit value with its three single bits (0x2000, 0x4000, 0x8000) above it.
        value = object.behaviour.packed;
        return behaviour;
    case 4:
    case 14:
        value = object.categoryWords[1];
        return categories;
    case 5:
    case 15:
        value = CollisionOptions(&object);
        return true;
    default:
        return false;
    }
}

} // namespace

bool MatchesQueryFilter(const vur::ziz::GameObject& object, std::uint32_t a, std::uint32_t b,
                        std::uint32_t k) {
    std::uint32_t v = 0;
    if (!FilterValue(object, k, v))
        return false;
    // An a of all bits lets a zero word through for these kinds, which both tests below would
    // refuse; kinds 0, 5, 10 and 15 have no such pass.
    const bool zeroPasses = (k >= 1 && k <= 4) || (k >= 11 && k <= 14);
    if (zeroPasses && v == 0 && a == AllBits)
        return true;
    if (k < 10)
        return (a & v) != 0 && (b & v) == 0;
    // With a = 0x6 and v = 0x2, kind 0 passes on the shared bit and kind 10 fails. An a of 0 fails
    // below 10 but demands nothing here, so only b can reject.
    return (a & v) == a && (b & v) == 0;
}

} // namespace Engine::Collision
