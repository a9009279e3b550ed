// The classification word of a serialized transform record, read with the records themselves
// (resources/TransformRecords.h): bits 1, 2 and 3 say whether the transform has a translation, a rotation
// and a scale; bits 0x30 mark forms the engine does not read.
#pragma once

#include "resources/TransformRecords.h"

namespace Engine::World::Components {

using Resource::CheckTransformClassification;

} // namespace Engine::World::Components
