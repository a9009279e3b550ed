/*
 * Checks the shader constants that the lighting code prepares in a render context: light registers
 * in two blocks, the ambient colour, transposed matrices, the vertex shader key and the world
 * transform. Each test makes its own PcRenderContext, sets the generator's state by hand, calls
 * the function under test and reads the result back from the context's own arrays, without
 * activating a renderer. Sentinel values and copies taken beforehand reveal writes to registers
 * that must stay as they were.
 */
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/PcRenderContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vur::render::PcRenderContext;
using namespace Engine::Render;
using namespace Engine::Render::DX9;

// The fields get distinct values so that a swapped register component shows up. Green and blue
// specular keep the record's defaults, which the test expects to be 0.
LightRecord KindLight(std::uint32_t type) {
    LightRecord light;
    light.type = type;
    light.colour[0] = 0.1f;
    light.colour[1] = 0.2f;
    light.colour[2] = 0.3f;
    light.specular[0] = 0.9f;
    light.outerRadius = 40.0f;
    light.rangeScale = 0.5f;
    light.cosineOffset = 0.25f;
    light.cosineScale = 4.0f;
    return light;
}

TEST(Dx9LightConstantsTest, EachKindWritesItsRegistersIntoTheSelectedBlock) {
    const Float4 untouched = {-1, -1, -1, -1};
    struct Case {
        std::uint32_t type;
        bool position, direction;
    };
    // Type 1 has no position, so its position and range registers must stay at -1; type 3 has no
    // direction, so just the direction register stays.
    const Case cases[] = {{1, false, true}, {2, true, true}, {3, true, false}, {4, true, true}};
    for (const std::uint32_t block : {0u, 1u}) {
        for (const Case& c : cases) {
            auto context = std::make_unique<PcRenderContext>();
            VertexShaderGenerator& generator = context->vertexShaders;
            generator.constants.fill(untouched);
            generator.lightBlock1.fill(untouched);
            generator.lightColors.fill(untouched);
            generator.lightBlockSelector = block;
            generator.lightBlockState[block].lightCount = 1; // the second slot: registers 5-8
            generator.keyDirty = false;
            ASSERT_TRUE(AddPerPixelLight(context.get(), KindLight(c.type), {1, 2, 3}, {0, 0, 1}));
            // Block 0 lies inside the shared constants from register 30 and block 1 has an array
            // of its own, so the same offsets serve both: r[5] is constants[35] or lightBlock1[5].
            const Float4* r = block == 0 ? generator.constants.data() + 30 : generator.lightBlock1.data();
            EXPECT_EQ(r[5], (c.position ? Float4{1, 2, 3, 1} : untouched)) << block << c.type;
            EXPECT_EQ(r[6], (c.direction ? Float4{0, 0, 1, 0} : untouched)) << block << c.type;
            EXPECT_EQ(r[7], (Float4{0.1f, 0.2f, 0.3f, 1})) << block << c.type;
            EXPECT_EQ(r[8], (c.position ? Float4{40, 0.5f, 0.25f, 4} : untouched)) << block << c.type;
            // The register just below the slot belongs to the light before it and must not change.
            EXPECT_EQ(r[4], untouched);
            EXPECT_EQ(generator.lightColors[1], (block == 1 ? Float4{0.9f, 0, 0, 1} : untouched)) << block;
            EXPECT_EQ(generator.lightBlockState[block].lightTypes[1], c.type);
            EXPECT_EQ(generator.lightBlockState[block].lightCount, 2u);
            EXPECT_TRUE(generator.keyDirty);
        }
    }
}

TEST(Dx9LightConstantsTest, AFifthLightIsDroppedWithoutWritingPastTheBlock) {
    auto context = std::make_unique<PcRenderContext>();
    VertexShaderGenerator& generator = context->vertexShaders;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(AddPerPixelLight(context.get(), KindLight(3), {float(i), 0, 0}, {}));
    // Whole copies are kept, so a fifth light spilling into either array is caught wherever it
    // lands.
    const auto constants = generator.constants;
    const auto palette = generator.bonePalette;
    EXPECT_FALSE(AddPerPixelLight(context.get(), KindLight(3), {9, 9, 9}, {}));
    EXPECT_EQ(generator.lightBlockState[0].lightCount, 4u);
    EXPECT_EQ(generator.constants, constants);
    EXPECT_EQ(generator.bonePalette, palette);
    // One ambient register and three lights of four registers come first: 30 + 1 + 4 x 3 = 43. The
    // fourth light was added with x = 3.
    EXPECT_EQ(generator.constants[43], (Float4{3, 0, 0, 1}));
}

TEST(Dx9LightConstantsTest, AmbientTransposeAndKeyReset) {
    auto context = std::make_unique<PcRenderContext>();
    VertexShaderGenerator& generator = context->vertexShaders;
    // The lowest byte goes to x: 0xFF, 0x66 and 0x33 become 1.0, 0.4 and 0.2, and w is 1.
    context->lightingConstants.packedAmbient = 0xFF3366FFu;
    SetPerPixelAmbient(context.get());
    const Float4 ambient = {1.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1.0f};
    EXPECT_EQ(generator.constants[30], ambient);
    EXPECT_EQ(generator.lightBlock1[0], ambient);

    Float4 slots[6] = {};
    const Matrix4x4 m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    // Starting at slot 1 leaves slots 0 and 5 as guards on both sides of the four written.
    StoreTransposedMatrix(slots, 1, m);
    EXPECT_EQ(slots[0], (Float4{}));
    EXPECT_EQ(slots[1], (Float4{1, 5, 9, 13}));
    EXPECT_EQ(slots[4], (Float4{4, 8, 12, 16}));
    EXPECT_EQ(slots[5], (Float4{}));

    generator.pendingKey.lighting = 1;
    generator.pendingKey.skinning = 1;
    generator.pendingKey.texcoordMode = 3;
    generator.boneCount = 20;
    generator.lightBlockState[0].lightTypes = {3, 3, 0, 0};
    // Cleared by hand, so a set flag afterwards was raised by the reset itself.
    generator.keyDirty = false;
    ResetVertexKeyMaterial(context.get());
    EXPECT_EQ(generator.pendingKey.lighting, 0);
    EXPECT_EQ(generator.pendingKey.skinning, 0);
    EXPECT_EQ(generator.pendingKey.texcoordMode, 0);
    EXPECT_EQ(generator.pendingKey.transform, 1);
    EXPECT_EQ(generator.boneCount, 0u);
    EXPECT_EQ(generator.lightBlockState[0].lightTypes, (std::array<std::uint8_t, 4>{}));
    EXPECT_TRUE(generator.keyDirty);
    // Already the bound key: nothing to make again.
    generator.boundKey = generator.pendingKey;
    generator.boundKeyValid = true;
    generator.keyDirty = false;
    ResetVertexKeyMaterial(context.get());
    EXPECT_FALSE(generator.keyDirty);
}

TEST(Dx9LightConstantsTest, UploadedWorldTransformCarriesTheAxisScales) {
    struct Case {
        Engine::Math::Transform::Flags flags;
        float row0[4];
    };
    // Without the scale flag the 0.5 in the fourth column passes through as it is. With it the 2.0
    // multiplies the row, 1 x 2 = 2, and the column becomes 0.
    const Case cases[] = {{{1, 0, 0}, {1, 0, 0, 0.5f}}, {{1, 0, 1}, {2, 0, 0, 0}}};
    for (const Case& c : cases) {
        auto context = std::make_unique<PcRenderContext>();
        Engine::Math::Transform::Value t = Engine::Math::Transform::Value::Identity();
        t.m[0][3] = c.flags.hasScale ? 2.0f : 0.5f;
        t.m[3][0] = 7.0f;
        UploadWorldTransform(context.get(), t, c.flags);
        const auto& a = context->shaderTransforms.a.m;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a[0][i], c.row0[i]) << int(c.flags.hasScale) << i;
        EXPECT_EQ(a[3][0], 7.0f);
        EXPECT_EQ(a[3][3], 1.0f);
    }
}

} // namespace
