// The per-type readers of the graphic-object loader. Each reads after the type and version words, builds
// its record and appends it to its owning list; null when the data is short or invalid (see
// GraphicObjectLoader.h for which records stay in their list on failure).
#pragma once

#include "resources/GraphicCursor.h"
#include "resources/GraphicObjects.h"

#include <cstdint>

namespace Engine::Resource {

GraphicObject* ReadMeshObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadLightObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadListObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadMaterialObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadFourValueObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadLevelObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadTextVisualObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadItemObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadType13Object(GraphicCursor& cursor, std::uint32_t version);
// Type 11 (resources/ParticleSystems.h).
GraphicObject* ReadParticleObject(GraphicCursor& cursor, std::uint32_t version);

} // namespace Engine::Resource
