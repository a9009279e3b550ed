/*
 * Keeps the stack of world transforms and derives the viewport and projection from the view. Entry
 * 0 is the view's base world, and a push multiplies onto the current top. The view frame holds its
 * own copy of the top, which ApplyTopTransform refreshes: a reset does so itself, a push does not.
 */
#include "render/dx9/PcRenderContext.h"

#include "world/view/ViewProjection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vur::render {

namespace Transform = Engine::Math::Transform;

// Returns the new top's index, or 0 when there is no room. Index 0 is the base entry, so it cannot
// be mistaken for a successful push.
std::uint16_t PcRenderContext::PushTransform(PcRenderContext* context, const Transform::Value& transform,
                                             const Transform::Flags& flags) {
    auto& stack = context->transformStack;
    // The first test leaves the last slot unused: with capacity 32, a push at top 30 is refused.
    // The second covers capacities 0 and 1, which the first would let through at top 0.
    if (stack.top + 2 == stack.capacity || stack.top + 1 >= stack.capacity)
        return 0;
    const std::uint16_t next = stack.top + 1;
    Transform::MultiplyCopies(stack.flags[next], stack.values[next], transform, flags,
                              stack.values[stack.top], stack.flags[stack.top]);
    stack.values[next].m[3][3] = 1.0f;
    // The top moves after the product is stored, since the multiplication still reads the old top.
    stack.top = next;
    return next;
}

void PcRenderContext::ResetTransformStack(PcRenderContext* context) {
    auto& stack = context->transformStack;
    // Without a stack or view frame there is no base to load, and the entries and top stay as they
    // were.
    if (stack.capacity != 0 && context->viewFrame) {
        stack.values[0] = context->viewFrame->baseWorld;
        stack.flags[0] = context->viewFrame->baseWorldFlags;
        stack.top = 0;
    }
    ApplyTopTransform(context);
}

void PcRenderContext::ApplyTopTransform(PcRenderContext* context) {
    auto& stack = context->transformStack;
    if (!context->viewFrame || stack.top >= Engine::Render::DX9::TransformStack::Capacity)
        return;
    context->viewFrame->currentWorld = stack.values[stack.top];
    context->viewFrame->currentWorldFlags = stack.flags[stack.top];
}

void PcRenderContext::UpdateViewFrameSize(PcRenderContext* context) {
    if (Engine::World::ViewProjection* view = context->viewFrame) {
        view->width = context->width;
        view->height = context->height;
        view->Refresh();
    }
}

void PcRenderContext::ComputeViewport(PcRenderContext* context, Engine::World::ViewProjection* view) {
    if (!view)
        return;
    const auto W = static_cast<std::int32_t>(context->width);
    const auto H = static_cast<std::int32_t>(context->height);
    // Both early returns come before the first write, and this one also keeps the ratio below from
    // dividing by zero.
    if (W <= 0 || H <= 0)
        return;
    const float a = static_cast<float>(H) / static_cast<float>(W);
    const auto f = static_cast<float>(static_cast<double>(view->heightFactor) * a);
    // The height is a share of the width, capped at the target's height. For 1280 by 720 and a
    // height factor of 0.75, f is 0.421875 and h is 540, which leaves 90 rows above and below.
    const auto h = static_cast<std::int32_t>(
        std::min<double>(std::trunc(static_cast<double>(W) * f), static_cast<double>(H)));
    const std::int32_t w = W;
    float* fractions = view->viewportFractions;
    // A zero width fraction counts as not set, and the full rectangle is written back into the
    // view.
    if (fractions[2] == 0.0f) {
        fractions[0] = 0.0f;
        fractions[1] = 0.0f;
        fractions[2] = 1.0f;
        fractions[3] = 1.0f;
    }
    const auto x =
        static_cast<std::int32_t>(static_cast<float>((W - w) / 2) + fractions[0] * static_cast<float>(w));
    const auto y =
        static_cast<std::int32_t>(static_cast<float>((H - h) / 2) + fractions[1] * static_cast<float>(h));
    view->viewportOrigin[0] = x;
    view->viewportOrigin[1] = y;

    Engine::Math::Matrix4 projection{};
    // The cotangent of half the angle: a fov of 90 degrees, given in radians, makes A about 1. At
    // 1280 by 720 the vertical term is then about -1.78, its sign flipping y.
    const float A = 1.0f / std::tan(view->fov / 2.0f);
    projection.m[0][0] = A;
    projection.m[1][1] = -(A / a);
    projection.m[2][2] = (view->nearValue + view->farValue) / (view->farValue - view->nearValue);
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -0.05f;
    // The view's copy and the shader transforms must receive the same matrix, so both are set
    // here.
    std::memcpy(view->projection, projection.m, sizeof view->projection);
    Engine::Render::DX9::ShaderTransforms::SetProjection(context->shaderTransforms, context->vertexShaders,
                                                         projection);

    context->viewport = {static_cast<DWORD>(x),
                         static_cast<DWORD>(y),
                         static_cast<DWORD>(static_cast<std::int32_t>(fractions[2] * static_cast<float>(w))),
                         static_cast<DWORD>(static_cast<std::int32_t>(fractions[3] * static_cast<float>(h))),
                         0.0f,
                         1.0f};
    // The viewport is stored even without a device.
    if (context->device)
        context->device->SetViewport(&context->viewport);
}

} // namespace vur::render
