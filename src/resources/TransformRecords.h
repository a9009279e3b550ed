// Serialized transform records, as worlds, objects, graphic objects and animation store them: 16 floats
// and a 32-bit classification word whose bits 1, 2 and 3 say whether the transform has a translation, a
// rotation and a scale; bits 0x30 mark forms the engine does not read.
#pragma once

#include "core/math/Transform.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace Engine::Resource {

// A serialized transform: 16 floats and a 32-bit word (the classification word, then the translation and
// rotation flags).
inline constexpr std::size_t TransformRecordBytes = 68;

// The three flags of the word. Throws a runtime error "Unsupported transform classification" when the
// word has bit 0x10 or 0x20; flags is not written then.
void CheckTransformClassification(Math::Transform::Flags& flags, std::uint32_t word);

// A serialized transform as a transform with its three flags: the 16 floats, and the flags from bits 1
// to 3 of the classification word. Throws a runtime error "Unsupported transform classification" for a
// word with bit 0x10 or 0x20, writing nothing.
void ReadTransformRecord(Math::Transform::Value& out, Math::Transform::Flags& outFlags,
                         std::span<const std::uint8_t, TransformRecordBytes> source);

} // namespace Engine::Resource
