// What the readers and the loader of this folder ask of the runtime above them: the readers of the
// graphic-object types whose records are the runtime's own objects (materials, text visuals, particle
// systems). The program installs the hooks once at start-up (Engine::Core::InstallRuntimeHooks) and
// leaves them in place; a hook left empty means its service is not there: a graphic object of its type
// is unusable data (null).
#pragma once

#include <cstdint>

namespace Engine::Resource {

class GraphicCursor;
struct GraphicObject;

// Reads a graphic object's record after its type and version words; null for short or invalid data.
using GraphicObjectReader = GraphicObject* (*)(GraphicCursor& cursor, std::uint32_t version);

struct RuntimeHooks {
    // Type 5: a material of the renderer's material registry, summarized for drawing by the world.
    GraphicObjectReader readMaterial = nullptr;
    // Type 10: a text visual of the world's text.
    GraphicObjectReader readTextVisual = nullptr;
    // Type 11: a particle system of the effects.
    GraphicObjectReader readParticleSystem = nullptr;
};

// The installed hooks (process-wide).
RuntimeHooks& Hooks();

} // namespace Engine::Resource
