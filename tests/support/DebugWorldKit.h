// Worlds for the debug tools' tests, on the world builder: a player object registered as the session's
// first main object (AI::Designated slot 0) with a motion record and a collision shape set whose main
// sphere is valid or broken, and contacts pairing it with other objects. The world is the session's
// current and rendered world, named and keyed.
//
//   DebugWorldKit kit;
//   vur::ziz::GameObject& player = kit.Player({1, 2, 3}, 0.5f);
//   kit.Partner("Crate", 0x1234);                        // a contact between the player and a crate
#pragma once

#include "collision/contacts/Contact.h"
#include "support/WorldBuilder.h"

#include <array>
#include <cstdint>

namespace Karnwick::Testing {

inline constexpr char DebugWorldName[] = "DebugZiz";
inline constexpr std::uint32_t DebugWorldKey = 0x0BADF00Du;

class DebugWorldKit {
public:
    DebugWorldKit();
    // Puts the designated objects and the session's world pointers back.
    ~DebugWorldKit();
    DebugWorldKit(const DebugWorldKit&) = delete;
    DebugWorldKit& operator=(const DebugWorldKit&) = delete;

    WorldBuilder& Builder() { return builder_; }
    vur::ziz::WorldContainer& World() { return builder_.World(); }

    // The player: a dynamic body (collider sphere of the radius at its origin, a motion record), world-active,
    // the world its home world, the session's first main object.
    vur::ziz::GameObject& Player(const std::array<float, 3>& position, float radius);
    // Sets the motion record's velocity.
    static void SetVelocity(vur::ziz::GameObject& object, const std::array<float, 3>& velocity);
    // Breaks the player's main sphere: its first slot names an index beyond the shape count, or its entry is
    // a box.
    static void MainIndexOutOfRange(vur::ziz::GameObject& object);
    static void MainEntryNotASphere(vur::ziz::GameObject& object);
    // A listed object with the name and key, and a contact between the player and it in the world.
    vur::ziz::GameObject& Partner(vur::ziz::GameObject& player, const char* name, std::uint32_t key);

private:
    WorldBuilder builder_;
    std::uint32_t savedDesignated_[2];
};

} // namespace Karnwick::Testing
