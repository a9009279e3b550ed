/*
 * Exercises vertex lighting done on the CPU, where Compute turns positions, normals, base colours
 * and a LightSet into one 32-bit colour per vertex. packedModel picks between two ways: sums on
 * packed bytes that start from the base colours, or float channels that start from the ambient and
 * are clamped and packed at the end. The packed way returns its colours with red and blue
 * exchanged, so expected values there are written in that order. Compute also keeps its last
 * result between calls, so the geometry's address and the set's contents decide whether it lights
 * again.
 */
#include "render/dx9/world/VertexLighting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Engine::Render;
using namespace Engine::Render::DX9;
using Engine::Math::Transform::Flags;
using Engine::Math::Transform::Value;

// A light at (x, y, z) whose direction, its y axis, points along +z.
LightRecord PackedLight(std::uint32_t type, std::uint32_t colour, float x, float y, float z) {
    LightRecord light;
    light.type = type;
    light.packedColour = colour;
    // With (1, 0, 0) as the x axis these two complete a right-handed basis: x cross +z is (0, -1,
    // 0).
    light.matrix.SetAxis(1, {0, 0, 1});
    light.matrix.SetAxis(2, {0, -1, 0});
    light.matrix.m[3][0] = x;
    light.matrix.m[3][1] = y;
    light.matrix.m[3][2] = z;
    light.matrixFlags = {1, 1, 0};
    light.position[0] = x;
    light.position[1] = y;
    light.position[2] = z;
    // The distances in the packed cases are chosen around these radii: 5 lies inside the inner one
    // and gives the full colour, 25 and 30 lie beyond the outer one and give none.
    light.innerRadius = 10.0f;
    light.outerRadius = 20.0f;
    light.coneInner = 0.5f;
    light.coneOuter = 1.0f;
    return light;
}

TEST(Dx9VertexLightingTest, PackedModelLightsInObjectSpace) {
    // One vertex at the origin with its normal along +z; the identity transform, so object space is world
    // space. Light colours have even bytes: the per-byte sum works on the upper seven bits.
    struct Case {
        const char* name;
        LightRecord light;
        float normal[3];
        std::uint32_t base;
        std::uint32_t expected; // device order
    };
    // The base has 0x08 in each byte and the light takes 0x10 away, so the difference would fall
    // below 0 and stops there.
    LightRecord subtractive = PackedLight(LightType::Directional, 0x10101010u, 0, 0, 0);
    subtractive.flags = LightFlag::Subtractive;
    LightRecord noFacing = PackedLight(LightType::Point, 0x00204060u, 0, 0, -5);
    noFacing.flags = LightFlag::NoFacing;
    LightRecord attenuatedFar = PackedLight(LightType::Attenuated, 0x00204060u, 0, 0, 30);
    // The light's axis counts as pointing from the surface towards the light, so +z against a
    // normal of +z is full light. Spots follow the same rule: the one at z = 5 lights the vertex
    // although its axis points away from it. 0x00204060 comes out as 0x00604020 because red and
    // blue change places.
    const Case cases[] = {
        {"a factor of 0.99 adds the colour unchanged",
         PackedLight(LightType::Directional, 0x00204060u, 0, 0, 0),
         {0, 0, 0.99f},
         0,
         0x00604020u},
        {"a directional light behind the normal adds nothing",
         PackedLight(LightType::Directional, 0x00204060u, 0, 0, 0),
         {0, 0, -1},
         0x00020406u,
         0x00060402u},
        {"a point light inside its inner radius facing the vertex",
         PackedLight(LightType::Point, 0x00204060u, 0, 0, 5),
         {0, 0, 1},
         0,
         0x00604020u},
        {"a point light beyond its outer radius",
         PackedLight(LightType::Point, 0x00204060u, 0, 0, 25),
         {0, 0, 1},
         0,
         0},
        {"no facing term lights a vertex turned away", noFacing, {0, 0, 1}, 0, 0x00604020u},
        {"a spot light whose axis points towards the vertex adds nothing",
         PackedLight(LightType::Spot, 0x00204060u, 0, 0, -5),
         {0, 0, 1},
         0,
         0},
        {"a spot light on its axis facing the vertex",
         PackedLight(LightType::Spot, 0x00204060u, 0, 0, 5),
         {0, 0, 1},
         0,
         0x00604020u},
        {"an attenuated light beyond its outer radius from the origin", attenuatedFar, {0, 0, 1}, 0, 0},
        {"a subtractive light saturates at 0", subtractive, {0, 0, 1}, 0x08080808u, 0},
    };
    const float position[3] = {0, 0, 0};
    for (const Case& c : cases) {
        LightSet set;
        set.packedModel = 1;
        set.lightCount = 1;
        set.lights[0] = c.light;
        set.baseColours = &c.base;
        set.baseColourCount = 1;
        const Value identity = Value::Identity();
        const auto& colours =
            VertexLighting::Compute(identity, identity, Flags{}, position, c.normal, 1, set);
        ASSERT_EQ(colours.size(), 1u) << c.name;
        EXPECT_EQ(colours[0], c.expected) << c.name;
    }
}

TEST(Dx9VertexLightingTest, PackedAmbientAndModulationStopAtVertex15000) {
    // One vertex more than the limit makes index count - 2 the last vertex to get ambient and
    // modulation, and count - 1 the first to keep its base colour.
    const std::uint32_t count = VertexLighting::PackedAmbientVertexLimit + 1;
    std::vector<float> positions(3 * count, 0.0f);
    std::vector<std::uint32_t> base(count, 0x80808080u);
    std::vector<std::uint32_t> modulation(count, 0x80404040u);
    LightSet set;
    set.packedModel = 1;
    set.addAmbient = 1;
    // The alpha given here is 0, yet the sum uses 0xFE: with 0 the result's alpha would be 0x80 x
    // 0x80 / 256 = 0x40 and not the expected 0x7F.
    set.packedAmbient = 0x00000020u;
    set.modulate = 1;
    set.modulation = modulation.data();
    set.modulationCount = count;
    set.baseColours = base.data();
    set.baseColourCount = count;
    const Value identity = Value::Identity();
    const auto& colours =
        VertexLighting::Compute(identity, identity, Flags{}, positions.data(), nullptr, count, set);
    ASSERT_EQ(colours.size(), count);
    // 0x80808080 + 0xFE000020 = 0xFF8080A0 (alpha saturated), each byte x modulation / 256 = 0x7F202028,
    // red and blue exchanged.
    EXPECT_EQ(colours[0], 0x7F282020u);
    EXPECT_EQ(colours[count - 2], colours[0]);
    EXPECT_EQ(colours[count - 1], 0x80808080u);
}

TEST(Dx9VertexLightingTest, FloatModelAmbientAndLights) {
    struct Case {
        const char* name;
        float ambient[3];
        std::uint32_t type;
        float direction[3];
        float lightPosition[3];
        std::uint32_t expected;
    };
    // The expected bytes are the channels times 255, rounded to the nearest: 0.5 gives 127.5 and
    // so 0x80, 0.25 gives 63.75 and so 0x40. Red goes straight to bits 16 to 23, with no exchange
    // afterwards. In the clamped case red is 1 + 0.25 and stops at 0xFF.
    const Case cases[] = {
        {"ambient 0.5 packs to 0xFF808080", {0.5f, 0.5f, 0.5f}, 0, {}, {}, 0xFF808080u},
        {"a directional light along the normal",
         {0, 0, 0},
         LightType::Directional,
         {0, 0, 1},
         {},
         0xFF4080FFu},
        {"channels clamp at 1", {1, 0, 0}, LightType::Directional, {0, 0, 1}, {}, 0xFFFF80FFu},
        {"a point light within range, half attenuated",
         {0, 0, 0},
         LightType::Point,
         {},
         {0, 0, 10},
         0xFF204080u},
    };
    const float position[3] = {0, 0, 0};
    const float normal[3] = {0, 0, 1};
    for (const Case& c : cases) {
        LightSet set;
        for (int i = 0; i < 3; ++i)
            set.ambient[i] = c.ambient[i];
        if (c.type) {
            set.lightCount = 1;
            LightRecord& light = set.lights[0];
            light.type = c.type;
            for (int i = 0; i < 3; ++i) {
                light.direction[i] = c.direction[i];
                light.position[i] = c.lightPosition[i];
            }
            light.colour[0] = 0.25f;
            light.colour[1] = 0.5f;
            light.colour[2] = 1.0f;
            light.outerRadius = 20.0f;
            // This is 1 / outerRadius, so the point light at distance 10 has 10 x 0.05 = 0.5, and
            // its 0.25, 0.5 and 1 become 0.125, 0.25 and 0.5, or 0x20, 0x40 and 0x80.
            light.rangeScale = 0.05f;
        }
        const Value identity = Value::Identity();
        const auto& colours = VertexLighting::Compute(identity, identity, Flags{}, position, normal, 1, set);
        EXPECT_EQ(colours.at(0), c.expected) << c.name;
        // Without a light, the full computation and the ambient colour by itself have to pack to
        // the same value.
        if (!c.type)
            EXPECT_EQ(VertexLighting::AmbientColour(set), c.expected) << c.name;
    }
}

TEST(Dx9VertexLightingTest, TheLastResultIsKeptForTheSameGeometryAndLights) {
    float positions[3] = {0, 0, 0};
    const float normals[3] = {0, 0, 1};
    std::uint32_t base = 0x00000010u;
    LightSet set;
    set.packedModel = 1;
    set.baseColours = &base;
    set.baseColourCount = 1;
    const Value identity = Value::Identity();
    EXPECT_EQ(VertexLighting::Compute(identity, identity, Flags{}, positions, normals, 1, set)[0],
              0x00100000u);
    // The geometry is known by its address: moved vertices under the same lights keep their colours.
    positions[0] = 100.0f;
    set.lightCount = 0;
    EXPECT_EQ(VertexLighting::Compute(identity, identity, Flags{}, positions, normals, 1, set)[0],
              0x00100000u);
    // New base colours, or other lights, light again.
    base = 0x00000020u;
    // The variable keeps its address and just its content has changed, so the base colours must be
    // compared by value for this call to light again.
    EXPECT_EQ(VertexLighting::Compute(identity, identity, Flags{}, positions, normals, 1, set)[0],
              0x00200000u);
    set.lightCount = 1;
    set.lights[0] = PackedLight(LightType::Directional, 0x00000040u, 0, 0, 0);
    EXPECT_EQ(VertexLighting::Compute(identity, identity, Flags{}, positions, normals, 1, set)[0],
              0x00600000u);
}

TEST(Dx9VertexLightingTest, CombineColourSaturatesPerByte) {
    struct Case {
        std::uint32_t a, b, flags, expected;
    };
    // Bytes are summed without a carry into the next one, and no channels are exchanged at this
    // stage. In the last case 0x80 - 0x10 gives 0x71, one off the exact 0x70.
    const Case cases[] = {
        {0x10203040u, 0x10203040u, 0, 0x20406080u},
        {0x00F00000u, 0x00200010u, 0, 0x00FF0010u}, // only the byte that carries saturates
        {0x80808080u, 0x90909090u, LightFlag::Subtractive, 0x00000000u},
        {0x80808080u, 0x10101010u, LightFlag::Subtractive, 0x71717171u}, // the lowest bit is not kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(VertexLighting::CombineColour(c.a, c.b, c.flags), c.expected)
            << std::hex << c.a << " " << c.b;
}

TEST(Dx9VertexLightingTest, ComputeForObjectUsesThePackedModelAndNeedsItsInputs) {
    const float positions[6] = {};
    const std::uint32_t base[2] = {0x00000002u, 0x00000004u};
    LightSet set; // float model asked for; the object path lights with the packed model anyway
    set.baseColours = base;
    set.baseColourCount = 2;
    const Value identity = Value::Identity();
    // The fill value shows whether anything was written: without a transform or without positions
    // the output stays untouched, while null normals are accepted.
    std::uint32_t out[2] = {0xDEADBEEFu, 0xDEADBEEFu};
    VertexLighting::ComputeForObject(nullptr, Flags{}, positions, nullptr, 2, set, out);
    VertexLighting::ComputeForObject(&identity, Flags{}, nullptr, nullptr, 2, set, out);
    EXPECT_EQ(out[0], 0xDEADBEEFu);
    VertexLighting::ComputeForObject(&identity, Flags{}, positions, nullptr, 2, set, out);
    // The base colours 2 and 4 come back with red and blue exchanged, as the packed model returns
    // them.
    EXPECT_EQ(out[0], 0x00020000u);
    EXPECT_EQ(out[1], 0x00040000u);
}

} // namespace
