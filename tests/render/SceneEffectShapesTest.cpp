// The first game's effect shapes (kind 11) in the Vulkan scene frame: a shape whose fade asks for its
// geometry (class 2) scatters billboards over the object's mesh, appended with the material and given no
// fog and the view depth of the object's origin; one that asks for the sorted draw (class 1) captures the
// object as a sorted instance, whose sorted draw generates the billboards under its sort key. In the other
// games the mesh draws as before.
#include "fx/EffectShape.h"
#include "render/ObjectVisual.h"
#include "render/SceneBuild.h"
#include "support/EffectShapeKit.h"
#include "support/ModifierRecords.h"
#include "support/SceneKit.h"
#include "support/TestImage.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Engine::Render;
using namespace Karnwick::Testing;
namespace Shape = Engine::FX::EffectShape;

// A legacy quad five units ahead whose kind-11 shape of the mode scatters at level 2 over it.
vur::ziz::GameObject& ShapedQuad(SceneKit& kit, std::uint8_t mode) {
    vur::ziz::GameObject& quad = kit.LegacyQuad({0, -5, 0});
    quad.bytes.particleDraw = 64; // full fade level
    auto shape = std::make_shared<Shape::Parameters>();
    shape->mode = mode;
    shape->billboardSize = 0.05f;
    AttachRecord(quad, 11, 0, shape);
    return quad;
}

TEST(SceneEffectShapesTest, AShapeThatAsksForItsGeometryScattersBillboardsWithoutFogAtTheOriginsDepth) {
    NoiseTableScope noise;
    SceneKit kit(0);
    ShapedQuad(kit, 0);
    const SceneFrame& frame = kit.Build();
    EXPECT_EQ(frame.opaqueItems.size(), 1u) << "the quad itself";
    ASSERT_FALSE(frame.items.empty()) << "the billboards";
    for (const DrawItem& item : frame.items) {
        EXPECT_EQ(item.geometry, FrameTriangles);
        EXPECT_EQ(item.fog.enabled, 0);
        EXPECT_NEAR(item.depth, 5.0f, 1e-4f);
        EXPECT_EQ(item.sortDepthKey, 0u);
        EXPECT_EQ(item.sortLayer, 4u);
        EXPECT_EQ(item.indexCount % 6, 0u) << "two triangles a billboard";
    }
}

TEST(SceneEffectShapesTest, AShapeThatAsksForTheSortedDrawIsDrawnFromItsSortEntry) {
    NoiseTableScope noise;
    SceneKit kit(0);
    ShapedQuad(kit, 1);
    const SceneFrame& frame = kit.Build();
    EXPECT_EQ(frame.opaqueItems.size(), 1u);
    // The sorted draw of the instance: the quad again, then its billboards, under the entry's key.
    ASSERT_GE(frame.items.size(), 2u);
    for (const DrawItem& item : frame.items)
        EXPECT_NE(item.sortDepthKey, 0u);
}

TEST(SceneEffectShapesTest, OutsideTheFirstGameTheMeshDrawsAsBefore) {
    NoiseTableScope noise;
    SceneKit kit(1);
    ShapedQuad(kit, 0);
    const SceneFrame& frame = kit.Build();
    EXPECT_EQ(frame.opaqueItems.size(), 1u);
    EXPECT_TRUE(frame.items.empty());
}

TEST(SceneEffectShapesTest, ASwitchedOffShapeScattersNothing) {
    NoiseTableScope noise;
    SceneKit kit(0);
    vur::ziz::GameObject& quad = ShapedQuad(kit, 0);
    quad.modifiers.back()->flags = 0x2000000u;
    EXPECT_TRUE(kit.Build().items.empty());
}

} // namespace
