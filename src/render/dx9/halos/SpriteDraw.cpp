#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/halos/Halo.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/ViewBlock.h"
#include "render/dx9/world/WorldPasses.h"

#include <array>

namespace Engine::Render::DX9 {

namespace {

// Depth test on, no culling, the sprite material's layers drawn.
constexpr std::uint32_t SpriteDrawFlags = 0x1000800 | 0x1;
constexpr std::array<std::uint16_t, 6> SpriteQuadIndices = {0, 1, 2, 0, 2, 3};

std::uint32_t DeviceOrderColour(std::uint32_t argb) {
    return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

// Saves the vertex program's depth-offset switch and c29 and sets them for one sprite; puts both back.
class SpriteDepthOffsetScope {
public:
    SpriteDepthOffsetScope(VertexShaderGenerator& generator, const SpriteOptions& options)
        : generator_(generator), savedSwitch_(generator.pendingKey.depthOffset),
          savedConstant_(generator.constants[29]) {
        generator_.pendingKey.depthOffset = options.depthOffsetEnabled ? 1 : 0;
        if (options.depthOffsetEnabled) {
            generator_.constants[29][0] = 0.0f;
            generator_.constants[29][1] = 0.0f;
            generator_.constants[29][2] = options.depthOffset;
            generator_.extrudeDirty = true;
        }
    }
    ~SpriteDepthOffsetScope() {
        generator_.pendingKey.depthOffset = savedSwitch_;
        generator_.constants[29] = savedConstant_;
        generator_.keyDirty = true;
        generator_.extrudeDirty = true;
    }
    SpriteDepthOffsetScope(const SpriteDepthOffsetScope&) = delete;
    SpriteDepthOffsetScope& operator=(const SpriteDepthOffsetScope&) = delete;

private:
    VertexShaderGenerator& generator_;
    std::uint8_t savedSwitch_;
    Float4 savedConstant_;
};

} // namespace

void DrawSprite(vur::render::PcRenderContext* context, const HaloDrawRecord& record, float size,
                std::uint32_t colour, D3DCMPFUNC depthFunction, const SpriteOptions& options) {
    if (!context || !context->device || !record.image || !record.sprite.hasMaterial)
        return;
    // The quad faces the camera: its corners are made in the stack's base space (the blocks' space below
    // the objects: world to view) round the halo's position there and taken back into the world block's
    // space. The camera's axes are turned into the base space by the base's rotation.
    Math::Vec3 centre;
    Math::Transform::TransformPoint(centre, record.world, record.worldFlags, record.position);
    const Math::Transform::Value camera = FrameViewBlock(context).transform.matrix;
    const Math::Transform::Value& base = context->transformStack.values[0];
    FlareView view;
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 3; ++k)
            view.view[k * 4 + axis] = camera.m[axis][0] * base.m[0][k] + camera.m[axis][1] * base.m[1][k] +
                                      camera.m[axis][2] * base.m[2][k];
    view.position[0] = centre.x, view.position[1] = centre.y, view.position[2] = centre.z;
    const std::uint32_t withAlpha = (colour & 0x00FFFFFFu) | std::uint32_t{record.sprite.alpha} << 24;
    const auto corners = BuildFacingQuad(view, size, static_cast<std::int32_t>(withAlpha));

    std::array<float, 12> positions{};
    std::array<float, 8> uvs{};
    std::array<std::uint32_t, 4> colours{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        Math::Vec3 local;
        Math::Transform::InverseTransformPoint(
            local, record.world, record.worldFlags,
            {corners[i].position[0], corners[i].position[1], corners[i].position[2]});
        positions[3 * i] = local.x, positions[3 * i + 1] = local.y, positions[3 * i + 2] = local.z;
        uvs[2 * i] = corners[i].u, uvs[2 * i + 1] = corners[i].v;
        colours[i] = DeviceOrderColour(withAlpha);
    }

    SpriteDepthOffsetScope depthOffset(context->vertexShaders, options);
    // The corners are in the world block's space: the programs' world is that block, not what the draw
    // before left.
    UploadWorldTransform(context, record.world, record.worldFlags);
    DeviceState::SetRenderState(context->device, D3DRS_ZFUNC, static_cast<std::uint32_t>(depthFunction));
    const PlacedTransform world{record.world, record.worldFlags};
    LayeredGeometryDraw draw;
    draw.material = record.image;
    draw.materialRequired = 1;
    draw.positions = positions.data();
    draw.positionFloats = static_cast<std::uint32_t>(positions.size());
    draw.second = uvs.data();
    draw.uvFloats = static_cast<std::uint32_t>(uvs.size());
    draw.third = reinterpret_cast<const float*>(colours.data());
    draw.colourCount = static_cast<std::uint32_t>(colours.size());
    draw.indices = SpriteQuadIndices.data();
    draw.indexCount = static_cast<std::uint32_t>(SpriteQuadIndices.size());
    draw.transform = &world;
    draw.renderFlags = SpriteDrawFlags;
    DrawLayeredGeometry(context, draw);
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
}

} // namespace Engine::Render::DX9
