// In-memory worlds for tests: a world container and game objects made through the real registries, with
// flag words, transforms, bounds, state bits and parents, entered into the world's lists.
//
//   WorldBuilder world;                                  // a super world, reset in full, made current
//   vur::ziz::GameObject& a = world.Object(0x2000 | 0x20).At(1, 0, 0).Box({-1, -1, -1}, {1, 1, 1});
//   vur::ziz::GameObject& b = world.Object(0x400000).Parent(a).Enter();
//
// A builder owns the session's worlds while it lives: it clears both registries, the session, the
// global lists of graphic objects, materials and collision records when it starts and when it ends, and
// sets the game index for its lifetime.
#pragma once

#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <array>
#include <cstdint>

namespace Karnwick::Testing {

// Clears the object and world registries, the world session and the world-side global lists.
void ResetWorldState();

class ObjectBuilder {
public:
    ObjectBuilder(vur::ziz::WorldContainer& world, vur::ziz::GameObject& object)
        : world_(world), object_(object) {}

    // World position (the transform's translation).
    ObjectBuilder& At(float x, float y, float z);
    // Working box offsets from the position (the loaded box too).
    ObjectBuilder& Box(const std::array<float, 3>& min, const std::array<float, 3>& max);
    // A sphere volume around an object-space centre.
    ObjectBuilder& Sphere(const std::array<float, 3>& centre, float radius);
    // A vertical cylinder volume.
    ObjectBuilder& Cylinder(const std::array<float, 3>& centre, float radius, float halfHeight);
    // The world transform's axis scales (the scale flag with them, unless they are all 1).
    ObjectBuilder& Scale(float x, float y, float z);
    // Rotation rows of the world transform (row-major, unit vectors).
    ObjectBuilder& Rotation(const std::array<std::array<float, 3>, 3>& rows);
    // Loads the state value (word and booleans) as the object decoder does.
    ObjectBuilder& State(std::uint32_t value);
    // Both parent references, and flag 0x400000 with the hierarchy byte.
    ObjectBuilder& Parent(vur::ziz::GameObject& parent);
    ObjectBuilder& Priority(std::uint8_t priority);
    // Adds the object to the builder's world (AddObject with enter).
    ObjectBuilder& Enter();

    vur::ziz::GameObject& Get() { return object_; }
    operator vur::ziz::GameObject&() { return object_; }
    vur::ziz::GameObject* operator->() { return &object_; }

private:
    vur::ziz::WorldContainer& world_;
    vur::ziz::GameObject& object_;
};

class WorldBuilder {
public:
    explicit WorldBuilder(int game = 1);
    ~WorldBuilder();
    WorldBuilder(const WorldBuilder&) = delete;
    WorldBuilder& operator=(const WorldBuilder&) = delete;

    // The super world (also the current world).
    vur::ziz::WorldContainer& World() { return *world_; }
    // Another registered container, reset partly (no broad phase), not part of the session.
    vur::ziz::WorldContainer& OtherWorld();
    // A new object with the flag word (AllocateWithFlags), its home world set to the super world.
    ObjectBuilder Object(std::uint32_t flags = 0);
    // A registered object entered into the world with a box volume at a position.
    vur::ziz::GameObject& BoxAt(float x, float y, float z, float half, std::uint32_t state = 0);
    // A parts record of these objects with no uses, kept in the typed-record lists as a loaded one is;
    // freed when the builder ends unless its last user freed it before.
    vur::ziz::PartsRecord& PartsRecordOf(std::vector<vur::ziz::GameObject*> objects);

private:
    int savedGame_;
    vur::ziz::WorldContainer* world_ = nullptr;
    std::vector<vur::ziz::PartsRecord*> partsRecords_;
};

} // namespace Karnwick::Testing
