// The visual record of a game object as its resource stores it: the graphic objects it shows, its
// render flags, draw modes, index table, texture and texture lists, the two objects it links and its
// secondary vertex data. The layout follows the object's version and the loader's layout (compact while
// a pack streams, full otherwise); graphic and linked objects are queued as requests into the record.
#pragma once

#include <cstdint>

namespace Engine::Render {
struct ObjectVisual;
}

namespace Engine::Resource {

class GameResourceLoader;

// Reads one record at cursor (advanced past what was read); false when the data ends early. Requests
// queued before a shortfall stay queued.
bool ReadVisualRecord(GameResourceLoader& loader, const std::uint8_t*& cursor, const std::uint8_t* end,
                      std::uint32_t version, Render::ObjectVisual& visual);

// The secondary vertex data block: inline at cursor in the compact layout (the cursor moves past it),
// or the whole resource of key in the full layout (the cursor stays; a key the archive does not hold
// reads nothing and succeeds). False for a short or inconsistent block or an unreadable resource.
bool ReadSecondaryVertexData(GameResourceLoader& loader, const std::uint8_t*& cursor, const std::uint8_t* end,
                             std::uint32_t key, Render::ObjectVisual& visual);

} // namespace Engine::Resource
