// The whole scene frame of a five-object world in each game, as text: an opaque quad, a blended quad
// drawn depth-sorted, an older-list quad with its own colours, a level set and a water surface.
#include "render/SceneFrameCheck.h"
#include "support/SceneKit.h"

#include <gtest/gtest.h>

#include <string>

#include <fstream>

namespace {

using Karnwick::Testing::SceneKit;

std::string FiveObjectFrame(int game) {
    SceneKit kit(game);
    kit.Quad({0, -5, 0});
    kit.Blended(kit.Quad({1, -6, 0}));
    kit.LegacyQuad({-1, -7, 0}, {4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu});
    kit.LevelQuad({0, -8, 1});
    kit.Water({0, -9, -1}, 0xFF804020u);
    const Engine::Render::SceneFrame& frame = kit.Build(64, 48);
    EXPECT_EQ(Engine::Render::FindSceneFrameFault(frame), nullptr);
    return Karnwick::Testing::DumpSceneFrame(frame);
}

TEST(SceneFrameGoldenTest, FiveObjectWorldsInEachGame) {
    // The games differ only in the shadow sizes (projected / shadow-map / player).
    const std::string head = R"(frame 64x48 vertices 4 indices 6 geometries 3 materials 4 lightSets 0 skinRows 0 water 1 casters 0
segments leading 0 firstEffect 4294967295 endEffect 1 effectPass 0 shadow )";
    const std::string tail = R"(
opaque geometry 0 first 0 count 6 materials 0+1 layer 4 key 0 sequence 0 depth 5.000 cull 1 light -1 fog 0 at 0.00 -5.00 0.00
opaque geometry -1 first 0 count 6 materials 1+1 layer 4 key 0 sequence 2 depth 7.000 cull 1 light -1 fog 0 at -1.00 -7.00 0.00
opaque geometry 1 first 0 count 6 materials 2+1 layer 4 key 0 sequence 3 depth 8.000 cull 1 light -1 fog 0 at 0.00 -8.00 1.00
items geometry 2 first 0 count 6 materials 3+1 layer 4 key 3978 sequence 1 depth 6.000 cull 1 light -1 fog 0 at 1.00 -6.00 0.00
water indices 0+6 colour 0.125 0.251 0.502 1.000
vertex -1.00 0.00 -1.00 uv 0.00 1.00 colour 000000FF
vertex -1.00 0.00 1.00 uv 0.00 0.00 colour 00FF0000
vertex 1.00 0.00 -1.00 uv 1.00 1.00 colour 0000FF00
vertex 1.00 0.00 1.00 uv 1.00 0.00 colour 00FFFFFF
)";
    const char* shadows[3] = {"0/0/256", "0/0/0", "0/1024/0"};
    for (int game = 0; game < 3; ++game)
        EXPECT_EQ(FiveObjectFrame(game), head + shadows[game] + tail) << "game " << game;
}

} // namespace
