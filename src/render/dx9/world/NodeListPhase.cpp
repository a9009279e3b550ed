/*
 * Walks one list of render-manager nodes and turns each shown node into a layered geometry draw or
 * a screen-space draw, chosen by its type. The phase function saves the renderer's state in a
 * guard, moves the transform stack to its bottom entry, derives the scene flags and then hands the
 * nodes one by one to DrawNode. Record types are built into a geometry record, given a material
 * and submitted. Two static records are shared by successive phases and swapped after use. Since
 * drawing a node may change the list or the world, both are looked up again around each draw.
 */
#include "render/dx9/world/NodeListPhase.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/CameraOperations.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/NodeScreenDraws.h"
#include "render/dx9/world/WorldFrame.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/SortKeys.h"
#include "world/containers/Containers.h"

#include <algorithm>
#include <array>
#include <memory>

namespace Engine::Render::DX9 {

namespace {

using vur::render::JournalStep;
using vur::render::PcRenderContext;
using Node = vur::ziz::RenderManagerNode;

constexpr std::uint32_t NodeSceneSorted = 0x4u;
constexpr std::uint32_t NodeSceneAuto = 0x8u;
constexpr std::uint32_t ShownNodeBit = 0x1u;
constexpr std::uint32_t SuppressedNodeBit = 0x80u;
constexpr std::uint32_t RenderFlagNoMask = 0x10000u;
constexpr std::int32_t FlareLayer = 1;

// The world still holds the slot its token names.
bool WorldStillRegistered(std::uint32_t token, const vur::ziz::WorldContainer* world) {
    // Compares addresses only and does not dereference `world`, so the test still works after the
    // world is gone. A slot that now holds another world fails it too.
    return token != 0 && World::Containers::FromToken(token) == world;
}

// The node after `node` in the list (empty at the end); `found` is false when the node left the list.
std::shared_ptr<Node> NodeAfter(const vur::ziz::NodeList& list, const Node* node, bool& found) {
    // Searches from the front for each node instead of keeping an iterator, because a draw may
    // change the list and invalidate one. The first match decides the successor, so the walk
    // relies on a node being listed once.
    const auto at = std::find_if(list.begin(), list.end(),
                                 [node](const std::shared_ptr<Node>& entry) { return entry.get() == node; });
    found = at != list.end();
    // The test of `found` has to come first: with `at` at the end, `at + 1` would not be a valid
    // iterator.
    if (!found || at + 1 == list.end())
        return nullptr;
    return *(at + 1);
}

// One phase's inputs and the geometry record it reuses between nodes.
struct NodePhaseDraw {
    PcRenderContext* context = nullptr;
    const Math::Transform::Value* camera = nullptr;
    const NodeObjectDraw* drawObject = nullptr;
    // Two records that keep their storage from phase to phase, so that a steady frame allocates nothing
    // (main thread only; the phase does not nest).
    vur::ziz::NodeGeometry& geometry = Records()[0];
    // Offered to the next build as its storage. Both members are references, so swapping them
    // exchanges the contents of the static records, not what the members refer to.
    vur::ziz::NodeGeometry& scratch = Records()[1];

    static std::array<vur::ziz::NodeGeometry, 2>& Records() {
        static std::array<vur::ziz::NodeGeometry, 2> records;
        return records;
    }

    // Without a camera the input keeps its default one, and DrawNodeRecord has already turned away
    // the types that depend on it. The screen goes in as width, height, x, y: size as floats,
    // origin as signed integers.
    Node::DrawInput Input() const {
        Node::DrawInput input;
        if (camera)
            input.camera = *camera;
        const D3DVIEWPORT9& viewport = context->viewport;
        input.screen = {static_cast<float>(viewport.Width), static_cast<float>(viewport.Height),
                        static_cast<std::int32_t>(viewport.X), static_cast<std::int32_t>(viewport.Y)};
        return input;
    }
};

// Passes borrowed pointers into `geometry`, which must stay unchanged until the draw call returns.
// Positions, UVs and normals are counted in floats, colours and indices in entries: a quad with
// four vertices and two triangles gives 12 position floats, 8 UV floats, 4 colours and 6 indices.
void SubmitNodeGeometry(PcRenderContext* context, const void* material,
                        const vur::ziz::NodeGeometry& geometry, std::uint32_t renderFlags) {
    LayeredGeometryDraw draw;
    draw.material = material;
    draw.positions = geometry.positions.data();
    draw.positionFloats = static_cast<std::uint32_t>(geometry.positions.size());
    // An empty vector's data() need not be null, so a missing stream is passed as an explicit
    // null.
    draw.second = geometry.uvs.empty() ? nullptr : geometry.uvs.data();
    draw.uvFloats = static_cast<std::uint32_t>(geometry.uvs.size());
    draw.uvIndices = geometry.uvIndices.empty() ? nullptr : geometry.uvIndices.data();
    draw.third = geometry.colours.empty() ? nullptr : reinterpret_cast<const float*>(geometry.colours.data());
    draw.colourCount = static_cast<std::uint32_t>(geometry.colours.size());
    draw.normals = geometry.normals.empty() ? nullptr : geometry.normals.data();
    draw.normalFloats = static_cast<std::uint32_t>(geometry.normals.size());
    draw.indices = geometry.indices.data();
    draw.indexCount = static_cast<std::uint32_t>(geometry.indices.size());
    draw.renderFlags = renderFlags;
    DrawLayeredGeometry(context, draw);
}

// The node's material for a texture frame, or null when that frame is not drawn.
bool NodeMaterial(const Node& node, std::int32_t frame, const void*& material) {
    // `material` is written even when the frame is not drawn, so callers have to go by the
    // returned bool and not by a null test.
    const Node::Frame chosen = Node::FrameOf(node, frame);
    material = chosen.texture;
    return chosen.drawn;
}

// Only type 21 depends on `word`; the others get fixed flags. For type 21 a word of 0x125 loses
// 0x120 and gains 0x800, giving 0x805.
std::uint32_t RecordRenderFlags(std::uint8_t type, std::uint32_t word) {
    switch (type) {
    case 10:
        return NodePhaseFlags::Wedges;
    case 12:
        return NodePhaseFlags::Grid;
    case 18:
        return NodePhaseFlags::Rays;
    case 21:
        return NodePhaseFlags::ScreenAnchored(word);
    default:
        return NodePhaseFlags::Layered;
    }
}

bool NeedsCamera(std::uint8_t type) {
    return type == 6 || type == 9 || type == 13 || type == 22;
}

// Types 4 and 5: one layered draw per batch with the batch's frame; a flare puts the sorted list's
// layer at 1 first.
void DrawNodeBatches(NodePhaseDraw& phase, const Node& node) {
    if (node.type == 4)
        WorldFrameQueues().sortedLayer = FlareLayer;
    // Kept in a local so that the geometry each submission points into outlives the loop. Type 5
    // goes through the same builder.
    const std::vector<vur::ziz::NodeGeometryBatch> batches =
        Node::BuildGeometryType4(node, phase.Input().camera);
    for (const vur::ziz::NodeGeometryBatch& batch : batches) {
        const void* material = nullptr;
        // The frame is resolved for each batch, so an undrawn frame drops that batch alone.
        if (NodeMaterial(node, batch.frameIndex, material))
            SubmitNodeGeometry(phase.context, material, batch.geometry, NodePhaseFlags::Batches);
    }
}

// Builds the node into the shared record and then takes one of two ways out: types 7 and 8 go to
// the screen-anchored draw, the rest to the layered draw with frame 0. Both ways end in a swap, so
// the storage just used is offered to the next build.
void DrawNodeRecord(NodePhaseDraw& phase, const Node& node) {
    if (NeedsCamera(node.type) && !phase.camera)
        return;
    if (!Node::BuildGeometry(phase.geometry, node, phase.Input(), std::move(phase.scratch)))
        return;
    if (node.type == 7 || node.type == 8) {
        JournalStep("node screen-anchored geometry");
        DrawNodeAnchoredRecord(phase.context, node.type, phase.geometry);
        std::swap(phase.geometry, phase.scratch);
        return;
    }
    // Type 19 is built in screen coordinates, while the layered draw takes world positions, so
    // each point is converted in place. The result is held in `world` first because all three old
    // components are inputs.
    if (node.type == 19) {
        std::vector<float>& p = phase.geometry.positions;
        for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
            const Math::Vec3 world = ScreenPointToWorld(phase.context, p[i], p[i + 1], p[i + 2]);
            p[i] = world.x;
            p[i + 1] = world.y;
            p[i + 2] = world.z;
        }
    }
    const void* material = nullptr;
    if (NodeMaterial(node, 0, material))
        SubmitNodeGeometry(phase.context, material, phase.geometry,
                           RecordRenderFlags(node.type, phase.context->flagWords.render));
    std::swap(phase.geometry, phase.scratch);
}

// Types 23 and 24: the object sprite's quads and the slot panel, drawn in pixels by the screen draws.
void DrawNodeSprites(NodePhaseDraw& phase, const Node& node) {
    if (node.type == 24) {
        JournalStep("node slots");
        DrawNodeSlotPanel(phase.context, node);
        return;
    }
    JournalStep("node sprites");
    DrawNodeSpriteQuads(phase.context, node);
}

// Chooses in two stages. The types in the first switch ignore the envelope; for the others a
// nonzero envelope mode replaces the type's own draw. A type 23 node draws its sprites in mode 0
// but a screen fill in mode 2, while a type 7 node draws its record in both.
void DrawNode(NodePhaseDraw& phase, Node& node) {
    switch (node.type) {
    case 3:
        return;
    case 4:
    case 5:
        if (Node::DrawKindOf(node) == Node::DrawKind::Batches)
            DrawNodeBatches(phase, node);
        return;
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 18:
        DrawNodeRecord(phase, node);
        return;
    default:
        break;
    }
    // The other types by their screen-fill record.
    if (node.envelope.mode == 0) {
        switch (node.type) {
        case 17:
            JournalStep("node object");
            DrawNodeObjectCopy(phase.context, node, *phase.drawObject);
            return;
        case 19:
        case 20:
        case 21:
        case 22:
            DrawNodeRecord(phase, node);
            return;
        case 23:
        case 24:
            DrawNodeSprites(phase, node);
            return;
        default:
            return;
        }
    }
    JournalStep("node screen fill");
    DrawNodeScreenFill(phase.context, node);
}

// The renderer's words, the transform stack's depth and the sorted switch as the phase found them.
class NodePhaseRestore {
public:
    // Must be constructed before the phase changes anything, and with a context that is not null,
    // since it reads the values to put back right here.
    NodePhaseRestore(PcRenderContext* context, int phase)
        : context_(context), phase_(phase), render_(context->flagWords.render),
          scene_(context->flagWords.scene), top_(context->transformStack.top) {}
    ~NodePhaseRestore() {
        context_->flagWords.render = render_;
        SetSceneFlags(context_, scene_);
        TransformStack& stack = context_->transformStack;
        // The depth goes back before the upload, so that the matrix sent is the entry the caller
        // had on top and not the bottom one used by the phase.
        stack.top = top_;
        UploadWorldTransform(context_, stack.values[stack.top], stack.flags[stack.top]);
        // Phase 1 switched the sorted draws off; they are switched on here whatever their state
        // was before the phase.
        if (phase_ == 1)
            SortedDraws().enabled = true;
    }
    NodePhaseRestore(const NodePhaseRestore&) = delete;
    NodePhaseRestore& operator=(const NodePhaseRestore&) = delete;
    std::uint32_t Scene() const { return scene_; }

private:
    PcRenderContext* context_;
    int phase_;
    std::uint32_t render_;
    std::uint32_t scene_;
    std::uint16_t top_;
};

} // namespace

void ForwardNodeObject(const NodeObjectDraw& drawObject, vur::ziz::GameObject* object) {
    // Calling an empty std::function throws std::bad_function_call, and the phase's default
    // argument is an empty one.
    if (drawObject)
        drawObject(object);
}

std::size_t RenderManagerNodeListPhase(PcRenderContext* context, vur::ziz::WorldContainer& world,
                                       const vur::ziz::NodeList& list, int phase,
                                       const Math::Transform::Value* camera, float,
                                       const NodeObjectDraw& drawObject) {
    const std::uint32_t token = World::Containers::TokenOf(&world);
    if (!context || token == 0 || list.empty())
        return 0;
    // Comes after the early returns, so a phase with nothing to draw leaves the renderer's state
    // alone.
    NodePhaseRestore restore(context, phase);
    context->flagWords.render = context->flagWords.mask & ~RenderFlagNoMask;
    TransformStack& stack = context->transformStack;
    // Only the index moves. The entries above stay in place, which lets the guard return to the
    // old top.
    stack.top = 0;
    UploadWorldTransform(context, stack.values[0], stack.flags[0]);
    context->worldFrame.currentObject = nullptr;
    // Phases 1 and 2 add 0x4 to the saved word, phase 0 adds 0x8 instead. With a saved word of
    // 0x200, phase 0 starts from 0x208: node flags 0x1 then give 0x008, 0x5 give 0x208 and 0x7
    // give 0x20C.
    std::uint32_t phaseScene = restore.Scene() | NodeSceneSorted;
    if (phase == 1) {
        SortedDraws().enabled = false;
    } else if (phase == 0) {
        phaseScene = restore.Scene() | NodeSceneAuto;
        SetSceneFlags(context, phaseScene);
    }
    ResetVertexKeyMaterial(context);

    NodePhaseDraw draw;
    draw.context = context;
    draw.camera = camera;
    draw.drawObject = &drawObject;
    std::size_t reached = 0;
    std::shared_ptr<Node> current = list.front();
    while (current) {
        if (!WorldStillRegistered(token, &world))
            break;
        bool found = false;
        // The successor is fetched and held before the draw. If the draw takes that successor out
        // of the list, the next turn does not find it and the walk ends there.
        std::shared_ptr<Node> next = NodeAfter(list, current.get(), found);
        if (!found)
            break;
        if ((current->flags & ShownNodeBit) && !(current->flags & SuppressedNodeBit)) {
            ++reached;
            // Worked out from `phaseScene` for each node, so one node's flag bits do not carry
            // over to the next.
            SetSceneFlags(context, NodePhaseFlags::NodeScene(phaseScene, phase, current->flags));
            DrawNode(draw, *current);
        }
        // Tested again because the draw may have unregistered the world, after which the list must
        // not be read.
        if (!WorldStillRegistered(token, &world))
            break;
        current = std::move(next);
    }
    // Counts nodes handed to DrawNode, including those that produced nothing, such as type 3.
    return reached;
}

} // namespace Engine::Render::DX9
