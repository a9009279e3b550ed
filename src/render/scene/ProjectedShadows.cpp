/*
 * Collects a frame's mesh draws as shadow receivers and casters and turns them into index ranges,
 * matrices and draw lists. The order is fixed: BeginProjectedShadowFrame sets the size and prunes
 * projectors, CollectProjectedShadowMesh adds to the lists, and BuildProjectedShadows consumes and
 * empties them. All steps share the state from ProjectedShadows, where casters refer to projectors
 * by list position, so between collection and build that list may only grow at its end. Emitting a
 * caster marks its projector stale, and a stale projector gets its receiver set rebuilt. Geometry
 * and range storage goes back to spare lists for later frames.
 */
#include "render/scene/ProjectedShadows.h"

#include "render/scene/FrameScratch.h"
#include "world/components/framework/Modifier.h"

#include "render/SceneFrame.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::Shadows {
namespace {

// Piece offsets and part indices are 32-bit, so a mesh that would take the part's lists past this
// count yields no piece.
constexpr std::uint64_t ProjectedListLimit = 0xFFFFFFFFu;
// The projected technique's light: a fixed light at the origin that always reaches.
constexpr ShadowLight ProjectedLight{0.3f, 20.0f, 2.0f};

bool SameIdentity(const World::ModelInstances::Identity& a, const World::ModelInstances::Identity& b) {
    // Neither side ordering before the other means that both references share one control block;
    // the test needs no lock and still works when the object behind them is gone.
    return !a.state.owner_before(b.state) && !b.state.owner_before(a.state) && a.index == b.index &&
           a.modelSlot == b.modelSlot;
}

// The weak reference keeps its control block alive, so a new controller placed at a dead one's
// address still compares as different.
bool SameController(const std::weak_ptr<void>& held, const std::shared_ptr<void>& controller) {
    return !held.owner_before(controller) && !controller.owner_before(held);
}

// Owner live, controller parameters alive and the instance, when there is one, still shown.
bool ProjectorLives(const Projector& p) {
    const vur::ziz::GameObject* owner = World::Objects::LiveGet(p.owner);
    if (!owner || p.controller.expired())
        return false;
    return !p.identity || World::ModelInstances::ResolveInstanceHandle(*p.identity, owner);
}

// Leaves the source partly emptied, with its id and flags still set; the compaction in
// BeginProjectedShadowFrame overwrites that slot or cuts it off.
void MoveProjector(Projector& target, Projector& source) {
    target.id = source.id;
    target.owner = std::move(source.owner);
    target.controller = std::move(source.controller);
    MoveOptionalInstanceIdentity(target.identity, source.identity);
    target.projection = source.projection;
    target.redraw = source.redraw;
    target.stale = source.stale;
}

// Empties the frame's receivers and casters, keeping their geometry storage.
void DropProjectedFrameLists(ProjectedShadowState& s) {
    // Storage has to leave the meshes before the lists are cleared, which would otherwise free it.
    for (ProjectedReceiver& r : s.receivers) {
        KeepSpareGeometry(s.spareGeometry, r.mesh.geometry);
        KeepSpareList(s.spareRanges, r.mesh.groupRanges);
    }
    for (ProjectedCaster& c : s.casters) {
        KeepSpareGeometry(s.spareGeometry, c.mesh.geometry);
        KeepSpareList(s.spareRanges, c.mesh.groupRanges);
    }
    s.receivers.clear();
    s.casters.clear();
}

// Fills in what the pieces of one mesh share; the index range, the geometry and the shadow matrix
// are left to the callers.
ProjectedPiece PieceTemplate(const ProjectedMesh& mesh) {
    ProjectedPiece piece;
    StoreMatrix(piece.objectToClip, mesh.objectToClip);
    std::memcpy(piece.flags, mesh.flags, sizeof piece.flags);
    return piece;
}

// Reads the parameter in memory order, one byte per channel: bytes 255, 128, 0 become 1.0, about
// 0.5 and 0.0. The fourth byte is ignored.
void ControllerColour(float (&out)[4], const ShadowControllers::Controller& controller) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &controller.shadowParameter, sizeof bytes);
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<float>(bytes[c]) / 255.0f;
    out[3] = 0.0f;
}

// The position of the first item carrying each visual key; keys without an item sort last.
void OrderKeyedCasters(ProjectedShadowState& s, const SceneFrame& frame) {
    s.itemPositions.clear();
    for (std::size_t i = 0; i < frame.items.size(); ++i)
        s.itemPositions.emplace_back(frame.items[i].sequence, static_cast<std::uint32_t>(i));
    // Stable, so that among items of one sequence the lowest index stays first and lower_bound
    // lands on it. Sequences 7, 3, 7 sort to (3,1), (7,0), (7,2), and key 7 gives position 0.
    std::stable_sort(s.itemPositions.begin(), s.itemPositions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    s.orderedCasters.clear();
    for (std::size_t c = 0; c < s.casters.size(); ++c) {
        const std::uint32_t key = s.casters[c].visualKey;
        if (key == NoVisualKey)
            continue;
        const auto sequence = static_cast<std::int32_t>(key);
        const auto found = std::lower_bound(s.itemPositions.begin(), s.itemPositions.end(), sequence,
                                            [](const auto& entry, std::int32_t k) { return entry.first < k; });
        // The fallback is one above the largest 32-bit index, which is why positions are held in
        // 64 bits here.
        const std::uint64_t position = found != s.itemPositions.end() && found->first == sequence
                                           ? found->second
                                           : std::uint64_t{0xFFFFFFFFu} + 1;
        s.orderedCasters.emplace_back(position, static_cast<std::uint32_t>(c));
    }
    // Casters with equal positions, such as several meshes of one visual, keep the order in which
    // they were collected.
    std::stable_sort(s.orderedCasters.begin(), s.orderedCasters.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

void BuildReceiverSet(ProjectedShadowState& s, ObjectShadowPart& part, const Projector& projector) {
    // The pieces gather in warm storage; the set takes an exact copy.
    std::vector<ProjectedPiece>& setPieces = s.setPieces;
    setPieces.clear();
    const Math::Matrix4 textureMatrix = MatrixOf(projector.projection.textureMatrix);
    for (std::size_t k = 0; k < s.receivers.size(); ++k) {
        ProjectedReceiver& receiver = s.receivers[k];
        vur::ziz::GameObject* object = World::Objects::LiveGet(receiver.mesh.object);
        if (!object || !VolumeTouchesSphere(receiver.mesh.volume, projector.projection.bounds))
            continue;
        // Pieces are made at most once per receiver and frame, since making them can append
        // vertices to the part; later projectors touching the receiver reuse them. The flag is set
        // first, so a receiver that yields no pieces is not tried again.
        if (!s.built[k]) {
            s.built[k] = 1;
            // Processor geometry is put off at collection and built only for a receiver that a
            // stale projector's bounds touch. It reads the mesh record and optimized geometry
            // through pointers kept since then, so both must live until this build.
            if (!receiver.mesh.gpuGeometry && receiver.meshRecord) {
                receiver.mesh.geometry = TakeSpareGeometry(s.spareGeometry);
                BuildCasterListInto(receiver.mesh.geometry, object, *receiver.meshRecord, receiver.optimized,
                                    receiver.positions, receiver.vertexCount, true, false);
            }
            MakeProjectedPiecesInto(s.receiverPieces[k], part, receiver.mesh);
        }
        Math::Matrix4 toShadow;
        Math::Multiply4x4(toShadow, receiver.mesh.objectToWorld, textureMatrix);
        // Copied by value because the shadow matrix differs per projector, while the cached pieces
        // serve them all.
        for (ProjectedPiece piece : s.receiverPieces[k]) {
            StoreMatrix(piece.objectToShadow, toShadow);
            setPieces.push_back(piece);
        }
    }
    if (!setPieces.empty())
        part.receiverSets.push_back({projector.id, {setPieces.begin(), setPieces.end()}});
}

} // namespace

ProjectedShadowState& ProjectedShadows() {
    static ProjectedShadowState state;
    return state;
}

void BeginProjectedShadowFrame(std::uint32_t size) {
    ProjectedShadowState& s = ProjectedShadows();
    // The reset also zeroes sizeKey, so the new size must be stored after it.
    if (size != s.sizeKey)
        ResetSceneScratch();
    // Has to come before the compaction: casters name projectors by position, and positions shift
    // below.
    DropProjectedFrameLists(s);
    s.sizeKey = size;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.projectors.size(); ++i) {
        if (!ProjectorLives(s.projectors[i]))
            continue;
        // Survivors slide down in order: with A, B, C and B dead, A stays, C moves to slot 1 and
        // the resize cuts the list to two.
        if (kept != i)
            MoveProjector(s.projectors[kept], s.projectors[i]);
        ++kept;
    }
    s.projectors.resize(kept);
    for (Projector& p : s.projectors) {
        const std::shared_ptr<void> parameters = p.controller.lock();
        const auto* controller = static_cast<const ShadowControllers::Controller*>(parameters.get());
        // When the condition fails, redraw keeps its value instead of being cleared, so a request
        // not yet served by a caster draw stands.
        if (controller->flag != 0 && p.owner->state.drawn && !p.owner->collisionBytes.disabled)
            p.redraw = 1;
    }
}

void CollectProjectedShadowMesh(const vur::ziz::GameObject& drawn, const vur::ziz::GameObject& owner,
                                const World::TransformValue& transform, const World::TransformValue& shadowTransform,
                                const Math::Matrix4& objectToClip, const Resource::MeshRecord& mesh,
                                const vur::ziz::GaoMesh::OptimizedGeometry* optimized, const PositionSource& positions,
                                const GeometryRef* geometryRef, std::uint32_t vertexCount, std::uint32_t drawFlags,
                                bool receiverOn, bool objectShadowOn, std::uint32_t visualKey,
                                const World::ModelInstances::Identity* identity) {
    ProjectedShadowState& s = ProjectedShadows();
    if (s.sizeKey == 0)
        return;
    // One draw can be stored both as receiver and as caster, with a separate mesh for each. A
    // receiver stored here stays even if the caster tests further down reject the draw.
    if (receiverOn && (drawFlags & ReceivesObjectShadows)) {
        ProjectedMesh m = MakeProjectedMesh(drawn, transform.matrix, transform.flags, objectToClip, drawFlags);
        if (!geometryRef) {
            s.receivers.push_back({std::move(m), &mesh, optimized, positions, vertexCount});
        } else {
            // With shared geometry the ranges are found at once; a mesh that yields none is
            // dropped and its list goes back to the spares.
            std::vector<GroupRange> ranges = TakeSpareList(s.spareRanges);
            MergedGroupRangesInto(ranges, &drawn, mesh, optimized, true, false);
            if (!ranges.empty()) {
                m.gpuGeometry = *geometryRef;
                m.groupRanges = std::move(ranges);
                s.receivers.push_back({std::move(m), &mesh, optimized, {}, vertexCount});
            } else {
                KeepSpareList(s.spareRanges, ranges);
            }
        }
    }
    if (!objectShadowOn || !ObjectCastsShadow(drawn, owner, false))
        return;
    if (identity && !World::ModelInstances::ResolveInstanceHandle(*identity, &owner))
        return;
    const float origin[3] = {0, 0, 0};
    // The projection is computed from the owner and its transform, not from the drawn object, so
    // meshes of other objects drawn for the same owner fall into the same shadow.
    const Projection p = ComputeProjection(owner, shadowTransform.matrix, shadowTransform.flags, Technique::Projected,
                                           s.sizeKey, origin, ProjectedLight);
    if (!p.valid)
        return;
    ProjectedMesh m = MakeProjectedMesh(drawn, transform.matrix, transform.flags, objectToClip, drawFlags);
    // Unlike a receiver's, a caster's geometry is built right away, and a mesh that comes out
    // empty ends here before any projector is made for it.
    if (!geometryRef) {
        m.geometry = TakeSpareGeometry(s.spareGeometry);
        BuildCasterListInto(m.geometry, &drawn, mesh, optimized, positions, vertexCount, false, false);
        if (m.geometry.Empty()) {
            KeepSpareGeometry(s.spareGeometry, m.geometry);
            return;
        }
    } else {
        m.groupRanges = TakeSpareList(s.spareRanges);
        MergedGroupRangesInto(m.groupRanges, &drawn, mesh, optimized, false, false);
        if (m.groupRanges.empty()) {
            KeepSpareList(s.spareRanges, m.groupRanges);
            return;
        }
        m.gpuGeometry = *geometryRef;
    }

    const std::shared_ptr<void>& parameters = owner.shadowModifier->payload;
    // Controller and identity together form the key: two instances under one controller get two
    // projectors, and a draw without an identity matches only a projector without one. That match
    // is tested first, so q.identity is dereferenced only when it holds a value.
    const auto found = std::find_if(s.projectors.begin(), s.projectors.end(), [&](const Projector& q) {
        return SameController(q.controller, parameters) && q.identity.has_value() == (identity != nullptr) &&
               (!identity || SameIdentity(*q.identity, *identity));
    });
    std::size_t position = static_cast<std::size_t>(found - s.projectors.begin());
    // A new projector starts with redraw set and stale clear. A known one keeps its stored
    // projection until EmitCasterDraws replaces it with the caster's.
    if (found == s.projectors.end()) {
        Projector fresh;
        fresh.id = s.nextId++;
        fresh.owner = World::Objects::SharedFromPointer(&owner);
        fresh.controller = parameters;
        if (identity)
            fresh.identity = *identity;
        fresh.projection = p;
        s.projectors.push_back(std::move(fresh));
        position = s.projectors.size() - 1;
    }
    ProjectedCaster caster{std::move(m), position, visualKey, p, {}};
    ControllerColour(caster.colour, *static_cast<const ShadowControllers::Controller*>(parameters.get()));
    s.casters.push_back(std::move(caster));
}

std::vector<ProjectedPiece> MakeProjectedPieces(ObjectShadowPart& part, const ProjectedMesh& mesh) {
    std::vector<ProjectedPiece> pieces;
    MakeProjectedPiecesInto(pieces, part, mesh);
    return pieces;
}

void MakeProjectedPiecesInto(std::vector<ProjectedPiece>& pieces, ObjectShadowPart& part, const ProjectedMesh& mesh) {
    pieces.clear();
    ProjectedPiece piece = PieceTemplate(mesh);
    if (!mesh.gpuGeometry) {
        const std::vector<std::uint16_t>& indices = mesh.geometry.indices;
        const std::size_t vertices = mesh.geometry.positions.size() / 3;
        // Checked before anything is appended, so a mesh that does not fit leaves the part's lists
        // unchanged.
        if (indices.empty() || part.positions.size() + vertices > ProjectedListLimit ||
            part.indices.size() + indices.size() > ProjectedListLimit)
            return;
        // Mesh indices count from the mesh's own first vertex: with 100 positions already in the
        // part, index 2 becomes 102. The base must therefore be read before the positions are
        // appended.
        const auto base = static_cast<std::uint32_t>(part.positions.size());
        const float* p = mesh.geometry.positions.data();
        for (std::size_t v = 0; v < vertices; ++v)
            part.positions.push_back({p[3 * v], p[3 * v + 1], p[3 * v + 2]});
        piece.firstIndex = static_cast<std::uint32_t>(part.indices.size());
        piece.indexCount = static_cast<std::uint32_t>(indices.size());
        for (const std::uint16_t index : indices)
            part.indices.push_back(base + index);
        pieces.push_back(piece);
        return;
    }
    // Shared geometry appends nothing to the part; the group ranges become pieces that differ only
    // in their index range.
    piece.geometry = mesh.gpuGeometry->geometry;
    piece.firstSkinBone = mesh.gpuGeometry->firstSkinBone;
    for (const GroupRange& range : mesh.groupRanges) {
        piece.firstIndex = range.first;
        piece.indexCount = range.count;
        pieces.push_back(piece);
    }
}

void EmitCasterDraws(ObjectShadowPart& part, const ProjectedCaster& caster, std::vector<ProjectedCasterDraw>& list) {
    ProjectedShadowState& s = ProjectedShadows();
    if (caster.projector >= s.projectors.size())
        return;
    Projector& projector = s.projectors[caster.projector];
    // Liveness is tested again here because time passes between collection and this call; a caster
    // that fails leaves redraw and stale as they were.
    if (!ProjectorLives(projector) || !World::Objects::LiveGet(caster.mesh.object))
        return;
    MakeProjectedPiecesInto(s.pieces, part, caster.mesh);
    if (s.pieces.empty())
        return;
    const Math::Matrix4 toShadow = CasterShadowMatrix(caster.mesh.objectToWorld, caster.projection);
    for (const ProjectedPiece& made : s.pieces) {
        ProjectedCasterDraw draw;
        draw.projectorId = projector.id;
        draw.redraw = projector.redraw;
        draw.piece = made;
        // Replaces the clip matrix that the template took from the mesh, since a caster is drawn
        // into the projector's texture.
        StoreMatrix(draw.piece.objectToClip, toShadow);
        std::memcpy(draw.piece.color, caster.colour, sizeof draw.piece.color);
        list.push_back(draw);
        // Cleared after the first draw, so a pending request is passed on once: three pieces carry
        // 1, 0, 0, and later casters of this projector carry 0.
        projector.redraw = 0;
    }
    // Several casters may share a projector; the last one emitted leaves the projection that
    // receivers are tested and mapped with.
    projector.stale = 1;
    projector.projection = caster.projection;
}

void BuildProjectedShadows(ObjectShadowPart& part, const SceneFrame& frame) {
    ProjectedShadowState& s = ProjectedShadows();
    SceneFrame::ClearObjectShadowPart(part);
    part.size = s.sizeKey;
    if (s.sizeKey != 0 && !s.projectors.empty()) {
        // Unkeyed casters go before the receiver loop, which relies on the stale marks and
        // projections they leave.
        for (const ProjectedCaster& caster : s.casters)
            if (caster.visualKey == NoVisualKey)
                EmitCasterDraws(part, caster, part.casterDraws);

        // The outer list only grows, so inner lists keep their storage. Leftover pieces of earlier
        // frames are not read, because the zeroed built flags force a refill first.
        if (s.receiverPieces.size() < s.receivers.size())
            s.receiverPieces.resize(s.receivers.size());
        s.built.assign(s.receivers.size(), 0);
        for (Projector& projector : s.projectors) {
            if (!ProjectorLives(projector))
                continue;
            // The id is listed for a live projector even when no caster was drawn for it this
            // frame.
            part.projectorIds.push_back(projector.id);
            if (!projector.stale)
                continue;
            projector.stale = 0;
            BuildReceiverSet(s, part, projector);
        }

        // Keyed casters are emitted after the receiver loop, so a stale mark they set is taken up
        // by the next build.
        OrderKeyedCasters(s, frame);
        for (const auto& [position, c] : s.orderedCasters)
            EmitCasterDraws(part, s.casters[c], part.orderedCasterDraws);
    }
    // Stands outside the size test, so the collected lists are emptied even when the part stays
    // unfilled.
    DropProjectedFrameLists(s);
}

} // namespace Engine::Render::Shadows

namespace Engine::Render {

void ResetSceneScratch() {
    Scene::FrameScratch::Recycle();
    Shadows::ProjectedShadowState& s = Shadows::ProjectedShadows();
    s.projectors.clear();
    s.receivers.clear();
    s.casters.clear();
    s.spareGeometry.clear();
    s.spareRanges.clear();
    // With the size at 0, CollectProjectedShadowMesh ignores draws until BeginProjectedShadowFrame
    // stores a new size.
    s.sizeKey = 0;
}

void MoveOptionalInstanceIdentity(std::optional<World::ModelInstances::Identity>& target,
                                  std::optional<World::ModelInstances::Identity>& source) {
    if (&target == &source)
        return;
    if (!source) {
        target.reset();
        return;
    }
    // An empty target needs a value before its members can be assigned. The source stays engaged
    // afterwards, with its state moved out.
    if (!target)
        target.emplace();
    target->state = std::move(source->state);
    target->index = source->index;
    target->modelSlot = source->modelSlot;
}

} // namespace Engine::Render
