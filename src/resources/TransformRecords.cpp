/*
 * Decodes serialized transforms, checking the classification word before any output is written.
 */
#include "resources/TransformRecords.h"

#include "core/LittleEndian.h"

#include <cstring>
#include <stdexcept>

namespace Engine::Resource {

void CheckTransformClassification(Math::Transform::Flags& flags, std::uint32_t word) {
    if (word & 0x30u)
        throw std::runtime_error("Unsupported transform classification");
    // Word 0x0A has bits 1 and 3 set: translation and scale, no rotation.
    flags.hasTranslation = (word >> 1) & 1u;
    flags.hasRotation = (word >> 2) & 1u;
    flags.hasScale = (word >> 3) & 1u;
}

void ReadTransformRecord(Math::Transform::Value& out, Math::Transform::Flags& outFlags,
                         std::span<const std::uint8_t, TransformRecordBytes> source) {
    // Flags go to a local first, so a throw leaves both outputs untouched.
    Math::Transform::Flags flags;
    CheckTransformClassification(flags, LoadU32(source.data() + 64));
    std::memcpy(out.m, source.data(), sizeof out.m);
    outFlags = flags;
}

} // namespace Engine::Resource
