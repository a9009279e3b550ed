/*
 * Draws index ranges over vertex streams that are already bound, splitting a skinned mesh into
 * partitions that each load their own bones. A cached mesh first gets its texture stages and
 * program, then passes through the partition loop to the single indexed draw. The bone rows come
 * from the generator's palette, which must be filled beforehand.
 */
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"

#include <algorithm>
#include <array>

namespace vur::render {

using namespace Engine::Render::DX9;

namespace {

// The bone palette starts at c47, three registers a bone; nothing is loaded past c255.
constexpr std::uint32_t PaletteRegister = 47;
constexpr std::uint32_t LastConstantRegister = 255;
// (255 + 1 - 47) / 3 = 69 bones, the last of them ending at c253.
constexpr std::uint32_t MaxPaletteBones = (LastConstantRegister + 1 - PaletteRegister) / 3;

std::uint32_t BoundVertexCount(const PcRenderContext* context) {
    const RenderVertexBinding& binding = context->renderMode.binding;
    if (!binding.stream0 && !binding.dynamic)
        return 0;
    // A dynamic binding without stream 0 has no known count, so the largest value lets the
    // caller's own count win. A shorter second stream lowers the result.
    std::uint32_t count = binding.stream0 ? binding.stream0->count : 0xFFFFFFFFu;
    if (binding.stream1)
        count = std::min(count, binding.stream1->count);
    return count;
}

} // namespace

bool PcRenderContext::DrawCachedMesh(PcRenderContext* context, const CachedMeshDraw& mesh) {
    if (!mesh.range)
        return false;
    ApplyTextureStages(context, context->renderMode.lastDrawFlags);
    if (!context->vertexShaders.Bind(nullptr, context->skinningMatrixLimit))
        return false;
    const bool mayRecord = (context->renderMode.word & RenderModeBits::AlphaCapableA) &&
                           context->screenEffectBytes.deferralEnabled;
    return DrawMeshPartitions(context, *mesh.range, mesh.vertexCount, mesh.baseVertex, mayRecord);
}

bool PcRenderContext::DrawMeshRange(PcRenderContext* context, const IndexGroup& range,
                                    std::uint32_t vertexCount, std::int32_t baseVertex, bool mayRecord) {
    if (range.triangles == 0)
        return true;
    if (!range.indexBuffer)
        return false;
    // Uploaded before the buffer is read on the next line, so the device gets the current indices.
    range.indexBuffer->Upload();
    DeviceState::SetIndices(context->device, range.indexBuffer->buffer);
    const std::uint32_t vertices = std::min(vertexCount, BoundVertexCount(context));
    // A recorded draw counts as done and is not issued here.
    if (mayRecord && RecordMeshDraw(context, range, baseVertex, vertices))
        return true;
    return SUCCEEDED(
        DeviceState::DrawIndexedTriangles(context->device, baseVertex, 0, vertices, 0, range.triangles));
}

bool PcRenderContext::DrawMeshPartitions(PcRenderContext* context, const IndexGroup& range,
                                         std::uint32_t vertexCount, std::int32_t baseVertex, bool mayRecord) {
    if (range.children.empty())
        return range.triangles == 0 || DrawMeshRange(context, range, vertexCount, baseVertex, mayRecord);
    VertexShaderGenerator& generator = context->vertexShaders;
    const std::uint32_t limit = std::min(context->skinningMatrixLimit, MaxPaletteBones);
    bool ok = true;
    std::array<Float4, 3 * MaxPaletteBones> rows;
    for (std::size_t i = 0; i < range.children.size(); ++i) {
        // The first null or empty partition ends the list; those after it are not looked at.
        const IndexGroup* partition = range.children[i];
        if (!partition || partition->triangles == 0)
            break;
        static const std::vector<std::uint16_t> noBones;
        const std::vector<std::uint16_t>& bones =
            i < range.extraArrays.size() ? range.extraArrays[i] : noBones;
        if (bones.size() > limit)
            continue;
        bool inPalette = true;
        for (std::size_t k = 0; k < bones.size() && inPalette; ++k) {
            // An entry is the row where a bone starts, not a bone number. Entries 6 and 0 put
            // palette rows 6-8 into c47-c49 and rows 0-2 into c50-c52.
            if (bones[k] + 3u > generator.bonePalette.size()) {
                inPalette = false;
                break;
            }
            for (std::uint32_t r = 0; r < 3; ++r)
                rows[3 * k + r] = generator.bonePalette[bones[k] + r];
        }
        if (!inPalette)
            continue;
        const auto count = static_cast<std::uint32_t>(bones.size());
        if (count)
            DeviceState::SetVertexShaderConstantF(context->device, PaletteRegister, rows[0].data(),
                                                  3 * count);
        generator.boneCount = count;
        // The draw stands before ok in the expression, so one failure does not stop the later
        // partitions.
        ok = DrawMeshRange(context, *partition, vertexCount, baseVertex, mayRecord) && ok;
    }
    return ok;
}

} // namespace vur::render
