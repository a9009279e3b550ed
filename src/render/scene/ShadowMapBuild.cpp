/*
 * Turns the mesh draws of one frame into shadow maps in two stages that share one ShadowMapLists.
 * During submission CollectShadowMapMesh files a draw as receiver, caster, both or neither;
 * afterwards BuildShadowMaps computes the casters' projections, merges casters that share a
 * controller into one map and adds the receivers its bounds touch. Both kinds of mesh pass through
 * MakeShadowPiecesInto, which appends materials and, on the processor path, vertices to the part,
 * and draws refer to these by 32-bit position. Collection has to be complete before building,
 * since casters are grouped over the whole list.
 */
#include "render/scene/ShadowMapBuild.h"

#include "resources/textures/MipLayout.h"
#include "resources/textures/TextureStore.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Engine::Render::Shadows {
namespace {

constexpr std::uint32_t MaxListEntries = 0xFFFFFFFFu;
// The last list size at which a whole triangle still fits 32-bit counting: 0xFFFFFFFC plus three
// indices is 0xFFFFFFFF.
constexpr std::size_t IndexListLimit = 0xFFFFFFFCu;

ShadowMaterial MaterialOf(const Resource::Textures::Texture* texture, std::uint8_t alphaReference,
                          std::uint8_t alphaTest, std::uint8_t switchA, std::uint8_t switchB) {
    ShadowMaterial out;
    // Without a texture the description keeps its default. The alpha byte below is scaled to 0..1,
    // so 51 becomes 0.2.
    if (texture)
        out.texture = Resource::Textures::DescribeMipLayout(*texture, false);
    out.alphaReference = static_cast<float>(alphaReference) / 255.0f;
    out.alphaTest = alphaTest;
    out.switchA = switchA;
    out.switchB = switchB;
    return out;
}

// A point times a matrix, divided by its fourth value.
void TransformPoint(float (&out)[3], const float p[3], const Math::Matrix4& m) {
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
    for (int c = 0; c < 3; ++c)
        out[c] = r[c] / r[3];
}

// Fills only what both geometry paths share; the caller still has to set the index range and, for
// shared geometry, the geometry number and first bone.
ShadowMapDraw DrawOf(const Math::Matrix4& objectToClip, const Math::Matrix4& objectToShadow,
                     const ShadowPiece& piece, const ShadowMesh& mesh) {
    ShadowMapDraw draw;
    StoreMatrix(draw.objectToClip, objectToClip);
    StoreMatrix(draw.objectToShadow, objectToShadow);
    draw.material = piece.material;
    std::memcpy(draw.flags, mesh.flags, sizeof draw.flags);
    return draw;
}

} // namespace

void CollectShadowMapMesh(ShadowMapLists& lists, const vur::ziz::GameObject& drawn, const vur::ziz::GameObject& owner,
                          const World::TransformValue& transform, const World::TransformValue& shadowTransform,
                          const Math::Matrix4& objectToView, const Math::Matrix4& objectToClip,
                          const Resource::MeshRecord& mesh, const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                          const PositionSource& positions, const GeometryRef* geometryRef, std::uint32_t vertexCount,
                          std::uint32_t drawFlags, bool objectShadowOn) {
    // Receiving and casting are decided independently, so one draw can enter both lists, and a
    // draw refused as a receiver may still cast.
    if (drawFlags & ReceivesObjectShadows) {
        ShadowMesh m = MakeShadowMesh(drawn, transform.matrix, transform.flags, objectToClip, drawFlags);
        Math::Matrix4 viewToObject;
        // Both inverses are required: worldToObject later carries the light into the mesh's space,
        // and viewToObject gives the camera there. If either matrix has no inverse, the draw is
        // not recorded as a receiver.
        if (Math::TryInvertMatrix4(m.worldToObject, m.objectToWorld) &&
            Math::TryInvertMatrix4(viewToObject, objectToView)) {
            // The camera is the origin of view space, so its object-space place is the inverse's
            // last row over its fourth value. An unrotated object at (0, 0, -5) in view has the
            // camera at (0, 0, 5).
            for (int c = 0; c < 3; ++c)
                m.cameraLocal[c] = viewToObject.m[3][c] / viewToObject.m[3][3];
            if (!geometryRef) {
                // Only the inputs are kept here; BuildShadowMaps makes the vertex list once a map
                // reaches this receiver. The mesh record and optimized geometry are held by plain
                // pointer, so they must outlive that build.
                lists.receivers.push_back({std::move(m), &mesh, optimized, positions, vertexCount});
            } else {
                std::vector<IndexRange> ranges = TakeSpareList(lists.spareRanges);
                TexturedGroupRangesInto(ranges, &drawn, mesh, optimized, true, true);
                if (!ranges.empty()) {
                    m.gpuGeometry = *geometryRef;
                    m.ranges = std::move(ranges);
                    lists.receivers.push_back({std::move(m), &mesh, optimized, {}, vertexCount});
                } else {
                    // No range qualified, so the borrowed list goes back to the spares and its
                    // storage is not lost.
                    KeepSpareList(lists.spareRanges, ranges);
                }
            }
        }
    }
    if (!objectShadowOn || !ObjectCastsShadow(drawn, owner, true))
        return;
    // Made afresh because the receiver's copy may already have been moved into its list.
    ShadowMesh m = MakeShadowMesh(drawn, transform.matrix, transform.flags, objectToClip, drawFlags);
    if (!geometryRef) {
        // A caster's vertex list is built at once, not deferred as for a receiver, since the
        // emptiness test below reads it.
        m.geometry = TakeSpareGeometry(lists.spareGeometry);
        BuildCasterListInto(m.geometry, &drawn, mesh, optimized, positions, vertexCount, false, true);
    } else {
        m.gpuGeometry = *geometryRef;
        m.ranges = TakeSpareList(lists.spareRanges);
        TexturedGroupRangesInto(m.ranges, &drawn, mesh, optimized, false, true);
    }
    // Nothing drawable came out, so both borrowed stores are returned and no caster is recorded.
    if (m.geometry.indices.empty() && m.geometry.batches.empty() && m.ranges.empty()) {
        KeepSpareGeometry(lists.spareGeometry, m.geometry);
        KeepSpareList(lists.spareRanges, m.ranges);
        return;
    }
    // The owner's controller payload is the key by which casters are grouped into maps. The
    // projection will come from shadowTransform, while the mesh keeps the transform of the drawn
    // object.
    lists.casters.push_back({std::move(m), World::Objects::SharedFromPointer(&owner),
                             owner.shadowModifier ? owner.shadowModifier->payload : nullptr, shadowTransform});
}

// The sign of each point's offset along the normal e1 x e2 tells its side, so neither winding nor
// the normal's length matters. For (0, 0, 0), (1, 0, 0), (0, 1, 0) the normal is (0, 0, 1): points
// at heights 5 and 3 pass, 5 and -3 fail. A triangle without area has a zero normal and passes.
bool SegmentOnOneSide(const float p0[3], const float p1[3], const float p2[3], const float a[3], const float b[3]) {
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float sa = (a[0] - p0[0]) * n[0] + (a[1] - p0[1]) * n[1] + (a[2] - p0[2]) * n[2];
    const float sb = (b[0] - p0[0]) * n[0] + (b[1] - p0[1]) * n[1] + (b[2] - p0[2]) * n[2];
    return (sa >= 0 && sb >= 0) || (sa <= 0 && sb <= 0);
}

std::vector<ShadowPiece> MakeShadowPieces(ShadowMapPart& part, const ShadowMesh& mesh) {
    std::vector<ShadowPiece> pieces;
    MakeShadowPiecesInto(pieces, part, mesh);
    return pieces;
}

// Replaces the content of pieces but only appends to the part, so positions handed out for earlier
// meshes stay valid.
void MakeShadowPiecesInto(std::vector<ShadowPiece>& pieces, ShadowMapPart& part, const ShadowMesh& mesh) {
    pieces.clear();
    if (!mesh.gpuGeometry) {
        for (const CasterBatch& batch : mesh.geometry.batches) {
            // Subtracting keeps the test itself from overflowing. A batch that does not fit ends
            // the mesh, and the batches before it are kept.
            if (batch.vertices.size() > MaxListEntries - part.vertices.size() ||
                part.materials.size() >= MaxListEntries)
                break;
            const BatchMaterial& m = batch.material;
            part.materials.push_back(MaterialOf(m.texture, m.alphaReference, m.alphaTestKind2, m.switchA, m.switchB));
            // The first vertex is read before the vertices are appended, the material number after
            // its push. A part holding 300 vertices and 4 materials turns a batch of 60 into first
            // 300, material 4, count 60.
            pieces.push_back({static_cast<std::uint32_t>(part.vertices.size()),
                              static_cast<std::uint32_t>(part.materials.size() - 1),
                              static_cast<std::uint32_t>(batch.vertices.size()), -1});
            part.vertices.insert(part.vertices.end(), batch.vertices.begin(), batch.vertices.end());
        }
        return;
    }
    // Ranges index the shared geometry itself, so only materials are added to the part, and the
    // piece carries the geometry number instead of -1.
    for (const IndexRange& range : mesh.ranges) {
        if (part.materials.size() >= MaxListEntries)
            break;
        part.materials.push_back(
            MaterialOf(range.texture, range.alphaReference, range.alphaTestKind2, range.switchA, range.switchB));
        pieces.push_back({range.firstIndex, static_cast<std::uint32_t>(part.materials.size() - 1), range.indexCount,
                          mesh.gpuGeometry->geometry});
    }
}

// Writes a fresh run of indices for each list-based piece, because the triangles kept depend on
// this map's light; the vertices are shared between maps.
void AppendReceiverDraws(ShadowMapPart& part, std::vector<ShadowMapDraw>& list, const ShadowMesh& receiver,
                         const std::vector<ShadowPiece>& pieces, const Math::Matrix4& objectToShadow,
                         const float a[3], const float b[3]) {
    for (const ShadowPiece& piece : pieces) {
        ShadowMapDraw draw = DrawOf(receiver.objectToClip, objectToShadow, piece, receiver);
        if (piece.geometry == -1) {
            const std::size_t before = part.indices.size();
            // Testing v + 2 leaves out an incomplete last triangle: 7 vertices from 300 give
            // triangles at 300 and 303, and 306 is ignored.
            for (std::uint32_t v = piece.first; v + 2 < piece.first + piece.count; v += 3) {
                if (part.indices.size() > IndexListLimit)
                    break;
                if (SegmentOnOneSide(part.vertices[v].position, part.vertices[v + 1].position,
                                     part.vertices[v + 2].position, a, b))
                    part.indices.insert(part.indices.end(), {v, v + 1, v + 2});
            }
            // No triangle was kept, so the piece gets no draw rather than one with zero indices.
            if (part.indices.size() == before)
                continue;
            draw.firstIndex = static_cast<std::uint32_t>(before);
            draw.indexCount = static_cast<std::uint32_t>(part.indices.size() - before);
        } else {
            // Shared geometry is drawn as a whole range: no triangle is tested here, and the two
            // points travel with the draw instead.
            draw.firstIndex = piece.first;
            draw.indexCount = piece.count;
            draw.geometry = piece.geometry;
            draw.firstSkinBone = receiver.gpuGeometry ? receiver.gpuGeometry->firstSkinBone : 0xFFFFFFFFu;
            draw.camera[0] = a[0], draw.camera[1] = a[1], draw.camera[2] = a[2], draw.camera[3] = 1.0f;
            draw.projector[0] = b[0], draw.projector[1] = b[1], draw.projector[2] = b[2], draw.projector[3] = 1.0f;
        }
        list.push_back(draw);
    }
}

void BuildShadowMaps(ShadowMapLists& lists, ShadowMapPart& part, const float lightPosition[3],
                     const ShadowLight& light) {
    const std::size_t receiverCount = lists.receivers.size();
    std::vector<std::vector<ShadowPiece>>& receiverPieces = lists.receiverPieces;
    // Grown but never shrunk, so the inner lists keep their storage. What an earlier frame left in
    // them is not used, because the built flags are reset below.
    if (receiverPieces.size() < receiverCount)
        receiverPieces.resize(receiverCount);
    std::vector<std::uint8_t>& built = lists.built;
    built.assign(receiverCount, 0);
    std::vector<Projection>& projections = lists.projections;
    projections.assign(lists.casters.size(), Projection{});
    for (std::size_t i = 0; i < lists.casters.size(); ++i) {
        const ShadowMapCaster& c = lists.casters[i];
        const vur::ziz::GameObject* drawn = World::Objects::LiveGet(c.mesh.object);
        const vur::ziz::GameObject* owner = World::Objects::LiveGet(c.owner);
        if (drawn && owner)
            projections[i] = ComputeProjection(*owner, c.ownerTransform.matrix, c.ownerTransform.flags,
                                               Technique::Depth, part.size, lightPosition, light);
    }

    std::vector<const void*>& handled = lists.handled;
    handled.clear();
    for (std::size_t d = 0; d < lists.casters.size(); ++d) {
        // The first valid caster of a controller handles its whole group. With valid casters under
        // controllers A, B, A, the first step covers casters 0 and 2, the second covers 1 and the
        // third is skipped.
        const void* controller = lists.casters[d].controller.get();
        if (!projections[d].valid || std::find(handled.begin(), handled.end(), controller) != handled.end())
            continue;
        handled.push_back(controller);
        // The last valid caster of the group supplies the projection for all of it, so submission
        // order matters.
        std::size_t last = d;
        for (std::size_t j = d; j < lists.casters.size(); ++j)
            if (projections[j].valid && lists.casters[j].controller.get() == controller)
                last = j;
        const Projection& p = projections[last];

        // The draws gather in the lists' warm storage; the map takes an exact copy.
        std::vector<ShadowMapDraw>& casterDraws = lists.casterDraws;
        std::vector<ShadowMapDraw>& receiverDraws = lists.receiverDraws;
        casterDraws.clear();
        receiverDraws.clear();
        ShadowMap map;
        // The eye's fourth value carries the near plane; its first three are the position that
        // receivers are tested against below.
        map.nearPlane = p.eye[3];
        map.farPlane = p.farPlane;
        const Math::Matrix4 textureMatrix = MatrixOf(p.textureMatrix);

        for (std::size_t j = d; j < lists.casters.size(); ++j) {
            const ShadowMapCaster& caster = lists.casters[j];
            if (!projections[j].valid || caster.controller.get() != controller)
                continue;
            const Math::Matrix4 toShadow = CasterShadowMatrix(caster.mesh.objectToWorld, p);
            MakeShadowPiecesInto(lists.pieces, part, caster.mesh);
            for (const ShadowPiece& piece : lists.pieces) {
                // The map is rendered through the shadow projection itself, so one matrix serves
                // as both the clip and the shadow matrix.
                ShadowMapDraw draw = DrawOf(toShadow, toShadow, piece, caster.mesh);
                if (piece.geometry == -1) {
                    const std::size_t before = part.indices.size();
                    // Whole triangles are taken without a side test, which applies to receivers
                    // only.
                    for (std::uint32_t v = piece.first; v + 2 < piece.first + piece.count; v += 3) {
                        if (part.indices.size() > IndexListLimit)
                            break;
                        part.indices.insert(part.indices.end(), {v, v + 1, v + 2});
                    }
                    if (part.indices.size() == before)
                        continue;
                    draw.firstIndex = static_cast<std::uint32_t>(before);
                    draw.indexCount = static_cast<std::uint32_t>(part.indices.size() - before);
                } else {
                    draw.firstIndex = piece.first;
                    draw.indexCount = piece.count;
                    draw.geometry = piece.geometry;
                    draw.firstSkinBone = caster.mesh.gpuGeometry->firstSkinBone;
                }
                casterDraws.push_back(draw);
            }
        }

        for (std::size_t k = 0; k < receiverCount; ++k) {
            ShadowMapReceiver& receiver = lists.receivers[k];
            vur::ziz::GameObject* object = World::Objects::LiveGet(receiver.mesh.object);
            if (!object || !VolumeTouchesSphere(receiver.mesh.volume, p.bounds))
                continue;
            float lightLocal[3];
            // The light is brought into the mesh's space, where cameraLocal already is, so the
            // side test can use the vertices untransformed.
            TransformPoint(lightLocal, p.eye, receiver.mesh.worldToObject);
            Math::Matrix4 toShadow;
            Math::Multiply4x4(toShadow, receiver.mesh.objectToWorld, textureMatrix);
            // A receiver's vertices and pieces do not depend on the light, so the first map that
            // touches it makes them and later maps reuse them with their own indices.
            if (!built[k]) {
                built[k] = 1;
                if (!receiver.mesh.gpuGeometry && receiver.meshRecord) {
                    receiver.mesh.geometry = TakeSpareGeometry(lists.spareGeometry);
                    BuildCasterListInto(receiver.mesh.geometry, object, *receiver.meshRecord, receiver.optimized,
                                        receiver.positions, receiver.vertexCount, true, true);
                }
                MakeShadowPiecesInto(receiverPieces[k], part, receiver.mesh);
            }
            AppendReceiverDraws(part, receiverDraws, receiver.mesh, receiverPieces[k], toShadow,
                                receiver.mesh.cameraLocal, lightLocal);
        }
        // A map needs draws on both sides; otherwise it is left out, though whatever its pieces
        // appended stays in the part.
        if (!casterDraws.empty() && !receiverDraws.empty()) {
            map.casters.assign(casterDraws.begin(), casterDraws.end());
            map.receivers.assign(receiverDraws.begin(), receiverDraws.end());
            part.maps.push_back(std::move(map));
        }
    }
}

} // namespace Engine::Render::Shadows
