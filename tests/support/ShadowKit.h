// Object-shadow fixtures on top of WorldBuilder objects: owners with a kind-6 shadow controller, casters
// with a kind-28 render-effect selector set to the cloak, receiving visuals, a small square mesh, and the
// byte dumps of the shadow records.
//
//   WorldBuilder world{2};
//   vur::ziz::GameObject& owner = world.Object().At(0, 0, 0).Box({-1, -1, 0}, {1, 1, 2});
//   AddShadowController(owner);
#pragma once

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "support/ByteWriter.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

class WorldBuilder;

// A kind-6 modifier with its controller; it becomes the object's shadow modifier.
Engine::World::Components::Modifier& AddShadowController(vur::ziz::GameObject& owner);
// A kind-28 modifier whose selector names the cloak effect.
Engine::World::Components::Modifier& AddCloak(vur::ziz::GameObject& object);

// The bytes of a record as the backend reads them (golden dumps).
template <typename T> std::vector<std::uint8_t> RecordBytes(const T& value) {
    std::vector<std::uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// Sixteen floats, row by row. asShadowClip: the matrix as it comes out of a product with the identity
// (a sum, so -0 reads 0) with its second column negated, as caster draws store it.
void WriteMatrixRows(ByteWriter& w, const float (&m)[4][4], bool asShadowClip = false);

// A square of side 2 around the origin at height z: four corners, two triangles facing up, one group.
Engine::Resource::MeshRecord ShadowSquare(float z);

// A strip of `triangles` triangles over a patch 0.05 x triangles wide and 1 deep around the origin at
// height z, alternately wound so that every triangle faces up; one group.
Engine::Resource::MeshRecord ShadowStrip(int triangles, float z);

// Gives the object a visual whose single material receives object shadows (material flag 0x80), or,
// with receives false, one that does not; visualFlags: the visual's flags (0x10000: the model receives
// the second game's projected shadow maps). The object lets go of it when the guard goes.
class ReceiverVisual {
public:
    explicit ReceiverVisual(vur::ziz::GameObject& object, bool receives = true,
                            std::uint32_t visualFlags = 0);
    ~ReceiverVisual();
    ReceiverVisual(const ReceiverVisual&) = delete;
    ReceiverVisual& operator=(const ReceiverVisual&) = delete;

private:
    Engine::Render::Material material_;
    Engine::Render::ObjectVisual visual_;
    vur::ziz::GameObject& object_;
};

// A field of shadow owners over receiving tiles: owners (unit boxes 2 high, with a shadow controller) on
// rows of 10 four units apart, tiles (2 x 2 boxes below the ground, receiving visuals) on rows of 20 two
// units apart, both from the origin; one strip mesh at height 1 for the owners and one at 0 for the tiles,
// with their posed-position sources.
struct ShadowField {
    ShadowField(WorldBuilder& world, int ownerCount, int tileCount, int trianglesPerMesh);
    ShadowField(const ShadowField&) = delete;
    ShadowField& operator=(const ShadowField&) = delete;

    std::vector<vur::ziz::GameObject*> owners;
    std::vector<vur::ziz::GameObject*> tiles;
    std::vector<std::unique_ptr<ReceiverVisual>> visuals;
    Engine::Resource::MeshRecord casterMesh;
    Engine::Resource::MeshRecord tileMesh;
    std::function<const std::vector<float>&()> casterPositions = [this]() -> const std::vector<float>& {
        return casterMesh.positions;
    };
    std::function<const std::vector<float>&()> tilePositions = [this]() -> const std::vector<float>& {
        return tileMesh.positions;
    };
};

} // namespace Karnwick::Testing
