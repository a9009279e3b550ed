// Sound trigger volumes: an object with a kind-15 modifier plays its first sound list once when the
// listener or the player enters its enter volume, and its second once both have left its leave volume;
// in crossing mode it plays one list or the other as the player crosses the volume to the front or the
// back of the object. The volumes are placed in the object's own space.
//
// Main thread, during the world step.
#pragma once

#include "core/math/Vector.h"
#include "world/GameObject.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::World::SoundVolumes {

struct Shape {
    std::uint8_t form = 0; // 1 box, 2 sphere; anything else contains nothing
    // A box: max x, y, z, then min x, y, z. A sphere: the centre in the first three.
    float values[6] = {};
    float radius = 0.0f;
};

// Volume flags.
inline constexpr std::uint32_t Inside = 0x1;
inline constexpr std::uint32_t CrossingMode = 0x10;
inline constexpr std::uint32_t CrossedToFront = 0x20;
inline constexpr std::uint32_t CrossedToBack = 0x40;

// The kind-15 payload: its flags, its two sound lists (played by the audio session) and its volumes.
struct TriggerPayload {
    std::uint32_t flags = 0;
    std::vector<std::uint32_t> soundLists[2];
    Shape enter;
    Shape leave;
};

bool Contains(const Math::Vec3& point, const vur::ziz::GameObject& object, const Shape& shape);
// 0 outside the shape; 32 when the point lies ahead of the reference along the axis, else 64.
std::uint32_t Side(const Math::Vec3& point, const vur::ziz::GameObject& object, const Shape& shape,
                   const Math::Vec3& axis);

// One step of the trigger with the points and clock mode given; play (list) returns whether the list
// played.
void Step(vur::ziz::GameObject& object, TriggerPayload& payload, const Math::Vec3& listener,
          const std::optional<Math::Vec3>& player, int clockMode, const std::function<bool(int)>& play);

// The world step's call for an active kind-15 modifier: the listener and player from the game sound and
// the session, the clock's mode, and the lists played through the audio session.
void Update(vur::ziz::GameObject& object, const Components::Modifier& modifier, TriggerPayload& payload);

} // namespace Engine::World::SoundVolumes
