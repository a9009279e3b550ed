// Sound trigger volumes: an object with a kind-15 modifier plays its first sound list once when the
// listener or the player enters its enter volume, and its second once both have left its leave volume;
// in crossing mode it plays one list or the other as the player crosses the volume to the front or the
// back of the object. The volumes are placed in the object's own space.
//
// Main thread, during the world step.
#pragma once

#include "core/math/Vector.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/objects/GameObject.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::World::SoundVolumes {

// A volume in the object's space (the kind-15 payload's volume record): form 1 a box (values 0-2 its
// maximum, 3-5 its minimum corner), form 2 a sphere (values 0-2 its centre, value 6 its radius).
using Shape = Components::VolumeRecord;
using TriggerPayload = Components::SpatialSoundController;

// The payload's mode word: the run-time bits the trigger keeps.
inline constexpr std::uint32_t Inside = 0x1;
inline constexpr std::uint32_t CrossingMode = 0x10;
inline constexpr std::uint32_t CrossedToFront = 0x20;
inline constexpr std::uint32_t CrossedToBack = 0x40;

bool Contains(const Math::Vec3& point, const vur::ziz::GameObject& object, const Shape& shape);
// 0 outside the shape; 32 when the point lies ahead of the reference along the axis, else 64.
std::uint32_t Side(const Math::Vec3& point, const vur::ziz::GameObject& object, const Shape& shape,
                   const Math::Vec3& axis);

// One step of the trigger with the points and clock mode given; play (list) returns whether list 0 (the
// first ids) or 1 (the second ids) played.
void Step(vur::ziz::GameObject& object, TriggerPayload& payload, const Math::Vec3& listener,
          const std::optional<Math::Vec3>& player, int clockMode, const std::function<bool(int)>& play);

// The world step's call for an active kind-15 modifier: the listener and player from the game sound and
// the session, the clock's mode, and the lists played through the audio session.
void Update(vur::ziz::GameObject& object, const Components::Modifier& modifier, TriggerPayload& payload);

// The check a sound event key of a kind-15 section passes when it is read: without a set-up audio session
// the key with its top four bits set; while a pack is open the key itself; 0xFFFFFFFF gives 0; otherwise
// the key when the audio catalog holds the event, else 0.
std::uint32_t CheckEventKey(std::uint32_t key);

} // namespace Engine::World::SoundVolumes
