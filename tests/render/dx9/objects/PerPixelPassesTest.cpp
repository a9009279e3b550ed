#include "render/dx9/objects/PerPixelPasses.h"

#include "support/Dx9Renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Engine::Render::DX9;

PerPixelRequest Lit(std::uint32_t lights, std::uint32_t mask = 3) {
    PerPixelRequest r;
    r.hasNormalMap = true;
    r.passMask = mask;
    r.hasDeviceState = true;
    r.hasNormals = true;
    r.lightCount = lights;
    r.passVertices = 6;
    return r;
}

TEST(Dx9PerPixelPassesTest, ThreeLightsTakeTwoDiffuseAndTwoSpecularPasses) {
    std::vector<PerPixelPass> passes;
    ASSERT_EQ(PlanPerPixelLightPasses(Lit(3), passes), 2);
    ASSERT_EQ(passes.size(), 4u);
    const std::uint32_t profiles[] = {17, 16, 19, 18};
    const std::uint32_t first[] = {0, 2, 0, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(passes[i].profile, profiles[i]) << i;
        EXPECT_EQ(passes[i].firstLight, first[i]) << i;
        EXPECT_EQ(passes[i].twoLights, i % 2 == 0) << i;
        EXPECT_EQ(passes[i].specular, i >= 2) << i;
    }
    ASSERT_EQ(PlanPerPixelLightPasses(Lit(1, 1), passes), 2);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].profile, 16u);
    ASSERT_EQ(PlanPerPixelLightPasses(Lit(6, 2), passes), 2);
    EXPECT_EQ(passes.size(), 2u) << "at most four lights";
}

TEST(Dx9PerPixelPassesTest, ResultsByWhatTheDrawCarries) {
    struct Case {
        const char* name;
        PerPixelRequest request;
        int result;
    };
    PerPixelRequest noMap = Lit(2);
    noMap.hasNormalMap = false;
    PerPixelRequest noState = Lit(2);
    noState.hasDeviceState = false;
    PerPixelRequest noNormals = Lit(2);
    noNormals.hasNormals = false;
    PerPixelRequest fewVertices = Lit(2);
    fewVertices.passVertices = 2;
    PerPixelRequest cached = Lit(2);
    cached.cachedMeshFormat = 7;
    cached.passVertices = 0;
    const Case cases[] = {
        {"no normal map", noMap, 0},      {"no device state", noState, 0}, {"no normals", noNormals, 0},
        {"fewer than 3 vertices", fewVertices, 0}, {"no light", Lit(0), 1}, {"lit", Lit(2), 2},
        {"a cached mesh of format 7", cached, 2},
    };
    for (const Case& c : cases) {
        std::vector<PerPixelPass> passes;
        EXPECT_EQ(PlanPerPixelLightPasses(c.request, passes), c.result) << c.name;
    }
}

TEST(Dx9PerPixelPassesTest, ACachedMeshOfAnotherFormatIsRefusedWithAWarning) {
    Karnwick::Testing::Dx9RendererFixture fixture;
    PerPixelRequest request = Lit(2);
    request.cachedMeshFormat = 3;
    std::vector<PerPixelPass> passes;
    EXPECT_EQ(PlanPerPixelLightPasses(request, passes), 0);
    EXPECT_TRUE(passes.empty());
    EXPECT_NE(fixture.LogText().find("[warn] render: unsupported per-pixel lit primitive"), std::string::npos);
}

} // namespace
