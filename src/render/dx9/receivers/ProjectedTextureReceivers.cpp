/*
 * Draws an object's optimised mesh a second time to receive a projected texture. The object entry
 * point gathers the two vertex streams, the ranges and the texture, and returns without drawing
 * when the mesh, its optimised form or either stream is missing. The range draw then sets the
 * renderer's material state, applies the texture stages, adjusts them on the device and draws. The
 * order matters: the direct stage and sampler calls come after ApplyTextureStages so that they
 * have the last word.
 */
#include "render/dx9/receivers/ProjectedTextureReceivers.h"

#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/generated/LayeredGeometry.h"
#include "render/dx9/world/WorldPasses.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

// Two streams: the optimised mesh's vertices and the visual's second vertex data.
constexpr std::uint32_t ReceiverFormat = 1;
constexpr std::uint32_t ReceiverColour = 0xFF808080u;

// The visual's mesh: its graphic object when a mesh, else the first mesh of a group.
const Resource::MeshRecord* ReceiverMeshOf(const Resource::GraphicObject* graphic) {
    if (!graphic)
        return nullptr;
    if (graphic->type == Resource::GraphicMesh)
        return static_cast<const Resource::MeshRecord*>(graphic);
    if (graphic->type != Resource::GraphicList)
        return nullptr;
    // Only direct children are examined, so a mesh inside a nested group is not found.
    for (const Resource::GraphicObject* child : static_cast<const Resource::ListNode*>(graphic)->children)
        if (child && child->type == Resource::GraphicMesh)
            return static_cast<const Resource::MeshRecord*>(child);
    return nullptr;
}

void SetSwappedTexcoords(PcRenderContext* context, std::uint8_t on) {
    VertexShaderGenerator& generator = context->vertexShaders;
    // A repeated call with the same value leaves the key clean; only a real change marks it dirty.
    if (generator.pendingKey.swapTexcoordSets != on) {
        generator.pendingKey.swapTexcoordSets = on;
        generator.keyDirty = true;
    }
}

} // namespace

std::uint32_t ReceiverRenderWord(int game) {
    return game == 0 ? 0x74284u : 0xE4284u;
}

void DrawReceiverRanges(PcRenderContext* context, StaticVertexBuffer* first, StaticVertexBuffer* second,
                        std::span<IndexGroup* const> ranges, IDirect3DBaseTexture9* texture) {
    if (!context || !context->device || !context->inScene || !first || !second)
        return;
    IDirect3DDevice9* device = context->device;
    DeviceLock lock;
    PcRenderContext::SetMaterialState(context, ReceiverRenderWord(Core::CurrentGame()), 0, -1, ReceiverColour);
    // Set before ApplyTextureStages and cleared at the end, so that later draws do not pick up
    // this texture.
    context->renderMode.textureOverride = texture;
    PcRenderContext::BindVertexBuffers(context, ReceiverFormat, first, second, false);
    SetSwappedTexcoords(context, 1);
    PcRenderContext::ApplyTextureStages(context, context->flagWords.render);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Alpha replication makes the colour result texture alpha times diffuse alpha: 0.5 and 0.5
    // give 0.25 in red, green and blue.
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
    // Outside the 0 to 1 range the border's zero alpha makes the product zero, where clamping
    // would smear the texture's edge across the mesh.
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_BORDERCOLOR, 0);
    if (context->vertexShaders.Bind(nullptr, context->skinningMatrixLimit)) {
        // One index reads both streams, so only vertices present in both may be used: counts of
        // 100 and 80 give 80.
        const std::uint32_t vertices = std::min(first->count, second->count);
        for (const IndexGroup* range : ranges)
            if (range && range->triangles != 0)
                PcRenderContext::DrawMeshPartitions(context, *range, vertices, 0, false);
    }
    // Reached whether or not Bind succeeded, so a failed bind does not leave the receiver's stage
    // setup behind.
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetSwappedTexcoords(context, 0);
    context->renderMode.textureOverride = nullptr;
    // The calls above went to the device past the tracked mode; marking every group dirty keeps
    // the next draw from relying on stale tracking.
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    context->renderMode.lastDrawFlags = 0xFFFFFFFFu;
}

void DrawProjectedTextureReceivers(PcRenderContext* context, vur::ziz::GameObject* object) {
    vur::render::JournalStep("projected-texture receiver");
    if (!context || !object || !object->visual)
        return;
    const ObjectVisual& visual = *object->visual;
    StaticVertexBuffer* second = MeshCache::PrepareObject(visual.secondaryData);
    const Resource::MeshRecord* mesh = ReceiverMeshOf(visual.graphicTree);
    if (!mesh || !second)
        return;
    const OptimizedMeshView* view = MeshCache::GetOptimizedMesh(MeshSource::Of(*mesh));
    if (!view || !view->vertexBuffer)
        return;
    DrawReceiverRanges(context, view->vertexBuffer, second, view->ranges,
                       LayerDeviceTexture(visual.parameters.textureKey));
}

} // namespace Engine::Render::DX9
