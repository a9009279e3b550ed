/*
 * Draws the nodes that are laid out in screen pixels or placed from a screen point, using geometry
 * built elsewhere. Each draw wraps pointers to that geometry in a batch or triangle record and
 * passes it to the screen primitives, so the buffers must stay untouched until the call returns.
 * Where a draw changes the renderer's render or scene word, a scope guard puts both back on exit.
 * Several buffers are function-local statics reused from node to node, so these draws must neither
 * nest nor run on two threads.
 */
#include "render/dx9/world/NodeScreenDraws.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/generated/ScreenPrimitives.h"
#include "render/dx9/generated/WorldText.h"
#include "render/dx9/world/CameraOperations.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/WorldFrame.h"
#include "render/nodes/SlotLayerClip.h"
#include "render/scene/RenderNodePass.h"
#include "render/scene/ScreenGeometry.h"
#include "resources/GraphicObjects.h"
#include "ui/SpriteQuads.h"
#include "world/objects/ObjectRegistry.h"

#include <array>
#include <vector>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;
using Node = vur::ziz::RenderManagerNode;

constexpr std::uint32_t NodeScreenSceneFlags = 0xC;

// The same formula as NodePhaseFlags::ScreenAnchored, so a change to one belongs in both. A word
// of 0x17F becomes 0x05F after the mask and 0x85F with 0x800 added.
std::uint32_t AnchoredRenderFlags(std::uint32_t word) {
    return (word & ~0x120u) | 0x800u;
}

// The renderer's render-flag (and scene-flag) words put back when a node's screen draw ends.
class NodeWordsScope {
public:
    // Reads the context at once, so callers test it for null first and create the scope before
    // they write either word.
    explicit NodeWordsScope(PcRenderContext* context)
        : context_(context), render_(context->flagWords.render), scene_(context->flagWords.scene) {}
    ~NodeWordsScope() {
        context_->flagWords.render = render_;
        // The scene word goes back through its setter, the way it is changed, while the render
        // word is a plain store.
        SetSceneFlags(context_, scene_);
    }
    NodeWordsScope(const NodeWordsScope&) = delete;
    NodeWordsScope& operator=(const NodeWordsScope&) = delete;

private:
    PcRenderContext* context_;
    std::uint32_t render_;
    std::uint32_t scene_;
};

// Counts vertices and UV pairs, not floats: 12 position floats and 8 UV floats give 4 and 4. The
// UV index list is a separate argument because type 8 passes its position indices for it. Only the
// position index count is handed on, so the UV list has no length of its own. The result points
// into both arguments, which must outlive it.
AnchoredGeometry AnchoredOf(const vur::ziz::NodeGeometry& g, const std::vector<std::uint16_t>& uvIndices) {
    AnchoredGeometry out;
    out.positions = g.positions.data();
    out.vertexCount = static_cast<std::uint32_t>(g.positions.size() / 3);
    out.uvs = g.uvs.data();
    out.uvCount = static_cast<std::uint32_t>(g.uvs.size() / 2);
    out.indices = g.indices.data();
    out.uvIndices = uvIndices.empty() ? nullptr : uvIndices.data();
    out.indexCount = static_cast<std::uint32_t>(g.indices.size());
    out.colours = g.colours.empty() ? nullptr : g.colours.data();
    out.colourCount = static_cast<std::uint32_t>(g.colours.size());
    return out;
}

} // namespace

void DrawNodeAnchoredRecord(PcRenderContext* context, std::uint8_t type, vur::ziz::NodeGeometry& record) {
    if (!context || record.indices.empty())
        return;
    const std::uint32_t flags = AnchoredRenderFlags(context->flagWords.render);
    // Type 8 gets the flags as an argument only and leaves before the conversion, so its positions
    // are passed on as they were built.
    if (type == 8) {
        DrawScreenAnchoredGeometry(context, AnchoredOf(record, record.indices), flags);
        return;
    }
    std::vector<float>& p = record.positions;
    // Overwrites the caller's record, so it must not be passed through here twice: the second pass
    // would take world positions for screen points.
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
        const Math::Vec3 world = ScreenPointToWorld(context, p[i], p[i + 1], p[i + 2]);
        p[i] = world.x, p[i + 1] = world.y, p[i + 2] = world.z;
    }
    NodeWordsScope words(context);
    context->flagWords.render = flags;
    DrawScreenAnchoredGeometry(context, AnchoredOf(record, record.uvIndices), flags);
}

void DrawNodeObjectCopy(PcRenderContext* context, Node& node, const NodeObjectDraw& drawObject) {
    if (!context)
        return;
    // The node's placement code calls back twice over: the first callback draws the object, the
    // second turns a screen point into a world position. Both capture locals of this call.
    PlaceAttachedObject(
        node, [&drawObject](vur::ziz::GameObject& object) { ForwardNodeObject(drawObject, &object); },
        [context](const Math::Vec3& point) { return ScreenPointToWorld(context, point.x, point.y, point.z); });
    const TransformStack& stack = context->transformStack;
    // Drawing the object can leave another world matrix on the device, and the nodes that follow
    // expect the bottom entry.
    UploadWorldTransform(context, stack.values[0], stack.flags[0]);
}

void DrawNodeSpriteQuads(PcRenderContext* context, const Node& node) {
    if (!context)
        return;
    const D3DVIEWPORT9& viewport = context->viewport;
    const UI::ScreenArea area{static_cast<float>(viewport.Width), static_cast<float>(viewport.Height),
                              static_cast<float>(viewport.X), static_cast<float>(viewport.Y)};
    // Kept from node to node (main thread, inside the frame): building allocates nothing once grown.
    static UI::SpriteGeometry sprite;
    UI::BuildSpriteQuads(node.objectSprite, area, sprite);
    // The tint is blended by its alpha (blend kind 1), as the Vulkan renderer blends it.
    if (sprite.tinted)
        DrawScreenRectangle(context, 0.0f, 0.0f, 1.0f, 1.0f, sprite.screenTint, 1);
    if (sprite.DrawCount() == 0)
        return;
    // Opened only once there is something to draw; the tint above runs under the words as they
    // were found.
    NodeWordsScope words(context);
    SetSceneFlags(context, context->flagWords.scene | NodeScreenSceneFlags);
    context->flagWords.render = WorldTextRenderFlags(context->flagWords.render);
    // One vertex set serves the whole sprite; the draws differ in their indices, material and
    // alphas.
    ScreenGeometry geometry;
    geometry.positions = sprite.positions;
    geometry.uvs = sprite.uvs;
    geometry.colours = sprite.colours;
    for (const UI::SpriteDraw& draw : sprite.Draws()) {
        if (!draw.material || draw.positionIndices.empty())
            continue;
        ScreenBatch batch;
        batch.renderer = context;
        batch.material = draw.material;
        batch.geometry = &geometry;
        batch.positionIndices = draw.positionIndices.data();
        batch.uvIndices = draw.uvIndices.data();
        batch.indexCount = static_cast<std::uint32_t>(draw.positionIndices.size());
        DrawScreenGeometryBatch(batch, draw.alphas);
    }
}

namespace {

// A batch of a slot with a twin gauge: each layer whose texture is wide enough draws the gauge clipped
// for its width in place of the batch's triangles; the other layers draw the batch.
void DrawTwinGaugeBatch(const Node::SlotGeometry& built, const Node::SlotBatch& batch, const ScreenBatch& draw) {
    static std::vector<Node::ClipMesh> clipped;
    static std::vector<ScreenGeometry> geometries;
    static std::vector<ScreenBatch> draws;
    static std::vector<const ScreenBatch*> perLayer;
    const std::size_t layers = draw.material ? draw.material->layers.size() : 0;
    // The three lists grow together and do not shrink, so an index below `layers` is valid in
    // each. Growing before the loop also keeps the addresses stored in `perLayer` valid, as
    // nothing is resized after that.
    if (clipped.size() < layers) {
        clipped.resize(layers);
        geometries.resize(layers);
        draws.resize(layers);
    }
    // Cleared on each call so that no pointer from an earlier batch remains. A null entry leaves
    // that layer with the batch's own triangles.
    perLayer.assign(layers, nullptr);
    bool any = false;
    for (std::size_t i = 0; i < layers; ++i) {
        Node::ClipMesh& mesh = clipped[i];
        if (!vur::ziz::ClipSlotLayer(built, batch, draw.material->layers[i].textureKey, mesh))
            continue;
        geometries[i] = {mesh.positions, mesh.uvs, mesh.colours};
        ScreenBatch& layerDraw = draws[i];
        // Starts as a copy of the batch to keep its renderer and material, then replaces the
        // geometry and indices. The clipped mesh has a single index list, which serves positions
        // and UVs alike.
        layerDraw = draw;
        layerDraw.geometry = &geometries[i];
        layerDraw.positionIndices = layerDraw.uvIndices = mesh.indices.data();
        layerDraw.indexCount = static_cast<std::uint32_t>(mesh.indices.size());
        perLayer[i] = &layerDraw;
        any = true;
    }
    // With three layers of which only the second is clipped, the list is null, &draws[1], null.
    // When no layer was clipped, or there is no material, an empty span is passed and the batch
    // draws as it is.
    DrawScreenGeometryBatch(draw, {}, any ? std::span<const ScreenBatch* const>(perLayer)
                                          : std::span<const ScreenBatch* const>());
}

} // namespace

void DrawNodeSlotPanel(PcRenderContext* context, const Node& node) {
    // The owner is looked up anew for each draw because it may have gone since the node was made;
    // its visual supplies the materials.
    const vur::ziz::GameObject* owner = World::Objects::LivePointer(node.owner);
    if (!context || !owner || !owner->visual)
        return;
    NodeWordsScope words(context);
    context->flagWords.render = WorldTextRenderFlags(context->flagWords.render);
    const Node::Slot* slots[vur::ziz::SlotRoom] = {};
    Node::CollectSlots(node.slotPanel, slots);
    const D3DVIEWPORT9& viewport = context->viewport;
    const Node::SlotScreen screen{static_cast<float>(viewport.Width), static_cast<float>(viewport.Height),
                                  static_cast<std::int32_t>(viewport.X), static_cast<std::int32_t>(viewport.Y)};
    // The array starts out all null and the first null ends the loop, which relies on CollectSlots
    // filling it from the front.
    for (const Node::Slot* slot : slots) {
        if (!slot)
            break;
        const Node::SlotGeometry built = Node::BuildSlotGeometry(screen, *slot, node.slotPanel);
        for (const Node::SlotBatch& batch : built.batches) {
            if (!built.Drawable(batch))
                continue;
            // Positions and UVs belong to the slot as a whole, colours to the single batch, so
            // this record is put together for each batch.
            ScreenGeometry geometry;
            geometry.positions = built.positions;
            geometry.uvs = built.uvs;
            geometry.colours = batch.colours;
            ScreenBatch draw;
            draw.renderer = context;
            draw.material = SlotMaterial(owner->visual->materialTree, batch.image);
            draw.geometry = &geometry;
            draw.positionIndices = batch.positionIndices.data();
            draw.uvIndices = batch.uvIndices.data();
            draw.indexCount = static_cast<std::uint32_t>(batch.positionIndices.size());
            if (built.hasGauge)
                DrawTwinGaugeBatch(built, batch, draw);
            else
                DrawScreenGeometryBatch(draw, {});
        }
    }
}

void DrawNodeScreenFill(PcRenderContext* context, const Node& node) {
    if (!context)
        return;
    const D3DVIEWPORT9& viewport = context->viewport;
    // The order here is x, y, width, height, unlike the slot panel's screen, which starts with the
    // size.
    const float screen[4] = {static_cast<float>(viewport.X), static_cast<float>(viewport.Y),
                             static_cast<float>(viewport.Width), static_cast<float>(viewport.Height)};
    static std::vector<Node::ScreenMesh> meshes;
    Node::BuildEnvelopeGeometry(node.envelope, screen, meshes);
    if (meshes.empty())
        return;
    // These modes need only the first mesh's colour and blend choice; its vertices are not used,
    // as the rectangle runs from 0 to 1 on both axes.
    if (node.envelope.mode == 1 || node.envelope.mode == 2) {
        DrawScreenRectangle(context, 0.0f, 0.0f, 1.0f, 1.0f, meshes.front().colour,
                            meshes.front().alternateBlend ? 1 : 0);
        return;
    }
    NodeWordsScope words(context);
    context->flagWords.render = AnchoredRenderFlags(context->flagWords.render);
    static std::vector<float> zeroUvs;
    for (const Node::ScreenMesh& mesh : meshes) {
        const std::uint32_t vertices = static_cast<std::uint32_t>(mesh.positions.size() / 3);
        // The triangle record takes UVs, so each vertex gets a zero pair: 24 position floats make
        // 8 vertices and 16 zeros. The position indices double as UV indices, which is why there
        // must be as many pairs as vertices.
        zeroUvs.assign(2 * static_cast<std::size_t>(vertices), 0.0f);
        ScreenTriangles triangles;
        triangles.positions = mesh.positions.data();
        triangles.vertexCount = vertices;
        triangles.indices = mesh.indices.data();
        triangles.uvIndices = mesh.indices.data();
        triangles.uvs = zeroUvs.data();
        triangles.uvCount = vertices;
        triangles.indexCount = static_cast<std::uint32_t>(mesh.indices.size());
        triangles.colour = mesh.colour;
        triangles.word = context->flagWords.render;
        // The alpha is the colour's top byte: 0x80FFFFFF gives 128.
        triangles.alpha = static_cast<std::uint8_t>(mesh.colour >> 24);
        triangles.pixelUnits = 1;
        DrawScreenTriangles(context, triangles);
    }
}

} // namespace Engine::Render::DX9
