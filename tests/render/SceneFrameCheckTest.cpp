// The backend's check of a scene frame: the builder's frames pass, and each broken range or field fails
// with its own description.
#include "render/SceneFrameCheck.h"

#include "support/SceneFrameBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace R = Engine::Render;
using Karnwick::Testing::SceneFrameBuilder;

// Builds the frame that passes the check and that every case below starts from. Its lists are kept
// short, so a small change to one number is enough to leave a range: one geometry of three
// indices, one quad, one light set, four materials and one shadow caster.
R::SceneFrame ValidFrame() {
    auto geometry = std::make_shared<R::SceneGeometry>();
    geometry->vertices.resize(3);
    geometry->indices = {0, 1, 2};
    geometry->tangentVertices.resize(3);
    geometry->tangentSkin.resize(3);
    SceneFrameBuilder builder;
    builder
        .Triangles({SceneFrameBuilder::Vertex(0, 0, 0), SceneFrameBuilder::Vertex(1, 0, 0),
                    SceneFrameBuilder::Vertex(0, 1, 0)},
                   {0, 1, 2})
        .Lights({})
        .Geometry(geometry, {{}, {}}, SceneFrameBuilder::List::Opaque)
        .Quads({{}}, {{}}, SceneFrameBuilder::List::Halo);
    builder.LastItem().pixelLightSet = 0;
    R::SceneFrame f = builder.Take();
    // The triangle item takes its per-pixel indices from geometry 0, whose three indices cover a
    // count of three exactly. Without this the per-pixel range would have nothing to check.
    f.items[0].tangentGeometry = 0;
    f.items[0].tangentIndexCount = 3;
    f.shadowCasters.push_back({});
    f.shadowCasters[0].materialCount = 2;
    f.playerShadow.projectionCount = 2;
    // The list holds caster positions, and 0 is the only one that exists here. The case that
    // writes 1 is therefore just past the end.
    f.playerShadow.casters[1] = {0};
    return f;
}

TEST(SceneFrameCheck, TheBuildersFramesPassAndEachFaultIsNamed) {
    ASSERT_EQ(R::FindSceneFrameFault(ValidFrame()), nullptr);
    R::SceneFrame empty;
    empty.ResetForBuild();
    EXPECT_EQ(R::FindSceneFrameFault(empty), nullptr);

    // Each case changes one thing and expects the description that belongs to it. A first index of
    // 0xFFFFFFFF with a count of 3 would wrap to 2 in 32-bit arithmetic and seem to fit, so that
    // case fails only if the check does not let the sum wrap.
    struct Case {
        const char* fault;
        std::function<void(R::SceneFrame&)> spoil;
    } const cases[] = {
        {"A draw item's index range lies outside its geometry",
         [](R::SceneFrame& f) { f.items[0].firstIndex = 1; }},
        {"A draw item's index range lies outside its geometry",
         [](R::SceneFrame& f) { f.opaqueItems[0].geometry = 1; }},
        {"A draw item's index range lies outside its geometry",
         [](R::SceneFrame& f) { f.haloItems[0].indexCount = 12; }},
        {"A draw item's index range lies outside its geometry",
         [](R::SceneFrame& f) { f.items[0].firstIndex = 0xFFFFFFFFu; }},
        {"A draw item's per-pixel index range lies outside its geometry",
         [](R::SceneFrame& f) { f.items[0].tangentGeometry = R::FrameTriangles; }},
        {"A draw item's material range lies outside the materials",
         [](R::SceneFrame& f) { f.opaqueItems[0].materialCount = 4; }},
        {"A draw item names a light set that does not exist",
         [](R::SceneFrame& f) { f.items[0].lightSet = 1; }},
        {"The tangent skin list is not as long as the tangent vertices",
         [](R::SceneFrame& f) { f.tangentVertices.emplace_back(); }},
        {"A tangent index names no tangent vertex",
         [](R::SceneFrame& f) {
             // Both lists grow together, so the length comparison still holds and the index check
             // decides. One vertex allows only index 0, which makes the two 1s the fault.
             f.tangentVertices.emplace_back();
             f.tangentSkin.emplace_back();
             f.tangentIndices = {0, 1, 1};
         }},
        {"A shadow caster's material range lies outside the materials",
         [](R::SceneFrame& f) { f.shadowCasters[0].firstMaterial = 3; }},
        {"The player shadow has more than two projections",
         [](R::SceneFrame& f) { f.playerShadow.projectionCount = 3; }},
        {"A player shadow caster position lies outside the shadow casters",
         [](R::SceneFrame& f) { f.playerShadow.casters[0] = {1}; }},
        {"A material record's field lies outside its range",
         [](R::SceneFrame& f) { f.materials[1].passKind = 13; }},
        {"A material record's field lies outside its range",
         [](R::SceneFrame& f) { f.materials[0].blendIndex = 17; }},
        {"A material record's field lies outside its range",
         [](R::SceneFrame& f) { f.materials[2].passClass = 4; }},
        {"A material record's field lies outside its range",
         [](R::SceneFrame& f) { f.materials[3].colourMode = 4; }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A fresh frame for each case keeps one case's damage from hiding the fault of the next.
        R::SceneFrame f = ValidFrame();
        cases[i].spoil(f);
        const char* fault = R::FindSceneFrameFault(f);
        ASSERT_NE(fault, nullptr) << "case " << i;
        // Comparing as strings tests the text and not the addresses of two literals. The assertion
        // above must come first, since a string cannot be made from null.
        EXPECT_EQ(std::string(fault), cases[i].fault) << "case " << i;
    }
}

} // namespace
