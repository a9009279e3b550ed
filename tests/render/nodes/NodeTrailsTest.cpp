#include "core/AppState.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"
#include "support/TestImage.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

using Engine::Math::Vec3;
using Karnwick::Testing::NodeKit;
using Node = vur::ziz::RenderManagerNode;
using Modifier = Engine::World::Components::Modifier;

vur::ziz::PartTrail& TrailOf(Modifier* m) {
    return *Node::PartTrailOf(m);
}

// The main loop runs while a test steps trails; the flag is put back.
class MainLoopRunning {
public:
    MainLoopRunning() : saved_(Engine::Core::App().mainLoopRunning) { Engine::Core::App().mainLoopRunning = true; }
    ~MainLoopRunning() { Engine::Core::App().mainLoopRunning = saved_; }

private:
    bool saved_;
};

void MoveTo(vur::ziz::GameObject& o, Vec3 p) {
    o.worldTransform.matrix.SetTranslation(p);
}

std::size_t Distinct(const vur::ziz::PartTrail& t) {
    std::set<std::tuple<float, float, float>> seen;
    for (const Vec3& p : t.points)
        seen.insert({p.x, p.y, p.z});
    return seen.size();
}

// A camera 10 units back along -y looking along +y, up +z.
Engine::Math::Transform::Value Camera() {
    Engine::Math::Transform::Value c;
    c.SetAxis(0, {1, 0, 0});
    c.SetAxis(1, {0, 0, 1});
    c.SetAxis(2, {0, 1, 0});
    c.SetTranslation({0, -10, 0});
    c.m[3][3] = 1.0f;
    return c;
}

TEST(RenderNodeTrails, TheRingKeepsOnlyPointsWithinTheSpacingSum) {
    struct Case {
        const char* name;
        float perStep;
        std::size_t distinct;
    };
    for (const Case& c : {Case{"still", 0.0f, 1}, Case{"0.05 per step", 0.05f, 4}, Case{"0.01 per step", 0.01f, 32},
                          Case{"0.2 per step", 0.2f, 1}}) {
        SCOPED_TRACE(c.name);
        MainLoopRunning running;
        NodeKit kit;
        Modifier* part = nullptr;
        vur::ziz::GameObject& owner = kit.TrailOwner(32, &part);
        EXPECT_TRUE(Node::ObjectHasTrails(&owner));
        for (int step = 0; step < 40; ++step) {
            MoveTo(owner, {c.perStep * static_cast<float>(step), 0, 0});
            Node::UpdateObjectTrails(&owner);
        }
        const vur::ziz::PartTrail& t = TrailOf(part);
        EXPECT_EQ(t.count, 32u);
        EXPECT_EQ(Distinct(t), c.distinct);
        EXPECT_FLOAT_EQ(t.Point(0).x, c.perStep * 39.0f);
    }
}

TEST(RenderNodeTrails, ATrailOutsideItsRulesIsNotStepped) {
    struct Case {
        const char* name;
        std::uint32_t capacity;
        std::uint32_t partFlags;
        bool running;
        std::size_t points;
    };
    for (const Case& c : {Case{"capacity 33", 33, 0, true, 0}, Case{"capacity 0", 0, 0, true, 0},
                          Case{"part switched off", 8, 0x1000000, true, 0}, Case{"main loop stopped", 8, 0, false, 0},
                          Case{"frozen: sized, no points", 8, 0x10000000, true, 8}}) {
        SCOPED_TRACE(c.name);
        MainLoopRunning running;
        Engine::Core::App().mainLoopRunning = c.running;
        NodeKit kit;
        Modifier* part = nullptr;
        vur::ziz::GameObject& owner = kit.TrailOwner(c.capacity, &part);
        part->flags = c.partFlags;
        Node::UpdateObjectTrails(&owner);
        EXPECT_EQ(TrailOf(part).points.size(), c.points);
        EXPECT_EQ(TrailOf(part).count, 0u);
        vur::ziz::NodeGeometry g;
        Node::BuildTrailGeometry(g, TrailOf(part), owner.worldTransform.matrix, Camera());
        EXPECT_TRUE(g.positions.empty());
    }
}

TEST(RenderNodeTrails, AFrozenTrailKeepsItsPointsAndResetEmptiesIt) {
    MainLoopRunning running;
    NodeKit kit;
    Modifier* part = nullptr;
    vur::ziz::GameObject& owner = kit.TrailOwner(8, &part);
    for (int step = 0; step < 8; ++step) {
        MoveTo(owner, {0.01f * static_cast<float>(step), 0, 0});
        Node::UpdateObjectTrails(&owner);
    }
    const std::vector<Vec3> before = TrailOf(part).points;
    part->flags = 0x10000000;
    MoveTo(owner, {5, 0, 0});
    Node::UpdateObjectTrails(&owner);
    EXPECT_EQ(TrailOf(part).points.size(), before.size());
    EXPECT_FLOAT_EQ(TrailOf(part).Point(0).x, 0.07f);
    vur::ziz::NodeGeometry g;
    Node::BuildTrailGeometry(g, TrailOf(part), owner.worldTransform.matrix, Camera());
    EXPECT_FALSE(g.indices.empty()); // still drawn with its old points
    part->flags = 0;
    TrailOf(part).reset = 1;
    Node::UpdateObjectTrails(&owner);
    EXPECT_EQ(TrailOf(part).count, 8u); // emptied, then filled with the tip
    EXPECT_EQ(Distinct(TrailOf(part)), 1u);
    EXPECT_FLOAT_EQ(TrailOf(part).Point(7).x, 5.0f);
}

TEST(RenderNodeTrails, RibbonOfAStillAndOfAMovingObject) {
    MainLoopRunning running;
    NodeKit kit;
    Modifier* part = nullptr;
    vur::ziz::GameObject& owner = kit.TrailOwner(32, &part);
    Node::UpdateObjectTrails(&owner);
    vur::ziz::NodeGeometry still;
    Node::BuildTrailGeometry(still, TrailOf(part), owner.worldTransform.matrix, Camera());
    // One sample: the head and the tail triangles, a diamond facing the camera.
    ASSERT_EQ(still.indices.size(), 6u);
    ASSERT_EQ(still.positions.size(), 18u);
    EXPECT_FLOAT_EQ(still.positions[0], 0.3f);   // the tip along a0
    EXPECT_FLOAT_EQ(still.positions[5], 0.2f);   // the upper vertex along a1
    EXPECT_FLOAT_EQ(still.positions[15], -0.3f); // the tail
    EXPECT_EQ(still.uvs[0], 0.0f);
    EXPECT_EQ(still.uvs[1], 0.5f);

    // An arc of 0.015 units per step: all 32 points stay, and a sample is kept every third point (closer
    // ones are skipped), so 11 samples give the head and tail triangles and two per further sample, every
    // corner its own vertex, in the owner's space.
    for (int step = 0; step < 40; ++step) {
        const float a = 0.03f * static_cast<float>(step);
        MoveTo(owner, {0.5f * std::cos(a), 0, 0.5f * std::sin(a)});
        Node::UpdateObjectTrails(&owner);
    }
    ASSERT_EQ(Distinct(TrailOf(part)), 32u);
    vur::ziz::NodeGeometry arc;
    Node::BuildTrailGeometry(arc, TrailOf(part), owner.worldTransform.matrix, Camera());
    EXPECT_EQ(arc.indices.size(), 3u * (2 + 2 * 10));
    EXPECT_EQ(arc.colours.size(), arc.indices.size());
    EXPECT_EQ(arc.colours[0], 0xFFFFFFFFu);
    EXPECT_EQ(arc.colours.back(), 0x00FF0000u);
    // Drawn in world space around the owner's last place for a person to look at.
    vur::ziz::NodeGeometry world = arc;
    const Vec3 at = owner.worldTransform.matrix.Translation();
    for (std::size_t i = 0; i < world.positions.size(); i += 3) {
        world.positions[i] += at.x;
        world.positions[i + 2] += at.z;
    }
    Karnwick::Testing::TestImage image(256, 256);
    Karnwick::Testing::DrawWireframe(image, world, {1, 0, 0}, {0, 0, -1}, 200.0f);
    image.Write("render-node-trail");
}

} // namespace
