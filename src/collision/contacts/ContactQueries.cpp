/*
 * Collects the tokens of objects that overlap a given object or hold its points, as chosen by a
 * type code. The code picks both the list to walk and the geometric test, and candidates must also
 * pass the caller's filter. Results go to the caller's span in walking order, and the search stops
 * as soon as the span or the token limit is full.
 */
#include "collision/queries/ObjectQueries.h"

#include "collision/queries/ObjectAccess.h"
#include "collision/shapes/Overlap.h"
#include "core/AppState.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;

// Caps the results even when the caller's span is larger.
constexpr std::uint32_t MaxTokens = 255;

// These types search all listed objects; the remaining ones search only the world's shapeListB.
bool InListedSet(std::uint8_t type) {
    return type == 239 || type == 251 || type == 252 || type == 253 || type == 255;
}

bool InEntrySet(std::uint8_t type) {
    return type == 238 || type == 250 || type == 254;
}

// In the point and entry-volume cases the argument after other is true exactly for the InEntrySet
// types, so the two switches of behaviour must change together.
bool PassesType(GameObject& object, std::uint32_t entry, std::uint8_t type, GameObject& other) {
    switch (type) {
    case 238:
        return EntryContainsPoint(object, entry, other, true, true);
    case 239:
        return EntryContainsPoint(object, entry, other, false, true);
    case 250:
        return EntryContainsPoint(object, entry, other, true, false);
    case 251:
        return EntryContainsPoint(object, entry, other, false, false);
    case 252:
        return VolumesOverlap(object, other, true);
    case 253:
        return VolumesOverlap(object, other, false);
    case 254:
        return EntryOverlapsVolume(object, entry, other, true);
    case 255:
        return EntryOverlapsVolume(object, entry, other, false);
    default:
        return ShapeEntriesOverlap(object, entry, other, type);
    }
}

} // namespace

void AppendToken(TokenSink& sink, const GameObject* object) {
    if (sink.index < sink.capacity && sink.tokens)
        sink.tokens[sink.index] = World::Objects::TokenOf(object);
    // The index advances even when nothing is stored, so it ends as the number found: three
    // appends at capacity 2 store two tokens and leave 3.
    ++sink.index;
}

std::uint32_t QueryContactsByType(vur::ziz::WorldContainer& world, GameObject& object, std::uint32_t entry,
                                  std::uint8_t type, std::uint32_t a, std::uint32_t b, std::uint32_t k,
                                  std::span<std::uint32_t> out) {
    const bool listedSet = InListedSet(type);
    const bool entrySet = InEntrySet(type);
    // Types outside both sets compare shape entries and need this flag on the object.
    if (!listedSet && !entrySet && !(object.flagWord & vur::ziz::ObjectFlags::ShapeInstanceB))
        return 0;
    const std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), MaxTokens));
    std::uint32_t written = 0;
    const auto add = [&](const GameObject* other) {
        out[written++] = World::Objects::TokenOf(other);
        return written == limit;
    };
    // add writes before it compares with the limit, so a limit of zero must leave before the first
    // call.
    if (limit == 0)
        return 0;

    const std::uint32_t neighbours = StateFlags::InBroadphase | StateFlags::ColliderEntries;
    // With both state bits set, the object's own neighbour list replaces the walk over the whole
    // shape list.
    if (Core::CurrentGame() != 0 && !listedSet && !entrySet &&
        (object.stateWord & neighbours) == neighbours) {
        for (GameObject* neighbour : object.contacts) {
            if (!neighbour || !IsListed(*neighbour) || !MatchesQueryFilter(*neighbour, a, b, k))
                continue;
            // add runs only after the overlap passes, and its true result means the output is
            // full.
            if (ShapeEntriesOverlap(object, entry, *neighbour, type) && add(neighbour))
                break;
        }
        return written;
    }

    const vur::ziz::ObjectList& list = listedSet ? world.listedObjects : world.shapeListB;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const vur::ziz::ObjectEntry& slot = list[i];
        if (!slot.IsValid())
            continue;
        GameObject& other = *slot.object;
        // The object itself may be in the list and is not reported.
        if (!IsListed(other) || !MatchesQueryFilter(other, a, b, k) || &other == &object)
            continue;
        if (PassesType(object, entry, type, other) && add(&other))
            break;
    }
    return written;
}

} // namespace Engine::Collision
