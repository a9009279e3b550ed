/*
 * Puts a small quad and its material on an object drawn by the world, by pointing the object's
 * visual at members of the kit. The constructor, RestoreVisual and the material switches edit that
 * visual, and the destructor withdraws the pointers so that the visual can outlive the kit.
 */
#include "support/MeshObjectKit.h"

#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"

namespace Karnwick::Testing {

MeshObjectKit::MeshObjectKit(RenderWorldKit& world, const std::array<float, 3>& position, bool twoGroups)
    : object_(world.DrawnObject(position[0], position[1], position[2])) {
    mesh_.vertexCount = 4;
    mesh_.positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    mesh_.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh_.colours = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    mesh_.positionIndices = {0, 1, 2, 0, 2, 3};
    mesh_.textureCoordinates = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh_.textureIndices = {0, 1, 2, 0, 2, 3};
    if (twoGroups)
        mesh_.elements = {{0, 0, 3}, {1, 3, 3}};
    else
        mesh_.elements = {{0, 0, 6}};
    Engine::Render::Material& material = materials_.emplace_back();
    material.renderFlags = 0x3; // lit by the world
    material.layers.resize(1);
    material.layers[0].alpha = 0xFF;
    ShowMesh();
}

void MeshObjectKit::ShowMesh() {
    Engine::Render::ObjectVisual& visual = *object_.visual;
    visual.graphicTree = &mesh_;
    visual.materialTree = &materials_.front();
    visual.visualFlags = 0x0D2255FF;
    visual.enabled = 1;
    visual.shown = 1;
}

void MeshObjectKit::RestoreVisual() {
    if (object_.visual)
        return;
    object_.visual = new Engine::Render::ObjectVisual();
    object_.flagWord |= 0x4000;
    // ShowMesh points back at the single material, so a list or the lack of a material must be
    // chosen again afterwards.
    ShowMesh();
}

MeshObjectKit::~MeshObjectKit() {
    if (object_.visual) {
        object_.visual->graphicTree = nullptr;
        object_.visual->materialTree = nullptr;
    }
}

void MeshObjectKit::UseMaterialList(std::size_t count) {
    // The pointers go before their materials do. The first material stays as the pattern, and a
    // deque growing at its end leaves its elements in place, so the stored pointers stay valid.
    list_.children.clear();
    while (materials_.size() > 1)
        materials_.pop_back();
    for (std::size_t i = 0; i < count; ++i) {
        materials_.push_back(materials_.front());
        list_.children.push_back(&materials_.back());
    }
    object_.visual->materialTree = &list_;
}

void MeshObjectKit::UseNoMaterial() {
    object_.visual->materialTree = nullptr;
}

} // namespace Karnwick::Testing
