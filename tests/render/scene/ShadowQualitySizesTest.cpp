// Shadow texture sizes by game and "shadow_quality", and the scene build's step that sets them.
#include "render/scene/ShadowQualitySizes.h"

#include "render/SceneFrame.h"
#include "render/scene/ProjectedShadows.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Engine::Render::ShadowSizesFor;

TEST(ShadowQualitySizes, EachGameGetsItsOwnSizesAndNoneSwitchesThemOff) {
    // At most one of the three sizes is set in a row. Game 1 also needs the player flag: quality 2
    // gives 1024 with it and 0 without. Game 0 keeps its 256 without that flag, and a quality of
    // -1 counts as off.
    const struct {
        int game;
        std::int32_t quality;
        bool player;
        std::array<std::uint32_t, 3> sizes; // player shadow, shadow maps, object shadows
    } cases[] = {
        {0, 0, true, {0, 0, 0}},     {0, 1, true, {0, 0, 128}},    {0, 2, false, {0, 0, 256}},
        {1, 0, true, {0, 0, 0}},     {1, 1, true, {512, 0, 0}},    {1, 2, true, {1024, 0, 0}},
        {1, 2, false, {0, 0, 0}},    {2, 0, true, {0, 0, 0}},      {2, 1, false, {0, 512, 0}},
        {2, 2, true, {0, 1024, 0}},  {2, -1, true, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Engine::Render::SceneShadowSizes s = ShadowSizesFor(c.game, c.quality, c.player);
        EXPECT_EQ((std::array{s.playerShadow, s.shadowMaps, s.objectShadows}), c.sizes) << (&c - cases);
    }
}

TEST(ShadowQualitySizes, TheSceneStepSetsTheFrameAndBeginsTheProjectedFrame) {
    Engine::Render::SceneFrame frame;
    // Starts non-zero so the step must actively clear it for game 0.
    frame.shadowMaps.size = 512;
    Engine::Render::SetSceneShadowSizes(frame, 0, 2, false);
    EXPECT_EQ((std::array{frame.playerShadowSize, frame.shadowMaps.size, frame.objectShadows.size}),
              (std::array<std::uint32_t, 3>{0, 0, 256}));
    EXPECT_EQ(Engine::Render::Shadows::ProjectedShadows().sizeKey, 256u);
    // The same frame is reused, so the object shadow size of 256 from the previous call must not
    // linger.
    Engine::Render::SetSceneShadowSizes(frame, 2, 1, true);
    EXPECT_EQ(frame.shadowMaps.size, 512u);
    EXPECT_EQ(Engine::Render::Shadows::ProjectedShadows().sizeKey, 0u) << "off outside the first game";
    // The projected shadow state outlives this frame, so the reset comes after the last check that
    // reads it.
    Engine::Render::ResetSceneScratch();
}

} // namespace
