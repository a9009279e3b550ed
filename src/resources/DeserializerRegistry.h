// The deserializers that the engine core set-up registers by the kind of resource they read, so that the
// world and view code queue a world's resources without naming the decoders themselves:
//
//   if (const Deserializer* read = FindDeserializer(DeserializerKind::World))
//       Requests::Enqueue(worldKey, &world, *read);
#pragma once

#include "resources/Deserializer.h"

#include <string_view>

namespace Engine::Resource {

namespace DeserializerKind {
inline constexpr std::string_view World = "world";
inline constexpr std::string_view WorldKeyList = "world key list";
inline constexpr std::string_view WorldObjectList = "world object list";
inline constexpr std::string_view GameObject = "game object";
inline constexpr std::string_view ObjectList = "object list";
inline constexpr std::string_view ObjectGroup = "object group";
inline constexpr std::string_view AnimationSetList = "animation set list";
inline constexpr std::string_view VolumeTable = "volume table";
inline constexpr std::string_view ObjectVolumes = "object volumes";
inline constexpr std::string_view CollisionShapeSet = "collision shape set";
inline constexpr std::string_view CollisionShape = "collision shape";
inline constexpr std::string_view ShapeSurfaceTable = "shape surface table";
inline constexpr std::string_view GraphicObject = "graphic object";
} // namespace DeserializerKind

// Registers (or replaces) the deserializer of a kind.
void RegisterDeserializer(std::string_view kind, Deserializer deserializer);
// The deserializer of a kind, or null when none is registered.
const Deserializer* FindDeserializer(std::string_view kind);
// Removes the deserializer of a kind (nothing when none is registered).
void UnregisterDeserializer(std::string_view kind);
void ClearDeserializers();

} // namespace Engine::Resource
