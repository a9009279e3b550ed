/*
 * Turns a list of nodes into draw items and material records of a SceneFrame. A node that is to be
 * drawn is offered to the screen-space path first; what that declines goes to the object callback
 * or is built as world geometry and appended with its material. The paths share one static scratch
 * that is refilled for each draw, so a mesh has to be appended before the next is built, and two
 * threads cannot run the pass at once. PlaceAttachedObject moves an object for the length of one
 * draw and then puts it back.
 */
#include "render/scene/RenderNodePass.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/nodes/SlotLayerClip.h"
#include "render/scene/FrameGeometry.h"
#include "resources/GraphicObjects.h"
#include "ui/SpriteQuads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Engine::Render {

namespace {

using vur::ziz::RenderManagerNode;
using Node = RenderManagerNode;
namespace Objects = World::Objects;

// Kept from frame to frame so that the node pass stops allocating once its lists have grown.
// The generators that build in a scratch record move it into their result: their results are kept in a
// record of their own and handed back as the scratch after each draw, so both keep their storage.
struct NodePassScratch {
    NodeGeometry geometry;
    // Kept apart from generatorScratch because a generator moves the scratch into its result, so
    // the two cannot be the same record.
    NodeGeometry builtFromScratch;
    NodeGeometry generatorScratch;
    std::vector<Node::ScreenMesh> screenMeshes;
};

NodePassScratch& NodeScratch() {
    static NodePassScratch scratch;
    return scratch;
}

// The node's material for an index: its material itself, or element min(index, count - 1) of its list.
// resolved is false when the node is not drawn (a negative index, an empty list, an element that is not a
// material); a node without a material reference draws with the default record (null).
struct NodeMaterial {
    bool resolved = false;
    Material* material = nullptr;
};

NodeMaterial ResolveNodeMaterial(Resource::GraphicObject* visual, std::int32_t index) {
    // Tested before the index, so a node without a visual draws with the default record even when
    // its index is -1.
    if (!visual)
        return {true, nullptr};
    // Has to come before the cast: -1 would become the largest size_t and be clamped to the last
    // element of the list.
    if (index < 0)
        return {};
    Material* material = MaterialElement(visual, static_cast<std::size_t>(index));
    return {material != nullptr, material};
}

// The view matrix holds the camera's axes as columns, so an axis is read down the first three
// rows; row 3 is the translation and is left out.
Math::Vec3 CameraAxis(const Math::Matrix4& camera, int column) {
    return {camera.m[0][column], camera.m[1][column], camera.m[2][column]};
}

// The items appended since first face the camera's axes in their normal-to-UV rows.
void SetNormalToUv(SceneFrame& frame, std::size_t first, const Math::Vec3& a1, const Math::Vec3& a2) {
    for (std::size_t i = first; i < frame.items.size(); ++i) {
        DrawItem& item = frame.items[i];
        // Each row gives 0.5 - 0.5 * dot(normal, axis), which keeps a unit normal within 0..1: a
        // normal along the axis gives 0, one at a right angle 0.5 and one against it 1.
        const float rows[2][4] = {{-0.5f * a1.x, -0.5f * a1.y, -0.5f * a1.z, 0.5f},
                                  {-0.5f * a2.x, -0.5f * a2.y, -0.5f * a2.z, 0.5f}};
        std::copy(&rows[0][0], &rows[0][0] + 8, &item.normalToUv[0][0]);
    }
}

// A segment node's records draw its vertex colours, untextured and unlit.
void MakeRecordsFlat(SceneFrame& frame, std::size_t first) {
    // first is the record count taken before the node's append, so the records of earlier draws
    // keep their textures and lighting.
    for (std::size_t i = first; i < frame.materials.size(); ++i) {
        MaterialRecord& r = frame.materials[i];
        r.texture = {};
        r.secondTexture = {};
        r.projectorTexture = {};
        r.colourMode = 1;
        r.passClass = 0;
        r.litFlag = 0;
    }
}

// Must name the types whose generator moves the scratch into its result. SubmitWorldNode swaps the
// two records back for these types only; for a type left out, the moved storage would stay in the
// other record and the scratch would have to allocate again.
bool BuildsFromScratch(std::uint8_t type) {
    switch (type) {
    case 6: case 9: case 10: case 13: case 20: case 22:
        return true;
    default:
        return false;
    }
}

// Returns whether there is anything to append. The three billboard types are called directly
// because they need the two camera axes, and they count as empty when no index was written; the
// other types take what they need from the context.
bool BuildWorldNodeGeometry(NodeGeometry& out, const Node& node, const Math::Vec3& a1, const Math::Vec3& a2,
                            const NodeFrameContext& context, NodeGeometry& scratch) {
    switch (node.type) {
    case 6:
        Node::BuildGeometryType6(out, node.billboards, a1, a2, std::move(scratch));
        return !out.indices.empty();
    case 13:
        Node::BuildGeometryType13(out, node.turnedBillboards, a1, a2, std::move(scratch));
        return !out.indices.empty();
    case 22:
        Node::BuildGeometryType22(out, node.sizedBillboards, a1, a2, std::move(scratch));
        return !out.indices.empty();
    default:
        return Node::BuildGeometry(out, node, context, std::move(scratch));
    }
}

void SubmitWorldNode(const Node& node, const Math::Matrix4& camera, const DrawPlacement& placement,
                     const NodeFrameContext& context, SceneFrame& frame) {
    // The glyph grid and glyph quads are screen-space only: without a viewport they draw nothing.
    if (node.type == 7 || node.type == 19)
        return;
    const Node::DrawKind kind = Node::DrawKindOf(node);
    if (kind != Node::DrawKind::Batches && kind != Node::DrawKind::Record)
        return;
    const std::int32_t index = node.type == 13 ? node.turnedBillboards.frameIndex
                               : node.type == 22 ? node.sizedBillboards.frameIndex
                                                 : 0;
    // Also a gate for the batch kind: a visual whose element 0 is no material drops the whole node
    // here, before a batch picks its own element by frameIndex.
    const NodeMaterial base = ResolveNodeMaterial(node.visual, index);
    if (!base.resolved)
        return;
    if (kind == Node::DrawKind::Batches) {
        for (const Node::GeometryBatch& batch : Node::BuildGeometryType4(node, context.camera)) {
            const NodeMaterial m = ResolveNodeMaterial(node.visual, batch.frameIndex);
            if (m.resolved)
                AppendMaterialMesh(batch.geometry, m.material, placement, frame, false, ObjectDrawOptions{});
        }
        return;
    }
    NodePassScratch& scratch = NodeScratch();
    const Math::Vec3 a1 = CameraAxis(camera, 0);
    const Math::Vec3 a2 = CameraAxis(camera, 1);
    const bool fromScratch = BuildsFromScratch(node.type);
    NodeGeometry& geometry = fromScratch ? scratch.builtFromScratch : scratch.geometry;
    if (BuildWorldNodeGeometry(geometry, node, a1, a2, context, scratch.generatorScratch)) {
        // The counts before the append mark where this node's items and records begin, so the two
        // adjustments below touch nothing that was submitted earlier.
        const std::size_t firstItem = frame.items.size();
        const std::size_t firstRecord = frame.materials.size();
        AppendMaterialMesh(geometry, base.material, placement, frame, false, ObjectDrawOptions{});
        SetNormalToUv(frame, firstItem, a1, a2);
        if (node.type == 8 && frame.items.size() != firstItem)
            MakeRecordsFlat(frame, firstRecord);
    }
    // Done even when nothing was drawn, since the generator may have moved the storage already. A
    // buffer that went from generatorScratch into builtFromScratch returns to generatorScratch for
    // the next node. It has to follow the append, which still reads the geometry through the
    // reference.
    if (fromScratch)
        std::swap(scratch.builtFromScratch, scratch.generatorScratch);
}

// One record drawing the vertex colours, untextured, and one screen-space item over it.
void DrawScreenColoured(const NodeGeometry& geometry, SceneFrame& frame) {
    const std::size_t first = frame.materials.size();
    MaterialRecord& r = frame.materials.emplace_back();
    r.colourMode = 1;
    r.passClass = 0;
    r.depthWrite = 0;
    DrawItem item;
    item.firstMaterial = static_cast<std::uint32_t>(first);
    item.materialCount = 1;
    DrawPlacement placement;
    // The generators give these positions in pixels, so the item is placed by the pixel-to-clip
    // matrix and not by the scene camera.
    placement.viewProjection = PixelToClip(frame.width, frame.height);
    const std::size_t items = frame.items.size();
    AppendMesh(geometry, placement, frame, item);
    // When AppendMesh added no item, nothing refers to the new record, so it is taken off again.
    if (frame.items.size() == items)
        frame.materials.resize(first);
}

void DrawSpriteNode(const Node& node, SceneFrame& frame) {
    const UI::ScreenArea area{static_cast<float>(frame.width), static_cast<float>(frame.height), 0.0f, 0.0f};
    // Kept from node to node (main thread): building allocates nothing once grown.
    static UI::SpriteGeometry sprite;
    UI::BuildSpriteQuads(node.objectSprite, area, sprite);
    // The tint is submitted ahead of the sprite's own draws and covers the whole viewport with two
    // triangles sharing the edge 1-2. At 1280 by 720 the corners are (0, 0), (0, 720), (1280, 0)
    // and (1280, 720), each with a third coordinate of 1.
    if (sprite.tinted) {
        static const std::vector<std::uint16_t> corners = {0, 1, 2, 1, 2, 3};
        const auto w = static_cast<float>(frame.width);
        const auto h = static_cast<float>(frame.height);
        const std::vector<float> viewport = {0, 0, 1, 0, h, 1, w, 0, 1, w, h, 1};
        DrawScreenFlat(viewport, corners, sprite.screenTint, false, frame);
    }
    NodeGeometry& g = NodeScratch().geometry;
    for (const UI::SpriteDraw& draw : sprite.Draws()) {
        if (!draw.material || draw.positionIndices.empty())
            continue;
        // The draws of a sprite share its vertex arrays and differ in indices, material and
        // alphas, so the shared record is cleared and filled anew for each. Assigning the vectors
        // copies them but can reuse the storage g already has.
        NodeGeometry::Clear(g);
        g.positions = sprite.positions;
        g.uvs = sprite.uvs;
        g.colours = sprite.colours;
        g.indices = draw.positionIndices;
        g.uvIndices = draw.uvIndices;
        DrawScreenMaterial(g, draw.material, frame, draw.alphas.data(), draw.alphas.size());
    }
}

// A batch of a slot with a twin gauge: each layer whose texture is wide enough draws the gauge clipped
// for its width in place of the batch's triangles; the other layers draw the batch.
void DrawTwinGaugeBatch(const Node::SlotGeometry& built, const Node::SlotBatch& batch, Material* material,
                        const NodeGeometry& whole, SceneFrame& frame) {
    static std::vector<NodeGeometry> clipped;
    static std::vector<const NodeGeometry*> perLayer;
    static Node::ClipMesh clip;
    // Without a material there are no layers: the loop is skipped and the whole batch is drawn
    // with an empty span.
    const std::size_t layers = material ? material->layers.size() : 0;
    // Grown before the loop because perLayer keeps pointers into this vector, which a later resize
    // could leave dangling. It does not shrink, so the inner lists keep their storage.
    if (clipped.size() < layers)
        clipped.resize(layers);
    // Null stands for "draw the batch itself" and clears the pointers of the previous batch. With
    // three layers of which only the second is clipped, the list ends as null, &clipped[1], null.
    perLayer.assign(layers, nullptr);
    bool any = false;
    for (std::size_t i = 0; i < layers; ++i) {
        if (!vur::ziz::ClipSlotLayer(built, batch, material->layers[i].textureKey, clip))
            continue;
        NodeGeometry& g = clipped[i];
        NodeGeometry::Clear(g);
        // Swapping hands the clipped lists over without a copy and leaves the layer's old storage
        // in clip for the next call.
        g.positions.swap(clip.positions);
        g.uvs.swap(clip.uvs);
        g.indices.swap(clip.indices);
        g.colours.swap(clip.colours);
        perLayer[i] = &g;
        any = true;
    }
    DrawScreenMaterial(whole, material, frame, nullptr, 0,
                       any ? std::span<const NodeGeometry* const>(perLayer) : std::span<const NodeGeometry* const>());
}

// The owner's material for a slot batch: its material, or element index of its list (element 0 when the
// index is outside it).
void DrawSlotPanel(const Node& node, SceneFrame& frame) {
    // The stored owner is resolved through LivePointer at each draw; a panel whose owner no longer
    // resolves, or has no visual, draws nothing.
    const vur::ziz::GameObject* owner = Objects::LivePointer(node.owner);
    if (!owner || !owner->visual)
        return;
    const Node::Slot* slots[vur::ziz::SlotRoom] = {};
    Node::CollectSlots(node.slotPanel, slots);
    const Node::SlotScreen screen{static_cast<float>(frame.width), static_cast<float>(frame.height), 0, 0};
    NodeGeometry& g = NodeScratch().geometry;
    for (const Node::Slot* slot : slots) {
        // The array starts out null and the first null ends the walk, so the collected slots have
        // to lie at the front without gaps.
        if (!slot)
            break;
        const Node::SlotGeometry built = Node::BuildSlotGeometry(screen, *slot, node.slotPanel);
        for (const Node::SlotBatch& batch : built.batches) {
            if (!built.Drawable(batch))
                continue;
            NodeGeometry::Clear(g);
            g.positions = built.positions;
            g.uvs = built.uvs;
            g.indices = batch.positionIndices;
            g.uvIndices = batch.uvIndices;
            g.colours = batch.colours;
            Material* material = SlotMaterial(owner->visual->materialTree, batch.image);
            if (built.hasGauge)
                DrawTwinGaugeBatch(built, batch, material, g, frame);
            else
                DrawScreenMaterial(g, material, frame, nullptr, 0);
        }
    }
}

} // namespace

// An index outside a list falls back to element 0 here, before MaterialElement could clamp it to
// the last: in a list of three, index 5 gives element 0, where a world node would get element 2.
// For a single material, a negative index is raised to 0 so that the cast cannot wrap.
Material* SlotMaterial(Resource::GraphicObject* materials, std::int32_t index) {
    if (materials && materials->type == Resource::GraphicList) {
        const auto& items = static_cast<const Resource::ListNode*>(materials)->children;
        if (index < 0 || static_cast<std::size_t>(index) >= items.size())
            index = 0;
    }
    return MaterialElement(materials, static_cast<std::size_t>(std::max(index, 0)));
}

void SubmitRenderManagerNodes(const vur::ziz::NodeList& list, const Math::Matrix4& camera,
                              const Math::Matrix4& viewProjection, const NodeFrameContext& context,
                              SceneFrame& frame, const NodeObjectCallback& nodeCallback) {
    DrawPlacement placement;
    placement.viewProjection = viewProjection;
    for (const std::shared_ptr<Node>& entry : list) {
        // One masked comparison asks for Active set and Suspended clear together.
        if (!entry || (entry->flags & (Node::Active | Node::Suspended)) != Node::Active)
            continue;
        Node& node = *entry;
        // Comes before the type test, so a node with an envelope is drawn as a screen even if its
        // type shows an object, and the callback does not see it.
        if (SubmitScreenNode(node, frame))
            continue;
        if (node.type == Node::ShowsObject) {
            // The loop holds the list's own pointer by reference and takes no share in the node,
            // so the callback must not remove the node it is given.
            if (nodeCallback)
                nodeCallback(node);
            continue;
        }
        SubmitWorldNode(node, camera, placement, context, frame);
    }
}

bool SubmitScreenNode(vur::ziz::RenderManagerNode& node, SceneFrame& frame) {
    // Without a viewport even the screen types are declined; the world path then ignores the glyph
    // types 7 and 19.
    if (frame.width == 0 || frame.height == 0)
        return false;
    NodePassScratch& scratch = NodeScratch();
    const Node::SlotScreen screen{static_cast<float>(frame.width), static_cast<float>(frame.height), 0, 0};
    // The envelope takes precedence over the type. From here on true means that the node was
    // handled, not that anything was appended: an empty grid or a missing material also returns
    // true, which keeps the node out of the world path.
    if (node.envelope.mode != 0) {
        const float rect[4] = {0.0f, 0.0f, screen.width, screen.height};
        Node::BuildEnvelopeGeometry(node.envelope, rect, scratch.screenMeshes);
        for (const Node::ScreenMesh& mesh : scratch.screenMeshes)
            DrawScreenFlat(mesh.positions, mesh.indices, mesh.colour, false, frame);
        return true;
    }
    switch (node.type) {
    case 7:
        Node::BuildGeometryType7(scratch.geometry, node.screenGrid, screen);
        if (!scratch.geometry.indices.empty())
            DrawScreenColoured(scratch.geometry, frame);
        return true;
    case 19:
        Node::BuildGeometryType19(scratch.geometry, node.screenQuads, screen);
        // Unlike a world node, glyph quads have no default record to fall back on, so without a
        // material nothing is drawn.
        if (Material* material = MaterialElement(node.visual, 0))
            DrawScreenMaterial(scratch.geometry, material, frame, nullptr, 0);
        return true;
    case 23:
        DrawSpriteNode(node, frame);
        return true;
    case 24:
        DrawSlotPanel(node, frame);
        return true;
    default:
        return false;
    }
}

void PlaceAttachedObject(vur::ziz::RenderManagerNode& node, const AttachedObjectCallback& objectCallback,
                         const NodePointCallback& pointCallback) {
    vur::ziz::GameObject* object = node.objectCopy.target;
    // Taken before the callback runs, so that the object can be looked up again afterwards without
    // trusting the pointer.
    const std::uint32_t token = Objects::TokenOf(object);
    if (!object || token == 0)
        return;
    const Math::Vec3 savedPosition = object->worldTransform.matrix.Translation();
    const Math::Transform::Flags savedFlags = object->worldTransform.flags;
    const std::uint8_t savedShown = object->bytes.projectedSize;
    object->bytes.projectedSize = 1;

    const Math::Vec3& offset = node.objectCopy.scale;
    // Adding is tested first and wins when both flags are set. For an object at (10, 0, 0) and an
    // offset of (0, 0, 2), it draws at (10, 0, 2) with FollowsOwner and at (0, 0, 2) with neither
    // flag. With 0x200 but no point callback it stays where it is.
    if (node.flags & Node::FollowsOwner) {
        object->worldTransform.matrix.SetTranslation(savedPosition + offset);
    } else if (node.flags & 0x200) {
        if (pointCallback)
            object->worldTransform.matrix.SetTranslation(pointCallback(offset));
    } else {
        object->worldTransform.matrix.SetTranslation(offset);
    }
    // Marks the translation as present for the draw, whatever the object's flags said; savedFlags
    // undoes it.
    object->worldTransform.flags.hasTranslation = 1;

    // Only objects with flag 0x2 need a visual with a graphic tree; the others are handed on
    // without one.
    const bool drawable = !(object->flagWord & 0x2) || (object->visual && object->visual->graphicTree);
    if (drawable && objectCallback)
        objectCallback(*object);

    // The callback may have destroyed the object. Unless the token still leads to the same one,
    // nothing is written back, as the pointer could dangle.
    vur::ziz::GameObject* same = Objects::FromToken(token);
    if (same != object)
        return;
    object->worldTransform.matrix.SetTranslation(savedPosition);
    object->worldTransform.flags = savedFlags;
    if (node.objectCopy.target == object || Objects::LivePointer(object))
        object->bytes.projectedSize = savedShown;
}

Math::Vec3 UnprojectNodePoint(const Math::Vec3& point, const Math::Matrix4& projection,
                              const Math::Transform::Value& camera, const Math::Transform::Flags& flags) {
    // Undoes the projection at the given depth: 0..1 becomes -1..1, then is multiplied by the
    // depth and divided by the projection's scale. With x = 0.75, z = 10 and m[0][0] = 2 this
    // gives 0.5 * 10 / 2 = 2.5; x = 0.5 lies on the axis and gives 0.
    const float a = (2.0f * point.x - 1.0f) * point.z / projection.m[0][0];
    const float b = (2.0f * point.y - 1.0f) * point.z / projection.m[1][1];
    Math::Vec3 rows[3];
    for (int r = 0; r < 3; ++r) {
        rows[r] = camera.Axis(r);
        // The scale of each row is stored in its fourth column.
        if (flags.hasScale)
            rows[r] = rows[r] * camera.m[r][3];
    }
    return rows[0] * a + rows[1] * b + rows[2] * point.z + camera.Translation();
}

} // namespace Engine::Render
