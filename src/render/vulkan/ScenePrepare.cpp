/*
 * Validates a frame and turns it into the arrays the GPU reads, without making any graphics calls.
 * BuildSceneRecords is the driver: it runs the range checks, builds the light sets, then walks the
 * batches once for ordinary draw records and, if some material is per-pixel, a second time for
 * extra records appended behind them. Both walks go through ForEachBatch, so a batch's position in
 * the walk is the shared key between the ordinary records and perPixelDrawIndex. Faults travel
 * back as message strings, null meaning success, and the first one stops the work.
 */
#include "render/vulkan/ScenePrepare.h"

#include "core/math/Matrix4.h"
#include "render/SceneFrameCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace Engine::Render::Vulkan::Scene {
namespace {

constexpr std::uint64_t PrepareMax32 = 0xFFFFFFFFull;
constexpr std::uint32_t QuadIndices = 6;

// The sum is taken in 64 bits: first 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass.
// An empty range may start exactly at size.
bool PrepareRangeInside(std::uint32_t first, std::uint32_t count, std::uint64_t size) {
    return static_cast<std::uint64_t>(first) + count <= size;
}

// Returns a borrowed pointer, null for a negative or too large position and also for an empty
// slot, so callers test it before use.
const SceneGeometry* PrepareGeometryAt(const SceneFrame& frame, std::int32_t geometry) {
    if (geometry < 0 || static_cast<std::size_t>(geometry) >= frame.geometries.size())
        return nullptr;
    return frame.geometries[static_cast<std::size_t>(geometry)].get();
}

// A per-pixel range: the frame's per-pixel triangles or a cached geometry that has per-pixel data.
bool PerPixelRangeValid(const SceneFrame& frame, const DrawItem& batch) {
    // Unlike IndexRangeValid, an empty range is refused here.
    const std::uint32_t count = batch.tangentIndexCount;
    if (count == 0 || count % 3 != 0)
        return false;
    if (batch.tangentGeometry == FrameTriangles)
        return PrepareRangeInside(batch.tangentFirstIndex, count, frame.tangentIndices.size());
    const SceneGeometry* mesh = PrepareGeometryAt(frame, batch.tangentGeometry);
    // A cached mesh's per-pixel range is measured against its ordinary index list; tangentVertices
    // only has to be present.
    return mesh && !mesh->tangentVertices.empty() &&
           PrepareRangeInside(batch.tangentFirstIndex, count, mesh->indices.size());
}

// Only ever raises perPixel, never lowers it, so one flag can gather the answer over all
// materials; the caller clears it first.
const char* MaterialFault(const MaterialRecord& m, bool& perPixel) {
    if (m.blendIndex > MaxBlendIndex || m.passClass > MaxPassClass || m.colourMode > MaxColourMode ||
        m.passKind > MaxPassKind)
        return "A material record's field lies outside its range";
    if (!IsPerPixelTechnique(m.passKind))
        return nullptr;
    if (m.projectorTexture.data == nullptr)
        return "A per-pixel material has no normal map";
    // The lights used must fit in four slots: firstLight 3 with one light ends at 4 and passes,
    // with two it ends at 5 and is refused.
    if (m.lightCount < 1 || m.lightCount > 2 || m.firstLight > 3 || m.firstLight + m.lightCount > 4 ||
        m.specularLevel > 7)
        return "A per-pixel material's lights or specular row lie outside their ranges";
    perPixel = true;
    return nullptr;
}

bool LightSetPositionValid(std::uint32_t position, std::size_t count) {
    return position == NoScenePosition || position < count;
}

// Has to pass before UsesPerPixel sees the batch, since that function indexes the materials
// without a bounds check. The material range is tested ahead of the opaque loop for the same
// reason.
const char* BatchFault(const SceneFrame& frame, const DrawItem& batch, bool opaque) {
    if (!IndexRangeValid(frame, batch.geometry, batch.firstIndex, batch.indexCount))
        return "A batch's index range lies outside its geometry";
    if (batch.materialCount == 0)
        return "A batch has no material records";
    if (!PrepareRangeInside(batch.firstMaterial, batch.materialCount, frame.materials.size()))
        return "A batch's material records lie outside the materials";
    if (!LightSetPositionValid(batch.lightSet, frame.lightSets.size()) ||
        !LightSetPositionValid(batch.pixelLightSet, frame.lightSets.size()))
        return "A batch names a light set that does not exist";
    if (opaque)
        for (std::uint32_t i = 0; i < batch.materialCount; ++i) {
            const MaterialRecord& m = frame.materials[batch.firstMaterial + i];
            if (m.blendIndex != 0 || m.depthWrite == 0 || m.passClass > 1)
                return "An opaque batch has a blended, depth-unwritten or partial-write material";
        }
    return nullptr;
}

// One per-pixel material is enough to give the whole batch a second draw record.
bool UsesPerPixel(const SceneFrame& frame, const DrawItem& batch) {
    for (std::uint32_t i = 0; i < batch.materialCount; ++i)
        if (IsPerPixelTechnique(frame.materials[batch.firstMaterial + i].passKind))
            return true;
    return false;
}

// The list order fixes the record order: opaque, items, halo, late. Changing it renumbers every
// draw record. The visitor's second argument is true only for the opaque list.
template <typename Visit> const char* ForEachBatch(const SceneFrame& frame, Visit&& visit) {
    for (const std::vector<DrawItem>* list : {&frame.opaqueItems, &frame.items, &frame.haloItems, &frame.lateItems})
        for (const DrawItem& batch : *list)
            if (const char* fault = visit(batch, list == &frame.opaqueItems))
                return fault;
    return nullptr;
}

void CopyRow(float (&to)[4], const float* from, float w) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = w;
}

} // namespace

bool IndexRangeValid(const SceneFrame& frame, std::int32_t geometry, std::uint32_t first, std::uint32_t count) {
    // Quads are counted as six indices each and must be taken whole. With 5 quads the limit is 30,
    // so first 12 and count 18 just fit, while first 3 is refused.
    if (geometry == FrameQuads)
        return first % QuadIndices == 0 && count % QuadIndices == 0 &&
               PrepareRangeInside(first, count, QuadIndices * static_cast<std::uint64_t>(frame.quads.size()));
    if (count % 3 != 0)
        return false;
    if (geometry == FrameTriangles)
        return PrepareRangeInside(first, count, frame.indices.size());
    const SceneGeometry* mesh = PrepareGeometryAt(frame, geometry);
    return mesh && PrepareRangeInside(first, count, mesh->indices.size());
}

// The same batch yields its ordinary or its per-pixel record depending on perPixel, which selects
// the light set and projection offsets. previous may be null and serves only to save a matrix
// inversion.
void BuildDrawData(const DrawItem& batch, bool perPixel, const DrawData* previous, DrawData& out) {
    out = DrawData{};
    std::memcpy(out.objectToWorld, batch.objectToWorld, sizeof out.objectToWorld);
    std::memcpy(out.normalToUv, batch.normalToUv, sizeof out.normalToUv);

    const FogRecord& fog = batch.fog;
    if (fog.enabled && std::isfinite(fog.start) && std::isfinite(fog.end) && std::isfinite(fog.maximum) &&
        fog.maximum > 0.0f) {
        // The lowest colour byte goes to component 0: 0x0080FF gives 1.0, about 0.502 and 0.
        out.fogColorDensity[0] = static_cast<float>(fog.colour & 0xFFu) / 255.0f;
        out.fogColorDensity[1] = static_cast<float>((fog.colour >> 8) & 0xFFu) / 255.0f;
        out.fogColorDensity[2] = static_cast<float>((fog.colour >> 16) & 0xFFu) / 255.0f;
        out.fogColorDensity[3] = fog.maximum;
        // Stored so that the fog ramp needs no division: start 10 and end 60 give 0.02. Equal ends
        // give 0, as does a difference so small that its reciprocal overflows.
        const float scale = fog.end == fog.start ? 0.0f : 1.0f / (fog.end - fog.start);
        out.fogRange[0] = fog.start;
        out.fogRange[1] = fog.end;
        out.fogRange[2] = std::isfinite(scale) ? scale : 0.0f;
    }

    // Normals depend only on objectToWorld, so neighbouring batches with an equal matrix share the
    // result.
    if (previous && Math::MatricesEqual(previous->objectToWorld, batch.objectToWorld)) {
        std::memcpy(out.normalToWorld, previous->normalToWorld, sizeof out.normalToWorld);
    } else {
        // Only the upper 3x3 is inverted, leaving translation out. Writing the inverse transposed
        // keeps normals perpendicular under uneven scaling. A matrix that can't be inverted leaves
        // normalToWorld as DrawData{} set it.
        Math::Matrix4 basis = Math::Matrix4::Identity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                basis.m[r][c] = batch.objectToWorld[r][c];
        Math::Matrix4 inverse;
        if (Math::TryInvertMatrix4(inverse, basis))
            for (int k = 0; k < 3; ++k)
                for (int r = 0; r < 3; ++r)
                    out.normalToWorld[k][r] = inverse.m[r][k];
    }

    // A batch without a light set (none + 1 wraps to 0) draws with the empty set.
    out.lightSet = (perPixel ? batch.pixelLightSet : batch.lightSet) + 1u;
    out.normalizeTangentBasis = batch.normalizeTangentBasis ? 1.0f : 0.0f;
    out.firstProjectionVertex = perPixel ? batch.tangentFirstProjectionVertex : batch.firstProjectionVertex;
    out.firstProjectionInput = perPixel ? batch.tangentFirstProjectionInput : batch.firstProjectionInput;
    CopyRow(out.cameraPosition, batch.cameraPosition, 0.0f);
    out.firstSkinBone = batch.firstSkinBone;
}

void BuildLightSets(const SceneFrame& frame, std::vector<LightSet>& out) {
    out.clear();
    // Set 0 is the empty one, so the frame's set n lands at n + 1, matching the offset
    // BuildDrawData applies.
    out.emplace_back();
    for (const LightSetRecord& record : frame.lightSets) {
        LightSet& set = out.emplace_back();
        // Surplus lights are dropped, and the clamped count is the one stored, so it never exceeds
        // the lights filled in.
        const std::uint32_t count = std::min(record.lightCount, LightsPerSet);
        CopyRow(set.ambientCount, record.ambient, static_cast<float>(count));
        set.lightingEnabled = record.lightingEnabled ? 1.0f : 0.0f;
        for (std::uint32_t i = 0; i < count; ++i) {
            const SceneLight& from = record.lights[i];
            Light& light = set.lights[i];
            CopyRow(light.positionRange, from.position, from.innerRange);
            CopyRow(light.directionRange, from.direction, from.outerRange);
            CopyRow(light.colorType, from.colour, static_cast<float>(from.type));
            light.cone[0] = from.innerConeCosine;
            light.cone[1] = from.outerConeCosine;
            CopyRow(light.specularColor, from.specularColour, 0.0f);
        }
    }
}

// Use records only when the result is null; after a fault they may be half rebuilt or still hold
// an earlier frame's content.
const char* BuildSceneRecords(const SceneFrame& frame, std::uint64_t maxStorageBufferRange,
                              PreparedRecords& records) {
    if (frame.width == 0 || frame.height == 0)
        return "The scene frame has no size";
    const std::uint64_t batches =
        frame.opaqueItems.size() + frame.items.size() + frame.haloItems.size() + frame.lateItems.size();
    // Checked before anything is built, and by division so that no product can overflow. Per-pixel
    // records aren't known yet, so the total is tested again at the end.
    if (batches > maxStorageBufferRange / sizeof(DrawData))
        return "The scene frame holds more batches than the device's storage buffers take";
    if (const char* fault = FindSceneFrameFault(frame))
        return fault;

    for (const ShadowCasterDraw& caster : frame.shadowCasters)
        if (!IndexRangeValid(frame, caster.geometry, caster.firstIndex, caster.indexCount))
            return "A shadow caster's index range lies outside its geometry";
    // The range checks only prove that positions lie within the index list; this proves the values
    // stored there.
    for (const std::uint32_t index : frame.indices)
        if (index >= frame.vertices.size())
            return "A scene index names no vertex";

    records.perPixelItems = false;
    for (const MaterialRecord& m : frame.materials)
        if (const char* fault = MaterialFault(m, records.perPixelItems))
            return fault;

    BuildLightSets(frame, records.lightSets);

    records.drawData.clear();
    const char* fault = ForEachBatch(frame, [&](const DrawItem& batch, bool opaque) -> const char* {
        if (const char* batchFault = BatchFault(frame, batch, opaque))
            return batchFault;
        // The new record is appended before the previous one's address is taken, because growing
        // the vector may move its elements.
        DrawData& data = records.drawData.emplace_back();
        const std::size_t count = records.drawData.size();
        BuildDrawData(batch, false, count > 1 ? &records.drawData[count - 2] : nullptr, data);
        return nullptr;
    });
    if (fault)
        return fault;

    records.perPixelDrawIndex.clear();
    if (records.perPixelItems) {
        fault = ForEachBatch(frame, [&](const DrawItem& batch, bool) -> const char* {
            // Every batch gets an entry, -1 for no per-pixel record, to keep positions aligned.
            // With three batches of which the second is per-pixel, the result is -1, 3, -1 and
            // drawData holds four records.
            records.perPixelDrawIndex.push_back(-1);
            if (!UsesPerPixel(frame, batch))
                return nullptr;
            if (!PerPixelRangeValid(frame, batch))
                return "A per-pixel batch's index range lies outside its per-pixel geometry";
            records.perPixelDrawIndex.back() = static_cast<std::int32_t>(records.drawData.size());
            DrawData& data = records.drawData.emplace_back();
            // A previous record always exists, as the first walk added one per batch. It may
            // belong to another batch, which is harmless because the matrices are compared before
            // reuse.
            BuildDrawData(batch, true, &records.drawData[records.drawData.size() - 2], data);
            return nullptr;
        });
        if (fault)
            return fault;
    }

    // The two row arrays are limited separately, so testing the longer one covers both.
    const std::uint64_t rows = std::max(frame.projectionInputs.size(), frame.skinRows.size());
    if (records.drawData.size() > maxStorageBufferRange / sizeof(DrawData) ||
        records.lightSets.size() > maxStorageBufferRange / sizeof(LightSet) ||
        rows > maxStorageBufferRange / sizeof(Row4) || records.drawData.size() > PrepareMax32)
        return "The scene frame's records exceed the device's storage buffers";
    return nullptr;
}

} // namespace Engine::Render::Vulkan::Scene
