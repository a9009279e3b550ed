// Render-manager nodes for tests: a world (WorldBuilder, made current) whose node lists the kit empties
// before it goes, owners with the visuals nodes ask for (none, one image, a list of images, a text visual),
// the screen effects (ScreenEffectsScope) and a pinned random state; the node id counters and the spray
// noise table are put back.
//
//   NodeKit kit;                                     // second game
//   vur::ziz::GameObject& owner = kit.Owner(NodeKit::Visual::ImageList, 3);
//   RenderManagerNode::CreateInList(kit.List(vur::ziz::ExplicitList), 17, 5, &owner);
//   EXPECT_EQ(kit.Ids(vur::ziz::ExplicitList), (std::vector<int>{5}));
#pragma once

#include "render/nodes/RenderManagerNode.h"
#include "resources/GraphicObjects.h"
#include "support/ParticleKit.h"
#include "support/ScreenEffectsScope.h"
#include "support/WorldBuilder.h"
#include "world/view/TextVisuals.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace Engine::World::Components {
struct Modifier;
}

namespace Karnwick::Testing {

class TestImage;

// The triangles of a node record drawn as lines, seen along the axis that is neither `across` nor `down`:
// a point p lands at (centre + dot(p, across) * scale, centre + dot(p, down) * scale); each edge takes its
// first vertex's colour (opaque white when the record has none).
void DrawWireframe(TestImage& image, const vur::ziz::NodeGeometry& g, Engine::Math::Vec3 across,
                   Engine::Math::Vec3 down, float scale);

// A spray block of that many particles with yellow-to-orange-to-red colours, speeds 2 to 4, and the fade
// times given.
vur::ziz::Type13Params SprayOf(int particles, float fadeIn, float fadeOut);

class NodeKit {
public:
    // The random state's seed while the kit lives.
    static constexpr std::uint32_t Seed = 12345;
    enum class Visual { None, Image, ImageList, Text };

    explicit NodeKit(int game = 1);
    ~NodeKit();
    NodeKit(const NodeKit&) = delete;
    NodeKit& operator=(const NodeKit&) = delete;

    WorldBuilder& Builder() { return world_; }
    vur::ziz::WorldContainer& World() { return world_.World(); }
    vur::ziz::NodeList& List(int index) { return world_.World().nodeLists[index]; }
    // The ids of a list front to back (-1 for an empty entry).
    std::vector<int> Ids(int index);

    // An object with the visual flag (but for None, which has no visual record) whose visual
    // shows the kind asked for; an image list holds `items` images.
    vur::ziz::GameObject& Owner(Visual visual, std::size_t items = 2);
    // A node of the type in the state given at the back of a list, made without the creation rules.
    vur::ziz::RenderManagerNode& Place(int list, std::uint8_t type,
                                       std::uint16_t flags = vur::ziz::RenderManagerNode::Active,
                                       float lifetime = vur::ziz::NeverSeconds, vur::ziz::GameObject* owner = nullptr);
    // One node stage over the kit's world, seen from the camera (identity: at the origin, looking along
    // -y), the field of view 1.2 radians.
    void Step(float dt, bool startFlag = false,
              const Engine::Math::Transform::Value& camera = Engine::Math::Transform::Value::Identity());
    // One stage over the kit's world through the world step's entry, with its camera.
    void StepWorld(float dt, bool startFlag = false);

    // An owner at the origin with one kind-46 modifier (flag word 0) whose trail has that capacity
    // (attached at the owner's origin, half widths 0.2 to 0.1 to 0, white to red to clear); the owner has
    // flag 0x2000 and its trail byte set. The modifier is returned through `trail`.
    vur::ziz::GameObject& TrailOwner(std::uint32_t capacity, Engine::World::Components::Modifier** trail = nullptr);

    // The image items of the last list made.
    Engine::Resource::GraphicObject* Item(std::size_t i) { return items_[i]; }

private:
    RandomStateScope random_{Seed};
    ScreenEffectsScope effects_;
    WorldBuilder world_;
    vur::ziz::NodeIdCounters counters_;
    std::array<float, 256> noise_;
    std::deque<Engine::Resource::GraphicObject> images_;
    std::deque<Engine::Resource::ListNode> lists_;
    std::deque<Engine::World::TextVisual> texts_;
    std::vector<Engine::Resource::GraphicObject*> items_;
    std::vector<vur::ziz::GameObject*> owners_;
    std::vector<vur::ziz::GameObject*> trailOwners_;
};

} // namespace Karnwick::Testing
