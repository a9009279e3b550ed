// A drawn object of a RenderWorldKit showing a mesh: a quad of 4 vertices and 2 triangles (one triangle
// group each, or one group of both) in the x-y plane, with normals, uvs and colours, and its material
// (a single material, or a list of them). The kit owns the mesh and the materials; declare it after the
// RenderWorldKit, whose end frees the visual.
//
//   RenderWorldKit world(0);
//   MeshObjectKit kit(world, {0, 10, 0});
//   kit.Material().layers.resize(2);      // two layers of the single material
//   kit.UseMaterialList(3);               // or a list of three materials
#pragma once

#include "render/Material.h"
#include "resources/GraphicObjects.h"
#include "support/RenderWorldKit.h"

#include <array>
#include <deque>
#include <memory>

namespace Karnwick::Testing {

class MeshObjectKit {
public:
    MeshObjectKit(RenderWorldKit& world, const std::array<float, 3>& position, bool twoGroups = false);
    ~MeshObjectKit();
    MeshObjectKit(const MeshObjectKit&) = delete;
    MeshObjectKit& operator=(const MeshObjectKit&) = delete;

    vur::ziz::GameObject& Object() { return object_; }
    Engine::Resource::MeshRecord& Mesh() { return mesh_; }
    // The single material (a lit material with one untextured layer).
    Engine::Render::Material& Material() { return materials_.front(); }
    // The material becomes a list of count materials (each like the single one); element i of it.
    void UseMaterialList(std::size_t count);
    Engine::Render::Material& ListMaterial(std::size_t i) { return materials_[i + 1]; }
    // No material at all.
    void UseNoMaterial();
    // A new visual record showing the kit's mesh and material, for an object whose set-up (a modifier's
    // initialisation) dropped its record.
    void RestoreVisual();

private:
    void ShowMesh();

    vur::ziz::GameObject& object_;
    Engine::Resource::MeshRecord mesh_;
    std::deque<Engine::Render::Material> materials_;
    Engine::Resource::ListNode list_;
};

} // namespace Karnwick::Testing
