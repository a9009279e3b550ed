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
#include "render/Material.h"
#include "render/scene/FogVolumes.h"
#include "support/ScreenEffectsScope.h"
#include "support/WorldBuilder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Engine::Resource::Textures {
struct Texture;
}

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
    // An active object with a visual record and a unit box in the draw list.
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
    // The object's visual (one is made when it has none) shows a material of the colour, with one layer
    // naming the texture key unless the key is 0: as its material tree, or listed after a graphic object
    // that is not a material.
    Engine::Render::Material& VisualMaterial(vur::ziz::GameObject& object, std::uint32_t colour,
                                             std::uint32_t textureKey, bool listed);
    // A 1 x 1 texture record under the key, in a texture store the kit installs when there is none (and
    // removes on leaving; in a store that was there, the record is removed on leaving).
    const Engine::Resource::Textures::Texture& TextureRecord(std::uint32_t key);
    // A renderer-request texture under the key (a type-4 record with its shared descriptor: intensity 1,
    // depth scale 1, thinness 1.2), in the same store and removed the same way.
    const Engine::Resource::Textures::Texture& RequestTexture(std::uint32_t key);

private:
    ScreenEffectsScope effects_;
    WorldBuilder world_;
    vur::ziz::WorldContainer* savedViewWorld_ = nullptr;
    Engine::Render::FogState savedFog_;
    std::vector<vur::ziz::GameObject*> modified_;
    std::vector<vur::ziz::GameObject*> givenVisuals_;
    std::deque<Engine::Render::Material> materials_;
    std::deque<Engine::Resource::ListNode> lists_;
    Engine::Resource::FourValueNode notMaterial_;
    std::vector<std::uint32_t> textureKeys_;
    bool ownStore_ = false;
};

} // namespace Karnwick::Testing
