// The Vulkan scene's world-text pass: the text visuals that the visual walk gathered are built into quads
// for the frame's camera and drawn as screen-space items, the backdrop with the rounded-box texture first,
// then each batch with its page's font material or the gamepad icon atlas.
#pragma once

#include <span>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Text {
struct WorldTextProjection;
}

namespace Engine::Render {

struct SceneFrame;

void DrawWorldTexts(std::span<vur::ziz::GameObject* const> objects, const Text::WorldTextProjection& projection,
                    SceneFrame& frame);

} // namespace Engine::Render
