// Objects queued for warm-up after a world or world pack loads: the textures and scene geometry their
// visuals need are prepared a budget at a time (behind the loading screen and inside each frame) so
// that their first drawn frame does not. Tokens are queued, not pointers: an object destroyed before
// its turn is skipped.
#pragma once

#include "render/SceneFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Render {

struct SceneGeometry;

// Queues the token of every object of the world's object list, in list order (empty and free entries
// and objects without a token are skipped).
void QueueWorldWarmUp(vur::ziz::WorldContainer* world);
// Appends one token (the loader's path and tests).
void QueueWarmUpToken(std::uint32_t token);
// Removes tokens from the front until one names a live object, which it returns; null when empty.
vur::ziz::GameObject* TakeWarmUpObject();
// Empties the queue (world unload, teardown, renderer not ready).
void ClearWarmUpQueue();
std::size_t QueuedWarmUpCount();

// The object being warmed up: the material records its visual expands into (their three texture
// bindings are its textures) and the scene geometry built or found for it.
struct WarmUpWorkLists {
    std::vector<MaterialRecord> layers;
    std::vector<std::shared_ptr<const SceneGeometry>> geometries;
};
WarmUpWorkLists& WarmUpWork();

// Takes the next object and collects its work; false when the queue is empty, true after an object was
// taken (even one without a visual).
bool WarmUpSceneGeometry();

} // namespace Engine::Render
