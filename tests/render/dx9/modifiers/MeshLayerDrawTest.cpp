// One material layer over a generated mesh as pre-lit vertices: the vertex colour by the colour source,
// the vertices drawn as many as the colours, a switched-off layer and a bad index drawing nothing.
#include "render/dx9/modifiers/MeshLayerDraw.h"

#include "render/Material.h"
#include "render/dx9/objects/ObjectDrawSetup.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::ObjectDrawSetup;
using Method = Engine::Render::DX9::D3D9::Method;

// The colour source is the number above bit 13 of the word, and 0x400 asks for the fixed alpha.
// That alpha is handed over in each case, so the rows without the bit also show that it is left
// unused.
TEST(Dx9MeshLayerDrawTest, TheVertexColourFollowsTheColourSourceAndTheFixedAlpha) {
    constexpr std::uint32_t mesh = 0x11223344u;
    // The alpha byte is zero here, so the 0xFF expected for source 2 can only come from the forced
    // alpha.
    constexpr std::uint32_t material = 0x00AABBCCu;
    struct Case {
        std::uint32_t word, expected;
    } cases[] = {
        {0 << 13, mesh},
        {1 << 13, 0xFF000000u},
        {2 << 13, 0xFFAABBCCu},
        {3 << 13, 0u},
        {4 << 13, 0xFF808080u},
        {5 << 13, 0x00808080u},
        {6 << 13, mesh},
        {2 << 13 | 0x400, 0x40AABBCCu}, // the fixed alpha replaces the forced one
        {0 << 13 | 0x400, 0x40223344u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeshLayerColour(c.word, mesh, material, 0x40), c.expected) << std::hex << c.word;
}

// There are five positions and five texture coordinates but four colours, and the colours set the
// vertex count.
TEST(Dx9MeshLayerDrawTest, AsManyVerticesAsColoursAreDrawnAndBadLayersOrIndicesDrawNothing) {
    const std::array<float, 15> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 5, 5};
    const std::array<float, 10> uvs = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    const std::array<std::uint32_t, 4> colours = {~0u, ~0u, ~0u, ~0u};
    const std::array<std::uint16_t, 6> quad = {0, 1, 2, 0, 2, 3};
    // Index 4 has a position but no colour, so it tells a check against the colours from one
    // against the positions.
    const std::array<std::uint16_t, 3> pastColours = {0, 1, 4};
    Engine::Render::MaterialLayer off;
    off.layerFlags = 0x800;
    struct Case {
        const char* name;
        std::span<const std::uint16_t> indices;
        // Null stands for the default layer and still draws; it is not the same as a layer that is
        // switched off.
        const Engine::Render::MaterialLayer* layer;
        std::size_t draws;
    } cases[] = {{"default layer", quad, nullptr, 1}, {"switched-off layer", quad, &off, 0},
                 {"an index past the colours", pastColours, nullptr, 0}};
    for (const Case& c : cases) {
        ObjectDrawSetup setup;
        ASSERT_NE(setup.context, nullptr);
        DrawMeshLayer(setup.context, nullptr, {positions, uvs, c.indices, colours}, c.layer);
        const auto draws = Karnwick::Testing::Only(setup.fixture.Layer().Trace(), {Method::DrawIndexedPrimitiveUP});
        ASSERT_EQ(draws.size(), c.draws) << c.name;
        // The arguments after the primitive type are the lowest index, the vertex count and the
        // triangle count; six indices make two triangles.
        if (c.draws)
            EXPECT_TRUE(Karnwick::Testing::Matches(
                draws[0], Karnwick::Testing::Call(Method::DrawIndexedPrimitiveUP, Karnwick::Testing::AnyArg, 0u, 4u, 2u)))
                << "four vertices (the fifth position has no colour), two triangles";
    }
}

} // namespace
