// What the readers and the loader of this folder ask of the runtime above them: the script machine, whose
// records (AI instances, models, variable sets, code blocks) the loader keeps and whose pointer tokens
// may point into the loader's data, and the readers of the graphic-object types whose records are the
// runtime's own objects (materials, text visuals, particle systems). The program installs the hooks once
// at start-up (Engine::Core::InstallRuntimeHooks) and leaves them in place. A hook left empty means its
// service is not there: no tokens are forgotten, a purge drops the script machine's records without
// releasing them through the machine, and a graphic object of a type without its reader is unusable data
// (null).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::Resource {

class GameResourceLoader;
class GraphicCursor;
struct GraphicObject;

// Reads a graphic object's record after its type and version words; null for short or invalid data.
using GraphicObjectReader = GraphicObject* (*)(GraphicCursor& cursor, std::uint32_t version);

struct RuntimeHooks {
    // Forgets the script machine's pointer tokens into [start, start + length): data the loader frees.
    void (*forgetScriptTokens)(const void* start, std::size_t length) = nullptr;
    // The start of a purge (before the loader ends its load): the machine forgets what points into the
    // loader's data and drops the instances that are not its to release.
    void (*beginScriptPurge)(GameResourceLoader& loader) = nullptr;
    // After the loader has let go of its text groups: the machine releases its records that the loader
    // keeps.
    void (*releaseScriptRecords)(GameResourceLoader& loader) = nullptr;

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
