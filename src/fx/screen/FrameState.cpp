/*
 * Builds the per-frame description of the screen effects from the shared effect state, the video
 * settings and the current view. An effect is filled in only when both its own switch or value and
 * its setting allow it, and the rest stays as ResetFrameState left it. Building also changes the
 * shared state: it advances the pulsing highlight, moves the rotation blur's reference and uses up
 * the restart flags. It should therefore run once per drawn frame.
 */
#include "fx/screen/FrameState.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/config/Settings.h"
#include "fx/screen/PinchGrid.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Engine::FX::ScreenEffects {
namespace {

// The blur that follows the camera's turn since the last frame: the reference direction seen from the
// current view gives the screen offset of one blur step.
void CameraRotationBlur(State& s, const Math::Transform::Value& view, FrameState& out) {
    const Math::Vec3 ref = s.motionReference;
    const Math::Vec3 m = view.Axis(0) * ref.x + view.Axis(1) * ref.y + view.Axis(2) * ref.z;
    s.motionReference = m;
    // Screen offsets in pixels, scaled by 160 across and 150 down. A reference at m.x / m.z = 0.1
    // gives u = 16, a spread of 8, four steps and a horizontal offset of 16 / 1600 = 0.01. A zero
    // m.z gives infinity or NaN, which the finite check drops.
    const float u = (m.x / m.z) * 800.0f * 0.2f;
    const float v = (m.y / m.z) * 600.0f * 0.25f;
    if (std::isfinite(u) && std::isfinite(v)) {
        const float spread = std::max(std::fabs(u), std::fabs(v)) * 0.5f;
        // Under one pixel of spread there is no blur. Each doubling adds a step, and the cap of 6
        // meets the formula exactly at 32, where log2 is 5.
        if (spread >= 1.0f) {
            out.rotationBlurSteps =
                spread >= 32.0f ? 6 : static_cast<std::int32_t>(std::floor(std::log2(spread))) + 1;
            out.rotationBlurOffset[0] = u / 1600.0f;
            out.rotationBlurOffset[1] = v / 1200.0f;
        }
    }
    // Stored after use and even when no blur came out, so the next call measures the turn from
    // this view.
    s.motionReference = {view.m[0][2], view.m[1][2], view.m[2][2]};
}

// The third game's pulsing highlight: its colours for this frame and the layout of its image.
void PulsingHighlightFrame(State& s, FrameState& out) {
    const Render::PulsingOverlay::Output pulse = s.pulsingHighlight.Advance(Core::Clock::Data().frameDelta);
    if (!pulse.valid)
        return;
    const std::uint32_t key = Resource::Textures::KeyOfSlot(pulse.slot);
    // An image that does not resolve leaves the layout empty, but the colours are still passed on
    // and the pulse still counts as present.
    if (const Resource::Textures::Texture* texture = key ? Resource::Textures::Resolve(key) : nullptr)
        out.pulseLayout = Resource::Textures::DescribeMipLayout(*texture, false);
    out.pulseColours[0] = pulse.colourA;
    out.pulseColours[1] = pulse.colourB;
    out.pulsePresent = 1;
}

} // namespace

void ResetFrameState(FrameState& out) {
    // The arrays are moved out first, because assigning a fresh FrameState would otherwise discard
    // their storage.
    std::vector<PinchVertex> vertices = std::move(out.pinchVertices);
    std::vector<std::uint32_t> indices = std::move(out.pinchIndices);
    vertices.clear();
    indices.clear();
    out = FrameState{};
    out.pinchVertices = std::move(vertices);
    out.pinchIndices = std::move(indices);
}

void BuildFrameState(const Math::Transform::Value& view, std::uint32_t width, std::uint32_t height,
                     FrameState& out) {
    // Runs before the early return, so an inactive or empty frame carries no values from the last
    // one.
    ResetFrameState(out);
    if (!ActiveFlag() || width == 0 || height == 0)
        return;
    State& s = CurrentState();
    const Config::VideoSettings& video = Config::CurrentSettings().video;
    const bool third = Core::CurrentGame() == 2;
    const auto on = [&s](std::uint32_t effect) { return s.switches[effect] != 0; };

    // A raw brightness of exactly 0.5 produces no brightness block, even with the effect switched
    // on.
    if (on(Brightness) && video.brightnessEffectEnabled && s.brightnessRaw != 0.5f) {
        std::memcpy(out.brightness, s.brightnessScale, sizeof out.brightness);
        out.brightnessPresent = 1;
    }
    // A strength that is zero or not finite leaves the output at 0, which keeps NaN out of the
    // frame.
    if (third && video.speedKillBlurEnabled && s.speedKillSwitch && std::isfinite(s.speedKillStrength) &&
        s.speedKillStrength != 0.0f)
        out.speedKillStrength = s.speedKillStrength;
    const bool pinch = on(Pinch) && video.pinchEnabled;
    if (pinch)
        BuildPinchGrid(s.pinch, width, height, out);
    if (on(ColourDiffusion) && video.colorDiffusionEnabled) {
        out.diffusion = s.diffusion;
        out.diffusionPresent = 1;
    }
    if (on(ColourBurn) && video.colorBurnEnabled) {
        std::memcpy(out.burn, s.burn, sizeof out.burn);
        out.burnPresent = 1;
    }
    if (on(ColourHighlight) && video.colorHighlightEnabled) {
        out.highlight = s.highlight;
        out.highlightPresent = 1;
    }
    if (on(Monochrome) && video.monochromaticEnabled) {
        out.monochrome = s.monochrome;
        out.monochromePresent = 1;
    }
    if (on(Overlay) && video.overlayEnabled) {
        std::memcpy(out.overlay, s.overlay, sizeof out.overlay);
        out.overlayPresent = 1;
    }
    // The pulsing highlight has its own active flag instead of a switch, but shares the overlay's
    // setting.
    if (third && s.pulsingHighlight.active && video.overlayEnabled)
        PulsingHighlightFrame(s, out);

    bool rotationBlur = false;
    if (on(MotionSmooth) && video.motionSmoothEnabled) {
        const float amount = s.smoothAmount;
        // Set from the amount alone, so it stays 1 even when letterbox bars or the motion blur
        // setting keep the smoothing itself off.
        out.motionActive = amount > 0.0f ? 1 : 0;
        if (!(s.letterboxFraction > 0.0f)) { // letterbox bars hold the motion smooth back
            if (amount > 0.0f) {
                out.smoothOn = video.motionBlurEnabled ? 1 : 0;
            } else {
                // The rotation blur stands in only while the smooth amount is not above 0. It asks
                // for the distortion pass even if the turn was too small to give a step.
                CameraRotationBlur(s, view, out);
                rotationBlur = true;
            }
        }
    }
    // The flag is copied before it is cleared, so the first smoothed frame sees the restart. It is
    // cleared only when smoothing is on, so a restart requested earlier waits for that frame.
    out.smoothRestart = s.smoothRestart;
    out.smoothAmount = static_cast<float>(s.smoothAmountByte) / 255.0f;
    if (out.smoothOn)
        s.smoothRestart = 0;

    out.blurOn = on(MotionBlur) && video.motionBlurEnabled ? 1 : 0;
    // The same handover as for the smoothing: a pending restart stays until a frame with motion
    // blur on has carried it.
    out.blurRestart = s.blurRestart;
    out.blurLevel = static_cast<float>(s.blurLevelByte) / 255.0f;
    if (out.blurOn) {
        out.motionActive = 1;
        s.blurRestart = 0;
    }

    out.smartBlurOn = on(SmartBlur) && video.smartBlurEnabled ? 1 : 0;
    out.distortionPassNeeded = pinch || rotationBlur ? 1 : 0;
    // Only game 0 draws the bars: a fraction of 0.1 at a height of 1080 gives 108 pixels.
    out.letterboxHeight = video.letterboxingEnabled && Core::CurrentGame() == 0 && s.letterboxFraction > 0.0f
                              ? static_cast<float>(height) * s.letterboxFraction
                              : 0.0f;
}

} // namespace Engine::FX::ScreenEffects
