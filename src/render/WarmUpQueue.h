// Objects queued for the Vulkan warm-up: their textures and scene geometry are uploaded a budget at a
// time (behind the loading screen and 1 ms inside each frame) so that their first drawn frame does not.
#pragma once

#include "resources/textures/MipLayout.h"

#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace Engine::Render {

struct SceneGeometry;

// One object's work: three texture references per entry (a null pixel pointer is an empty slot) and
// the scene geometry it draws.
struct WarmUpObject {
    std::vector<std::array<Resource::Textures::MipLayout, 3>> textures;
    std::vector<std::shared_ptr<const SceneGeometry>> geometries;
};

// The objects waiting, oldest first.
std::deque<WarmUpObject>& WarmUpQueue();
// The two shared lists the warm-up step reads: the object being warmed up.
WarmUpObject& WarmUpWork();
// Moves the next queued object into the shared lists (emptied first); false when the queue is empty.
bool WarmUpSceneGeometry();

} // namespace Engine::Render
