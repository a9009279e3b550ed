// Kind 14: a chain of up to 20 objects trailing behind its first one. Each step every segment turns
// towards the direction of the segment before it, relaxes its length towards its rest length and the
// member faces along it. The members are children of the modifier's context object, or entries of the
// owner's bone-object list, chosen by index.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct Modifier;

inline constexpr std::uint32_t ObjectGroupCapacity = 20;

struct ObjectGroup {
    std::shared_ptr<vur::ziz::GameObject> members[ObjectGroupCapacity];
    // Segment k joins members k and k + 1.
    float restLengths[ObjectGroupCapacity - 1] = {};
    std::uint32_t indices[ObjectGroupCapacity] = {};
    std::uint32_t count = 0;
    // Per second: how fast a segment turns towards the previous one, how fast its length follows its
    // stretched length (0 keeps the rest length), and what each further segment adds to the turn rate.
    float turnRate = 0.0f;
    float lengthRate = 0.0f;
    float turnRateStep = 0.0f;
    // Third game: the members' second and third rows swap roles.
    std::uint8_t thirdRowMode = 0;
    std::uint8_t ready = 0;
};

// The section after the modifier header: a skipped word in the full layout, the count (at most 20), the
// three rates (finite), 20 indices and, in the third game, a flags word. False, with the payload
// unchanged, when it is cut short or a field is refused; on success the members are unbound.
bool ReadObjectGroupSection(ObjectGroup& payload, const std::uint8_t*& cursor, const std::uint8_t* end,
                            bool fullLayout, int game);
// Binds the members and measures the rest lengths; the group is ready only when every member is live.
void ResetObjectGroup(ObjectGroup& payload, vur::ziz::GameObject& owner, const Modifier& modifier);
// Appends every member to the caller's list when the group is ready and all are live; nothing otherwise.
void CollectObjectGroupObjects(ObjectGroup& payload,
                               std::pmr::vector<std::shared_ptr<vur::ziz::GameObject>>& out);
// One step; nothing for a zero or non-finite step (a negative one runs).
void UpdateObjectGroup(ObjectGroup& payload, float dt);

} // namespace Engine::World::Components
