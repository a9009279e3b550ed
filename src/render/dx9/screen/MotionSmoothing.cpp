/*
 * Smooths camera turns by averaging the scene with shifted copies of itself. ApplyMotionSmoothing
 * checks the switches and settings, has PlanMotionSmoothing turn the kept forward direction and
 * the current camera rows into a screen movement, and runs the planned passes back and forth
 * between two intermediate targets. The result goes to the destination, and the camera's present
 * forward axis replaces the kept one. That direction is the state carried between calls, so it
 * must be replaced only after the plan has been made.
 */
#include "render/dx9/screen/MotionSmoothing.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/postfx/PostFxState.h"
#include "world/view/ViewProjection.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Render::DX9 {

namespace Effects = FX::ScreenEffects;

std::array<float, 3>& MotionSmoothingDirection() {
    static std::array<float, 3> direction{0.0f, 1.0f, 0.0f};
    return direction;
}

// Takes the kept direction's dot product with each column of the rows. Column 2 is the forward
// axis, so an unturned camera with orthonormal rows gives (0, 0, 1), no movement and no passes.
MotionSmoothingPlan PlanMotionSmoothing(const std::array<float, 3>& s, const float (&r)[3][3],
                                        std::uint32_t width, std::uint32_t height) {
    float g[3];
    for (int i = 0; i < 3; ++i)
        g[i] = s[0] * r[0][i] + s[1] * r[1][i] + s[2] * r[2][i];
    const float x = static_cast<float>(static_cast<double>(g[0]) / static_cast<double>(g[2]));
    const float y = static_cast<float>(static_cast<double>(g[1]) / static_cast<double>(g[2]));
    MotionSmoothingPlan plan;
    // For x = 0.1, y = 0 and a width of 640, moveX is 12.8 pixels and the half-move 6.4. The
    // integer part 6 has three bits, so there are 3 passes, and du is 12.8 / 1280 = 0.01.
    plan.moveX = x * static_cast<float>(width) * 0.2f;
    plan.moveY = y * static_cast<float>(height) * 0.25f;
    const float half = std::max(0.5f * std::fabs(plan.moveX), 0.5f * std::fabs(plan.moveY));
    // The integer part as a 32-bit count (a turn beyond it, or no number, counts as the most).
    const std::uint32_t n = !(half < 4294967296.0f) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(half);
    // A half-move under one pixel has bit length 0 and needs no pass; from 32 pixels up the count
    // stays at 6.
    plan.passes = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::bit_width(n)), 6u);
    plan.du = plan.moveX / (2.0f * static_cast<float>(width));
    plan.dv = plan.moveY / (2.0f * static_cast<float>(height));
    return plan;
}

bool ApplyMotionSmoothing(vur::render::PcRenderContext* context, IDirect3DSurface9* destination) {
    if (!context || !context->device || !destination)
        return false;
    const std::uint32_t effect = Effects::MotionSmooth;
    // The effect index is compared with the game's switch count before it is used on the switch
    // array. Returning here leaves the kept direction untouched.
    if (effect >= Effects::SwitchCount(Core::CurrentGame()) || !Effects::CurrentState().switches[effect] ||
        !context->pixelShaders.valid[4] || !Config::CurrentSettings().video.motionSmoothEnabled ||
        Effects::GetParameter(effect, 0) > 0.0f || Effects::GetParameter(effect, 1) > 0.0f)
        return false;
    const World::ViewFrame* frame = context->viewFrame ? &context->viewFrame->frame : nullptr;
    // Identity rows stand in when there is no frame or its flags show neither rotation nor scale;
    // the kept direction then passes through unchanged.
    float rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (frame && (frame->flags.hasRotation || frame->flags.hasScale))
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                rows[i][j] = frame->rows[i][j];
    PostFxTargets& targets = context->postFxTargets;
    const std::uint32_t w = targets.defaultWidth;
    const std::uint32_t h = targets.defaultHeight;
    MotionSmoothingPlan plan = PlanMotionSmoothing(MotionSmoothingDirection(), rows, w, h);

    IDirect3DDevice9* device = context->device;
    // Factors of one make the second draw of a pass add to the first. Both use 0x80 per channel,
    // about half, so the sum stays near an average.
    DeviceState::SetRenderState(device, D3DRS_SRCBLEND, D3DBLEND_ONE);
    DeviceState::SetRenderState(device, D3DRS_DESTBLEND, D3DBLEND_ONE);
    // The depth surface is unbound and not put back here; a caller that needs depth must bind it
    // again.
    DeviceState::SetDepthStencilSurface(device, nullptr);
    for (std::uint32_t stage = 1; stage <= 3; ++stage)
        DeviceState::SetTexture(device, stage, nullptr);
    if (context->pixelShaders.created[4] && context->pixelShaders.shaders[4])
        DeviceState::SetPixelShader(device, context->pixelShaders.shaders[4]);
    IDirect3DTexture9* source = context->auxiliaryTargets.textures[0];
    const PostFxRect whole{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
    // Pass k writes intermediate k % 2 and reads what the pass before wrote, so no pass samples
    // its own target. Halving the offsets spreads the copies evenly: 6.4, 3.2 and 1.6 pixels to
    // either side give eight copies, 3.2 pixels apart.
    for (std::uint32_t k = 0; k < plan.passes; ++k) {
        DeviceState::SetRenderTarget0(device, targets.intermediateSurfaces[k % 2]);
        DeviceState::SetTexture(device, 0, source);
        // The first draw must overwrite, as the target still holds older contents.
        DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
        DrawPostFxRect(context, whole, 0x80808080u, {-plan.du, -plan.dv, 1.0f - plan.du, 1.0f - plan.dv});
        DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, TRUE);
        DrawPostFxRect(context, whole, 0x80808080u, {plan.du, plan.dv, 1.0f + plan.du, 1.0f + plan.dv});
        source = targets.intermediatePair[k % 2];
        plan.du /= 2.0f;
        plan.dv /= 2.0f;
    }
    // Without any passes the source is still the scene texture, so this last draw is a plain copy.
    DeviceState::SetTexture(device, 0, source);
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    DeviceState::SetRenderTarget0(device, destination);
    DrawPostFxRect(context,
                   {0.0f, 0.0f, static_cast<float>(context->width), static_cast<float>(context->height)},
                   0xFFFFFFFFu, FullTextureRect);
    // The camera's forward axis as stored, for the next frame.
    if (frame)
        MotionSmoothingDirection() = {frame->rows[0][2], frame->rows[1][2], frame->rows[2][2]};
    return true;
}

} // namespace Engine::Render::DX9
