// A render-manager node: a drawable thing that AI scripts make at run time (a beam, a spray of particles,
// a HUD slot panel, a full-screen fade, ...). Each world keeps its nodes in three lists of shared
// references, addressed by a 16-bit id whose range names the list: below 1024 Explicit (ids chosen by the
// script), below 2048 Auto, otherwise AutoHigh (ids given by two program-wide counters). A node carries the
// header and every type's block side by side and uses the block of its type. Main thread only.
#pragma once

#include "core/StepPasses.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "fx/screen/Sequence.h"
#include "render/nodes/NodeBlocks.h"
#include "render/nodes/NodeEnvelope.h"
#include "render/nodes/NodeGeometry.h"
#include "render/nodes/NodeSlots.h"
#include "render/nodes/PartTrail.h"
#include "render/nodes/SweepGauge.h"
#include "world/view/TextVisuals.h"

#include <array>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Resource {
struct GraphicObject;
}
namespace Engine::World::Components {
struct Modifier;
}

namespace vur::ziz {

struct GameObject;
struct WorldContainer;

struct RenderManagerNode;
using NodeList = std::vector<std::shared_ptr<RenderManagerNode>>;

// The world container's lists by index.
inline constexpr int AutoList = 0;
inline constexpr int ExplicitList = 1;
inline constexpr int AutoHighList = 2;

// Which nodes one node stage has handled and whether each goes: keyed by the node's address, shared by
// every list of every world of the stage. An open-addressed table that keeps its storage when cleared, so
// that a steady stage allocates nothing.
class NodeStepMarks {
public:
    // The decision for the node, or null when the stage has not handled it.
    const std::uint8_t* Find(const void* node) const;
    void Set(const void* node, bool remove);
    void Clear();
    std::size_t Size() const { return used_; }

private:
    struct Entry {
        const void* node = nullptr;
        std::uint8_t remove = 0;
    };
    std::size_t Slot(const void* node) const;
    void Grow();

    std::vector<Entry> entries_;
    std::size_t used_ = 0;
};

struct RenderManagerNode {
    // Types.
    static constexpr std::uint8_t ShowsObject = 17;
    static constexpr std::uint8_t Fade = 25;
    static constexpr std::uint8_t ScreenEffect = 26;
    // Flag bits.
    static constexpr std::uint16_t Active = 0x1;
    static constexpr std::uint16_t RemoveWhenSuspended = 0x8;
    static constexpr std::uint16_t Suspended = 0x80;
    static constexpr std::uint16_t FollowsOwner = 0x100;
    // The id of the full-screen fade in the Explicit list.
    static constexpr std::uint16_t FadeId = 1023;

    using BillboardItem = NodeItems::Billboard;
    using RibbonItem = NodeItems::Ribbon;
    using WedgeItem = NodeItems::Wedge;
    using TurnedBillboardItem = NodeItems::TurnedBillboard;
    using SizedBillboardItem = NodeItems::SizedBillboard;
    using OrientedQuadItem = NodeItems::OrientedQuad;
    using Envelope = NodeEnvelope;
    using Slot = NodeSlot;
    using SlotPanel = NodeSlotPanel;
    // The world step's context of the node stage: its length, view rectangle, done flag and worlds.
    using StepContext = Engine::Core::RenderManagerPass;
    using StepMarks = NodeStepMarks;
    using Geometry = NodeGeometry;
    using GeometryBatch = NodeGeometryBatch;
    using SlotScreen = NodeSlotScreen;
    using TurnTable = std::array<Engine::Math::Vec3, 16>;

    RenderManagerNode() = default;
    // Undoes what a held screen-effect mode left on the screen effects, then frees the lists.
    ~RenderManagerNode();
    RenderManagerNode(const RenderManagerNode&) = delete;
    RenderManagerNode& operator=(const RenderManagerNode&) = delete;

    // Header.
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    Engine::Resource::GraphicObject* visual = nullptr; // an image (kind 5) or a list of images (kind 4)
    GameObject* owner = nullptr;
    float lifetime = NeverSeconds; // seconds left

    // Blocks.
    Type17Params objectCopy;
    Type23Params objectSprite;
    SlotPanel slotPanel;
    Envelope envelope;
    Type1Params beam;
    Type2Params curvedBeam;
    Type4Params flare;
    Type5Params layeredFlare;
    Type6Params billboards;
    Type9Params ribbons;
    Type10Params wedges;
    Type12Params sliceMesh;
    Type13Params turnedBillboards;
    Type18Params rayBurst;
    Type7Params screenGrid;
    Type8Params segment;
    Type21Params axialBillboard;
    Type22Params sizedBillboards;
    Type20Params orientedQuads;
    Type19Params screenQuads;
    // Type 26: the screen-effect sequence the node holds (kind 0: none).
    Engine::FX::ScreenEffects::Sequence sequence;

    // A type-17 node that is shown, has time left and is not hidden (0x80 with 0x08).
    bool ShowsItsObject() const {
        return type == ShowsObject && (flags & Active) && lifetime > 0.0f && (flags & 0x88) != 0x88;
    }

    // Creation and the lists (NodeLists.cpp, NodeCreation.cpp).
    // A node of a type for an owner, or empty when the type is not valid or the owner does not suit it.
    static std::shared_ptr<RenderManagerNode> Create(std::uint8_t type, std::uint16_t id, GameObject* owner);
    // An explicit id below 1024 not yet in the list: the node goes before the first node with a smaller
    // id. The id, or -1.
    static std::int32_t CreateInList(NodeList& list, std::uint8_t type, std::uint32_t id, GameObject* owner);
    // Types 1 to 22, 25 and 26 with the next id of the Auto (or AutoHigh) counter, at the list's front.
    static std::int32_t CreateWithCounter(NodeList& list, std::uint8_t type, GameObject* owner, bool high);
    static NodeList& ListForId(WorldContainer& world, std::int32_t id);
    // The first node of the id's list with the id (compared in 16 bits); -1 when there is none.
    static std::ptrdiff_t FindIndex(const NodeList& list, std::int32_t id);
    static RenderManagerNode* Find(WorldContainer& world, std::int32_t id);
    // Removes the first node with the id; a fading glow sprite is asked to fade out instead.
    static void RemoveById(WorldContainer& world, std::int32_t id);
    static std::size_t RemoveAt(NodeList& list, std::size_t position);
    static void ClearList(NodeList& list);
    static void DestroyParts(SlotPanel& panel);

    // The program-wide spray noise table that every type-13 creation refills.
    static std::array<float, 256>& SprayNoise();
    static void RandomizeRays(Type18Params& rays);
    static double AlignOffset(double anchor, double low, double high, std::int32_t mode);

    // Slot records (NodeSlots.cpp).
    static void SetSlot(SlotPanel& panel, std::int32_t index, std::uint32_t kind, std::uint32_t flags, float x,
                        float y, float w, float h, std::int8_t imageA, std::int8_t imageB);
    static std::uint32_t SlotFlags(const Slot& slot);
    static void SetSlotFlags(Slot& slot, std::uint32_t bits, std::uint32_t clearMask);
    static void ResetSlotFlash(Slot& slot);
    static Slot* FindSlot(WorldContainer* world, std::int32_t nodeId, std::int32_t index);
    // The slot's rectangle on the screen (SlotPanelGeometry.cpp), in double precision: panel units of the
    // game's unit width (the height x 4/3 in the third game, / 0.8 before), the later games' group centring
    // on slot 27, and the console layout's 5 % enlargement of the main group about its anchor slot.
    using SlotRect = NodeSlotRect;
    using SweepGauge = NodeSweepGauge;
    using SlotBatch = NodeSlotBatch;
    using SlotGeometry = NodeSlotGeometry;
    using ClipMesh = NodeClipMesh;
    // The gauge's triangles cut at u = 0.5 - 0.5 / texelWidth, the cut edges given four strips whose alpha
    // falls to 0 an eighth of the gauge's width right of the centre; empty below 2 texels or when the
    // colours do not match the vertices.
    static ClipMesh ClipTwinGauge(const SweepGauge& gauge, const std::vector<std::uint32_t>& colours,
                                  std::uint32_t texelWidth);
    // The geometry of one slot: kinds 0 (image), 1 (planar sweep) and 2 (wedge sweep); kinds 3 and 4
    // give no geometry yet, and any other kind none at all.
    static SlotGeometry BuildSlotGeometry(const SlotScreen& screen, const Slot& slot, const SlotPanel& panel);
    static void BuildWedgeSweepSlot(SlotGeometry& out, const SlotRect& r, const Slot& slot, float opacity);
    // Kind 3: frame, fill with a soft leading edge, their glows and the marker at the fill's edge
    // (SlotBarsIcons.cpp).
    static void BuildMeterBarSlot(SlotGeometry& out, const SlotRect& r, const Slot& slot, float opacity);
    // Kind 4: an image in a lower and an upper half chosen by the state number (state + 0.3, 0 to 15).
    static void BuildFrameIconSlot(SlotGeometry& out, const SlotRect& r, const Slot& slot, float opacity);
    // The frame-icon state number: (state + 0.3) truncated, 0 when that is not a number from 0 to 15.
    static std::int32_t FrameIconState(float state);
    // Appends a frame-icon batch, and for states 9 and above without a value image the upper half's own
    // image imageA + n.
    static void AddFrameIconBatch(SlotGeometry& out, const Slot& slot, std::int32_t n, std::int32_t image,
                                  const std::vector<std::uint32_t>& colours,
                                  std::initializer_list<std::uint16_t> positionIndices,
                                  std::initializer_list<std::uint16_t> uvIndices);
    // The quad of an image slot as one batch: positions 0, 1, 2, 0, 2, 3; UVs the same or turned by one
    // corner.
    static void AddImageQuadBatch(SlotGeometry& out, bool rotateUv, std::int32_t image, std::uint32_t colour);
    // Triangle (i, centre, j) of a wedge sweep with the UV indices of its vertices.
    static void AddWedgeTriangle(NodeSlotBatch& batch, const std::vector<std::uint16_t>& vertexUv, std::uint16_t i,
                                 std::uint16_t j);
    // The twin mode of a planar sweep: 1 for the first, 2 for the second slot of the first pair of (1, 33),
    // (2, 34), (3, 35) that shows a full and an emptied gauge in the second game's twin panel; else 0.
    static std::uint32_t TwinModeOf(const Slot& slot, const SlotPanel& panel);
    // The visible slots in drawing order, null after the last. With the twin gauges 30 and 33 come before
    // 2, and a planar sweep among 33 to 35 whose value is exactly -0.5 is left out.
    static void CollectSlots(const SlotPanel& panel, const Slot* (&out)[SlotRoom]);
    static SlotRect SlotScreenRect(const SlotScreen& screen, const Slot& slot, const SlotPanel& panel);

    // The full-screen fade of the current world (also the movie player's).
    static void ShowScreenFade(std::uint32_t colour, float fadeIn, float hold, float fadeOut);

    // Simulations (NodeSimulations*.cpp).
    static void RefreshBillboards(Type6Params& b);
    static Engine::Math::Vec3 NormalizeOrZero(const Engine::Math::Vec3& v);
    static void StepStreaks(Type9Params& s, float dt);
    static void StepWedges(Type10Params& w, float dt);
    static void SetGridFloat(Type12Params& g, std::int32_t code, float value);
    static void SetGridInt(Type12Params& g, std::int32_t code, std::int32_t value);
    static void RebuildGrid(Type12Params& g);
    static void RecountGrid(Type12Params& g);
    static void StepGridCells(Type12Params& g, float dt);
    static Engine::Math::Vec3 MapGridPoint(const Type12Params& g, const Engine::Math::Vec3& base,
                                           const Engine::Math::Vec3& v);
    static void SetSprayFloat(Type13Params& s, std::int32_t code, float value);
    static void SetSprayInt(Type13Params& s, std::int32_t code, std::int32_t value);
    // point: the emitter point, or null for none.
    static bool StepSpray(Type13Params& s, float dt, const Engine::Math::Vec3* point);
    // matrix: the owner's world matrix rows.
    static bool StepOrientedQuads(Type20Params& q, float dt, const float (&matrix)[4][4]);
    static void StepMarkers(Type22Params& m, float dt, const Engine::Math::Vec3* point);

    // The node stage (NodeStep.cpp): the camera zones, then the Auto, AutoHigh and Explicit lists of every
    // world of the step; each node aged and advanced once per step, removed when its time is up.
    static void UpdateWorlds(StepContext& context, bool startFlag);
    // One list: camera is the world's camera transform, fov in radians.
    static void UpdateAll(NodeList& list, float dt, const float (&viewRect)[4],
                          const Engine::Math::Transform::Value& camera, float fov, bool startFlag, StepMarks& marks);
    // The frame the node steps see the world in: the camera looks along +z.
    static Engine::Math::Transform::Value ViewFrame(const Engine::Math::Transform::Value& camera,
                                                    Engine::Math::Transform::Flags& flags);
    // The world's camera transform: its camera object's, else its own view matrix.
    static Engine::Math::Transform::Value CameraOf(const WorldContainer& world);

    // Geometry (NodeGeometry*.cpp). Every generator fills and returns the record given first; those that take
    // a scratch record build in its storage and move it into the result.
    // The camera's right and up axes turned in 45-degree steps.
    static TurnTable BuildTurnTable(const Engine::Math::Vec3& right, const Engine::Math::Vec3& up);
    // The quad P -/+ A/2 +/- B/2 with the unit UVs and four copies of the colour.
    static void AppendCenteredQuad(Geometry& g, const Engine::Math::Vec3& centre, const Engine::Math::Vec3& a,
                                   const Engine::Math::Vec3& b, std::uint32_t colour);
    // The quad C + s(+/-X +/-Y) with the unit UVs and no colour.
    static void AppendSpanQuad(Geometry& g, const Engine::Math::Vec3& centre, float size,
                               const Engine::Math::Vec3& x, const Engine::Math::Vec3& y);
    static Geometry& BuildGeometryType6(Geometry& out, const Type6Params& b, const Engine::Math::Vec3& right,
                                        const Engine::Math::Vec3& up, Geometry&& scratch);
    static Geometry& BuildGeometryType13(Geometry& out, const Type13Params& b, const Engine::Math::Vec3& right,
                                         const Engine::Math::Vec3& up, Geometry&& scratch);
    static Geometry& BuildGeometryType22(Geometry& out, const Type22Params& b, const Engine::Math::Vec3& right,
                                         const Engine::Math::Vec3& up, Geometry&& scratch);
    static Geometry& BuildGeometryType20(Geometry& out, const Type20Params& b, Geometry&& scratch);
    static Geometry& BuildGeometryType9(Geometry& out, const Type9Params& b, const Engine::Math::Vec3& eye,
                                        Geometry&& scratch);
    static Geometry& BuildGeometryType10(Geometry& out, const Type10Params& b, Geometry&& scratch);

    // The envelope's screen overlays (NodeEnvelopeScreen.cpp), in pixels of the screen rectangle S (x, y,
    // width, height).
    struct ScreenMesh {
        std::vector<float> positions; // x, y, 0 per vertex
        std::vector<std::uint16_t> indices;
        std::uint32_t colour = 0;
        bool alternateBlend = false; // the mode-2 fade's quad
    };
    // One step of the viewfinder frame (mode 4); false ends the node.
    static bool StepFrameEnvelope(Envelope& e, float dt, const float (&screen)[4]);
    // The meshes of the envelope's current output (none until it has produced one).
    static void BuildEnvelopeGeometry(const Envelope& e, const float (&screen)[4], std::vector<ScreenMesh>& out);
    static void BuildFrameGeometry(const float (&screen)[4], const Envelope& e, std::vector<ScreenMesh>& out);

    // Shapes (NodeShapes*.cpp).
    static Engine::Math::Vec3 BeamSideVector(const Type1Params& beam, const Engine::Math::Vec3& d, float dd,
                                             const Engine::Math::Transform::Value& camera);
    static Geometry& BuildCappedBeam(Geometry& out, const Type1Params& beam,
                                     const Engine::Math::Transform::Value& camera);
    static Geometry& BuildGeometryType1(Geometry& out, const Type1Params& beam,
                                        const Engine::Math::Transform::Value& camera);
    struct SegmentAt {
        std::size_t index = 0;
        float fraction = 0.0f;
    };
    static SegmentAt ControlPointSegmentAt(const Type2Params& beam, float x);
    static Geometry& BuildGeometryType2(Geometry& out, const Type2Params& beam,
                                        const Engine::Math::Transform::Value& camera);
    static void AppendGlowSprite(std::vector<GeometryBatch>& batches, const Engine::Math::Vec3& centre,
                                 const Engine::Math::Vec3& a, const Engine::Math::Vec3& b, float scale,
                                 std::int32_t frame, std::uint32_t colour);
    static std::vector<GeometryBatch> BuildGeometryType4(const RenderManagerNode& node,
                                                         const Engine::Math::Transform::Value& camera);
    static Geometry& BuildGeometryType7(Geometry& out, const Type7Params& grid, const SlotScreen& screen);
    static Geometry& BuildGeometryType8(Geometry& out, const Type8Params& segment,
                                        const Engine::Math::Transform::Value& camera);
    static Geometry& BuildGeometryType12(Geometry& out, const Type12Params& mesh);
    static Geometry& BuildGeometryType18(Geometry& out, const Type18Params& burst,
                                         const Engine::Math::Transform::Value& camera);
    static Geometry& BuildGeometryType19(Geometry& out, const Type19Params& quads, const SlotScreen& screen);
    static Geometry& BuildGeometryType21(Geometry& out, const Type21Params& quad,
                                         const Engine::Math::Transform::Value& camera);

    // What a renderer's node phase draws of a node.
    struct DrawInput {
        Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
        SlotScreen screen;
    };
    // How a node is drawn: not at all, its envelope's screen meshes, one record, a batch list (types 4
    // and 5), or by someone else (types 17, 23, 24).
    enum class DrawKind : std::uint8_t { None, Envelope, Record, Batches, Elsewhere };
    // The kind for a node as it stands: skipped unless Active and not Suspended, the envelope before the
    // type, owner-bound types only while their owner is live and visible.
    static DrawKind DrawKindOf(const RenderManagerNode& node);
    // The node's record by its type (kind Record); the scratch record's storage is reused where the type
    // takes one. False when the node draws nothing this way.
    static bool BuildGeometry(Geometry& out, const RenderManagerNode& node, const DrawInput& input,
                              Geometry&& scratch);
    // The texture frame of a node's visual: the element min(i, count - 1) of a list (i the block's frame
    // index for types 13 and 22, the batch's for 4 and 5, else 0), none for an empty list (drawn
    // untextured), the single texture itself; a negative index is not drawn.
    struct Frame {
        bool drawn = true;
        const Engine::Resource::GraphicObject* texture = nullptr;
    };
    static Frame FrameOf(const RenderManagerNode& node, std::int32_t batchFrame);

    // Part trails (NodeTrails.cpp).
    using PartTrail = vur::ziz::PartTrail;
    using TrailSample = vur::ziz::TrailSample;
    // The six texture coordinates the trail's triangles use.
    static const std::array<float, 12>& TrailUvTable();
    // A part's trail is the payload of a kind-46 modifier, the modifier's flag word its part flags.
    // Whether any modifier of the object carries one.
    static bool ObjectHasTrails(const GameObject* object);
    // One step of every trail of the object, while the main loop runs and the object's trail byte is set.
    static void UpdateObjectTrails(GameObject* object);
    // The trail a kind-46 modifier carries, or null.
    static PartTrail* PartTrailOf(const Engine::World::Components::Modifier* modifier);
    // The ribbon in the owner's space; empty for a trail that cannot be drawn.
    static Geometry& BuildTrailGeometry(Geometry& out, const PartTrail& trail,
                                        const Engine::Math::Transform::Value& objectWorld,
                                        const Engine::Math::Transform::Value& camera);
    // Appends base + direction * distance with its colour; the new vertex's index.
    static std::uint16_t AppendTrailVertex(std::vector<Engine::Math::Vec3>& positions,
                                           std::vector<std::uint32_t>& colours, const Engine::Math::Vec3& base,
                                           const Engine::Math::Vec3& direction, float distance,
                                           std::uint32_t colour);
};

// The program-wide id counters (Auto from 1024, AutoHigh from 2048).
struct NodeIdCounters {
    std::uint16_t autoId = 1024;
    std::uint16_t autoHighId = 2048;
};
NodeIdCounters& NodeCounters();

} // namespace vur::ziz
