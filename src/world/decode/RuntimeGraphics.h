// The graphic objects whose records are the runtime's own objects: materials (the renderer's material
// registry, summarized for drawing by the world) and text visuals (the world's text). The graphic-object
// loader reads them through its hooks (resources/RuntimeHooks.h); like its own readers, each reads after
// the type and version words and gives null for short or invalid data.
#pragma once

#include <cstdint>

namespace Engine::Resource {

class GraphicCursor;
struct GraphicObject;

// Type 5: a material parsed from the rest of the resource, entered into the material registry under the
// key being resolved, its layers' texture slots registered and retained.
GraphicObject* ReadMaterialObject(GraphicCursor& cursor, std::uint32_t version);
// Type 10: a text visual with room for the capacity it names (at most 0xFFFF glyphs).
GraphicObject* ReadTextVisualObject(GraphicCursor& cursor, std::uint32_t version);

} // namespace Engine::Resource
