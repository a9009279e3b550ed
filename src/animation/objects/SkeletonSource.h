// Skeleton sources: the world container whose object list holds an animated object's bone templates,
// shared by every object that names the same skeleton key and counted by its users. The loader's
// deserializer makes them; one global list owns them (main thread, or the world loader thread while the
// main thread waits for it).
//
// Resource layout (little-endian): u32 key of the world container with the bone templates, u32 value
// (the bone count the objects take over). A resource shorter than 8 bytes gives no source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Animation {

struct SkeletonSource {
    vur::ziz::WorldContainer* container = nullptr;
    std::uint32_t value = 0;
    std::int32_t useCount = 0;
    Resource::GameResourceLoader* loader = nullptr;
};

// The global list that owns every skeleton source.
std::vector<std::unique_ptr<SkeletonSource>>& LoadedSkeletonSources();
// A new registered source with no container, value 0 and no users.
SkeletonSource* CreateSkeletonSource();

} // namespace Engine::Animation

namespace Engine::Resource {

// The request queue's deserializer of skeleton sources: registers a new source and requests its
// container into the source's container slot.
void* LoadSkeletonSource(GameResourceLoader& loader, std::uint32_t identity);
// Unregisters a loader-made record (a skeleton source) from its loader and from its global list, and
// frees it; null or an unknown record does nothing.
void DestroyLoadedRecord(Animation::SkeletonSource* record);

} // namespace Engine::Resource
