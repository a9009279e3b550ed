// Tangent frames: a mirrored triangle flips its tangent, a quarter turn splits the shared vertices and
// rewrites the triangle list, degenerate coordinates add nothing; the cache keeps ranges while the mesh
// stays the same; lit vertices, vertex normals and the light transform cache.
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/scene/TangentFrames.h"
#include "support/LightKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::OwnedTangentMesh;
using Karnwick::Testing::RightAngleMesh;
using Karnwick::Testing::SeamedGridMesh;
using Karnwick::Testing::SquareMesh;

// Compares only the normal and the binormal, each component within 1e-5. The index goes into the
// failure message because the callers run it in loops.
void ExpectFrame(const TangentFrame& frame, const std::array<float, 3>& normal, const std::array<float, 3>& binormal,
                 int index) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(frame.normal[i], normal[i], 1e-5f) << "index " << index << " normal " << i;
        EXPECT_NEAR(frame.binormal[i], binormal[i], 1e-5f) << "index " << index << " binormal " << i;
    }
}

// The square's two triangles share an edge. With the second one's coordinates mirrored, the frames
// at the shared corners can still be merged, because the binormal points the same way on both
// sides.
TEST(TangentFramesTest, AMirroredTriangleFlipsItsTangentInsteadOfSplitting) {
    const OwnedTangentMesh mesh = SquareMesh(true);
    std::vector<TangentFrame> frames;
    TangentSplit split;
    // The numbers are the first index and the index count, so frames come back one per index (6),
    // not one per vertex (4). The split is an optional last output; other tests here leave it out.
    ASSERT_TRUE(ComputeTangentFrames(mesh.View(), 0, 6, false, frames, &split));
    EXPECT_EQ(split.vertexCount, 4u) << "no vertex split";
    EXPECT_EQ(split.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(frames.size(), 6u);
    for (int i = 0; i < 6; ++i)
        ExpectFrame(frames[i], {0, 0, 1}, {0, 1, 0}, i);
}

// This is the case that can't be merged: the second triangle's coordinates are turned by 90
// degrees, so its corners need vertices of their own.
TEST(TangentFramesTest, AQuarterTurnSplitsTheSharedVerticesAndRewritesTheTriangles) {
    const OwnedTangentMesh mesh = RightAngleMesh();
    std::vector<TangentFrame> frames;
    TangentSplit split;
    ASSERT_TRUE(ComputeTangentFrames(mesh.View(), 0, 6, false, frames, &split));
    // Four vertices plus a copy of each of the two shared corners make 6.
    EXPECT_EQ(split.vertexCount, 6u);
    // The first triangle keeps 0, 1, 2. In the second, the shared corners become the new vertices
    // 4 and 5, while vertex 3, which no other triangle uses, keeps its number.
    EXPECT_EQ(split.indices, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 3}));
    // (h, h, 0) is a unit vector halfway between x and y, since 0.5 + 0.5 = 1. The second triangle
    // has this binormal at all three corners, the unshared one included.
    const float h = std::sqrt(0.5f);
    for (int i = 0; i < 3; ++i)
        ExpectFrame(frames[i], {0, 0, 1}, {0, 1, 0}, i);
    for (int i = 3; i < 6; ++i)
        ExpectFrame(frames[i], {0, 0, 1}, {h, h, 0}, i);
}

// A triangle without area, in the coordinates or in space, must neither fail the whole range nor
// disturb the frames of its neighbours.
TEST(TangentFramesTest, DegenerateCoordinatesAddNothingAndDoNotFail) {
    OwnedTangentMesh mesh = SquareMesh(false);
    mesh.uvs.insert(mesh.uvs.end(), {0.5f, 0.5f});
    // The second triangle names the added coordinate 4 at all three corners, so it covers no area
    // in the texture although its positions are sound.
    mesh.textureIndices = {0, 1, 2, 4, 4, 4};
    std::vector<TangentFrame> frames;
    ASSERT_TRUE(ComputeTangentFrames(mesh.View(), 0, 6, false, frames));
    for (int i = 0; i < 3; ++i)
        ExpectFrame(frames[i], {0, 0, 1}, {0, 1, 0}, i); // as if the first triangle were alone
    // The degenerate triangle still gets its three entries, so the list stays parallel to the
    // indices, but they hold zero vectors. A reader can't count on unit length here.
    for (int i = 3; i < 6; ++i)
        ExpectFrame(frames[i], {0, 0, 0}, {0, 0, 0}, i);

    // A zero-area triangle on mapped coordinates is as harmless.
    OwnedTangentMesh flat = SquareMesh(false);
    flat.positions.insert(flat.positions.end(), {0, 0, 0});
    // Corners 0, 4, 0 use one vertex twice, which leaves no area in space, while the texture
    // indices still name a proper triangle.
    flat.positionIndices = {0, 1, 2, 0, 4, 0};
    ASSERT_TRUE(ComputeTangentFrames(flat.View(), 0, 6, false, frames));
    for (int i = 0; i < 3; ++i)
        ExpectFrame(frames[i], {0, 0, 1}, {0, 1, 0}, i);
}

// Bad input gives an empty list through the cache, with no partial result. Each case has one
// fault, in the range or in the mesh, so a failure points at the check concerned.
TEST(TangentFramesTest, UnusableRangesAndMeshesGiveNoFrames) {
    struct Case {
        const char* name;
        std::uint32_t first, count;
        // Damages a fresh square before the call. It is null where the range alone is at fault.
        void (*spoil)(OwnedTangentMesh&);
    };
    // The square has 6 indices and 4 vertices. First 3 with count 6 would end at 9, past the 6; an
    // index of 9 is past the 4 vertices; positions[4] is the y of vertex 1.
    const Case cases[] = {
        {"count not a multiple of 3", 0, 4, nullptr},
        {"count of 0", 0, 0, nullptr},
        {"range past the end", 3, 6, nullptr},
        {"odd coordinate count", 0, 6, [](OwnedTangentMesh& m) { m.uvs.pop_back(); }},
        {"no coordinates", 0, 6, [](OwnedTangentMesh& m) { m.uvs.clear(); }},
        {"index lists differ", 0, 6, [](OwnedTangentMesh& m) { m.textureIndices.pop_back(); }},
        {"normals of another size", 0, 6, [](OwnedTangentMesh& m) { m.normals = {0, 0, 1}; }},
        {"position out of range", 0, 6, [](OwnedTangentMesh& m) { m.positionIndices[4] = 9; }},
        {"coordinate out of range", 0, 6, [](OwnedTangentMesh& m) { m.textureIndices[4] = 9; }},
        {"not finite", 0, 6,
         [](OwnedTangentMesh& m) { m.positions[4] = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Case& c : cases) {
        OwnedTangentMesh mesh = SquareMesh(false);
        if (c.spoil)
            c.spoil(mesh);
        // A new cache for each case, so no ranges kept for an earlier mesh can answer.
        TangentFrameCache cache;
        EXPECT_TRUE(cache.FramesFor(mesh.View(), c.first, c.count, false).empty()) << c.name;
    }
}

// A kept range is identified by its first index, its count and the flag. The mesh's contents
// decide whether the kept ranges still hold.
TEST(TangentFramesTest, TheCacheKeepsRangesUntilAMeshArrayChanges) {
    OwnedTangentMesh mesh = SquareMesh(false);
    TangentFrameCache cache;
    // The reference is held while two more ranges are added, and its address is compared below, so
    // the cache must not move a kept list when it grows.
    const std::vector<TangentFrame>& whole = cache.FramesFor(mesh.View(), 0, 6, false);
    ASSERT_EQ(whole.size(), 6u);
    EXPECT_EQ(cache.FramesFor(mesh.View(), 3, 3, false).size(), 3u);
    // Same range, other flag: this is a separate entry, which brings the count to 3.
    EXPECT_EQ(cache.FramesFor(mesh.View(), 0, 6, true).size(), 6u);
    EXPECT_EQ(cache.RangeCount(), 3u);
    EXPECT_EQ(&cache.FramesFor(mesh.View(), 0, 6, false), &whole) << "an equal range is the kept one";
    EXPECT_EQ(cache.RangeCount(), 3u);

    mesh.positions[2] = 0.0f; // unchanged value: still the same mesh
    EXPECT_EQ(cache.RangeCount(), 3u);
    // This is the u of vertex 2. The change is noticed at the next FramesFor call, which drops all
    // three ranges and computes one again, leaving a count of 1. The reference taken above is not
    // read after this.
    mesh.uvs[4] = 2.0f;
    EXPECT_EQ(cache.FramesFor(mesh.View(), 0, 6, false).size(), 6u);
    EXPECT_EQ(cache.RangeCount(), 1u) << "a changed array drops every range";
}

// Positions come from the caller's array, while the frames come from the mesh. That lets a
// deformed mesh be lit with the frames kept for its resting shape.
TEST(TangentFramesTest, LitVerticesCarryPositionFrameAndCoordinates) {
    const OwnedTangentMesh mesh = SquareMesh(false);
    TangentFrameCache cache;
    std::vector<LitVertex> vertices;
    // The square raised to z = 5, three floats a vertex; the mesh itself stays as it was.
    const std::vector<float> moved = {0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5};
    ASSERT_TRUE(cache.BuildLitVertices(mesh.View(), 0, 6, false, moved.data(), 4, mesh.uvs.data(), 6, vertices));
    ASSERT_EQ(vertices.size(), 6u);
    const LitVertex& last = vertices[5]; // vertex 3
    EXPECT_EQ(last.position[1], 1.0f);
    EXPECT_EQ(last.position[2], 5.0f) << "from the given positions";
    EXPECT_EQ(last.uv[0], 0.0f);
    EXPECT_EQ(last.uv[1], 1.0f);
    EXPECT_NEAR(last.normal[2], 1.0f, 1e-6f);
    EXPECT_NEAR(last.binormal[1], 1.0f, 1e-6f);

    // Three positions don't cover vertex 3, which the triangles use. The call fails and also
    // empties the list, so the six vertices of the earlier success can't be drawn by mistake.
    EXPECT_FALSE(cache.BuildLitVertices(mesh.View(), 0, 6, false, moved.data(), 3, mesh.uvs.data(), 6, vertices));
    EXPECT_TRUE(vertices.empty());
    EXPECT_FALSE(cache.BuildLitVertices(mesh.View(), 0, 6, false, moved.data(), 4, mesh.uvs.data(), 3, vertices))
        << "coordinate 3 is not below 3";
    // A null position array is refused as well, whatever count comes with it.
    EXPECT_FALSE(cache.BuildLitVertices(mesh.View(), 0, 6, false, nullptr, 4, mesh.uvs.data(), 6, vertices));
}

// The flag turns the normals round for a mirrored mesh: the same winding gives +1 in z without it
// and -1 with it.
TEST(TangentFramesTest, VertexNormalsFollowTheWindingAndTheMirror) {
    OwnedTangentMesh mesh = SquareMesh(false);
    // The fifth vertex makes 5 x 3 = 15 floats. Its z is at 4 x 3 + 2 = 14, and that of vertex 3
    // at 11.
    mesh.positions.insert(mesh.positions.end(), {7, 7, 7}); // used by no triangle
    std::vector<float> normals;
    ComputeVertexNormals(mesh.View(), false, normals);
    ASSERT_EQ(normals.size(), 15u);
    EXPECT_FLOAT_EQ(normals[2], 1.0f);
    EXPECT_FLOAT_EQ(normals[11], 1.0f);
    EXPECT_EQ(normals[14], 0.0f) << "an unused vertex keeps a zero normal";
    ComputeVertexNormals(mesh.View(), true, normals);
    EXPECT_FLOAT_EQ(normals[2], -1.0f);
}

// The cache compares the object's transform with the one it last saw. Results derived from it
// carry valid marks, which survive an equal transform and are cleared by a changed one.
TEST(TangentFramesTest, TheLightTransformCacheInvertsOnlyOnChange) {
    LightTransformCache cache;
    Engine::Math::Transform::Value object = Engine::Math::Transform::Value::Identity();
    Engine::Math::Transform::Flags flags;
    object.SetTranslation({10, 0, 0});
    flags.hasTranslation = 1;
    cache.Update(object, flags);
    // The mean is the sum of the three scales times 0.333, not a division by 3, so an unscaled
    // object gives 3 x 0.333 = 0.999 and not 1.
    EXPECT_FLOAT_EQ(cache.meanScale, 0.999f);
    // Set by hand, as if a dependent result had been computed, to see whether the next update
    // clears it.
    cache.dependentValid[2] = 1;
    cache.Update(object, flags);
    EXPECT_EQ(cache.dependentValid[2], 1) << "the same transform keeps the dependents";

    Engine::Math::Transform::SetScale(object, flags, {2, 2, 2});
    cache.Update(object, flags);
    EXPECT_EQ(cache.dependentValid[2], 0);
    // The scale is that of the inverse transform: an object scaled by 2 gives 0.5 on each axis, so
    // 1.5 x 0.333 = 0.4995.
    EXPECT_NEAR(cache.meanScale, 1.5f * 0.333f, 1e-6f);

    Engine::Math::Transform::Value light = Engine::Math::Transform::Value::Identity();
    Engine::Math::Transform::Flags lightFlags;
    light.SetTranslation({14, 0, 0});
    lightFlags.hasTranslation = 1;
    const LightSpaceLight local = cache.TransformLight(light, lightFlags);
    // The light is 14 - 10 = 4 units from the object, and the object's scale of 2 halves that to 2
    // in its own space.
    EXPECT_NEAR(local.position.x, 2.0f, 1e-5f);
    EXPECT_NEAR(local.direction.y, 1.0f, 1e-5f) << "the light's y axis in the object's space (unit rows)";
}

// The settings and the game index are process-wide, so they are saved first and put back after the
// loop. The loop uses EXPECT, not ASSERT, because an early return would skip the restoring.
TEST(TangentFramesTest, TheShadowedPassNeedsShadowsTheSecondGameAndItsBits) {
    Engine::Config::Settings& settings = Engine::Config::CurrentSettings();
    const std::int32_t savedQuality = settings.video.shadowQuality;
    const int savedGame = Engine::Core::App().gameIndex;
    struct Case {
        std::int32_t quality;
        int game;
        std::uint32_t word, passFlags;
        bool a, b, expected;
    };
    // Two rows pass: word 0x80 goes with the first flag and 0x200 with the second, at quality 2
    // and 1. The other rows each break one condition: quality 0, another game, a word with neither
    // bit, pass flags without 0x10000, and both flags false.
    const Case cases[] = {
        {2, 1, 0x80, 0x10000, true, false, true},   {1, 1, 0x200, 0x10000, false, true, true},
        {0, 1, 0x80, 0x10000, true, true, false},   {2, 2, 0x80, 0x10000, true, true, false},
        {2, 1, 0x100, 0x10000, true, true, false},  {2, 1, 0x80, 0x8000, true, true, false},
        {2, 1, 0x80, 0x10000, false, false, false},
    };
    for (const Case& c : cases) {
        settings.video.shadowQuality = c.quality;
        Engine::Core::App().gameIndex = c.game;
        EXPECT_EQ(UsesShadowedMaterialPass(c.word, c.passFlags, c.a, c.b), c.expected)
            << c.quality << " " << c.game << " " << std::hex << c.word;
    }
    settings.video.shadowQuality = savedQuality;
    Engine::Core::App().gameIndex = savedGame;
}

// Seams make neighbouring cells disagree on coordinates, yet the result must still hold one frame
// per index: 8 x 8 cells of two triangles give 8 x 8 x 6 = 384.
TEST(TangentFramesTest, ASeamedGridKeepsOneFrameAnIndex) {
    const OwnedTangentMesh mesh = SeamedGridMesh(8);
    TangentFrameCache cache;
    const std::vector<TangentFrame>& frames = cache.FramesFor(mesh.View(), 0, 8 * 8 * 6, false);
    ASSERT_EQ(frames.size(), 8u * 8u * 6u);
    // Only the size of z is checked, so a normal may point either way along the axis.
    for (const TangentFrame& frame : frames)
        EXPECT_NEAR(std::fabs(frame.normal[2]), 1.0f, 1e-5f);
}

} // namespace
