// The per-type readers of the graphic-object loader. Each reads after the type and version words, builds
// its record and appends it to its owning list; null when the data is short or invalid (see
// GraphicObjectLoader.h for which records stay in their list on failure). The types whose records are the
// runtime's own objects (materials, text visuals, particle systems) are read by the runtime's readers,
// which the loader reaches through its hooks (resources/RuntimeHooks.h).
#pragma once

#include "resources/GraphicCursor.h"
#include "resources/GraphicObjects.h"
#include "resources/textures/Registry.h"
#include "resources/textures/Texture.h"

#include <cstdint>

namespace Engine::Resource {

GraphicObject* ReadMeshObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadLightObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadListObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadFourValueObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadLevelObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadItemObject(GraphicCursor& cursor, std::uint32_t version);
GraphicObject* ReadType13Object(GraphicCursor& cursor, std::uint32_t version);

// The shared registry slot of a texture key that a graphic object names; 0xFFFF for an invalid key.
inline std::uint16_t RegisterGraphicTexture(std::uint32_t key) {
    return Textures::IsValidKey(key) ? Textures::RegisterKey(key, false) : Textures::NoSlot;
}

} // namespace Engine::Resource
