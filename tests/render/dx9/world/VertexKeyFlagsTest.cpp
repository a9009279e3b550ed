// The per-draw scalar (extrusion distance and its key flag) and the instanced quads' program key.
#include "render/dx9/world/VertexKeyFlags.h"

#include "render/dx9/shaders/VertexShaderGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Engine::Render::DX9;

// The key flag is 1 for a scalar that differs from zero, and the key is marked dirty when that
// flag changes; the constant is marked dirty when the value itself compares unequal. Going from
// 0.25 to 0 does both, while a NaN over a NaN rewrites the constant but leaves the flag at 1.
TEST(Dx9VertexKeyFlagsTest, TheScalarIsTheExtrusionDistanceAndItsKeyFlag) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        const char* name;
        float before;
        float scalar;
        bool constantDirty;
        bool keyDirty;
        std::uint8_t extrude;
    } cases[] = {
        {"zero to a distance", 0.0f, 0.25f, true, true, 1},
        {"the same distance", 0.25f, 0.25f, false, false, 1},
        {"a distance back to zero", 0.25f, 0.0f, true, true, 0},
        {"zero again", 0.0f, 0.0f, false, false, 0},
        {"a NaN never equals the stored one", nan, nan, true, false, 1},
        {"negative zero is zero", 0.0f, -0.0f, false, false, 0},
    };
    for (const Case& c : cases) {
        VertexShaderGenerator generator;
        SetDrawScalar(generator, c.before);
        // The first call may have raised both marks, so they are cleared to show the second call's
        // effect alone.
        generator.extrudeDirty = false;
        generator.keyDirty = false;
        SetDrawScalar(generator, c.scalar);
        EXPECT_EQ(generator.extrudeDirty, c.constantDirty) << c.name;
        EXPECT_EQ(generator.keyDirty, c.keyDirty) << c.name;
        EXPECT_EQ(generator.pendingKey.normalExtrude, c.extrude) << c.name;
        EXPECT_EQ(std::isnan(DrawScalar(generator)), std::isnan(c.scalar)) << c.name;
        // NaN is unequal to itself, so EXPECT_EQ would fail for it; the isnan comparison above
        // covers that case.
        if (!std::isnan(c.scalar))
            EXPECT_EQ(generator.constants[29][3], c.scalar) << c.name << ": c29.w";
    }
}

// The instanced key turns the packed layout and the vertex colour on whatever the draw asked for,
// and carries the texture-coordinate mode and the extrusion over. Generating source from each
// result shows that none of these starting keys leads to a combination for which the generator
// returns empty text.
TEST(Dx9VertexKeyFlagsTest, TheInstancedKeyIsAPackedLayoutTheGeneratorCanWrite) {
    VertexShaderVariantKey plain; // as the renderer starts: transform, one texture-coordinate set
    plain.transform = 1;
    plain.texcoordCount = 1;
    VertexShaderVariantKey skinned = plain;
    skinned.skinning = 1;
    skinned.pointSize = 1;
    skinned.swapTexcoordSets = 1;
    skinned.texcoordCount = 2;
    VertexShaderVariantKey shells = plain;
    shells.normalExtrude = 1;
    shells.texcoordMode = 1;
    VertexShaderVariantKey tangent = plain;
    tangent.tangentLightVectors = 1;
    tangent.lightTypes = {1, 0, 0, 0};
    for (const VertexShaderVariantKey& key : {plain, skinned, shells, tangent}) {
        const VertexShaderVariantKey instanced = InstancedQuadKey(key);
        EXPECT_EQ(instanced.packedLayout, 1);
        EXPECT_EQ(instanced.vertexColor, 1) << "the instance declarations always carry a colour";
        EXPECT_EQ(instanced.texcoordMode, key.texcoordMode);
        EXPECT_EQ(instanced.normalExtrude, key.normalExtrude);
        const std::string text = VertexShaderGenerator::GenerateSource(instanced);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find("dcl_tangent v1"), std::string::npos);
        EXPECT_NE(text.find("dcl_color0 v3"), std::string::npos) << text;
    }
}

TEST(Dx9VertexKeyFlagsTest, TheInstancedFlagLastsForTheBindOnly) {
    VertexShaderGenerator generator; // no device: the bind fails, the key is put back all the same
    generator.pendingKey.lighting = 1;
    // Cleared first so that the true expected below must come from the call: putting the key back
    // has to leave it marked as changed, even when the bind fails.
    generator.keyDirty = false;
    const VertexShaderVariantKey before = generator.pendingKey;
    EXPECT_FALSE(BindInstancedProgram(generator, 63));
    EXPECT_EQ(generator.pendingKey, before);
    EXPECT_TRUE(generator.keyDirty);
}

} // namespace
