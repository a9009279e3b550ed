// Kind-46 linked geometry: the ribbon of the trail the modifier carries, queued with the modifier's material, drawn by the world
// frame's linked-geometry step.
#include "render/dx9/modifiers/LinkedGeometry.h"

#include "render/dx9/objects/ObjectDrawSetup.h"
#include "render/nodes/PartTrail.h"
#include "support/LayeredGeometryLog.h"
#include "support/MeshObjectKit.h"
#include "support/ModifierRecords.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace C = Engine::World::Components;
using namespace Engine::Render::DX9;
using Karnwick::Testing::AttachPayload;
using Karnwick::Testing::LayeredGeometryLog;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;

// A trail of `count` points along x, narrowing from 0.5 to 0.1.
void PlaceTrail(vur::ziz::PartTrail& trail, std::uint32_t count) {
    // The capacity matches the four points stored below, so a count has to stay within 0 to 4.
    trail.capacity = 4;
    trail.count = count;
    trail.reset = 0;
    trail.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    trail.headLength = trail.tailLength = 0.5f;
    trail.startHalfWidth = 0.5f;
    trail.middleHalfWidth = 0.3f;
    trail.endHalfWidth = 0.1f;
    // With three points the middle is point 1 of 0 to 2, which gives the half widths 0.5, 0.3 and
    // 0.1 from start to end.
    trail.middleIndex = 1;
    trail.startColour = trail.middleColour = trail.endColour = 0xFFFFFFFFu;
}

// Three points follow the whole path from payload to queue to device. With no points there are no
// triangles, and the trail must not reach the queue at all.
TEST(Dx9LinkedGeometryTest, ATrailPartsRibbonIsQueuedAndDrawnAndOneWithoutTrianglesIsNot) {
    struct Case {
        std::uint32_t points;
        std::size_t queued;
    } cases[] = {{3, 1}, {0, 0}};
    for (const Case& c : cases) {
        ObjectDrawSetup setup;
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        vur::ziz::GameObject& object = kit.Object();
        PlaceTrail(AttachPayload<C::TrailRenderFx>(object, 46, 0).trail, c.points);
        C::Modifier& modifier = *object.modifiers.back();
        // The queued record carries the address of this material, so the kit has to live until the
        // queue has been drawn.
        modifier.resourceSlot = &kit.Material();
        std::vector<TrailDrawRecord>& queue = WorldFrameQueues().linkedGeometry;
        QueueTrailDraw(object, modifier, setup.context, {}, queue);
        // An assertion that ends the test, because the lines below read the first record.
        ASSERT_EQ(queue.size(), c.queued) << c.points;
        if (!c.queued)
            continue;
        EXPECT_EQ(queue[0].material, &kit.Material());
        EXPECT_FALSE(queue[0].indices.empty());
        // Positions are three floats a vertex and the third array has one colour a vertex, so 6
        // vertices would mean 18 floats and 6 colours.
        EXPECT_EQ(queue[0].positions.size(), 3 * queue[0].third.size()) << "a colour for every vertex";
        LayeredGeometryLog log;
        DrawLinkedGeometryQueue(setup.context);
        ASSERT_EQ(log.draws.size(), 1u);
        // Nine floats are the three corners of a single triangle, the least a ribbon can have.
        EXPECT_GE(log.draws[0].draw.positionFloats, 9u) << "the drain hands over the array lengths";
        EXPECT_FALSE(setup.Draws().empty()) << "the ribbon reaches the device";
        // Drawing also empties the queue, so a record is not drawn a second time.
        EXPECT_TRUE(queue.empty());
    }
}

} // namespace
