/*
 * Turns a frame's effect settings into a list of draw steps, each naming a shader stage, its
 * sources, a destination and parameters. BuildChain threads the picture through the list with a
 * running index: it starts at target 0, where the scene lies, and then swaps between targets 1 and
 * 2, while bloom, motion and smart blur do their inner work in targets 3 and up. Enabled decides
 * beforehand whether the pass is wanted, FoldPresent shortens the finished list, and
 * FindChainFault has to accept it before it is recorded. Steps are drawn in list order, so each
 * effect works on the result of those before it.
 */
#include "render/vulkan/PostProcessChain.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Engine::Render::Vulkan::PostProcess {
namespace {

constexpr float ByteScale = 1.0039216f;     // 256 / 255
constexpr float BloomBlurBias = 0.3339844f; // added to the bloom's blur amount
constexpr VkExtent2D MotionExtent{800, 600};

// The ping-pong partner of the current image.
std::uint32_t OtherTarget(std::uint32_t current) {
    // 0 gives 1, 1 gives 2 and 2 gives 1, so the chain reads the scene in target 0 but never
    // writes to it.
    return current == 1 ? 2 : 1;
}

void SetVector(float (&out)[4], float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// Extracts the picture into target 5 at 256 x 256 and halves it five times, from 128 x 128 in
// target 6 to 8 x 8 in target 10, blurring each level before the next is taken from it. That is 17
// steps with the blur and 7 without.
void AppendBloom(std::vector<Step>& steps, const FX::ScreenEffects::DiffusionUnit& bloom, VkExtent2D extent,
                 std::uint32_t& current) {
    // The unit's bytes in order: alpha mode, blur switch, a byte not read, intensity; then the amount.
    const std::uint8_t alphaMode = bloom.switchOn;
    const std::uint8_t blur = bloom.flag;
    const std::uint8_t intensity = bloom.secondStep;
    AppendStep(steps, extent, StageBloomExtract, 5, current, VkExtent2D{256, 256}).parameters.value[0] =
        static_cast<float>(alphaMode);
    for (std::uint32_t i = 1; i <= 5; ++i) {
        const std::uint32_t size = 256u >> i;
        const VkExtent2D square{size, size};
        AppendStep(steps, extent, StageDownsample, 5 + i, 4 + i, square).parameters.value[0] = ByteScale;
        if (blur == 0)
            continue;
        const float weight = std::fabs(bloom.strength + BloomBlurBias);
        const float texel = 1.0f / static_cast<float>(size);
        // The blur goes out to target 10 + i and back to 5 + i, so a level ends in the same target
        // with or without it. Fill each reference before the next AppendStep, which may move the
        // vector's storage.
        Parameters& across = AppendStep(steps, extent, StageBlurKernel, 10 + i, 5 + i, square).parameters;
        SetVector(across.value, -texel, 0.0f, weight, 0.0f);
        SetVector(across.secondary, 0.0f, 0.0f, texel, 0.0f);
        Parameters& down = AppendStep(steps, extent, StageBlurKernel, 5 + i, 10 + i, square).parameters;
        SetVector(down.value, 0.0f, -texel, weight, 0.0f);
        SetVector(down.secondary, 0.0f, 0.0f, 0.0f, texel);
    }
    const std::uint32_t next = OtherTarget(current);
    Step& composite = AppendStep(steps, extent, StageBloomComposite, next, current);
    // From the 8 x 8 level up to the 64 x 64 one; the 128 x 128 level in target 6 serves only to
    // feed target 7. sources[0] stays the running picture.
    composite.sources[1] = 10;
    composite.sources[2] = 9;
    composite.sources[3] = 8;
    composite.sources[4] = 7;
    composite.parameters.value[0] = static_cast<float>(intensity) / 255.0f;
    current = next;
}

// Alternates targets 3 and 4 so that no pass reads the image it writes. A count of 3 writes
// targets 3, 4 and 3 with the offset scaled by 1, 0.5 and 0.25, and the final copy reads target 3.
void AppendMotion(std::vector<Step>& steps, const FX::ScreenEffects::FrameState& effects, VkExtent2D extent,
                  std::uint32_t& current) {
    // The caller passes only counts above zero; the cast would turn a negative one into a huge
    // value, cut to 6 here.
    const std::uint32_t count =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(effects.rotationBlurSteps), 6);
    std::uint32_t source = current;
    float scale = 1.0f;
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t destination = 3 + (j % 2);
        Parameters& p =
            AppendStep(steps, extent, StageMotionReprojection, destination, source, MotionExtent).parameters;
        SetVector(p.value, effects.rotationBlurOffset[0] * scale, effects.rotationBlurOffset[1] * scale, 0.0f,
                  0.0f);
        scale *= 0.5f;
        source = destination;
    }
    const std::uint32_t next = OtherTarget(current);
    // The colour of the blurred image with the alpha of the unblurred one.
    AppendStep(steps, extent, StageCopyRgb, next, source).sources[1] = current;
    current = next;
}

void AppendSmartBlur(std::vector<Step>& steps, VkExtent2D extent, std::uint32_t& current) {
    AppendStep(steps, extent, StageDownsample, 3, current, VkExtent2D{800, 600}).parameters.value[0] =
        ByteScale;
    AppendStep(steps, extent, StageDownsample, 4, 3, VkExtent2D{400, 300}).parameters.value[0] = ByteScale;
    // One pixel of an 800 x 600 target in each direction; the weight is the stored one, not a third.
    const auto kernel = [](Parameters& p, float region) {
        SetVector(p.value, -0.00125f, -0.0016666667f, 0.33333299f, 0.0f);
        SetVector(p.secondary, 0.00125f, 0.0f, 0.0f, 0.0016666667f);
        p.region[0] = region;
        p.region[1] = region;
    };
    // The region is the share of the source that an earlier step filled: 400 of 800 pixels is 0.5,
    // 200 of 800 is 0.25. The second pass leaves a 400 x 300 result in target 4 for the composite.
    kernel(AppendStep(steps, extent, StageBlurKernel, 3, 4, VkExtent2D{200, 150}).parameters, 0.5f);
    kernel(AppendStep(steps, extent, StageBlurKernel, 4, 3, VkExtent2D{400, 300}).parameters, 0.25f);
    const std::uint32_t next = OtherTarget(current);
    AppendStep(steps, extent, StageSmartBlurComposite, next, current).sources[1] = 4;
    current = next;
}

} // namespace

// The labels stand in the order of the stage numbers, so a new stage needs its label at the
// matching place.
const char* StageLabel(std::uint32_t stage) {
    static constexpr const char* labels[StageCount] = {"PostProcess/Copy",
                                                       "PostProcess/Brightness",
                                                       "PostProcess/RadialBlur",
                                                       "PostProcess/BloomExtract",
                                                       "PostProcess/Downsample",
                                                       "PostProcess/BlurKernel",
                                                       "PostProcess/BloomComposite",
                                                       "PostProcess/ColorBias",
                                                       "PostProcess/ColorScale",
                                                       "PostProcess/ColorLookup",
                                                       "PostProcess/ColorOverlay",
                                                       "PostProcess/TexturePulse",
                                                       "PostProcess/MotionReprojection",
                                                       "PostProcess/HistoryBlend",
                                                       "PostProcess/SmartBlurComposite",
                                                       "PostProcess/CopyRgb",
                                                       "PostProcess/Pinch",
                                                       "PostProcess/PinchWireframe",
                                                       "PostProcess/Present"};
    return stage < StageCount ? labels[stage] : "PostProcess/?";
}

// Gives every source the same image, because WriteSlot describes all of them and each needs a real
// one; callers then replace those that differ.
Step& AppendStep(std::vector<Step>& steps, VkExtent2D recordExtent, std::uint32_t stage,
                 std::uint32_t destination, std::uint32_t source, std::optional<VkExtent2D> extent) {
    Step& step = steps.emplace_back();
    step.stage = stage;
    step.destination = destination;
    std::fill(std::begin(step.sources), std::end(step.sources), source);
    step.extent = extent ? *extent : recordExtent;
    return step;
}

// Targets 5 to 10 run from 256 down to 8, and 11 to 15 from 128 down to 8. Target 12 is 128 >> 1 =
// 64, the same size as target 7, its partner in the bloom's blur. The index must be below the
// target count, which EnsureTarget checks first.
VkExtent2D TargetExtent(std::uint32_t index, VkExtent2D recordExtent) {
    if (index <= 2)
        return recordExtent;
    if (index <= 4)
        return MotionExtent;
    const std::uint32_t size = index <= 10 ? 256u >> (index - 5) : 128u >> (index - 11);
    return {size, size};
}

// BuildChain divides 255 by each component, so a single zero rules out the whole effect.
bool ColorBiasUsable(const FX::ScreenEffects::FrameState& effects) {
    return effects.burn[0] != 0.0f && effects.burn[1] != 0.0f && effects.burn[2] != 0.0f;
}

// True even when no blend will be drawn, since motionActive needs the image as a copy destination.
bool UsesHistory(const FX::ScreenEffects::FrameState& effects) {
    return effects.motionActive != 0 || effects.smoothOn != 0 || effects.blurOn != 0;
}

bool BloomAddsLight(const FX::ScreenEffects::FrameState& effects) {
    return effects.diffusionPresent != 0 && effects.diffusion.secondStep != 0;
}

// Has to cover each condition on which BuildChain adds an effect; one left out here would not be
// drawn when it is on alone. An empty extent is refused first, as no image can be made for it.
bool Enabled(const FX::ScreenEffects::FrameState& e, VkExtent2D extent) {
    if (extent.width == 0 || extent.height == 0)
        return false;
    return e.brightnessPresent || e.overlayPresent || (e.burnPresent && ColorBiasUsable(e)) ||
           e.highlightPresent || e.monochromePresent || BloomAddsLight(e) || !e.pinchIndices.empty() ||
           e.speedKillStrength != 0.0f || e.letterboxHeight > 0.0f || e.smartBlurOn || UsesHistory(e) ||
           e.rotationBlurSteps > 0 || e.pulsePresent;
}

void BuildChain(std::vector<Step>& steps, const FX::ScreenEffects::FrameState& e, VkExtent2D extent,
                bool historyValid) {
    steps.clear();
    std::uint32_t current = 0;
    // Draws the running picture into its partner and makes that the new running picture. The
    // returned reference is good only until the next append.
    const auto pingPong = [&](std::uint32_t stage) -> Step& {
        const std::uint32_t next = OtherTarget(current);
        Step& step = AppendStep(steps, extent, stage, next, current);
        current = next;
        return step;
    };

    if (e.brightnessPresent)
        std::memcpy(pingPong(StageBrightness).parameters.value, e.brightness, sizeof(e.brightness));
    // A NaN amount counts as switched on.
    if (const float amount = e.speedKillStrength; amount != 0.0f)
        for (const float divisor : {8.0f, 16.0f, 32.0f, 64.0f})
            pingPong(StageRadialBlur).parameters.value[0] = amount / divisor;
    // The copy lays the picture under the mesh, which is then drawn over it in the same target.
    // Both steps read the old running picture, so the index moves on once, after the pair.
    if (!e.pinchIndices.empty()) {
        const std::uint32_t next = OtherTarget(current);
        AppendStep(steps, extent, StageCopy, next, current);
        AppendStep(steps, extent, e.pinchWireframe ? StagePinchWireframe : StagePinch, next, current)
            .parameters.value[0] = e.pinchAlpha;
        current = next;
    }
    // At intensity 0 the composite adds nothing to the picture: none of the bloom's steps is drawn.
    if (BloomAddsLight(e))
        AppendBloom(steps, e.diffusion, extent, current);
    if (e.burnPresent && ColorBiasUsable(e)) {
        Parameters& p = pingPong(StageColorBias).parameters;
        // A component of 255 gives 0 and 127.5 gives 1; smaller positive values give a larger
        // bias.
        SetVector(p.value, 255.0f / e.burn[0] - 1.0f, 255.0f / e.burn[1] - 1.0f, 255.0f / e.burn[2] - 1.0f,
                  0.0f);
    }
    if (e.highlightPresent) {
        // The highlight's second and third rows of four floats.
        const FX::ScreenEffects::HighlightBlock& h = e.highlight;
        Parameters& p = pingPong(StageColorScale).parameters;
        SetVector(p.value, h.halfIntensity[0], h.halfIntensity[1], h.halfIntensity[2], h.spare);
        SetVector(p.secondary, h.scaledColour[0], h.scaledColour[1], h.scaledColour[2], h.spare2);
    }
    if (e.monochromePresent)
        pingPong(StageColorLookup).parameters.value[0] = e.monochrome.parameters[0];
    if (e.overlayPresent)
        std::memcpy(pingPong(StageColorOverlay).parameters.value, e.overlay, sizeof(e.overlay));
    if (e.pulsePresent)
        for (const std::uint32_t colour : e.pulseColours) {
            // Each colour gets its own step, lowest byte first: 0xFF804020 becomes about 0.125,
            // 0.251, 0.502 and 1.
            Parameters& p = pingPong(StageTexturePulse).parameters;
            for (int c = 0; c < 4; ++c)
                p.value[c] = static_cast<float>((colour >> (8 * c)) & 0xFFu) / 255.0f;
        }
    if (e.rotationBlurSteps > 0)
        AppendMotion(steps, e, extent, current);
    const struct {
        std::uint8_t on, skip;
        float weight;
    } blends[2] = {{e.smoothOn, e.smoothRestart, e.smoothAmount}, {e.blurOn, e.blurRestart, e.blurLevel}};
    for (const auto& blend : blends)
        if (blend.on && !blend.skip && historyValid) {
            Step& step = pingPong(StageHistoryBlend);
            step.sources[1] = HistoryTarget;
            step.parameters.value[0] = blend.weight;
        }
    if (e.smartBlurOn)
        AppendSmartBlur(steps, extent, current);
    // Copied after the blends, so the next frame mixes with an already blended picture, and before
    // the present step, so the letterbox is not stored. The running index does not move, and the
    // present step reads the same image.
    if (e.motionActive)
        AppendStep(steps, extent, StageCopy, HistoryTarget, current);
    // Added without condition, so a built chain has at least one step even when a blend is on but
    // has no history yet.
    AppendStep(steps, extent, StagePresent, ChainOutput, current).parameters.target[2] = e.letterboxHeight;
}

// Lets the last effect draw straight into the output and saves a full-screen copy: brightness from
// 0 to 1 and present from 1 to the output become one brightness step from 0 to the output. A chain
// that ends by copying into the history stays as it is, because the present step does not read
// that copy.
void FoldPresent(std::vector<Step>& steps, VkExtent2D recordExtent) {
    if (steps.size() < 2)
        return;
    const Step& present = steps.back();
    Step& last = steps[steps.size() - 2];
    const bool plainCopy = present.stage == StagePresent && present.parameters.target[2] == 0.0f;
    const bool pingPongTarget = last.destination == 1 || last.destination == 2;
    // The pinch mesh needs the copy already in its destination, which the output does not hold.
    // The extents must agree because the output is then drawn at the folded step's extent.
    if (!plainCopy || !pingPongTarget || present.sources[0] != last.destination ||
        last.stage == StagePinch || last.stage == StagePinchWireframe ||
        last.extent.width != recordExtent.width || last.extent.height != recordExtent.height ||
        present.extent.width != recordExtent.width || present.extent.height != recordExtent.height)
        return;
    last.destination = ChainOutput;
    steps.pop_back();
}

// With equal sizes and coordinates neither scaled nor shifted, each pixel lands on the centre of
// one texel, where nearest filtering returns what linear would. WriteSlot picks the sampler by
// this answer, so a new stage that shifts its coordinates must be listed below or it loses its
// filtering.
bool ReadsTexelCentres(const Step& step, std::uint32_t element, VkExtent2D imageExtent) {
    if (step.extent.width != imageExtent.width || step.extent.height != imageExtent.height)
        return false;
    if (element == 0) {
        // Radial blur, blur kernels and reprojections also sample it scaled or shifted; the pinch
        // samples it at its mesh's coordinates.
        const bool shifted = step.stage == StageRadialBlur || step.stage == StageBlurKernel ||
                             step.stage == StageMotionReprojection || step.stage == StagePinch ||
                             step.stage == StagePinchWireframe;
        return !shifted && step.parameters.region[0] == 1.0f && step.parameters.region[1] == 1.0f;
    }
    // The history, the unblurred alpha and the picture under the pinch mesh; the smart blur reads its
    // image scaled and the bloom its levels at their own sizes.
    return element == 1 && (step.stage == StageHistoryBlend || step.stage == StageCopyRgb ||
                            step.stage == StagePinch || step.stage == StagePinchWireframe);
}

std::string FindChainFault(const std::vector<Step>& steps, const FX::ScreenEffects::FrameState& effects) {
    // Each step position has one descriptor slot, so a longer chain would run past the record's
    // array.
    if (steps.size() > MaxSteps)
        return Log::Format("the chain has %zu steps, more than %zu", steps.size(), MaxSteps);
    if (effects.pinchIndices.size() > std::numeric_limits<std::uint32_t>::max())
        return Log::Format("%zu pinch indices do not fit in 32 bits", effects.pinchIndices.size());
    // An index past the end would make the GPU fetch outside the vertex buffer. With 4 vertices, 3
    // is the highest index accepted.
    const std::size_t vertexCount = effects.pinchVertices.size();
    for (std::size_t i = 0; i < effects.pinchIndices.size(); ++i)
        if (effects.pinchIndices[i] >= vertexCount)
            return Log::Format("pinch index %zu is %u, not below the %zu pinch vertices", i,
                               effects.pinchIndices[i], vertexCount);
    return {};
}

// Sums up the same settings in a block, with the chain's own test for the colour bias. Bloom
// differs: its flag follows diffusionPresent alone and the intensity goes separately into
// diffusionGrey, so an intensity of 0 still sets the flag.
FX::PostProcessBlock ModulationEffects(const FX::ScreenEffects::FrameState& e) {
    FX::PostProcessBlock block;
    block.pinch = !e.pinchIndices.empty();
    block.brightness = e.brightnessPresent != 0;
    // The value arrays are copied whether or not their effect is on, so read them together with
    // the flag.
    std::memcpy(block.brightnessValues, e.brightness, sizeof(block.brightnessValues));
    block.overlay = e.overlayPresent != 0;
    block.colourBurn = e.burnPresent != 0 && ColorBiasUsable(e);
    std::memcpy(block.burnValues, e.burn, sizeof(block.burnValues));
    block.colourHighlight = e.highlightPresent != 0;
    std::memcpy(block.highlightValues, e.highlight.scaledColour, sizeof(block.highlightValues));
    block.monochromatic = e.monochromePresent != 0;
    block.colourDiffusion = e.diffusionPresent != 0;
    block.diffusionGrey = static_cast<float>(e.diffusion.secondStep);
    block.speedKillBlur = e.speedKillStrength;
    block.smartBlur = e.smartBlurOn != 0;
    block.motionBlur[0] = e.smoothOn != 0;
    block.motionBlur[1] = e.blurOn != 0;
    block.blurSteps = e.rotationBlurSteps;
    block.pulsingHighlight = e.pulsePresent != 0;
    return block;
}

} // namespace Engine::Render::Vulkan::PostProcess
