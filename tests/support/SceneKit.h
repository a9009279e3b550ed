// Worlds for the scene build: a RenderWorldKit world whose camera sits at the origin looking along -y
// (z up, screen right towards -x) with a field of view of 90 degrees, and drawn objects whose visuals are
// quads facing the camera, level sets, text visuals, particle systems and water, with their materials,
// lights, fog, shadow controllers, bones, sortable (blended) and cloaked objects. The kit owns the
// meshes and materials; sorted draws are enabled for its life and every process-wide state it touches
// (sort budget, scratch, frame lights, emitter history, settings it changes) is put back when it ends.
//
//   SceneKit kit(1);                                   // second game
//   vur::ziz::GameObject& a = kit.Quad({0, -5, 0});    // 2 x 2 quad, 5 units ahead
//   kit.Blended(kit.Quad({0, -8, 0}));                  // sortable
//   Engine::Render::SceneFrame& frame = kit.Build();   // 64 x 64
#pragma once

#include "render/Material.h"
#include "render/SceneFrame.h"
#include "resources/GraphicObjects.h"
#include "support/RenderWorldKit.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Engine::FX::Particles {
struct Definition;
}

namespace Karnwick::Testing {

class SceneKit {
public:
    // Visual flags of the kit's visuals: materials drawn (0x1), level of detail (0x8), fog (0x4000), depth
    // test (0x1000000).
    static constexpr std::uint32_t DefaultVisualFlags = 0x01004009u;
    // The default flags with faces drawn from both sides.
    static constexpr std::uint32_t TwoSidedVisualFlags = DefaultVisualFlags | 0x800u;

    explicit SceneKit(int game = 1);
    ~SceneKit();
    SceneKit(const SceneKit&) = delete;
    SceneKit& operator=(const SceneKit&) = delete;

    RenderWorldKit& Render() { return render_; }
    vur::ziz::WorldContainer& World() { return render_.World(); }

    // A material of one untextured layer with the colour (0xAARRGGBB), render flags and layer flags
    // (ConstantColour: the layer shows the material's colour).
    static constexpr std::uint32_t ConstantColour = 0x4000u;
    Engine::Render::Material& NewMaterial(std::uint32_t colour = 0xFFFFFFFFu, std::uint32_t renderFlags = 0,
                                          std::uint32_t layerFlags = 0);
    // A 2 x 2 quad in its x-z plane (two triangles of one batch, four shared vertices) at a position, with
    // its own material unless one is given.
    vur::ziz::GameObject& Quad(const std::array<float, 3>& position, Engine::Render::Material* material = nullptr,
                               std::uint32_t visualFlags = DefaultVisualFlags);
    // The same quad as the older lists of a mesh without optimized geometry (a colour list optional).
    vur::ziz::GameObject& LegacyQuad(const std::array<float, 3>& position, std::vector<std::uint32_t> colours = {});
    // A level-of-detail set (type 8) of one quad.
    vur::ziz::GameObject& LevelQuad(const std::array<float, 3>& position);
    // A world-text visual (type 10) and a particle-system visual (type 11) without particles.
    vur::ziz::GameObject& Text(const std::array<float, 3>& position);
    vur::ziz::GameObject& Particles(const std::array<float, 3>& position);
    // Makes the object's material blended (render flag 0x40): it is drawn depth-sorted.
    vur::ziz::GameObject& Blended(vur::ziz::GameObject& object);
    // A kind-28 cloak selector on the object, and a kind-6 shadow controller.
    vur::ziz::GameObject& Cloaked(vur::ziz::GameObject& object);
    vur::ziz::GameObject& ShadowCaster(vur::ziz::GameObject& object);
    // Object shadows: a horizontal square of side 2 x half facing up that receives them (visual flag
    // 0x10000, material flag 0x80), with a flat box as its bounds; and a box of the half extents with a
    // kind-6 shadow controller and itself as its bounds.
    vur::ziz::GameObject& Floor(const std::array<float, 3>& position, float half,
                                Engine::Render::Material* material = nullptr,
                                std::uint32_t visualFlags = DefaultVisualFlags);
    vur::ziz::GameObject& ShadowBox(const std::array<float, 3>& position, const std::array<float, 3>& half,
                                    Engine::Render::Material* material = nullptr,
                                    std::uint32_t visualFlags = DefaultVisualFlags);
    // A quad that is a water surface (render flag 0x40 material, a kind-21 surface).
    vur::ziz::GameObject& Water(const std::array<float, 3>& position, std::uint32_t colour);
    // Takes a kit object out of the world's draw list: only something else (a node) draws it.
    vur::ziz::GameObject& Undrawn(vur::ziz::GameObject& object);
    // The mesh of an object made by the kit.
    Engine::Resource::MeshRecord& MeshOf(vur::ziz::GameObject& object);
    // The mesh's batches (first index, count) replaced.
    void Batches(vur::ziz::GameObject& object, const std::vector<Engine::Resource::MeshElement>& batches);
    // The view's field of view.
    SceneKit& Fov(float fov);

    // Builds the frame of the kit's world at a size (the backend's reset first).
    Engine::Render::SceneFrame& Build(std::uint32_t width = 64, std::uint32_t height = 64);
    Engine::Render::SceneFrame& Frame() { return frame_; }

private:
    vur::ziz::GameObject& Drawn(const std::array<float, 3>& position);
    Engine::Resource::MeshRecord& NewQuadMesh(bool optimized);
    Engine::Resource::MeshRecord& NewMesh(std::vector<float> positions, std::vector<float> normals,
                                          std::vector<float> uvs, std::vector<std::uint16_t> indices);

    RenderWorldKit render_;
    bool savedSortEnabled_;
    bool savedPredator_;
    std::int32_t savedShadowQuality_;
    std::deque<Engine::Render::Material> materials_;
    std::deque<Engine::Resource::MeshRecord> meshes_;
    std::deque<Engine::Resource::LevelNode> levels_;
    std::deque<Engine::Resource::GraphicObject> others_;
    std::vector<std::unique_ptr<Engine::FX::Particles::Definition>> particles_;
    Engine::Render::SceneFrame frame_;
    std::vector<vur::ziz::GameObject*> undrawn_;
};

// The frame as text, one line per list and per item (geometry, ranges, materials, layer, key, sequence,
// depth) and the vertices of the frame's own triangles: what a golden comparison reads.
std::string DumpSceneFrame(const Engine::Render::SceneFrame& frame);

} // namespace Karnwick::Testing
