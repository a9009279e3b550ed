// Objects queued for warm-up: a world of registered objects whose visuals are a mesh drawn with one
// material of one layer showing a 4 x 4 texture from a store of the kit's own. The store, the queue and
// the world state are the kit's for its life and emptied afterwards.
//
//   WarmUpKit kit(2);                 // two objects with visuals
//   kit.Queue();                      // QueueWorldWarmUp of the world
//   kit.Destroy(0);                   // the first object goes before its turn
#pragma once

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "support/WorldBuilder.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

class WarmUpKit {
public:
    static constexpr std::uint32_t TextureKey = 0x7A4E0001;

    explicit WarmUpKit(std::size_t objects, int game = 1);
    ~WarmUpKit();
    WarmUpKit(const WarmUpKit&) = delete;
    WarmUpKit& operator=(const WarmUpKit&) = delete;

    WorldBuilder& World() { return world_; }
    vur::ziz::GameObject& Object(std::size_t k) { return *objects_[k]; }
    Engine::Render::Material& MaterialOf() { return material_; }
    // The one mesh every visual shows (one group of material index 0).
    Engine::Resource::MeshRecord& Mesh() { return mesh_; }
    // Queues the world's objects.
    void Queue();
    // Removes object k's visual (it is warmed up with nothing to do).
    void DropVisual(std::size_t k);
    // Destroys object k through the registry.
    void Destroy(std::size_t k);

private:
    WorldBuilder world_;
    Engine::Render::Material material_;
    Engine::Resource::MeshRecord mesh_;
    std::vector<vur::ziz::GameObject*> objects_;
    std::deque<Engine::Render::ObjectVisual> visuals_;
};

} // namespace Karnwick::Testing
