/*
 * Checks the calculations behind a layer's submission: the specular table index, the texture
 * coordinates made for a vertex list, and the shared coordinate buffer. The coordinate tests fill
 * a UvGeneration with a mode, a layer word and the streams that mode needs, call GenerateLayerUvs
 * and compare the floats it writes. A false result means that nothing usable was generated, either
 * because the mode makes no coordinates or because an input is missing or too short.
 */
#include "render/dx9/objects/LayerSubmission.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace Engine::Render::DX9;

TEST(Dx9LayerSubmissionTest, TheSpecularLookupFollowsThePowerOfTwo) {
    struct Case {
        float power;
        std::uint32_t index;
    };
    // Above 1 the index is the whole part of the power's base-2 logarithm, capped at 7: 3 gives 1,
    // 127 gives 6, and 1e9 would give 29 but is held at 7. Powers up to 1, infinities and NaN take
    // 5 instead.
    const Case cases[] = {
        {0.5f, 5},
        {1.0f, 5},
        {std::numeric_limits<float>::quiet_NaN(), 5},
        {std::numeric_limits<float>::infinity(), 5},
        {-std::numeric_limits<float>::infinity(), 5},
        {1.5f, 0},
        {2.0f, 1},
        {3.0f, 1},
        {4.0f, 2},
        {127.0f, 6},
        {128.0f, 7},
        {200.0f, 7},
        {1e9f, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpecularLookupIndex(c.power), c.index) << c.power;
}

TEST(Dx9LayerSubmissionTest, GeneratedTextureCoordinatesByMode) {
    const std::vector<float> positions = {1, 2, 3, 4, 5, 6};
    const std::vector<float> meshUvs = {0.25f, 0.5f, 0.75f, 1.0f};
    struct Case {
        const char* name;
        std::uint32_t mode, word;
        bool generated;
        std::vector<float> uvs;
    };
    // The diagonal projection takes u = (x - y) / sqrt 2 and v = (z - (x + y)) / sqrt 3. For (1,
    // 2, 3) that is -0.7071 and 0; for (4, 5, 6) it is -0.7071 and -1.7321.
    const float d0 = 0.70710677f * (1 - 2), e0 = 0.57735026f * (3 - (1 + 2));
    const float d1 = 0.70710677f * (4 - 5), e1 = 0.57735026f * (6 - (4 + 5));
    // Bits 4 and 5 of the word pick the planar axes. Mode 7 writes eight floats for two vertices,
    // so the output size does not always follow the vertex count.
    const Case cases[] = {
        {"mode 1: the mesh's uvs", 1, 0, true, meshUvs},
        {"mode 7: four corners for two vertices", 7, 0, true, {0, 0, 0, 1, 1, 0, 1, 1}},
        {"mode 6 (y, z)", 6, 0x00, true, {2, 3, 5, 6}},
        {"mode 6 (x, z)", 6, 0x10, true, {1, 3, 4, 6}},
        {"mode 6 (x, y)", 6, 0x20, true, {1, 2, 4, 5}},
        {"mode 6 diagonal", 6, 0x30, true, {d0, e0, d1, e1}},
        {"mode 6, projector without its bone: object space", 6, 0xC0 | 0x20, true, {1, 2, 4, 5}},
        {"mode 2 generates nothing", 2, 0, false, {}},
        {"mode 5 generates nothing", 5, 0, false, {}},
    };
    for (const Case& c : cases) {
        UvGeneration in;
        in.mode = c.mode;
        in.layerWord = c.word;
        in.positions = positions;
        in.meshUvs = meshUvs;
        in.vertexCount = 2;
        std::vector<float> out;
        EXPECT_EQ(GenerateLayerUvs(in, out), c.generated) << c.name;
        if (!c.generated)
            continue;
        ASSERT_EQ(out.size(), c.uvs.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.uvs[i]) << c.name << " " << i;
    }
}

TEST(Dx9LayerSubmissionTest, AProjectorMovesThePlanarPositions) {
    const std::vector<float> positions = {1, 2, 3};
    PlacedTransform projector;
    // The translation sits in row 3, so x = 1 becomes 11 while y stays 2.
    projector.value.m[3][0] = 10.0f;
    projector.flags = {1, 0, 0};
    UvGeneration in;
    in.mode = 6;
    in.layerWord = 0x40 | 0x20; // projector space, (x, y)
    in.positions = positions;
    in.vertexCount = 1;
    in.projector = &projector;
    std::vector<float> out;
    ASSERT_TRUE(GenerateLayerUvs(in, out));
    EXPECT_EQ(out, (std::vector<float>{11, 2}));
    in.vertexCount = 2; // more vertices than positions: refused
    EXPECT_FALSE(GenerateLayerUvs(in, out));
}

TEST(Dx9LayerSubmissionTest, TheScratchGrowsZeroFilledAndKeepsItsRoom) {
    // Get returns the shared buffer itself, hence the copy put back at the end. Reserve counts
    // vertices and the buffer holds two floats for each: 3 give 6 floats, and the later 2 need
    // only 4, so neither size nor contents change.
    std::vector<float>& scratch = UvScratch::Get();
    const std::vector<float> saved = scratch;
    scratch.clear();
    UvScratch::Reserve(3);
    EXPECT_EQ(scratch, std::vector<float>(6, 0.0f));
    scratch[0] = 5.0f;
    UvScratch::Reserve(2);
    EXPECT_EQ(scratch.size(), 6u);
    EXPECT_EQ(scratch[0], 5.0f);
    scratch = saved;
}

} // namespace

namespace {

TEST(Dx9LayerSubmissionTest, EyeFacingAndDepthHeightCoordinates) {
    // Two vertices on the x axis (0 and 30), facing +z, drawn moved up by 2; the camera at (0, 0, 12) looking
    // down -z with its second axis along +y.
    const std::vector<float> positions = {0, 0, 0, 30, 0, 0};
    const std::vector<float> normals = {0, 0, 1, 0, 0, 1};
    const std::vector<std::uint32_t> lit = {0x00FFFFFFu};
    PlacedTransform world;
    world.value.m[3][2] = 2.0f;
    world.flags = {1, 0, 0};
    Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
    camera.m[3][2] = 12.0f;
    UvGeneration in;
    in.positions = positions;
    in.normals = normals;
    in.litColours = lit;
    in.vertexCount = 2;
    in.world = &world;
    in.camera = &camera;
    std::vector<float> out;
    // In world space the vertices lie at (0, 0, 2) and (30, 0, 2). In mode 3, u is the sum of the
    // colour's channels over 768, here 3 * 255 = 765, and v is 1 minus the cosine between the
    // normal and the direction to the eye. The second vertex sees the eye along (-30, 0, 10), so
    // its cosine is 10 / sqrt 1000 and v is about 0.684.
    in.mode = 3;
    ASSERT_TRUE(GenerateLayerUvs(in, out));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FLOAT_EQ(out[0], 765.0f / 768.0f);
    EXPECT_FLOAT_EQ(out[1], 0.1f) << "facing the eye: clamped up to 0.1";
    EXPECT_FLOAT_EQ(out[2], 0.0f) << "no lit colour for the second vertex";
    EXPECT_NEAR(out[3], 1.0f - 10.0f / std::sqrt(1000.0f), 1e-6f);
    in.mode = 8;
    ASSERT_TRUE(GenerateLayerUvs(in, out));
    EXPECT_FLOAT_EQ(out[0], 0.0f) << "along -y from the eye";
    EXPECT_FLOAT_EQ(out[1], 2.0f) << "the world height";
    in.camera = nullptr;
    EXPECT_FALSE(GenerateLayerUvs(in, out));
}

} // namespace
