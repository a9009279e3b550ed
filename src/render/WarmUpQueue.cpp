#include "render/WarmUpQueue.h"

#include <utility>

namespace Engine::Render {
namespace {

std::deque<WarmUpObject> queue;
WarmUpObject work;

} // namespace

std::deque<WarmUpObject>& WarmUpQueue() {
    return queue;
}

WarmUpObject& WarmUpWork() {
    return work;
}

bool WarmUpSceneGeometry() {
    work.textures.clear();
    work.geometries.clear();
    if (queue.empty())
        return false;
    work = std::move(queue.front());
    queue.pop_front();
    return true;
}

} // namespace Engine::Render
