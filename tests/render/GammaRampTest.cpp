// The calibration ramp from gamma, contrast and brightness.
#include "render/GammaRamp.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Engine::Render::ComputeGammaRamp;
using Engine::Render::GammaRamp;
using Levels = std::array<std::uint16_t, 256>;

// Checks the calculation of the 256 gamma levels and the versioned ramp that the process keeps.
// This helper computes into a local array, so most tests leave the stored ramp alone. The last
// test changes it and puts the identity back.
Levels Ramp(float gamma, float contrast, float brightness) {
    Levels levels{};
    ComputeGammaRamp(levels, gamma, contrast, brightness);
    return levels;
}

// Level i becomes i * 257, so 255 reaches exactly 65535 and 0 stays 0, below the floor of 1 that
// other settings keep.
TEST(GammaRampTest, NeutralSettingsGiveTheIdentity) {
    const Levels identity = Ramp(1.0f, 1.0f, 1.0f);
    for (std::uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(identity[i], i * 257) << i;
}

TEST(GammaRampTest, BrightnessShiftsAndClampsTheLevels) {
    // Brightness 0: factor 0.88, every level lowered by 30.72 of 256.
    const Levels dark = Ramp(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(dark[0], 1) << "never below 1";
    // (200 - 30.72) * 256 = 43335.68, cut to 43335.
    EXPECT_EQ(dark[200], 43335);
    EXPECT_EQ(dark[255], 57415);
    // Default brightness lifts by 2.56 levels once another setting differs from 1.
    const Levels lifted = Ramp(1.0f, 1.0f, 2.0f);
    EXPECT_EQ(lifted[255], 65535) << "never above 65535";
    // Full brightness lifts by the same 30.72 levels: 30.72 * 256 = 7864.32, cut to 7864.
    EXPECT_EQ(lifted[0], 7864);
}

TEST(GammaRampTest, OutOfRangeInputsClampAndStayInBounds) {
    // Gamma stops at 1, contrast at 2 and brightness at 0.
    EXPECT_EQ(Ramp(1.7f, 5.0f, -3.0f), Ramp(1.0f, 2.0f, 0.0f));
    for (const auto& [gamma, contrast, brightness] :
         {std::tuple{0.5f, 1.0f, 1.0f}, {1.0f, 0.3f, 1.0f}, {0.0f, 2.0f, 2.0f}, {0.8f, 1.2f, 0.9f}}) {
        const Levels levels = Ramp(gamma, contrast, brightness);
        EXPECT_GE(*std::min_element(levels.begin(), levels.end()), 1);
        EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end())) << gamma << " " << contrast;
    }
    // Gamma below 1 darkens the mid-tones.
    EXPECT_LT(Ramp(0.5f, 1.0f, 1.0f)[128], Ramp(0.99f, 1.0f, 1.0f)[128]);
}

TEST(GammaRampTest, StoringTheSameRampKeepsTheVersion) {
    // Compared as a difference, since earlier code in the process may have raised the version
    // already.
    const std::uint64_t start = Engine::Render::CurrentGammaRamp().version;
    Engine::Render::SetGammaRamp(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(Engine::Render::CurrentGammaRamp().version, start) << "the identity is stored already";
    Engine::Render::SetGammaRamp(0.7f, 1.1f, 0.9f);
    Engine::Render::SetGammaRamp(0.7f, 1.1f, 0.9f);
    EXPECT_EQ(Engine::Render::CurrentGammaRamp().version, start + 1);
    EXPECT_EQ(Engine::Render::CurrentGammaRamp().levels, Ramp(0.7f, 1.1f, 0.9f));
    // The stored ramp outlives the test, and the first check above needs the identity in place if
    // the test is repeated.
    Engine::Render::StoreGammaRamp(GammaRamp::Identity().levels);
}

} // namespace
