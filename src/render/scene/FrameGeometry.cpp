/*
 * Turns meshes, quads and screen layers into draw items of the scene frame. Material records are
 * appended first, then the vertices and indices, and last the item that refers to them by
 * position. An item covers one unbroken run of records, so the records of one draw must sit at the
 * end of the list until its item is made. The screen functions place pixel coordinates through
 * PixelToClip and share the same path into AppendMesh.
 */
#include "render/scene/FrameGeometry.h"

#include "core/config/Settings.h"
#include "render/BlendModeDecode.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/FrameGeometryMesh.h"
#include "render/scene/PackedColor.h"

#include <algorithm>

namespace Engine::Render {
namespace {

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
    // Works on records already in the frame, so the item's range has to be set before this call.
    // The fog below is that of the selected volume, which UpdateFogVolumes must have chosen by
    // then.
    for (std::uint32_t i = 0; i < item.materialCount; ++i)
        frame.materials[item.firstMaterial + i].litFlag = 0;
    CopyFogRecordIf(item.fog, FindFogRecord(nullptr), Config::CurrentSettings().video.fogEnabled);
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
    // AppendMesh returns no result, so a grown item list is the sign that something was drawn.
    // Dropping the records by resizing is correct only while they are the last in the list.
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

// Maps pixel 0 to -1 and the full size to 1 on both axes: at width 800, x = 400 becomes 400 * 2 /
// 800 - 1 = 0. The offset sits in the fourth row, as row vectors need. A zero size gives scale 0
// instead of a division by zero.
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

    // Taken before the vertices are appended, since it is the place of this mesh's first vertex in
    // the shared list.
    const std::uint32_t base = static_cast<std::uint32_t>(frame.vertices.size());
    AppendMeshVertices(geometry, frame.vertices);
    item.firstIndex = static_cast<std::uint32_t>(frame.indices.size());
    AppendMeshIndices(geometry, base, frame);
    // Counted from what was really added; with no indices the item is not pushed, though the
    // vertices stay in the frame.
    item.indexCount = static_cast<std::uint32_t>(frame.indices.size()) - item.firstIndex;
    if (item.indexCount != 0)
        frame.items.push_back(item);
}

// When the material expands to no records, AppendMesh sees a count of 0 and nothing is drawn.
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
    // Each quad stands for six indices, and the start has to be computed before the insert: with
    // 10 quads stored, 3 more give first index 60 and count 18.
    item.firstIndex = static_cast<std::uint32_t>(6 * frame.quads.size());
    item.indexCount = 6 * count;
    frame.quads.insert(frame.quads.end(), quads, quads + count);
    frame.items.push_back(item);
}

void DrawScreenMaterial(const NodeGeometry& geometry, Material* layers, SceneFrame& frame,
                        const std::uint8_t* layerAlphas, std::size_t layerAlphaCount,
                        std::span<const NodeGeometry* const> layerGeometry) {
    if (geometry.indices.empty())
        return;
    const std::size_t first = frame.materials.size();
    // Without layers the geometry is still drawn, with a single constant-colour record.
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
    // With geometry of its own for some layers, each layer (with the one it takes along) is an item of
    // its own over its geometry; otherwise one item draws every layer's records.
    const bool perLayer = !layerGeometry.empty();
    for (std::size_t j = 0; j < list.size(); ++j) {
        const MaterialLayer& layer = list[j];
        const std::size_t unitFirst = frame.materials.size();
        const NodeGeometry* own = perLayer && j < layerGeometry.size() ? layerGeometry[j] : nullptr;
        const std::uint32_t flags = layer.layerFlags;
        // Skipped layers never reach the pairing below, so they take no follower along. A follower
        // marked by 0x1000 alone is then drawn as a layer of its own, while one marked by 0x10000
        // is skipped here too.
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
        // Bit 0x80 matters only together with 0x10: 0x90 gives 2, 0x10 gives 1 and 0x80 alone
        // gives 0.
        r.alphaTestKind = (flags & 0x10) ? ((flags & 0x80) ? 2 : 1) : 0;
        r.alpha = layer.alpha / 255.0f;
        if (flags & 0x400) {
            // The given alphas are indexed by place in the whole layer list, skipped and
            // taken-along layers included. Past their end, the second byte of extraFlags is used.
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
            // The material's own alpha is overridden with 0xFF; only its colour is used, with red
            // and blue swapped.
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
        // Class 3 means that the first record is not drawn. Flags 0x100 outside game 0 give c = 0
        // and class 3, leaving only the second record, of class 0. Flags 0x108 in game 0 give c =
        // 1, so a record of class 2 is followed by one of class 1.
        r.passClass = (flags & 0x140) ? 3 - c : c;
        if (r.passClass != 3)
            frame.materials.push_back(r);

        const MaterialLayer* next = j + 1 < list.size() ? &list[j + 1] : nullptr;
        // The next layer can be taken along as the second half of this one; its flags then decide
        // whether a second record is made.
        const bool consumed = next && ((next->layerFlags & 0x1000) || (next->extraFlags & 0x10000));
        const std::uint32_t secondFlags = consumed ? next->layerFlags : flags;
        if (secondFlags & 0x100) {
            // Starts from r even when r itself was not pushed, so blend, colour and texture
            // movement come from this layer; a taken-along layer replaces only texture and alpha.
            MaterialRecord second = r;
            second.passClass = c;
            second.alphaTestKind = 0;
            if (consumed) {
                BindTextureKey(second.texture, second.colourScale, next->textureKey);
                second.alpha = next->alpha / 255.0f;
            }
            frame.materials.push_back(second);
        }
        // Steps over the taken-along layer whether or not it gave a record, so that it is not
        // drawn again.
        if (consumed)
            ++j;
        // Must happen before the next layer adds records, or they would fall into this item's
        // range. A layer without geometry of its own uses the shared one.
        if (perLayer && frame.materials.size() > unitFirst)
            AppendOverNewRecords(own ? *own : geometry, ScreenPlacement(frame), frame, unitFirst);
    }
    if (!perLayer)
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
    // One buffer serves all calls, so two calls must not overlap; AppendMesh has copied its
    // contents into the frame by the time this returns.
    static NodeGeometry flat; // reused: its lists only grow
    NodeGeometry::Clear(flat);
    flat.positions = positions;
    flat.indices = indices;
    // One colour per vertex, with three floats to a position: 12 floats give 4 colours.
    flat.colours.assign(positions.size() / 3, colour);
    flat.flag = rendererOrder ? 1 : 0;
    const std::size_t first = frame.materials.size();
    MaterialRecord& r = frame.materials.emplace_back();
    r.depthWrite = 0;
    AppendOverNewRecords(flat, ScreenPlacement(frame), frame, first);
}

// Gives each cutout record of the item a second draw over the same indices, as an item with a
// single record. If record 5 of 4 to 6 is a cutout and the frame holds 20 records, the copy
// becomes record 20 and the new item covers just that one.
void DuplicateCutoutRecords(SceneFrame& frame, const DrawItem& item) {
    const DrawItem source = item; // the item may live in the list appended to
    for (std::uint32_t i = 0; i < source.materialCount; ++i) {
        const std::size_t at = std::size_t{source.firstMaterial} + i;
        if (at >= frame.materials.size() || !frame.materials[at].cutout)
            continue;
        // Copied by value, because the push below may move the list. Clearing cutout keeps the
        // copy from being duplicated if its own item is passed in later.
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
