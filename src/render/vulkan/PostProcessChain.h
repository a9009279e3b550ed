// The post-process pass's chain of steps, built from the frame's screen effects without touching the
// device: each step is one draw of one of the 19 stages, reading up to five images and writing one
// target, ping-ponging between the frame record's targets until the Present step writes the next
// target of the frame's composition chain.
//
// What the chain reads of the scene frame's screen-effect state (fx/screen/FrameState.h):
//   brightness, overlay            their present byte and four floats
//   colour bias                    the burn present byte and its three divisors (255 / x - 1)
//   colour scale                   the highlight present byte; its second and third rows of four floats
//   colour lookup                  the monochrome present byte, its blend (parameter 0), table and counter
//   bloom                          the diffusion present byte and its 8-byte unit, read as alpha mode,
//                                  blur switch, an unread byte, intensity and blur amount
//   radial blur                    the speed-kill strength (0 off)
//   pinch                          the pinch grid, its alpha as the blend and the wireframe byte
//   motion reprojection            the camera-rotation blur's steps (above 0) and offset
//   history blends                 motion smooth (on, restart, amount), then motion blur (on, restart, level)
//   history copy                   motion active
//   smart blur, bars, pulse        their switch, the letterbox height, the pulse image and colours
#pragma once

#include "fx/PostProcessBlock.h"
#include "fx/screen/FrameState.h"
#include "render/vulkan/VulkanApi.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Render::Vulkan::PostProcess {

inline constexpr std::size_t MaxSteps = 64;
inline constexpr std::uint32_t TargetCount = 16;
inline constexpr std::uint32_t HistoryTarget = 16; // the history image shared by both frame records
inline constexpr std::uint32_t ChainOutput = 17;   // the view handed to the recording
inline constexpr std::uint32_t SourceCount = 5;

enum Stage : std::uint32_t {
    StageCopy = 0,
    StageBrightness = 1,
    StageRadialBlur = 2,
    StageBloomExtract = 3,
    StageDownsample = 4,
    StageBlurKernel = 5,
    StageBloomComposite = 6,
    StageColorBias = 7,
    StageColorScale = 8,
    StageColorLookup = 9,
    StageColorOverlay = 10,
    StageTexturePulse = 11,
    StageMotionReprojection = 12,
    StageHistoryBlend = 13,
    StageSmartBlurComposite = 14,
    StageCopyRgb = 15,
    StagePinch = 16,
    StagePinchWireframe = 17,
    StagePresent = 18,
};
inline constexpr std::uint32_t StageCount = 19;

// The pipeline labels by stage.
const char* StageLabel(std::uint32_t stage);

// The push constants of every stage (block `Parameters` of the shaders).
struct Parameters {
    float value[4] = {};
    float secondary[4] = {};
    float region[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float target[4] = {};
};
static_assert(sizeof(Parameters) == 64);

struct Step {
    std::uint32_t stage = StageCopy;
    std::uint32_t destination = 0;        // 0..15 a record target, 16 history, 17 the chain's output
    std::uint32_t sources[SourceCount]{}; // images[0..4]; never 17
    Parameters parameters;
    VkExtent2D extent{}; // of the draw
};

// Appends a step whose five sources are all `source`; without an extent it draws at the record's.
Step& AppendStep(std::vector<Step>& steps, VkExtent2D recordExtent, std::uint32_t stage,
                 std::uint32_t destination, std::uint32_t source,
                 std::optional<VkExtent2D> extent = std::nullopt);

// The extent of record target 0..15: the record's for 0-2, 800 x 600 for 3 and 4, squares of 256 down
// to 8 for 5-10 and of 128 down to 8 for 11-15.
VkExtent2D TargetExtent(std::uint32_t index, VkExtent2D recordExtent);

// A colour-bias block all of whose divisors are non-zero (a zero divisor leaves the step out).
bool ColorBiasUsable(const FX::ScreenEffects::FrameState& effects);
// A bloom switched on at an intensity above 0: at 0 its composite gives back its source unchanged, so
// the chain leaves all its steps out.
bool BloomAddsLight(const FX::ScreenEffects::FrameState& effects);
// Whether any effect of the chain is on (a bloom only when it adds light) for a non-empty extent.
bool Enabled(const FX::ScreenEffects::FrameState& effects, VkExtent2D extent);
// History copy or either history blend switched on.
bool UsesHistory(const FX::ScreenEffects::FrameState& effects);

// Empties the list and appends the chain's steps for the effects; the Present step is always last.
// Pure: the same inputs give the same steps.
void BuildChain(std::vector<Step>& steps, const FX::ScreenEffects::FrameState& effects, VkExtent2D extent,
                bool historyValid);

// Drops a Present step that would only copy its source into the output (no bars to draw): the step
// before it, a full-size draw that wrote that source, writes the output instead. Both formulas end in
// the same clamp and the same store, so the output's pixels stay what the copy would have made; the
// frame saves one full-size draw and its target. Pinch steps draw over their target's copy and keep
// their Present.
void FoldPresent(std::vector<Step>& steps, VkExtent2D recordExtent);

// Whether image `element` of the step is read only at the centres of its texels, where the linear
// filter gives back the texel itself: the step draws at the image's own extent and samples it at `uv`
// over the whole image (or at the fragment's position). Such an image is bound with a nearest filter,
// which reads one texel instead of four for the same value.
bool ReadsTexelCentres(const Step& step, std::uint32_t element, VkExtent2D imageExtent);

// The refusals of a built chain: more than 64 steps, or a pinch index not below the vertex count. Empty
// when the chain can be drawn, else the reason (logged by the caller).
std::string FindChainFault(const std::vector<Step>& steps, const FX::ScreenEffects::FrameState& effects);

// The frame's colour effects as the scene's colour modulation reads them (a colour bias with a zero
// divisor counts as off there too).
FX::PostProcessBlock ModulationEffects(const FX::ScreenEffects::FrameState& effects);

} // namespace Engine::Render::Vulkan::PostProcess
