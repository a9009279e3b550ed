// The post-process pass on lavapipe with the validation layer watching: a flat scene drawn through the
// chain and read back through F12, each effect's pixels against the stage's formula computed here. Every
// picture goes to test-images (vulkan-postprocess-*.png) for a person to look at.
#include "render/vulkan/PostProcess.h"
#include "support/CompositionKit.h"
#include "support/GpuFrameTest.h"
#include "support/PostEffectsKit.h"
#include "support/SceneFrameBuilder.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace R = Engine::Render;

namespace {

using Rgba = std::array<float, 4>;

Rgba Unpack(std::uint32_t argb) {
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

std::uint32_t Pack(Rgba c) {
    std::uint32_t out = 0;
    const int shifts[4] = {16, 8, 0, 24};
    for (int i = 0; i < 4; ++i)
        out |= static_cast<std::uint32_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f)) << shifts[i];
    return out;
}

// A quad over the whole image in one colour (red in the low byte, as the scene packs it).
R::SceneFrameBuilder FlatScene(std::uint32_t packed, const PostEffects& effects) {
    return [packed, effects](R::SceneFrame& scene) {
        AddFullScreenQuad(scene, packed, packed);
        scene.postParameters = effects.state;
    };
}

constexpr std::uint32_t SceneColour = 0xFFC08040u; // red 0x40, green 0x80, blue 0xC0

// A quad over the whole image from black on one side to white on the other.
R::SceneFrameBuilder RampScene(const PostEffects& effects) {
    return [effects](R::SceneFrame& scene) {
        AddFullScreenQuad(scene, 0xFF000000u, 0xFFFFFFFFu);
        scene.postParameters = effects.state;
    };
}

bool HasStage(const std::vector<vk::PostProcess::Step>& steps, std::uint32_t stage) {
    return std::any_of(steps.begin(), steps.end(),
                       [stage](const vk::PostProcess::Step& step) { return step.stage == stage; });
}

class PostProcessGpuTest : public GpuFrameTest {
protected:
    void Write(const VulkanFrameCapture& capture, const std::string& name) const {
        WritePicture(capture.Pixels(), "vulkan-postprocess-" + name);
    }
};

TEST_F(PostProcessGpuTest, ColourStagesAndBarsFollowTheirFormulas) {
    VulkanFrameCapture capture;
    ASSERT_TRUE(capture.Capture({}, nullptr, FlatScene(SceneColour, PostEffects{})));
    const std::uint32_t plain = capture.At(extent_.width / 2, extent_.height / 2);
    const Rgba base = Unpack(plain);
    Write(capture, "none");

    const auto lookupColour = [](std::uint32_t g) { return (255 - g) << 16 | g << 8 | (g / 2); };
    struct Case {
        const char* name;
        std::function<void(PostEffects&)> set;
        std::function<Rgba(Rgba)> expected;
    };
    const Case cases[] = {
        {"brightness", [](PostEffects& e) { e.Brightness(0.6f, 0.5f, 0.4f); },
         [](Rgba c) {
             return Rgba{c[0] + 0.2f, c[1], c[2] - 0.2f, c[3]};
         }},
        {"overlay", [](PostEffects& e) { e.Overlay(0.5f, 0.25f, 1.0f); },
         [](Rgba c) {
             return Rgba{c[0], c[1] * 0.5f, c[2] * 2.0f, c[3]};
         }},
        {"colour bias", [](PostEffects& e) { e.ColourBias(127.5f, 255.0f, 170.0f); },
         [](Rgba c) {
             const float v[3] = {1.0f, 0.0f, 0.5f};
             return Rgba{c[0] * v[0] + c[0] - v[0], c[1] * v[1] + c[1] - v[1], c[2] * v[2] + c[2] - v[2],
                         c[3]};
         }},
        {"colour bias dividing by zero", [](PostEffects& e) { e.ColourBias(0.0f, 128.0f, 128.0f); },
         [](Rgba c) { return c; }},
        {"lookup by green", [&](PostEffects& e) { e.Lookup(1.0f, lookupColour, 11); },
         [&](Rgba c) {
             const float position = std::clamp(c[1] * 256.0f - 0.5f, 0.0f, 255.0f);
             const auto first = static_cast<std::uint32_t>(std::floor(position));
             const Rgba a = Unpack(lookupColour(first)), b = Unpack(lookupColour(std::min(first + 1, 255u)));
             const float f = position - std::floor(position);
             return Rgba{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f, c[3]};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostEffects effects;
        c.set(effects);
        ASSERT_TRUE(capture.Capture({}, nullptr, FlatScene(SceneColour, effects)));
        const std::uint32_t expected = Pack(c.expected(base));
        EXPECT_TRUE(ChannelsNear(capture.At(3, 3), expected));
        EXPECT_TRUE(ChannelsNear(capture.At(extent_.width - 1, extent_.height - 1), expected));
        std::string file = c.name;
        std::replace(file.begin(), file.end(), ' ', '-');
        Write(capture, file);
    }

    // Bars: rows within the height of the top and the bottom lose their colour, not their alpha.
    PostEffects bars;
    bars.Bars(6.0f);
    ASSERT_TRUE(capture.Capture({}, nullptr, FlatScene(SceneColour, bars)));
    Write(capture, "bars");
    const std::uint32_t black = plain & 0xFF000000u;
    for (const std::uint32_t y : {0u, 5u, extent_.height - 6, extent_.height - 1})
        EXPECT_EQ(capture.At(10, y), black) << y;
    for (const std::uint32_t y : {6u, extent_.height / 2, extent_.height - 7})
        EXPECT_TRUE(ChannelsNear(capture.At(10, y), plain)) << y;
}

TEST_F(PostProcessGpuTest, AHistoryCopyIsBlendedIntoTheNextFrames) {
    VulkanFrameCapture capture;
    PostEffects copy;
    copy.HistoryCopy();
    ASSERT_TRUE(capture.Capture({}, nullptr, FlatScene(0xFF0000FFu, copy))); // red, copied into the history
    const Rgba red = Unpack(capture.At(4, 4));
    ASSERT_TRUE(vk::PostProcess::Current().historyValid);
    PostEffects blend;
    blend.HistoryBlend(1, 0.25f);
    ASSERT_TRUE(capture.Capture({}, nullptr, FlatScene(0xFFFF0000u, blend))); // blue, blended with red
    Write(capture, "history-blend");
    EXPECT_TRUE(ChannelsNear(capture.At(4, 4), Pack({red[0] * 0.25f, 0.0f, 0.75f, red[3]})));

    // A frame without a scene forgets the history: the blend then adds no step.
    ASSERT_TRUE(capture.Draw({}, nullptr, {}));
    EXPECT_FALSE(vk::PostProcess::Current().historyValid);
    ASSERT_TRUE(capture.Capture({}, nullptr, FlatScene(0xFFFF0000u, blend)));
    EXPECT_TRUE(ChannelsNear(capture.At(4, 4), 0xFF0000FFu | (capture.At(4, 4) & 0xFF000000u)));
}

// The game's default chain (bloom and smart blur) over a black-to-white ramp: with the Present folded
// into the smart blur's composite, the picture is the one the separate copy makes (bars of a millionth
// of a pixel keep the Present and cover no pixel row).
TEST_F(PostProcessGpuTest, TheFoldedPresentLeavesEveryPixelAsTheCopyMadeIt) {
    VulkanFrameCapture capture;
    PostEffects effects;
    effects.Bloom(1, 1, 128, 0.03125f).SmartBlur();
    ASSERT_TRUE(capture.Capture({}, nullptr, RampScene(effects)));
    const vk::PostProcess::FrameRecord& record = vk::PostProcess::Current().records[0];
    ASSERT_FALSE(record.steps.empty());
    EXPECT_EQ(record.steps.back().stage, vk::PostProcess::StageSmartBlurComposite);
    const std::vector<std::uint32_t> folded = capture.Pixels();
    Write(capture, "folded-present");
    effects.Bars(1e-6f);
    ASSERT_TRUE(capture.Capture({}, nullptr, RampScene(effects)));
    EXPECT_EQ(vk::PostProcess::Current().records[0].steps.back().stage, vk::PostProcess::StagePresent);
    EXPECT_EQ(capture.Pixels(), folded);
}

// A step drawn at its source's size reads each texel where it lies, without filtering: brightness at its
// neutral offset (base + 2 x 0.5 - 1) gives back the picture of the frame without the pass, texel for
// texel, over a quad whose four corners differ, so that a shift by one texel either way shows.
TEST_F(PostProcessGpuTest, AStepAtItsSourcesSizeGivesBackEveryTexelWhereItLies) {
    const auto corners = [](const PostEffects& effects) -> R::SceneFrameBuilder {
        return [effects](R::SceneFrame& scene) {
            AddFullScreenQuad(scene, {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF00FFu});
            scene.postParameters = effects.state;
        };
    };
    VulkanFrameCapture capture;
    ASSERT_TRUE(capture.Capture({}, nullptr, corners(PostEffects{})));
    const std::vector<std::uint32_t> plain = capture.Pixels();
    PostEffects neutral;
    neutral.Brightness(0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(capture.Capture({}, nullptr, corners(neutral)));
    const vk::PostProcess::State& state = vk::PostProcess::Current();
    const vk::PostProcess::FrameRecord& record = state.records[0];
    ASSERT_TRUE(record.enabled);
    ASSERT_TRUE(HasStage(record.steps, vk::PostProcess::StageBrightness));
    EXPECT_EQ(record.slots[0].samplers[0], state.nearestSampler);
    Write(capture, "neutral-brightness");
    ASSERT_EQ(capture.Pixels().size(), plain.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        differ += capture.Pixels()[i] != plain[i];
    EXPECT_EQ(differ, 0u);
    // The picture changes in both directions.
    EXPECT_NE(plain.front(), plain[capture.Width() - 1]);
    EXPECT_NE(plain.front(), plain[plain.size() - capture.Width()]);
}

// A bloom at intensity 0 adds nothing (its composite is the source plus 0 x the blurred levels): the
// frame leaves its seventeen steps out, and the pass itself when nothing else is on, with the picture the
// frame without the bloom draws. At intensity 1 the bloom is drawn and lightens the ramp's middle.
TEST_F(PostProcessGpuTest, ABloomAtIntensityZeroIsLeftOutAndThePictureStaysTheSame) {
    VulkanFrameCapture capture;
    ASSERT_TRUE(capture.Capture({}, nullptr, RampScene(PostEffects{})));
    const std::vector<std::uint32_t> plain = capture.Pixels();
    PostEffects dark;
    dark.Bloom(1, 1, 0, 0.03125f);
    ASSERT_TRUE(capture.Capture({}, nullptr, RampScene(dark)));
    EXPECT_EQ(vk::PostProcess::SceneTarget(0), nullptr) << "no step of the chain is left to draw";
    EXPECT_EQ(capture.Pixels(), plain);

    PostEffects blurred;
    blurred.SmartBlur();
    ASSERT_TRUE(capture.Capture({}, nullptr, RampScene(blurred)));
    const std::vector<std::uint32_t> withoutBloom = capture.Pixels();
    dark.SmartBlur();
    ASSERT_TRUE(capture.Capture({}, nullptr, RampScene(dark)));
    const std::vector<vk::PostProcess::Step>& steps = vk::PostProcess::Current().records[0].steps;
    EXPECT_FALSE(HasStage(steps, vk::PostProcess::StageBloomExtract));
    EXPECT_FALSE(HasStage(steps, vk::PostProcess::StageBloomComposite));
    EXPECT_EQ(capture.Pixels(), withoutBloom);
    Write(capture, "bloom-intensity-0");

    PostEffects lit;
    lit.Bloom(1, 1, 1, 0.03125f).SmartBlur();
    ASSERT_TRUE(capture.Capture({}, nullptr, RampScene(lit)));
    EXPECT_TRUE(HasStage(vk::PostProcess::Current().records[0].steps, vk::PostProcess::StageBloomComposite));
    const std::uint32_t middle = capture.At(extent_.width / 2, extent_.height / 2);
    const std::uint32_t before =
        withoutBloom[std::size_t{extent_.height / 2} * extent_.width + extent_.width / 2];
    EXPECT_GT(middle & 0xFFu, before & 0xFFu) << "four levels at 2 / 255 each add light";
    Write(capture, "bloom-intensity-1");
}

TEST_F(PostProcessGpuTest, EveryEffectAtOnceDrawsTheSameFrameTwice) {
    VulkanFrameCapture capture;
    PostEffects effects;
    effects.Everything(extent_.width, extent_.height);
    effects.state.smoothOn = effects.state.blurOn = 0; // the history blends would change the second frame
    effects.state.motionActive = 0;
    const R::SceneFrameBuilder scene = FlatScene(SceneColour, effects);
    ASSERT_TRUE(capture.Capture({}, nullptr, scene));
    const std::vector<std::uint32_t> first = capture.Pixels();
    Write(capture, "everything");
    ASSERT_TRUE(capture.Capture({}, nullptr, scene));
    EXPECT_EQ(capture.Pixels(), first);
    EXPECT_EQ(vk::PostProcess::Current().records[0].steps.size(), 43u);
}

} // namespace
