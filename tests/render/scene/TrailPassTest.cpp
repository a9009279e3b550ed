// The frame's bone trails drawn into the scene frame.
#include "render/scene/TrailPass.h"

#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/SceneTrails.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

namespace C = Engine::World::Components;
using Engine::Render::Material;
using Engine::Render::SceneFrame;

// Points along z, at right angles to the fixture's ring, which lies in the plane z = 0.
constexpr Engine::Math::Vec3 ViewVector{0.0f, 0.0f, 1.0f};

// A valid trail of one bone whose ring runs along X, drawn with the material.
struct TrailFixture {
    // Declared before the trail, which points to it, so it is destroyed after the trail.
    vur::ziz::GameObject owner;
    C::Trail trail;

    // Fills in one bone with one ring. Each slot s holds the edge points (s, 0, 0) and (s, 1, 0),
    // so the trail is a straight strip one unit wide.
    TrailFixture(Material* material, bool styled) {
        trail.owner = &owner;
        trail.bones = {{0, 1.0f}};
        C::TrailRing ring{};
        for (std::uint32_t s = 0; s < C::TrailSlots; ++s)
            ring[s] = {{static_cast<float>(s), 0.0f, 0.0f}, {static_cast<float>(s), 1.0f, 0.0f}};
        trail.rings = {ring};
        trail.valid = 1;
        trail.centred = styled ? 1 : 0;
        trail.graphicObject = material;
    }
    // The body runs before the members are destroyed, so the trail's own destructor finds no
    // material.
    ~TrailFixture() { trail.graphicObject = nullptr; } // the material is the test's, not a loaded tree
};

// Keeps the process-wide trail list and the "vuzo_enabled" setting as the test found them.
class TrailPass : public ::testing::Test {
protected:
    // Starts from an empty list, because entries left by other code would change the item counts,
    // and gives the material the one layer a trail needs to be drawn.
    void SetUp() override {
        savedList_ = Engine::Render::CurrentSceneTrails();
        savedSwitch_ = Engine::Config::CurrentSettings().video.vuzoEnabled;
        Engine::Render::CurrentSceneTrails() = {};
        material_.layers.resize(1);
    }
    void TearDown() override {
        Engine::Render::CurrentSceneTrails() = savedList_;
        Engine::Config::CurrentSettings().video.vuzoEnabled = savedSwitch_;
    }

    // Shared by the trails of a test. Drawing changes its layer flags, and one case removes its
    // layers, so each test has to put back what it relies on.
    Material material_;

private:
    Engine::Render::SceneTrails savedList_;
    bool savedSwitch_ = true;
};

// Submitting consumes the list: it is empty afterwards even when trails are switched off or the
// material can't be drawn.
TEST_F(TrailPass, EachListedTrailIsDrawnOnceAndTheListEmptied) {
    const struct Case {
        const char* name;
        bool enabled;
        bool withLayers;
        std::vector<int> pushes; // 0, 1: the two trails; -1 a released entry
        std::size_t items;
        // The flag doesn't follow the item count. A listed trail whose material has no layers sets
        // it to 1 with no item drawn, while an empty list or the switch leaves it at 0.
        std::uint8_t effectPass;
    } cases[] = {
        {"one trail", true, true, {0}, 1, 1},
        {"pushed twice, drawn once", true, true, {0, 1, 0}, 2, 1},
        {"released entry skipped", true, true, {-1, 1, -1}, 1, 1},
        {"nothing listed", true, true, {}, 0, 0},
        {"switched off", false, true, {0, 1}, 0, 0},
        {"material without layers", true, false, {0}, 0, 1},
    };
    for (const Case& c : cases) {
        if (!c.withLayers)
            material_.layers.clear();
        TrailFixture a(&material_, false), b(&material_, false);
        const void* trails[] = {&a.trail, &b.trail};
        // For -1 the address of the case itself is pushed. It stands for an object that is gone
        // and is no trail, so it must never be read as one.
        for (const int p : c.pushes)
            Engine::Render::PushSceneTrail(p < 0 ? static_cast<const void*>(&c) : trails[p]);
        // Has to come before the submission, which would otherwise meet an address that is not a
        // trail. One call is enough for the case that pushes it twice.
        Engine::Render::ForgetSceneTrail(&c);
        Engine::Config::CurrentSettings().video.vuzoEnabled = c.enabled;

        SceneFrame frame;
        Engine::Render::SubmitTrails(ViewVector, Engine::Math::Matrix4::Identity(), frame);
        EXPECT_EQ(frame.items.size(), c.items) << c.name;
        EXPECT_EQ(frame.effectPassFlag, c.effectPass) << c.name;
        EXPECT_EQ(Engine::Render::CurrentSceneTrails().count, 0u) << c.name;
        for (const auto& item : frame.items) {
            EXPECT_EQ(item.indexCount, 42u) << c.name << ": 7 segments of two triangles";
            EXPECT_NE(item.materialCount, 0u) << c.name;
        }
        if (c.items == 0)
            EXPECT_TRUE(frame.materials.empty()) << c.name << ": records taken back";
        // Undoes the layerless case, so the order of the cases doesn't matter.
        material_.layers.resize(1);
    }
}

// Submitting writes to the material itself, not just to the frame's record. The first layer ends
// with 0x20 and 0x40 added and 0x8 absent, whether or not it was there before and whether or not
// the trail is styled.
TEST_F(TrailPass, TheFirstLayerKeepsItsTrailSwitchesButNotTheStyleFlag) {
    for (const bool styled : {false, true}) {
        for (const std::uint32_t before : {0u, 0x8u}) {
            // Set again on each pass, because the last submission changed it. Starting from 0x108,
            // the result is 0x100 + 0x40 + 0x20 = 0x160.
            material_.layers[0].layerFlags = before | 0x100;
            TrailFixture fixture(&material_, styled);
            // Pushed on each pass, since the submission before it emptied the list.
            Engine::Render::PushSceneTrail(&fixture.trail);
            SceneFrame frame;
            Engine::Render::SubmitTrails(ViewVector, Engine::Math::Matrix4::Identity(), frame);
            EXPECT_EQ(frame.items.size(), 1u);
            EXPECT_EQ(material_.layers[0].layerFlags, 0x160u) << styled << " " << before;
        }
    }
}

} // namespace
