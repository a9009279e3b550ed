// Trails kept in their owner's space are drawn where the owner's visual is drawn this frame.
#include "render/Material.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/ViewBlock.h"
#include "support/InterpolationKit.h"
#include "support/LayeredGeometryLog.h"
#include "support/WorldBuilder.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace C = Engine::World::Components;
using namespace Engine::Render::DX9;
using namespace Karnwick::Testing;
using vur::render::PcRenderContext;

// A valid trail of one bone whose ring runs along x, drawn with a material of one layer.
struct OwnedTrail {
    Engine::Render::Material material;
    C::Trail trail;
    OwnedTrail(vur::ziz::GameObject& owner, bool ownSpace) {
        material.layers.resize(1);
        trail.owner = &owner;
        trail.ownSpace = ownSpace ? 1 : 0;
        trail.bones = {{0, 1.0f}};
        C::TrailRing ring{};
        for (std::uint32_t s = 0; s < C::TrailSlots; ++s)
            ring[s] = {{static_cast<float>(s), 0.0f, 0.0f}, {static_cast<float>(s), 1.0f, 0.0f}};
        trail.rings = {ring};
        trail.valid = 1;
        trail.graphicObject = &material;
    }
    ~OwnedTrail() { trail.graphicObject = nullptr; } // the material is the test's, not a loaded tree
};

TEST(Dx9TrailAttachmentTest, AnOwnSpaceTrailIsDrawnUnderItsOwnersVisualTransform) {
    const struct Case {
        const char* name;
        bool ownSpace;
        float x; // where the piece is drawn
    } cases[] = {
        // Half-way through the step in which the owner moved from 0 to 2: its visual is at 1, while the
        // builder hands out the live transform (2).
        {"own space: the visual's transform", true, 1.0f},
        {"world space: the stack's base", false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world;
        InterpolationKit kit(world);
        vur::ziz::GameObject& owner = kit.Object({0, 0, 0});
        kit.Step();
        kit.Step([&] { kit.Move(owner, {2, 0, 0}); });
        kit.SetFraction(0.5f);
        OwnedTrail owned(owner, c.ownSpace);

        auto context = std::make_unique<PcRenderContext>();
        Engine::World::ViewProjection view;
        context->viewFrame = &view;
        FrameQueues& queues = WorldFrameQueues();
        queues.trailSources = {&owned.trail};
        LayeredGeometryLog log;
        DrawTrails(context.get(), Engine::Math::Transform::Value::Identity());
        ASSERT_EQ(log.draws.size(), 1u);
        const Engine::Math::Vec3 drawnAt = log.draws[0].world.Translation();
        EXPECT_FLOAT_EQ(drawnAt.x, c.x);
        EXPECT_FLOAT_EQ(drawnAt.y, 0.0f);
        EXPECT_FLOAT_EQ(drawnAt.z, 0.0f);
        EXPECT_FLOAT_EQ(view.currentWorld.Translation().x, 0.0f) << "the stack is reset after the piece";
        EXPECT_EQ(context->transformStack.top, 0u);
        EXPECT_TRUE(queues.trailSources.empty());
        queues.trailBuilt.clear();
    }
}

TEST(Dx9TrailAttachmentTest, TheViewBlockIsTheViewFramesCameraAndViewportCorner) {
    EXPECT_EQ(FrameViewBlock(nullptr).extentX, -1.0f);
    EXPECT_EQ(FrameViewBlock(nullptr).extentY, 1.0f);
    auto context = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    context->viewFrame = &view;
    view.width = 640;
    view.height = 480;
    view.horizontalScale = 320.0f;
    view.verticalScale = 240.0f;
    view.viewportOrigin[0] = 0;
    view.viewportOrigin[1] = 60;
    view.frame.position[0] = -5.0f; // the eye at (5, 0, 0)
    const struct Case {
        std::uint8_t perspective;
        float x, y;
    } cases[] = {{1, -1.0f, 0.75f}, {0, -1.0f, 1.0f}};
    for (const Case& c : cases) {
        view.perspective = c.perspective;
        const Engine::Render::VisualState::DrawCamera block = FrameViewBlock(context.get());
        EXPECT_FLOAT_EQ(block.extentX, c.x) << int{c.perspective};
        EXPECT_FLOAT_EQ(block.extentY, c.y) << int{c.perspective};
        EXPECT_FLOAT_EQ(block.transform.matrix.Translation().x, 5.0f);
    }
}

} // namespace
