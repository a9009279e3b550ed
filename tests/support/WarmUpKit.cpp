/*
 * Sets up a small world for warm-up tests, in which the visuals share one mesh, one material and
 * one texture. The constructor replaces the global texture store and empties the queue, Queue
 * hands the world over, and DropVisual or Destroy changes an object before or after that. The
 * destructor clears the global state again.
 */
#include "support/WarmUpKit.h"

#include "render/SceneGeometryCache.h"
#include "render/WarmUpQueue.h"
#include "resources/textures/TextureStore.h"
#include "world/objects/ObjectDestruction.h"

namespace Karnwick::Testing {

namespace tx = Engine::Resource::Textures;

WarmUpKit::WarmUpKit(std::size_t objects, int game) : world_(game) {
    Engine::Render::ClearWarmUpQueue();
    tx::InstallStore(std::make_unique<tx::Store>());
    auto texture = tx::NewTexture();
    texture->key = TextureKey;
    texture->width = 4;
    texture->height = 4;
    // 64 bytes, four for each of the 16 pixels.
    texture->pixels.assign(4 * 4 * 4, 0x5A);
    tx::InsertTexture(std::move(texture));

    Engine::Render::MaterialLayer layer;
    layer.textureKey = TextureKey;
    layer.alpha = 255;
    material_.layers.push_back(layer);

    // One triangle: nine floats make three positions, and the single group covers its three
    // indices. Both vertex counts must match the positions.
    auto optimized = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    optimized->vertexCount = 3;
    optimized->streams.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    optimized->indices = {0, 1, 2};
    optimized->subMeshes.push_back({0, 0, 3});
    mesh_.vertexCount = 3;
    mesh_.optimizedGeometry = optimized;

    for (std::size_t k = 0; k < objects; ++k) {
        vur::ziz::GameObject& object = world_.Object(0x4000).Enter();
        // The deque does not move its elements as it grows, so the pointers stored in objects stay
        // valid.
        Engine::Render::ObjectVisual& visual = visuals_.emplace_back();
        visual.graphicTree = &mesh_;
        visual.materialTree = &material_;
        object.visual = &visual;
        objects_.push_back(&object);
    }
}

WarmUpKit::~WarmUpKit() {
    Engine::Render::ClearWarmUpQueue();
    // The visuals belong to the kit and are destroyed before world_, which is declared first.
    // Without this step the objects would hold dangling pointers while the world is torn down.
    // Destroyed objects are null here and skipped.
    for (vur::ziz::GameObject* object : objects_)
        if (object)
            object->visual = nullptr;
    Engine::Render::WarmUpWork().layers.clear();
    Engine::Render::WarmUpWork().geometries.clear();
    Engine::Render::SceneGeometries().Clear();
    tx::InstallStore(nullptr);
}

void WarmUpKit::Queue() {
    Engine::Render::QueueWorldWarmUp(&world_.World());
}

void WarmUpKit::DropVisual(std::size_t k) {
    objects_[k]->visual = nullptr;
}

void WarmUpKit::Destroy(std::size_t k) {
    // The visual is an element of the kit's deque, so it is detached before the object is
    // destroyed.
    objects_[k]->visual = nullptr;
    Engine::World::DestroyObject(objects_[k], 0);
    // The slot stays, so other indices keep their meaning, but Object, DropVisual and Destroy must
    // not be called for k again.
    objects_[k] = nullptr;
}

} // namespace Karnwick::Testing
