// The post-process chain built from the screen effects: which steps each effect adds, in which order,
// between which targets and with which values; when the pass runs; and the chains it refuses.
#include "render/vulkan/PostProcessChain.h"

#include "support/PostEffectsKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Karnwick::Testing;
namespace pp = Engine::Render::Vulkan::PostProcess;

namespace {

// The record size differs from the fixed targets (800 x 600, and 256 down to 8), so a step that
// took its extent from the wrong kind of target fails on width.
constexpr VkExtent2D Extent{320, 240};

// Keeps the stage numbers in step order, so one comparison checks both which steps there are and
// their sequence.
std::vector<std::uint32_t> Stages(const std::vector<pp::Step>& steps) {
    std::vector<std::uint32_t> stages;
    for (const pp::Step& step : steps)
        stages.push_back(step.stage);
    return stages;
}

// "source>destination" of every step.
std::vector<std::string> Moves(const std::vector<pp::Step>& steps) {
    // Only the first source appears: a composite that also reads blurred levels still shows as
    // "0>1", so further sources need checks of their own.
    std::vector<std::string> moves;
    for (const pp::Step& step : steps)
        moves.push_back(std::to_string(step.sources[0]) + ">" + std::to_string(step.destination));
    return moves;
}

// The history counts as not valid unless a test says otherwise, and history blends then add no
// step.
std::vector<pp::Step> Chain(const PostEffects& effects, bool historyValid = false) {
    std::vector<pp::Step> steps;
    pp::BuildChain(steps, effects.state, Extent, historyValid);
    return steps;
}

TEST(PostProcessChainTest, EachEffectAddsItsStepsBetweenItsTargets) {
    struct Case {
        const char* name;
        std::function<void(PostEffects&)> set;
        bool historyValid;
        std::vector<std::uint32_t> stages;
        std::vector<std::string> moves;
    };
    // Image 0 is the chain's input, 1 and 2 are the full-size targets that take turns, 16 receives
    // the history copy and 17 is the output. A step cannot read the target it writes, so a radial
    // blur after brightness starts at "1>2" where it would otherwise start at "0>1". The pinch
    // shows "0>1" twice because its mesh is drawn over the copy in the same target. Radial blur
    // NaN counts as on: it is not equal to 0, and a test for greater than 0 would break that row.
    const Case cases[] = {
        {"bars only", [](PostEffects& e) { e.Bars(10.0f); }, false, {pp::StagePresent}, {"0>17"}},
        {"brightness alone",
         [](PostEffects& e) { e.Brightness(0.6f, 0.5f, 0.5f); },
         false,
         {pp::StageBrightness, pp::StagePresent},
         {"0>1", "1>17"}},
        {"radial blur 0", [](PostEffects& e) { e.RadialBlur(0.0f); }, false, {pp::StagePresent}, {"0>17"}},
        {"radial blur NaN",
         [](PostEffects& e) { e.RadialBlur(std::nanf("")); },
         false,
         {2, 2, 2, 2, pp::StagePresent},
         {"0>1", "1>2", "2>1", "1>2", "2>17"}},
        {"radial blur after brightness",
         [](PostEffects& e) { e.Brightness(0.5f, 0.5f, 0.5f).RadialBlur(1.0f); },
         false,
         {1, 2, 2, 2, 2, pp::StagePresent},
         {"0>1", "1>2", "2>1", "1>2", "2>1", "1>17"}},
        {"pinch",
         [](PostEffects& e) { e.PinchGrid(320, 240, 2, 0.5f); },
         false,
         {pp::StageCopy, pp::StagePinch, pp::StagePresent},
         {"0>1", "0>1", "1>17"}},
        {"pinch wireframe",
         [](PostEffects& e) { e.PinchGrid(320, 240, 2, 0.5f, true); },
         false,
         {pp::StageCopy, pp::StagePinchWireframe, pp::StagePresent},
         {"0>1", "0>1", "1>17"}},
        {"bloom without blur",
         [](PostEffects& e) { e.Bloom(0, 0, 255, 0.0f); },
         false,
         {3, 4, 4, 4, 4, 4, 6, pp::StagePresent},
         {"0>5", "5>6", "6>7", "7>8", "8>9", "9>10", "0>1", "1>17"}},
        // The composite adds 2 x 0 / 255 of the blurred levels: it would give its source back.
        {"bloom at intensity 0 after brightness",
         [](PostEffects& e) { e.Brightness(0.6f, 0.5f, 0.5f).Bloom(1, 1, 0, 0.5f); },
         false,
         {pp::StageBrightness, pp::StagePresent},
         {"0>1", "1>17"}},
        {"bloom at intensity 1",
         [](PostEffects& e) { e.Bloom(0, 0, 1, 0.0f); },
         false,
         {3, 4, 4, 4, 4, 4, 6, pp::StagePresent},
         {"0>5", "5>6", "6>7", "7>8", "8>9", "9>10", "0>1", "1>17"}},
        {"motion 9",
         [](PostEffects& e) { e.Motion(9, 0.02f, 0.01f); },
         false,
         {12, 12, 12, 12, 12, 12, pp::StageCopyRgb, pp::StagePresent},
         {"0>3", "3>4", "4>3", "3>4", "4>3", "3>4", "4>1", "1>17"}},
        {"history blend, history not valid",
         [](PostEffects& e) { e.HistoryBlend(0, 0.5f); },
         false,
         {pp::StagePresent},
         {"0>17"}},
        {"history blend, history valid",
         [](PostEffects& e) { e.HistoryBlend(1, 0.5f); },
         true,
         {pp::StageHistoryBlend, pp::StagePresent},
         {"0>1", "1>17"}},
        {"history blend skipped by its restart",
         [](PostEffects& e) { e.HistoryBlend(0, 0.5f, true); },
         true,
         {pp::StagePresent},
         {"0>17"}},
        {"history copy",
         [](PostEffects& e) { e.HistoryCopy(); },
         false,
         {pp::StageCopy, pp::StagePresent},
         {"0>16", "0>17"}},
        {"smart blur",
         [](PostEffects& e) { e.SmartBlur(); },
         false,
         {4, 4, 5, 5, 14, pp::StagePresent},
         {"0>3", "3>4", "4>3", "3>4", "0>1", "1>17"}},
        {"pulse",
         [](PostEffects& e) { e.Pulse(0xFF0000FFu, 0x00FF0000u); },
         false,
         {11, 11, pp::StagePresent},
         {"0>1", "1>2", "2>17"}},
        {"colour bias with a zero divisor",
         [](PostEffects& e) { e.ColourBias(0.0f, 200.0f, 200.0f); },
         false,
         {pp::StagePresent},
         {"0>17"}},
        {"colours in order",
         [](PostEffects& e) {
             // Four colour effects give 7, 8, 9, 10 while the targets alternate 1, 2, 1, 2, so the
             // Present reads 2. The scale by zeros still adds its step, unlike a bias with a zero
             // divisor.
             e.Overlay(0.5f, 0.5f, 0.5f)
                 .Lookup(
                     1.0f, [](std::uint32_t g) { return g; }, 3)
                 .ColourScale({0, 0, 0}, {0, 0, 0})
                 .ColourBias(128.0f, 128.0f, 128.0f);
         },
         false,
         {7, 8, 9, 10, pp::StagePresent},
         {"0>1", "1>2", "2>1", "1>2", "2>17"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set of effects for each row, since the setters accumulate and one row's effects
        // would otherwise reach the next.
        PostEffects effects;
        c.set(effects);
        const std::vector<pp::Step> steps = Chain(effects, c.historyValid);
        // Expectations that do not stop the test let the remaining rows run, and the trace above
        // names the row that failed.
        EXPECT_EQ(Stages(steps), c.stages);
        EXPECT_EQ(Moves(steps), c.moves);
    }
}

TEST(PostProcessChainTest, StepsCarryTheirValuesExtentsAndExtraSources) {
    PostEffects effects;
    // The bars are set first but take effect in the last step, the Present. The other steps are
    // brightness, colour bias, three motion steps and the copy of the colours, seven in all with
    // the Present.
    effects.Bars(12.5f)
        .Brightness(0.75f, 0.5f, 0.25f)
        .ColourBias(255.0f, 127.5f, 51.0f)
        .Motion(3, 0.04f, -0.02f);
    const std::vector<pp::Step> steps = Chain(effects);
    // Stops here on another count, because the checks below index steps by position.
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].parameters.value[0], 0.75f);
    EXPECT_EQ(steps[0].parameters.value[2], 0.25f);
    EXPECT_FLOAT_EQ(steps[1].parameters.value[0], 0.0f); // 255 / 255 - 1
    // 255 / 127.5 - 1 = 1 here and 255 / 51 - 1 = 4 on the next line. The setting is a divisor,
    // which is why a zero leaves the whole effect out.
    EXPECT_FLOAT_EQ(steps[1].parameters.value[1], 1.0f);
    EXPECT_FLOAT_EQ(steps[1].parameters.value[2], 4.0f);
    // Each motion step halves the offset of the one before: 0.04, 0.02, 0.01 across and -0.02,
    // -0.01, -0.005 down. They draw at 800 x 600 whatever the record's size.
    for (int j = 0; j < 3; ++j) {
        const pp::Step& motion = steps[2 + j];
        EXPECT_EQ(motion.extent.width, 800u);
        EXPECT_EQ(motion.extent.height, 600u);
        EXPECT_FLOAT_EQ(motion.parameters.value[0], 0.04f / static_cast<float>(1 << j));
        EXPECT_FLOAT_EQ(motion.parameters.value[1], -0.02f / static_cast<float>(1 << j));
    }
    const pp::Step& copyRgb = steps[5];
    // Three motion steps go 2>3, 3>4, 4>3, so an odd count leaves the result in 3; the six steps
    // of the "motion 9" row end in 4. Target 2 still holds the colour bias's output, as the motion
    // steps write only 3 and 4.
    EXPECT_EQ(copyRgb.sources[0], 3u);
    EXPECT_EQ(copyRgb.sources[1], 2u) << "the alpha of the image before the blur";
    EXPECT_EQ(copyRgb.sources[2], 3u);
    const pp::Step& present = steps.back();
    EXPECT_EQ(present.parameters.target[2], 12.5f);
    EXPECT_EQ(present.extent.width, Extent.width);
    // With these effects each step reads the whole of its source; the smart blur further down is
    // the one that reads part of a target.
    for (const pp::Step& step : steps) {
        EXPECT_EQ(step.parameters.region[0], 1.0f);
        EXPECT_EQ(step.parameters.region[1], 1.0f);
    }

    PostEffects bloom;
    bloom.Bloom(1, 1, 51, 0.1f);
    const std::vector<pp::Step> b = Chain(bloom);
    // One extract, five levels of three steps each (a downsample and two blurs), the composite and
    // the Present: 1 + 15 + 1 + 1 = 18. Without blur the levels take one step each, which gives
    // the 8 steps of "bloom without blur".
    ASSERT_EQ(b.size(), 18u);
    EXPECT_EQ(b[0].parameters.value[0], 1.0f) << "alpha mode";
    EXPECT_EQ(b[0].extent.width, 256u);
    // Level 1: downsample 5 to 6 at 128, blur across 6 to 11, down 11 to 6.
    EXPECT_EQ(Moves({b[1], b[2], b[3]}), (std::vector<std::string>{"5>6", "6>11", "11>6"}));
    EXPECT_EQ(b[1].extent.width, 128u);
    // Offsets are one texel of the level being blurred, 1 / 128 here. The first blur moves along x
    // with a negative and a positive offset, the second along y, so the two must run as a pair
    // over the same level.
    EXPECT_FLOAT_EQ(b[2].parameters.value[0], -1.0f / 128.0f);
    EXPECT_FLOAT_EQ(b[2].parameters.value[2], 0.4339844f);
    EXPECT_FLOAT_EQ(b[2].parameters.secondary[2], 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(b[3].parameters.value[1], -1.0f / 128.0f);
    EXPECT_FLOAT_EQ(b[3].parameters.secondary[3], 1.0f / 128.0f);
    // Steps 13 to 15 belong to the fifth level, so this is its second blur, at the smallest size.
    EXPECT_EQ(b[15].extent.width, 8u);
    const pp::Step& composite = b[16];
    EXPECT_EQ(composite.stage, pp::StageBloomComposite);
    // The unblurred image comes first, then the levels from the smallest (10) up to 7. Target 6
    // feeds the downsample into 7 but is not read here.
    EXPECT_EQ((std::vector<std::uint32_t>(composite.sources, composite.sources + 5)),
              (std::vector<std::uint32_t>{0, 10, 9, 8, 7}));
    // 51 / 255 = 0.2: the intensity arrives as a plain fraction of 255.
    EXPECT_FLOAT_EQ(composite.parameters.value[0], 0.2f);

    PostEffects smart;
    smart.SmartBlur();
    const std::vector<pp::Step> s = Chain(smart);
    // This step draws 200 wide into a target 800 wide, so it fills a quarter of the width, and the
    // next step must read only that quarter: 200 / 800 = 0.25. Changing an extent without the
    // region of the step that reads it would pull in stale pixels from outside the drawn part.
    EXPECT_EQ(s[2].extent.width, 200u);
    EXPECT_EQ(s[2].parameters.region[0], 0.5f);
    EXPECT_EQ(s[3].parameters.region[0], 0.25f);
    // Compared exactly: 1.0f / 3.0f is about 0.33333334 and would fail, so the constant cannot be
    // replaced by a division.
    EXPECT_EQ(s[2].parameters.value[2], 0.33333299f);
    // The second blur goes 3>4, so 4 is where the composite finds the finished blur.
    EXPECT_EQ(s[4].sources[1], 4u);
}

TEST(PostProcessChainTest, EverythingOnIs46StepsAndTheSameEveryTime) {
    PostEffects effects;
    effects.Everything(Extent.width, Extent.height);
    const std::vector<pp::Step> first = Chain(effects, true);
    EXPECT_EQ(first.size(), 46u);
    EXPECT_EQ(first.back().stage, pp::StagePresent);
    EXPECT_TRUE(pp::FindChainFault(first, effects.state).empty());
    // Starts as a full copy so that BuildChain is handed a vector already in use: it has to
    // replace the old steps, as appending would give 92.
    std::vector<pp::Step> second = first;
    pp::BuildChain(second, effects.state, Extent, true);
    ASSERT_EQ(second.size(), first.size());
    // Compares raw bytes, so parameters a stage does not use, and any padding, must also come out
    // the same on each build.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(pp::Step)), 0);
    // 46 less one step for each of the two history blends gives 44.
    EXPECT_EQ(Chain(effects, false).size(), 44u) << "no history blends before the history is valid";
}

// A Present that only copies (no bars) is folded into the full-size step that wrote its source; bars,
// a pinch drawn over its copy, a history copy last and a chain of Present alone keep it.
TEST(PostProcessChainTest, APlainPresentIsFoldedIntoTheStepBeforeIt) {
    struct Case {
        const char* name;
        std::function<void(PostEffects&)> set;
        std::vector<std::uint32_t> stages;
        std::vector<std::string> moves;
    };
    // For brightness, "0>1" and "1>17" become the single step "0>17". Folding the pinch would send
    // its mesh to the output and leave the copy beneath it behind in 1. The history copy writes 16
    // while the Present reads 0, so the step before it did not make the Present's source. Bloom
    // with smart blur drops from 13 steps to 12, the last composite writing 17 itself.
    const Case cases[] = {
        {"brightness alone", [](PostEffects& e) { e.Brightness(0.6f, 0.5f, 0.5f); }, {1}, {"0>17"}},
        {"brightness with bars",
         [](PostEffects& e) { e.Brightness(0.6f, 0.5f, 0.5f).Bars(2.0f); },
         {1, pp::StagePresent},
         {"0>1", "1>17"}},
        {"bloom and smart blur",
         [](PostEffects& e) { e.Bloom(1, 0, 128, 0.0f).SmartBlur(); },
         {3, 4, 4, 4, 4, 4, 6, 4, 4, 5, 5, 14},
         {"0>5", "5>6", "6>7", "7>8", "8>9", "9>10", "0>1", "1>3", "3>4", "4>3", "3>4", "1>17"}},
        {"pinch", [](PostEffects& e) { e.PinchGrid(320, 240, 2, 0.5f); }, {0, 16, 18}, {"0>1", "0>1", "1>17"}},
        {"history copy last", [](PostEffects& e) { e.HistoryCopy(); }, {0, 18}, {"0>16", "0>17"}},
        {"bars only", [](PostEffects& e) { e.Bars(3.0f); }, {18}, {"0>17"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostEffects effects;
        c.set(effects);
        std::vector<pp::Step> steps = Chain(effects);
        // BuildChain leaves the Present in place; folding is a separate call that edits the
        // finished list.
        pp::FoldPresent(steps, Extent);
        EXPECT_EQ(Stages(steps), c.stages);
        EXPECT_EQ(Moves(steps), c.moves);
        // Folded or not, the last step has to write the output, or the frame's picture would never
        // reach it.
        EXPECT_EQ(steps.back().destination, pp::ChainOutput);
    }
    // A step drawn at another size than the record's is never made to write the output.
    std::vector<pp::Step> small;
    // This copy does write the image the Present reads, so its 160 x 120 extent alone is what must
    // prevent the fold.
    pp::AppendStep(small, Extent, pp::StageCopy, 1, 0, VkExtent2D{160, 120});
    pp::AppendStep(small, Extent, pp::StagePresent, pp::ChainOutput, 1);
    pp::FoldPresent(small, Extent);
    EXPECT_EQ(small.size(), 2u);
}

TEST(PostProcessChainTest, ThePassRunsWhenAnyEffectIsOnForAnImage) {
    struct Case {
        const char* name;
        std::function<void(PostEffects&)> set;
        VkExtent2D extent;
        bool enabled;
    };
    // Enabled sees only the settings and the extent, not whether the history is valid. A history
    // blend alone therefore turns the pass on even when the chain comes down to a lone Present. A
    // motion count of 1 is enough with zero offsets, NaN counts as on as it does in the chain, and
    // an extent with one side 0 has no image to draw.
    const Case cases[] = {
        {"nothing", [](PostEffects&) {}, Extent, false},
        {"bars", [](PostEffects& e) { e.Bars(1.0f); }, Extent, true},
        {"negative bars", [](PostEffects& e) { e.Bars(-1.0f); }, Extent, false},
        {"radial blur NaN", [](PostEffects& e) { e.RadialBlur(std::nanf("")); }, Extent, true},
        {"pinch vertices without indices",
         [](PostEffects& e) {
             // The grid fills vertices and indices together; clearing the indices leaves a mesh
             // with nothing to draw, so vertices alone must not turn the pass on.
             e.PinchGrid(8, 8, 1, 1.0f);
             e.state.pinchIndices.clear();
         },
         Extent, false},
        {"bloom at intensity 0 alone", [](PostEffects& e) { e.Bloom(1, 1, 0, 0.5f); }, Extent, false},
        {"bloom at intensity 1 alone", [](PostEffects& e) { e.Bloom(1, 1, 1, 0.5f); }, Extent, true},
        {"motion steps", [](PostEffects& e) { e.Motion(1, 0, 0); }, Extent, true},
        {"a history blend alone", [](PostEffects& e) { e.HistoryBlend(1, 0.5f); }, Extent, true},
        {"colour bias dividing by zero", [](PostEffects& e) { e.ColourBias(200.0f, 0.0f, 200.0f); }, Extent,
         false},
        {"brightness without an image", [](PostEffects& e) { e.Brightness(1, 1, 1); }, VkExtent2D{0, 240},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostEffects effects;
        c.set(effects);
        EXPECT_EQ(pp::Enabled(effects.state, c.extent), c.enabled);
    }
}

TEST(PostProcessChainTest, RefusesLongChainsAndPinchIndicesPastTheGrid) {
    PostEffects effects;
    // A grid of 2 x 2 cells has 3 x 3 = 9 vertices and 2 x 2 x 6 = 24 indices, which is why the
    // message below names index 23 and the limit 9.
    effects.PinchGrid(64, 64, 2, 1.0f);
    std::vector<pp::Step> steps = Chain(effects);
    EXPECT_TRUE(pp::FindChainFault(steps, effects.state).empty());
    const std::uint32_t count = static_cast<std::uint32_t>(effects.state.pinchVertices.size());
    // The highest index allowed is 8, one below the count. The steps are not rebuilt after this
    // edit, since the check reads the indices from the state.
    effects.state.pinchIndices.back() = count - 1;
    EXPECT_TRUE(pp::FindChainFault(steps, effects.state).empty());
    // One past the last vertex: drawing with it would fetch a vertex the grid does not have.
    effects.state.pinchIndices.back() = count;
    EXPECT_EQ(pp::FindChainFault(steps, effects.state),
              "pinch index 23 is 9, not below the 9 pinch vertices");

    PostEffects plain;
    std::vector<pp::Step> longChain;
    // Exactly 64 steps is still accepted, and so is a chain without a Present at its end; the
    // Present added next is the 65th and tips it over.
    for (int i = 0; i < 64; ++i)
        pp::AppendStep(longChain, Extent, pp::StageCopy, 1, 0);
    EXPECT_TRUE(pp::FindChainFault(longChain, plain.state).empty());
    pp::AppendStep(longChain, Extent, pp::StagePresent, pp::ChainOutput, 0);
    EXPECT_EQ(pp::FindChainFault(longChain, plain.state), "the chain has 65 steps, more than 64");
}

// Which images a step reads only at their texel centres (and may read without filtering), from the
// stages' formulas: `uv` runs over texel centres only when the step draws at the image's own extent over
// the whole image; shifted, scaled and mesh-placed samples do not.
TEST(PostProcessChainTest, OnlyImagesReadAtTheirTexelCentresCountAsSuch) {
    struct Case {
        const char* name;
        // The element is the position among the step's sources, so one stage can answer
        // differently for each image it reads.
        std::uint32_t stage, element;
        VkExtent2D drawn, image;
        float region;
        bool centres;
    };
    const VkExtent2D full = Extent;
    // A true answer needs the drawn extent to equal the image's, a region of 1 and a stage that
    // samples that source at plain `uv`. Equal sizes are not enough for the blur kernel, which
    // shifts its samples, or for the smart blur composite's second source. The pinch stages answer
    // false for the picture placed by the mesh and true for the one underneath. At region 0.5, 320
    // pixels spread over 160 texels and miss the centres. A wrong true would take filtering from a
    // read that needs it.
    const Case cases[] = {
        {"copy", pp::StageCopy, 0, full, full, 1.0f, true},
        {"bloom composite's source", pp::StageBloomComposite, 0, full, full, 1.0f, true},
        {"bloom composite's 8 x 8 level", pp::StageBloomComposite, 1, full, {8, 8}, 1.0f, false},
        {"bloom extract at 256 x 256", pp::StageBloomExtract, 0, {256, 256}, full, 1.0f, false},
        {"downsample to 800 x 600", pp::StageDownsample, 0, {800, 600}, full, 1.0f, false},
        {"blur kernel at its level's size", pp::StageBlurKernel, 0, {128, 128}, {128, 128}, 1.0f, false},
        {"radial blur", pp::StageRadialBlur, 0, full, full, 1.0f, false},
        {"reprojection between 800 x 600 targets", pp::StageMotionReprojection, 0, {800, 600}, {800, 600}, 1.0f,
         false},
        {"smart blur composite's source", pp::StageSmartBlurComposite, 0, full, full, 1.0f, true},
        {"smart blur composite's blur at 800 x 600", pp::StageSmartBlurComposite, 1, {800, 600}, {800, 600}, 1.0f,
         false},
        {"history blend's history", pp::StageHistoryBlend, 1, full, full, 1.0f, true},
        {"unblurred alpha", pp::StageCopyRgb, 1, full, full, 1.0f, true},
        {"pinch mesh's coordinates", pp::StagePinch, 0, full, full, 1.0f, false},
        {"picture under the pinch", pp::StagePinchWireframe, 1, full, full, 1.0f, true},
        {"half the image", pp::StagePresent, 0, full, full, 0.5f, false},
        {"present", pp::StagePresent, 0, full, full, 1.0f, true},
        {"an image the stage does not read", pp::StagePresent, 2, full, full, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the stage, the extent and the region are filled in; the image's size is passed
        // separately, so no source numbers are needed.
        pp::Step step;
        step.stage = c.stage;
        step.extent = c.drawn;
        step.parameters.region[0] = c.region;
        step.parameters.region[1] = c.region;
        EXPECT_EQ(pp::ReadsTexelCentres(step, c.element, c.image), c.centres);
    }
}

TEST(PostProcessChainTest, TargetExtentsAndModulationEffects) {
    // Target 2 follows the record's extent, while the others checked here keep fixed sizes. From 5
    // to 10 the width halves five times, 256 to 8; 11 to 15 repeat the sizes of 6 to 10 so that
    // each level has a partner to blur into.
    EXPECT_EQ(pp::TargetExtent(2, Extent).width, 320u);
    EXPECT_EQ(pp::TargetExtent(4, Extent).height, 600u);
    EXPECT_EQ(pp::TargetExtent(5, Extent).width, 256u);
    EXPECT_EQ(pp::TargetExtent(10, Extent).width, 8u);
    EXPECT_EQ(pp::TargetExtent(11, Extent).width, 128u);
    EXPECT_EQ(pp::TargetExtent(15, Extent).height, 8u);

    PostEffects burn;
    burn.ColourBias(0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(pp::ModulationEffects(burn.state).colourBurn)
        << "a zero divisor never reaches the modulation";
    // The second call on the same effects replaces the zero divisors, so the flag has to follow
    // the current state.
    burn.ColourBias(128.0f, 128.0f, 255.0f);
    EXPECT_TRUE(pp::ModulationEffects(burn.state).colourBurn);
}

} // namespace
