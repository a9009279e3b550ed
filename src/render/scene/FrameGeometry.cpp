#include "render/scene/FrameGeometry.h"

#include "core/config/Settings.h"
#include "render/BlendModeDecode.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/PackedColor.h"

#include <algorithm>

namespace Engine::Render {
namespace {

constexpr std::uint32_t NoUvIndex = 0xFFFFFFFFu;

// One entry per vertex of the mesh being appended; its storage only grows.
std::vector<std::uint32_t> uvIndexScratch;

void SetItemMatrices(DrawItem& item, const DrawPlacement& placement) {
    Math::Matrix4 world;
    Math::Transform::ToScaledMatrix4(world, placement.transform, placement.flags);
    Math::Matrix4 clip;
    Math::Multiply4x4(clip, world, placement.viewProjection);
    std::copy(&world.m[0][0], &world.m[0][0] + 16, &item.objectToWorld[0][0]);
    std::copy(&clip.m[0][0], &clip.m[0][0] + 16, &item.objectToClip[0][0]);
}

// Matrices, no culling, records without the world's vertex lighting and the current world's fog.
void PrepareFrameItem(DrawItem& item, const DrawPlacement& placement, SceneFrame& frame) {
    SetItemMatrices(item, placement);
    item.cullMode = 0;
    for (std::uint32_t i = 0; i < item.materialCount; ++i)
        frame.materials[item.firstMaterial + i].litFlag = 0;
    CopyFogRecordIf(item.fog, FindFogRecord(nullptr), Config::CurrentSettings().video.fogEnabled);
}

// Texture coordinate uv of the table, (0, 0) past its end.
void SetMeshUv(SceneVertex& out, const NodeGeometry& g, std::uint32_t uv) {
    if (2 * std::size_t{uv} + 1 < g.uvs.size()) {
        out.uv[0] = g.uvs[2 * uv];
        out.uv[1] = g.uvs[2 * uv + 1];
    } else {
        out.uv[0] = out.uv[1] = 0.0f;
    }
}

void FillMeshVertex(SceneVertex& out, const NodeGeometry& g, std::uint32_t v) {
    out.position[0] = g.positions[3 * v];
    out.position[1] = g.positions[3 * v + 1];
    out.position[2] = g.positions[3 * v + 2];
    SetMeshUv(out, g, v);
    std::uint32_t colour = NeutralSceneColour;
    if (v < g.colours.size())
        colour = g.flag ? g.colours[v] : SwapRedBlue(g.colours[v]);
    out.colour = colour;
    if (3 * std::size_t{v} + 2 < g.normals.size()) {
        out.normal[0] = g.normals[3 * v];
        out.normal[1] = g.normals[3 * v + 1];
        out.normal[2] = g.normals[3 * v + 2];
    } else {
        out.normal[0] = out.normal[1] = out.normal[2] = 0.0f;
    }
    out.secondColour = colour;
    out.thirdColour = colour ^ 0x808080u;
    out.skin = SkinInfluences{};
}

// The corners of AppendMesh that write a vertex: the first use of a vertex whose UV index differs from
// its own index (rewritten in place), or a use with another UV index than the kept one (a copy appended).
// Kept out of line so that the common corner stays a few instructions.
[[gnu::noinline]] std::uint32_t RareUvCorner(SceneFrame& frame, const NodeGeometry& geometry, std::uint32_t base,
                                             std::uint32_t v, std::uint32_t u, bool firstUse) {
    if (firstUse) {
        SetMeshUv(frame.vertices[base + v], geometry, u);
        return base + v;
    }
    SceneVertex copy = frame.vertices[base + v];
    SetMeshUv(copy, geometry, u);
    frame.vertices.push_back(copy);
    return static_cast<std::uint32_t>(frame.vertices.size() - 1);
}

// An item over the records appended since firstMaterial.
DrawItem ItemOverNewRecords(const SceneFrame& frame, std::size_t firstMaterial) {
    DrawItem item;
    item.firstMaterial = static_cast<std::uint32_t>(firstMaterial);
    item.materialCount = static_cast<std::uint32_t>(frame.materials.size() - firstMaterial);
    return item;
}

// Appends the geometry with an item over the new records; the records go again when nothing is drawn.
void AppendOverNewRecords(const NodeGeometry& geometry, const DrawPlacement& placement, SceneFrame& frame,
                          std::size_t firstMaterial) {
    DrawItem item = ItemOverNewRecords(frame, firstMaterial);
    const std::size_t items = frame.items.size();
    AppendMesh(geometry, placement, frame, item);
    if (frame.items.size() == items)
        frame.materials.resize(firstMaterial);
}

DrawPlacement ScreenPlacement(const SceneFrame& frame) {
    DrawPlacement placement;
    placement.viewProjection = PixelToClip(frame.width, frame.height);
    return placement;
}

} // namespace

Math::Matrix4 PixelToClip(std::uint32_t width, std::uint32_t height) {
    Math::Matrix4 m;
    m.m[0][0] = width ? 2.0f / static_cast<float>(width) : 0.0f;
    m.m[1][1] = height ? 2.0f / static_cast<float>(height) : 0.0f;
    m.m[2][2] = 1.0f;
    m.m[3][0] = -1.0f;
    m.m[3][1] = -1.0f;
    m.m[3][3] = 1.0f;
    return m;
}

void AppendMesh(const NodeGeometry& geometry, const DrawPlacement& placement, SceneFrame& frame, DrawItem& item) {
    if (geometry.indices.empty() || item.materialCount == 0)
        return;
    PrepareFrameItem(item, placement, frame);

    const std::uint32_t n = static_cast<std::uint32_t>(geometry.positions.size() / 3);
    const std::uint32_t base = static_cast<std::uint32_t>(frame.vertices.size());
    frame.vertices.resize(base + std::size_t{n});
    SceneVertex* vertices = frame.vertices.data() + base;
    if (geometry.uvs.size() >= 2 * std::size_t{n} && geometry.colours.size() >= n &&
        geometry.normals.size() >= 3 * std::size_t{n}) {
        // Every list complete: no per-vertex checks.
        const float* p = geometry.positions.data();
        const float* t = geometry.uvs.data();
        const float* nr = geometry.normals.data();
        const std::uint32_t* c = geometry.colours.data();
        const bool swap = geometry.flag == 0;
        for (std::uint32_t v = 0; v < n; ++v, p += 3, t += 2, nr += 3) {
            SceneVertex& out = vertices[v];
            out.position[0] = p[0];
            out.position[1] = p[1];
            out.position[2] = p[2];
            out.uv[0] = t[0];
            out.uv[1] = t[1];
            const std::uint32_t colour = swap ? SwapRedBlue(c[v]) : c[v];
            out.colour = colour;
            out.normal[0] = nr[0];
            out.normal[1] = nr[1];
            out.normal[2] = nr[2];
            out.secondColour = colour;
            out.thirdColour = colour ^ 0x808080u;
            out.skin = SkinInfluences{};
        }
    } else {
        for (std::uint32_t v = 0; v < n; ++v)
            FillMeshVertex(vertices[v], geometry, v);
    }

    const bool remap = !geometry.uvIndices.empty();
    if (remap)
        uvIndexScratch.assign(n, NoUvIndex);
    const std::size_t firstIndex = frame.indices.size();
    item.firstIndex = static_cast<std::uint32_t>(firstIndex);
    // Room for every index at once, written in place and cut back to what was written.
    frame.indices.resize(firstIndex + geometry.indices.size() / 3 * 3);
    std::uint32_t* out = frame.indices.data() + firstIndex;
    const std::size_t triangles = geometry.indices.size() / 3;
    const std::uint16_t* tri = geometry.indices.data();
    const std::uint16_t* uvIndices = geometry.uvIndices.data();
    const std::size_t uvIndexCount = geometry.uvIndices.size();
    std::uint32_t* scratch = uvIndexScratch.data();
    for (std::size_t k = 0; k < triangles; ++k, tri += 3) {
        if (tri[0] >= n || tri[1] >= n || tri[2] >= n)
            continue;
        if (!remap) {
            out[0] = base + tri[0];
            out[1] = base + tri[1];
            out[2] = base + tri[2];
            out += 3;
            continue;
        }
        for (std::size_t corner = 0; corner < 3; ++corner) {
            const std::uint32_t v = tri[corner];
            const std::size_t at = 3 * k + corner;
            const std::uint32_t u = at < uvIndexCount ? uvIndices[at] : v;
            // The first use of a vertex keeps its UV index; the choice is made without a branch, as
            // nearly every corner then finds the index it keeps.
            const std::uint32_t previous = scratch[v];
            const std::uint32_t kept = previous == NoUvIndex ? u : previous;
            scratch[v] = kept;
            if ((kept == u) & !((previous == NoUvIndex) & (u != v))) [[likely]]
                *out++ = base + v;
            else
                *out++ = RareUvCorner(frame, geometry, base, v, u, kept == u);
        }
    }
    frame.indices.resize(static_cast<std::size_t>(out - frame.indices.data()));
    item.indexCount = static_cast<std::uint32_t>(frame.indices.size()) - item.firstIndex;
    if (item.indexCount != 0)
        frame.items.push_back(item);
}

void AppendMaterialMesh(const NodeGeometry& geometry, Material* material, const DrawPlacement& placement,
                        SceneFrame& frame, bool force, const ObjectDrawOptions& options) {
    const std::size_t first = frame.materials.size();
    ExpandMaterialPasses(material, false, frame.materials, nullptr, force, options);
    AppendOverNewRecords(geometry, placement, frame, first);
}

void AppendQuads(const BillboardQuad* quads, std::uint32_t count, Material* material,
                 const DrawPlacement& placement, SceneFrame& frame) {
    if (count == 0 || !quads)
        return;
    const std::size_t first = frame.materials.size();
    ExpandMaterialPasses(material, false, frame.materials, nullptr, false, ObjectDrawOptions{});
    DrawItem item = ItemOverNewRecords(frame, first);
    PrepareFrameItem(item, placement, frame);
    item.geometry = FrameQuads;
    item.firstIndex = static_cast<std::uint32_t>(6 * frame.quads.size());
    item.indexCount = 6 * count;
    frame.quads.insert(frame.quads.end(), quads, quads + count);
    frame.items.push_back(item);
}

void DrawScreenMaterial(const NodeGeometry& geometry, Material* layers, SceneFrame& frame,
                        const std::uint8_t* layerAlphas, std::size_t layerAlphaCount) {
    if (geometry.indices.empty())
        return;
    const std::size_t first = frame.materials.size();
    if (!layers || layers->layers.empty()) {
        MaterialRecord& r = frame.materials.emplace_back();
        r.colourMode = 3;
        r.constantColour = 0xFF000000u;
        AppendOverNewRecords(geometry, ScreenPlacement(frame), frame, first);
        return;
    }
    const MaterialPassSettings settings = CurrentMaterialPassSettings();
    const int game = settings.gameIndex;
    const std::vector<MaterialLayer>& list = layers->layers;
    for (std::size_t j = 0; j < list.size(); ++j) {
        const MaterialLayer& layer = list[j];
        const std::uint32_t flags = layer.layerFlags;
        if ((flags & 0x800) || (layer.extraFlags & 0x10000) || (game == 2 && ((flags >> 20) & 15) == 6))
            continue;
        const BlendMode blend = DecodeBlendMode(game, flags);
        if (!blend.valid)
            continue;
        MaterialRecord r;
        r.blendIndex = blend.mode;
        r.renderSwitch1 = flags & 0x1;
        r.renderSwitch2 = (flags >> 1) & 0x1;
        r.linearFilter = (flags >> 2) & 0x1;
        r.alphaTestKind = (flags & 0x10) ? ((flags & 0x80) ? 2 : 1) : 0;
        r.alpha = layer.alpha / 255.0f;
        if (flags & 0x400) {
            const std::uint32_t value = j < layerAlphaCount && layerAlphas ? layerAlphas[j]
                                                                           : (layer.extraFlags >> 8) & 0xFF;
            r.alphaOverride = value / 255.0f;
        }
        switch ((flags >> 13) & 7) {
        case 1:
        case 7:
            r.colourMode = 3;
            r.constantColour = 0xFF000000u;
            break;
        case 4:
            r.colourMode = 3;
            r.constantColour = 0xFF808080u;
            break;
        case 2:
            r.colourMode = 3;
            r.constantColour = SwapRedBlue(layers->colour) | 0xFF000000u;
            break;
        case 5:
            r.colourMode = 2;
            break;
        default:
            r.colourMode = 1;
            break;
        }
        MaterialLayer& mutableLayer = layers->layers[j];
        if (UvAnimation::IsActive(mutableLayer.uv)) {
            UvAnimation::ComputeMatrix(mutableLayer.uv, r.uvMatrix, 0.0f, 0.0f);
            r.uvAnimated = 1;
        }
        BindTextureKey(r.texture, r.colourScale, layer.textureKey);
        const std::uint32_t c = game == 0 && (flags & 0x28) ? 1 : 0;
        r.passClass = (flags & 0x140) ? 3 - c : c;
        if (r.passClass != 3)
            frame.materials.push_back(r);

        const MaterialLayer* next = j + 1 < list.size() ? &list[j + 1] : nullptr;
        const bool consumed = next && ((next->layerFlags & 0x1000) || (next->extraFlags & 0x10000));
        const std::uint32_t secondFlags = consumed ? next->layerFlags : flags;
        if (secondFlags & 0x100) {
            MaterialRecord second = r;
            second.passClass = c;
            second.alphaTestKind = 0;
            if (consumed) {
                BindTextureKey(second.texture, second.colourScale, next->textureKey);
                second.alpha = next->alpha / 255.0f;
            }
            frame.materials.push_back(second);
        }
        if (consumed)
            ++j;
    }
    AppendOverNewRecords(geometry, ScreenPlacement(frame), frame, first);
}

void DrawScreenTextured(const NodeGeometry& geometry, const TextureBinding& texture, SceneFrame& frame) {
    if (!texture.data)
        return;
    const std::size_t first = frame.materials.size();
    MaterialRecord& r = frame.materials.emplace_back();
    r.texture = texture;
    r.depthWrite = 0;
    r.colourScale = 2.0f;
    AppendOverNewRecords(geometry, ScreenPlacement(frame), frame, first);
}

void DrawScreenFlat(const std::vector<float>& positions, const std::vector<std::uint16_t>& indices,
                    std::uint32_t colour, bool rendererOrder, SceneFrame& frame) {
    static NodeGeometry flat; // reused: its lists only grow
    NodeGeometry::Clear(flat);
    flat.positions = positions;
    flat.indices = indices;
    flat.colours.assign(positions.size() / 3, colour);
    flat.flag = rendererOrder ? 1 : 0;
    const std::size_t first = frame.materials.size();
    MaterialRecord& r = frame.materials.emplace_back();
    r.depthWrite = 0;
    AppendOverNewRecords(flat, ScreenPlacement(frame), frame, first);
}

void DuplicateCutoutRecords(SceneFrame& frame, const DrawItem& item) {
    const DrawItem source = item; // the item may live in the list appended to
    for (std::uint32_t i = 0; i < source.materialCount; ++i) {
        const std::size_t at = std::size_t{source.firstMaterial} + i;
        if (at >= frame.materials.size() || !frame.materials[at].cutout)
            continue;
        MaterialRecord copy = frame.materials[at];
        copy.cutout = 0;
        copy.depthWrite = 0;
        copy.depthBias = 0.0f;
        copy.blendIndex = 0;
        copy.passClass = 2;
        DrawItem single = source;
        single.firstMaterial = static_cast<std::uint32_t>(frame.materials.size());
        single.materialCount = 1;
        frame.materials.push_back(copy);
        frame.items.push_back(single);
    }
}

} // namespace Engine::Render
