// A world for the renderers' world frames: a WorldBuilder world made the session's drawn world, with
// drawn objects, light objects, the view's camera and fog and render-manager nodes as a test asks. On
// leaving, the screen effects (ScreenEffectsScope), the drawn world, the fog selection, the frame queues and
// the node lists are put back or emptied.
//
//   RenderWorldKit kit(2);                  // third game
//   kit.Lights(250);
//   kit.Camera({5, 6, 7});
//   kit.ViewFog({1, {}, 0x00FF0000u, 10.0f, 30.0f, 0.5f});
#pragma once

#include "render/FogRecord.h"
#include "render/scene/FogVolumes.h"
#include "support/ScreenEffectsScope.h"
#include "support/WorldBuilder.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

class RenderWorldKit {
public:
    explicit RenderWorldKit(int game = 1);
    ~RenderWorldKit();
    RenderWorldKit(const RenderWorldKit&) = delete;
    RenderWorldKit& operator=(const RenderWorldKit&) = delete;

    WorldBuilder& Builder() { return world_; }
    vur::ziz::WorldContainer& World() { return world_.World(); }
    // `count` light objects in the world's light list, in order.
    RenderWorldKit& Lights(std::size_t count);
    // An object with a visual record in the draw list.
    vur::ziz::GameObject& DrawnObject(float x, float y, float z);
    // The view's camera at a position (identity axes).
    RenderWorldKit& Camera(const std::array<float, 3>& position);
    // The fog volume the view selected this frame.
    RenderWorldKit& ViewFog(const Engine::Render::FogRecord& record);
    // An active node in a node list (0 Auto, 1 Explicit, 2 AutoHigh).
    RenderWorldKit& Node(int list);
    // A built water surface on the object (a kind-21 modifier) with one patch of a 2 x 2 grid over
    // [-1, 1] x [-1, 1], flat (quiet) or not. The same surface can be given to further objects.
    std::shared_ptr<void> WaterSurface(vur::ziz::GameObject& object, bool flat,
                                       std::shared_ptr<void> shared = nullptr);

private:
    ScreenEffectsScope effects_;
    WorldBuilder world_;
    vur::ziz::WorldContainer* savedViewWorld_ = nullptr;
    Engine::Render::FogState savedFog_;
    std::vector<vur::ziz::GameObject*> modified_;
};

} // namespace Karnwick::Testing
