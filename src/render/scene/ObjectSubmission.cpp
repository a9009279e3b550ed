/*
 * Turns one object's visual into draw items and material records, and diverts what is drawn
 * another way: particle emitters, world text, water surfaces, sorted objects and shadow geometry.
 * SubmitObjectVisuals settles the transform, chooses the geometry, decides between immediate,
 * sorted and water drawing, prepares positions through waves and skinning, offers them to the
 * shadows and then emits one item for each mesh batch that draws. The order matters, because later
 * steps use the positions, flags and sequence numbers of earlier ones. Results gather in the frame
 * and its scratch data, which all submissions share and whose entries refer to each other by
 * index. Swing elements and particle templates re-enter the same function with an altered copy of
 * the request.
 */
#include "render/scene/ObjectSubmission.h"

#include "animation/objects/SkinnedGeometry.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/EmitterHistory.h"
#include "render/DrawTransforms.h"
#include "render/Interpolation.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneGeometryCache.h"
#include "render/VisualState.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/MaterialPasses.h"
#include "render/scene/ProjectedShadows.h"
#include "render/scene/SceneEffectShapes.h"
#include "render/scene/SceneCallbacks.h"
#include "render/scene/ShadowMapBuild.h"
#include "render/scene/ShadowPlayerLights.h"
#include "render/scene/SortKeys.h"
#include "render/scene/TangentFrames.h"
#include "render/scene/TangentFramesStaging.h"
#include "render/scene/TriangleConversion.h"
#include "render/scene/VisualGeometry.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/components/water/Water.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>

namespace Engine::Render {
namespace {

constexpr std::uint32_t ModifierEnabled = 0x1000000u;
constexpr std::uint32_t ModifierAlternate = 0x8000000u;
constexpr std::uint32_t ModifierHidden = 0x2000000u;
constexpr std::uint32_t ModifierExcluded = 0x10000000u;
// Covers the enabled, hidden and alternate bits and 0x4000000, but not the excluded bit
// 0x10000000.
constexpr std::uint32_t ModifierSwitchBits = 0x0F000000u;
constexpr std::uint32_t SwingSetKind = 34;
constexpr std::uint32_t WaterSurfaceKind = 21;
constexpr std::uint32_t EffectSelectorKind = 28;
constexpr std::uint32_t EffectModifierKind = 11;
constexpr std::uint32_t ObjectVisibleFlag = 0x2000u;
constexpr std::uint32_t ObjectSkinnedFlag = 0x200000u;

// Builds a plain 4x4 matrix from a transform whose fourth column is not part of the matrix proper,
// so that it can be multiplied with the view matrices.
Math::Matrix4 MatrixOf(const World::TransformValue& t) {
    Math::Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = t.matrix.m[r][c];
    // Rows 0-2 carry the scale in the fourth column when the transform is scaled: draw with it applied.
    for (int r = 0; r < 3; ++r) {
        // A row (0, 1, 0) with 2 in its fourth column becomes (0, 2, 0).
        const float scale = t.flags.hasScale ? t.matrix.m[r][3] : 1.0f;
        // With neither rotation nor scale flagged, the stored 3x3 part is ignored and the identity
        // is used, so its contents need not be valid.
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = (t.flags.hasRotation || t.flags.hasScale) ? t.matrix.m[r][c] * scale : (r == c ? 1.0f : 0.0f);
        // The scale has been applied by now; left in place, it would act as a projective term and
        // distort w.
        m.m[r][3] = 0.0f;
    }
    m.m[3][3] = 1.0f;
    return m;
}

void CopyMatrix(float (&out)[4][4], const Math::Matrix4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = m.m[r][c];
}

// Offsets 0, 1 and 2 give the layers 4, 5 and 6; 3 and above share layer 7.
std::uint32_t SortLayerOf(const ObjectVisual& visual) {
    return visual.layerOffset < 3 ? static_cast<std::uint32_t>(4 + visual.layerOffset) : 7u;
}

// The material of a batch: a single material, or the list entry at the index clamped to the last; none
// for an empty list or a negative index. skip is set for a batch that draws nothing.
Material* BatchMaterial(Resource::GraphicObject* tree, std::int64_t index, bool& skip) {
    skip = false;
    if (!tree)
        return nullptr;
    if (tree->type == Resource::GraphicMaterial)
        return static_cast<Material*>(tree);
    if (tree->type != Resource::GraphicList || index < 0)
        return nullptr;
    auto& list = static_cast<Resource::ListNode*>(tree)->children;
    if (list.empty())
        return nullptr;
    // An index of 5 in a list of three picks entry 2.
    Resource::GraphicObject* entry = list[std::min<std::size_t>(static_cast<std::size_t>(index), list.size() - 1)];
    // A null entry and an entry of another kind differ: the first lets the batch draw without a
    // material, the second sets skip and drops the batch.
    if (!entry || entry->type != Resource::GraphicMaterial) {
        skip = entry != nullptr;
        return nullptr;
    }
    return static_cast<Material*>(entry);
}

// The cloak of the object: the last effect selector, switched on, that selects effect 6, with its alpha.
bool FindCloak(const vur::ziz::GameObject& object, std::uint8_t& alpha, std::uint8_t& modeByte) {
    bool found = false;
    for (const World::Components::Modifier* m : object.modifiers) {
        // A selector counts only when all four switch bits are clear; any one of them rules it
        // out.
        if (!m || m->kind != EffectSelectorKind || (m->flags & ModifierSwitchBits) != 0)
            continue;
        const auto* fx = World::Components::PayloadAs<World::Components::FxController>(*m);
        if (!fx || !fx->a || fx->a->selector != 6)
            continue;
        // The loop goes on after a match, so with several matching selectors the last one supplies
        // the alpha and the mode byte.
        found = true;
        // The cap comes before the narrowing: 300 becomes 255, where a bare cast would give 44.
        alpha = static_cast<std::uint8_t>(std::min<std::uint32_t>(fx->a->values[0], 255));
        modeByte = fx->a->firstFlag;
    }
    return found;
}

bool HasWaterSurfaceModifier(const vur::ziz::GameObject& object) {
    return std::any_of(object.modifiers.begin(), object.modifiers.end(), [](const World::Components::Modifier* m) {
        return m && m->kind == WaterSurfaceKind && m->payload;
    });
}

bool HasEffectModifier(const vur::ziz::GameObject& object) {
    return std::any_of(object.modifiers.begin(), object.modifiers.end(), [](const World::Components::Modifier* m) {
        return m && m->kind == EffectModifierKind && (m->flags & ModifierEnabled) && m->payload;
    });
}

bool InWaterDraws(const Scene::FrameScratch& scratch, const vur::ziz::GameObject* object) {
    return std::any_of(scratch.waterDraws.begin(), scratch.waterDraws.end(),
                       [object](const WaterDraw& draw) { return draw.object == object; });
}

// Bit 0x800 wins over 0x2000: with both set the result is 0, with only 0x2000 it is 2, with
// neither it is 1.
std::uint32_t CullModeOf(std::uint32_t flags) {
    return (flags & 0x800u) ? 0u : (flags & 0x2000u) ? 2u : 1u;
}

// One mesh draw as the shadow collection of the frame's shadow part sees it.
struct ShadowCollection {
    // The transform and matrix pointers refer to locals of SubmitObjectVisuals, so this struct is
    // valid only during that call and must not be stored.
    vur::ziz::GameObject* object = nullptr;
    vur::ziz::GameObject* owner = nullptr; // the object whose shadow controller applies
    const World::TransformValue* transform = nullptr;
    const World::TransformValue* shadowTransform = nullptr;
    const Math::Matrix4* objectToView = nullptr;
    const Math::Matrix4* objectToClip = nullptr;
    const Resource::MeshRecord* record = nullptr;
    std::shared_ptr<const MeshGeometry> mesh;
    Shadows::PositionSource positions;
    Shadows::GeometryRef geometryRef;
    bool hasGeometryRef = false;
    std::uint32_t vertexCount = 0;
    std::uint32_t drawFlags = 0;
    bool casterWanted = false;
    bool receiverOn = false;
    std::uint32_t visualKey = Shadows::NoVisualKey;
    const World::ModelInstances::Identity* identity = nullptr;
};

// The third game's shadow maps and the first game's projected shadows each take the draw as a receiver
// and a caster; the second game's player shadow takes its casters from the draw items instead.
void CollectObjectShadowMesh(const ShadowCollection& c, const SceneFrame& frame, Scene::FrameScratch& scratch,
                             int game) {
    // A null pointer tells the collectors that no cached geometry was found and that the position
    // source must be used.
    const Shadows::GeometryRef* geometryRef = c.hasGeometryRef ? &c.geometryRef : nullptr;
    if (game == 2 && frame.shadowMaps.size != 0)
        Shadows::CollectShadowMapMesh(scratch.shadowMaps, *c.object, *c.owner, *c.transform,
                                      *c.shadowTransform, *c.objectToView, *c.objectToClip, *c.record,
                                      c.mesh.get(), c.positions, geometryRef, c.vertexCount, c.drawFlags,
                                      c.casterWanted);
    else if (game == 0 && frame.objectShadows.size != 0)
        Shadows::CollectProjectedShadowMesh(*c.object, *c.owner, *c.transform, *c.shadowTransform,
                                            *c.objectToClip, *c.record, c.mesh.get(), c.positions,
                                            geometryRef, c.vertexCount, c.drawFlags, c.receiverOn,
                                            c.casterWanted, c.visualKey, c.identity);
}

// Submits the same object once for each element of its swing sets, with the request changed only
// in its transform and sort entry.
void SubmitElements(const SubmissionRequest& request, const World::TransformValue& transform) {
    vur::ziz::GameObject& object = *request.object;
    if (!(object.flagWord & ObjectVisibleFlag))
        return;
    const float fraction = Interpolation::ObjectAlpha(object);
    for (World::Components::Modifier* m : object.modifiers) {
        if (!m || m->kind != SwingSetKind)
            continue;
        // A request with a bone palette looks at the alternate bit, others at the enabled bit, so
        // a set marked for one kind of draw is not drawn by the other.
        const std::uint32_t on = request.bonePalette ? ModifierAlternate : ModifierEnabled;
        if (!(m->flags & on) || (m->flags & (ModifierHidden | ModifierExcluded)))
            continue;
        const auto* set = World::Components::PayloadAs<World::Components::SwingSet>(*m);
        if (!set)
            continue;
        for (std::size_t i = 0; i < set->elements.size(); ++i) {
            SubmissionRequest element = request;
            element.transform = World::EvaluateObjectEntry(*set, i, object, transform, fraction);
            // This does two jobs: the element's transform is taken as it stands, and
            // SubmitElements is not run again for the nested call, which would otherwise recurse
            // without end.
            element.givenTransform = true;
            // Without a sort entry the element uses the visual's own flags rather than those
            // captured for the parent.
            element.sortEntry = nullptr;
            SubmitObjectVisuals(element);
        }
    }
}

// Copies the object's water patches into the frame's water lists and records one WaterDraw over
// the range of surfaces added.
void AddWaterSurfaces(const SubmissionRequest& request, const World::TransformValue& transform,
                      const Math::Matrix4& objectToView, const Math::Matrix4& objectToClip) {
    SceneFrame& frame = *request.context->frame;
    Scene::FrameScratch& scratch = *request.context->scratch;
    WaterDraw draw;
    draw.object = request.object;
    draw.transform = transform;
    draw.owner = request.owner;
    draw.firstSurface = static_cast<std::uint32_t>(frame.waterSurfaces.size());
    Math::Matrix4 inverse;
    const std::shared_ptr<FX::Water::Surface> surface = FX::Water::FindSurface(*request.object);
    // A missing surface or a matrix that cannot be inverted still records a draw with no surfaces,
    // so InWaterDraws finds the object afterwards.
    if (surface && Math::TryInvertMatrix4(inverse, objectToView)) {
        for (const std::unique_ptr<FX::Water::Patch>& entry : surface->patches) {
            if (!entry)
                continue;
            const FX::Water::Patch& patch = *entry;
            // A quiet patch is flat enough to be given by its four corners and six indices; the
            // others use their full vertex and index lists.
            const float* positions = patch.quiet ? patch.cornerPositions : patch.positions.data();
            const float* normals = patch.quiet ? patch.cornerNormals : patch.normals.data();
            std::size_t vertexCount = 4;
            const std::uint16_t* indices = patch.cornerIndices;
            std::size_t indexCount = 6;
            if (!patch.quiet) {
                if (patch.positions.size() != patch.normals.size())
                    continue;
                vertexCount = patch.positions.size() / 3;
                indices = patch.indices.data();
                indexCount = patch.indices.size();
                // The indices must form whole triangles and stay below the vertex count. The test
                // comes before anything is appended, so a rejected patch leaves the lists
                // untouched.
                if (indexCount < 3 || indexCount % 3 != 0 ||
                    !IndicesBelow(indices, indexCount, static_cast<std::uint32_t>(vertexCount)))
                    continue;
            }
            // The patch's indices count from its own first vertex; base shifts them into the
            // shared vertex list. It must be read before the vertices are added.
            const std::uint32_t base = static_cast<std::uint32_t>(frame.waterVertices.size());
            WaterSurface& out = frame.waterSurfaces.emplace_back();
            CopyMatrix(out.objectToClip, objectToClip);
            CopyMatrix(out.objectToView, objectToView);
            // Dotting a normal with the rows of the inverse amounts to multiplying by the inverse
            // transpose, which keeps normals perpendicular to the surface under uneven scale.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    out.normalToView[r][c] = inverse.m[r][c];
            out.firstIndex = static_cast<std::uint32_t>(frame.waterIndices.size());
            out.indexCount = static_cast<std::uint32_t>(indexCount);
            for (std::size_t v = 0; v < vertexCount; ++v) {
                WaterVertex& vertex = frame.waterVertices.emplace_back();
                for (int k = 0; k < 3; ++k) {
                    vertex.position[k] = positions[v * 3 + k];
                    vertex.normal[k] = normals[v * 3 + k];
                }
            }
            for (std::size_t i = 0; i < indexCount; ++i)
                frame.waterIndices.push_back(base + indices[i]);
        }
    }
    // Taken as a difference, so patches skipped above are not counted.
    draw.surfaceCount = static_cast<std::uint32_t>(frame.waterSurfaces.size()) - draw.firstSurface;
    scratch.waterDraws.push_back(draw);
}

} // namespace

namespace Scene::MeshScratch {

// Stores what a later sorted draw needs. Transforms and the palette are copied by value because
// the request's pointers refer to the caller's data.
void Instance::Capture(vur::ziz::GameObject* object, const World::TransformValue& drawTransform,
                       std::uint32_t visualFlags, const CurrentSortKey& key, FrameScratch& scratch,
                       const std::vector<Interpolation::PaletteEntry>* bonePalette, vur::ziz::GameObject* owner,
                       const World::TransformValue* instanceTransform,
                       const World::ModelInstances::Identity* instanceRef) {
    SortEntry& entry = scratch.sortEntries.emplace_back();
    entry.kind = SortEntry::ObjectInstance;
    entry.sortLayer = key.layer;
    entry.sortDepthKey = key.depthKey;
    entry.sequence = key.sequence;
    entry.object = World::Objects::SharedFromPointer(object);
    entry.transform = drawTransform;
    entry.visualFlags = visualFlags;
    // The instance part is made only when owner, instance transform and identity are all given;
    // the palette is stored inside it and so needs all three as well.
    if (owner && instanceTransform && instanceRef) {
        auto instance = std::make_shared<Instance>();
        instance->owner = World::Objects::SharedFromPointer(owner);
        instance->instanceTransform = *instanceTransform;
        instance->givenTransform = drawTransform;
        CopyInstanceIdentity(instance->instanceRef, *instanceRef);
        if (bonePalette) {
            instance->hasPalette = 1;
            instance->palette = *bonePalette;
        }
        entry.instance = std::move(instance);
    }
}

} // namespace Scene::MeshScratch

// Does nothing without an object, a visual or a context. Several later exits are normal outcomes,
// each leaving the work done by the steps before it in the frame.
void SubmitObjectVisuals(const SubmissionRequest& request) {
    vur::ziz::GameObject* object = request.object;
    if (!object || !object->visual || !request.context)
        return;
    // Step 1: an object another object draws is drawn only through that one (asChild) or its sort entry.
    ObjectVisual& visual = *object->visual;
    const SubmissionContext& context = *request.context;
    SceneFrame& frame = *context.frame;
    Scene::FrameScratch& scratch = *context.scratch;
    const int game = Core::CurrentGame();
    const Config::VideoSettings& video = Config::CurrentSettings().video;

    // Step 2: the transform.
    VisualState::DrawCamera camera;
    camera.transform = scratch.camera;
    World::TransformValue transform = request.transform;
    // A given transform and mode 2 are taken as they stand; all other requests have theirs
    // computed from the object and the camera.
    if (!request.givenTransform && request.mode != 2)
        transform = VisualState::DrawTransform(*object, camera, request.transform, request.owner,
                                               request.instanceTransform);

    // Step 3: the swing set's elements, each drawn at its own transform.
    if (!request.givenTransform && request.mode != 2)
        SubmitElements(request, transform);

    // Step 4: geometry and facing.
    const std::uint32_t flags = request.sortEntry ? request.sortEntry->visualFlags : visual.visualFlags;
    // Bit 3 of the captured flags decides for a sorted draw; a draw without a sort entry always
    // counts as true.
    const bool lodChoice = request.sortEntry ? ((flags >> 3) & 1u) != 0 : true;
    const VisualGeometryChoice choice = SelectVisualGeometry(visual, object->bytes.projectedSize, lodChoice);
    const Resource::MeshRecord* record = choice.geometry && choice.geometry->type == Resource::GraphicMesh
                                             ? static_cast<const Resource::MeshRecord*>(choice.geometry)
                                             : nullptr;
    if (request.mode != 2) {
        // Facing mode 2 needs both the visual's flag and a mesh. Otherwise bit 23 of the object's
        // flag word gives mode 1 or, when clear, no turning.
        const int facing = ((flags & 0x40000000u) && record) ? 2 : static_cast<int>((object->flagWord >> 23) & 1u);
        if (facing != 0)
            transform = VisualState::ApplyFacingMode(facing, camera, transform);
    }
    const std::uint32_t visualType = visual.graphicTree ? visual.graphicTree->type : 0;

    // Step 5: the lightmap pass's options follow the last submission.
    if (scratch.lightmapQueueOpen && request.mode == 0 && game != 2 && IsGeometryVisualType(visualType)) {
        // With modeA equal to 1 the bit 0x1000000 is ignored, the same rule that is applied to
        // effectiveFlags further down.
        const bool modeOne = visual.modeA == 1;
        scratch.lightmapOptions.visualFlag24 = (!modeOne && (visual.visualFlags & 0x1000000u)) ? 1 : 0;
        scratch.lightmapOptions.fog = (visual.visualFlags & 0x4000u) ? 1 : 0;
        scratch.lightmapOptions.cullMode = visualType == Resource::GraphicLevels ? 1u : CullModeOf(visual.visualFlags);
    }

    // Step 6: particle systems record their emitter; world text is drawn by the text path.
    if (visualType == Resource::GraphicParticles) {
        // Recorded after the facing step, so the emitter gets the final transform. Nothing below
        // applies to a particle system.
        FX::Particles::RecordEmitterTransform(object, transform, request.asChild || request.owner);
        return;
    }
    if (visualType == Resource::GraphicTextVisual) {
        // World text: each object's text once per frame while the view is plain, drawn by the world-text
        // pass after the node phases.
        if (scratch.plainView && std::find(scratch.textList.begin(), scratch.textList.end(), object) ==
                                     scratch.textList.end())
            scratch.textList.push_back(object);
        return;
    }
    if (!lodChoice) {
        // With the level choice off, only the modifiers' drawables are submitted, and only if a
        // mesh was selected; the mesh itself is not drawn.
        if (record)
            DrawObjectPayloads(*object, Math::Transform::Value::Identity(), {}, *request.view,
                               *request.viewProjection, frame, context.Destinations());
        return;
    }

    // Step 7: traits and cloak.
    MaterialTraits traits{};
    CollectMaterialTraits(traits, visual.materialTree, record);
    std::uint8_t cloakAlpha = 0;
    std::uint8_t cloakMode = 0;
    // The first game has no cloak here whatever its modifiers say, because the game number is
    // tested before FindCloak.
    const bool cloak = scratch.notThirdGame && game != 0 && FindCloak(*object, cloakAlpha, cloakMode);
    // Draws that come through another route must be drawn now: this rules out both sorting and the
    // water path.
    const bool drawnForOthers = request.asChild || cloak || request.mode != 0 || scratch.cloakPhase;

    // Step 8: water and sorting.
    const bool blendTraits = traits[2] || (traits[3] && !traits[4]);
    bool notWaterDraw = false;
    // Trait 3 without trait 4 qualifies by itself, while trait 2 alone also needs flag 0x20000000.
    // A nonzero parameter value or flag 0x10000000 rules the object out, as does a water draw
    // already recorded for it.
    if (visual.parameters.value == 0 && !(flags & 0x10000000u) && blendTraits &&
        ((traits[3] && !traits[4]) || (flags & 0x20000000u)))
        notWaterDraw = !InWaterDraws(scratch, object);
    const bool waterSurface = record && notWaterDraw && !drawnForOthers && HasWaterSurfaceModifier(*object);
    // Water wins over sorting, so at most one of the two is true.
    const bool sortable = record && notWaterDraw && !drawnForOthers && !waterSurface;
    // A sortable object or water surface does not submit its modifiers' drawables on this visit.
    if (!sortable && !waterSurface)
        DrawObjectPayloads(*object, Math::Transform::Value::Identity(), {}, *request.view,
                           *request.viewProjection, frame, context.Destinations());

    // Step 9.
    std::uint32_t effectiveFlags = flags;
    if (visual.modeA == 1)
        effectiveFlags &= ~0x1000000u;
    // Visuals without a mesh end here, after their modifiers' drawables have been submitted above.
    if (!record)
        return;

    // Step 10: matrices, lightmap queue, sequence and depth.
    const Math::Matrix4 world = MatrixOf(transform);
    Math::Matrix4 objectToView;
    // The object's matrix is the left factor, so points are row vectors and the translation sits
    // in row 3.
    Math::Multiply4x4(objectToView, world, *request.view);
    Math::Matrix4 objectToClip;
    Math::Multiply4x4(objectToClip, world, *request.viewProjection);
    if (scratch.lightmapQueueOpen && request.mode == 0 && visual.parameters.textureKey != 0)
        QueueLightmapObject(scratch.lightmapQueue, object, world.m, objectToClip.m);
    std::uint32_t sequence = 0;
    std::uint16_t depthKey = 0;
    // A sorted draw reuses the number and key of its sort entry, so its items keep the place they
    // were given at capture. Otherwise a new number is taken, also by an object that is only being
    // captured now.
    if (scratch.drawingSorted) {
        sequence = scratch.currentSortKey.sequence;
        depthKey = scratch.currentSortKey.depthKey;
    } else {
        sequence = scratch.instanceCounter++;
    }
    // The depth is that of the object's origin, not of its nearest vertex.
    const float depth = objectToView.m[3][2];

    // Step 11: a sortable object waits for its sorted draw.
    if (sortable) {
        std::uint16_t key = 0;
        // The key comes from the reciprocal, so nearer objects in front of the eye have larger
        // values: depth 4 gives 0.25, depth 2 gives 0.5. Zero depth is passed as 0 to avoid
        // dividing by it. An object without a key is not captured.
        if (TryAllocateSortKey(depth != 0.0f ? 1.0f / depth : 0.0f, key)) {
            const CurrentSortKey sortKey{static_cast<std::int32_t>(SortLayerOf(visual)), key, sequence};
            Scene::MeshScratch::Instance::Capture(object, transform, effectiveFlags, sortKey, scratch,
                                                  request.bonePalette, request.owner, request.instanceTransform,
                                                  request.instanceRef);
        }
    }

    // Step 12: water surfaces.
    if (waterSurface && video.waterEffectsEnabled)
        AddWaterSurfaces(request, transform, objectToView, objectToClip);
    // A sortable object and a water surface go on only to offer their receiving geometry to the shadows.
    const bool shadowPartOn = frame.shadowMaps.size != 0 || frame.objectShadows.size != 0;
    const bool shadowOnly = sortable || waterSurface;
    // Such an object goes on only if it receives shadows and some shadow target exists this frame.
    if (shadowOnly && !((effectiveFlags & Shadows::ReceivesObjectShadows) && shadowPartOn))
        return;

    // Step 13: the mesh, or the legacy lists.
    std::shared_ptr<const MeshGeometry> mesh = record->optimizedGeometry;
    // Skinning needs the visual's flag, the object's flag and a record with bones; if one is
    // absent the mesh is treated as rigid.
    const bool skinnedFlag = (effectiveFlags & 0x20000u) && (object->flagWord & ObjectSkinnedFlag) && record->bones;
    if (mesh) {
        const std::size_t n = mesh->vertexCount;
        // The optimized mesh is dropped in favour of the record's own lists when its counts
        // disagree, when it is empty, when a needed skin is incomplete, or when the first game's
        // effect modifier is on.
        if ((game == 0 && HasEffectModifier(*object)) || n == 0 || mesh->streams.positions.size() != n * 3 ||
            mesh->indices.empty() || mesh->subMeshes.empty() || (skinnedFlag && !HasCompleteSkin(*mesh)))
            mesh = nullptr;
    }
    // A negative count is raised to 0 first; converted directly it would become a huge unsigned
    // number.
    const std::uint32_t n = mesh ? mesh->vertexCount : static_cast<std::uint32_t>(std::max(record->vertexCount, 0));
    const std::vector<float>& sourcePositions = mesh ? mesh->streams.positions : record->positions;
    // Three floats are expected for each vertex, so 100 vertices need exactly 300. Later steps
    // index by n without checking again.
    if (sourcePositions.size() != std::size_t{n} * 3 || n == 0)
        return;
    const std::vector<float>& sourceNormals = mesh ? mesh->streams.normals : record->normals;
    const std::span<const std::uint16_t> indexList = mesh ? std::span<const std::uint16_t>(mesh->indices)
                                                          : std::span<const std::uint16_t>(record->positionIndices);

    // Step 14: wave deformation.
    const float* positions = sourcePositions.data();
    // A span, so that skinned normals can replace the source normals below without copying them.
    std::span<const float> normals = sourceNormals;
    // The waved positions live in a shared scratch buffer and hold only until the next
    // deformation. Shadow-only draws skip the wave and offer the undeformed positions.
    const bool deformed = !shadowOnly && ApplyWaveDeformation(*object, positions, n, scratch, frame.width);
    if (deformed)
        positions = scratch.deformedPositions.data();

    // Step 15: skinning.
    std::shared_ptr<Animation::Skinning::Geometry> skin;
    bool gpuSkin = false;
    if (skinnedFlag) {
        const bool complete = mesh && HasCompleteSkin(*mesh);
        // Matrices alone suffice when the mesh has a complete skin and its positions are
        // untouched. Waved positions or an incomplete skin need the skinned positions and normals
        // computed here.
        const auto mode = complete && !deformed ? Animation::Skinning::OutputMode::MatricesOnly
                                                : Animation::Skinning::OutputMode::WithNormals;
        skin = Animation::Skinning::BuildGeometry(*object, *record, mesh.get(), positions, n, nullptr, mode, nullptr);
        if (skin && mode == Animation::Skinning::OutputMode::MatricesOnly) {
            gpuSkin = true;
        } else if (skin) {
            // A skin with the wrong number of positions ends the draw, since indexing it by n
            // would run past its end. Wrong normals only leave the source normals in use.
            if (skin->positions.size() != std::size_t{n} * 3)
                return;
            positions = skin->positions.data();
            if (skin->normals.size() == std::size_t{n} * 3)
                normals = skin->normals;
        }
    }
    // The cached geometry holds the mesh's original streams, so it can stand in only if neither
    // waves nor skinning on the CPU has changed the positions. Skinning on the GPU leaves them as
    // they are.
    const bool ownStreams = mesh && !deformed && (!skin || gpuSkin);
    const std::uint64_t boneCount = gpuSkin ? skin->boneMatrices.size() : 0;
    // One slot is carried through the shadow collection and all batches, because they all use the
    // same skin.
    std::int32_t skinSlot = -1;

    // Step 16: the shadow collection, for a draw that receives object shadows or whose owner casts one.
    vur::ziz::GameObject* const shadowOwner = request.owner ? request.owner : object;
    // Receiving is a property of the visual, casting one of the owner; either is enough to start
    // the collection.
    const bool receives = (effectiveFlags & Shadows::ReceivesObjectShadows) != 0;
    const bool ownerCasts = shadowOwner->shadowModifier && shadowOwner->shadowModifier->payload;
    if (shadowPartOn && (receives || ownerCasts)) {
        ShadowCollection shadow;
        shadow.object = object;
        shadow.owner = shadowOwner;
        shadow.transform = &transform;
        // An instance is measured by its own transform; other draws use the owner's world
        // transform, which may differ from the transform drawn with.
        shadow.shadowTransform = request.instanceTransform ? request.instanceTransform : &shadowOwner->worldTransform;
        shadow.objectToView = &objectToView;
        shadow.objectToClip = &objectToClip;
        shadow.record = record;
        shadow.mesh = mesh;
        shadow.vertexCount = n;
        shadow.drawFlags = effectiveFlags;
        // Sorted objects and visuals with flag 0x2000000 cast nothing, though they may still
        // receive.
        shadow.casterWanted = !sortable && !(effectiveFlags & 0x2000000u);
        shadow.receiverOn = scratch.lightmapQueueOpen && request.mode == 0;
        shadow.visualKey = (notWaterDraw || drawnForOthers) ? sequence : Shadows::NoVisualKey;
        shadow.identity = request.instanceRef;
        // The mesh's own streams are drawn from the cached geometry; any other positions are handed on.
        if (ownStreams) {
            const bool perPixelKey = video.perPixelLightingEnabled && (record->renderFlags & 0x2000000u);
            // Made from the same arguments as the key of the batches with material layers below,
            // including the grey vertex colour, so the shadow and the draw can share one cached
            // geometry.
            const SceneGeometryKey key = SceneGeometryCache::MakeKey(visual, effectiveFlags, *mesh, perPixelKey,
                                                                     0xFF808080u, boneCount);
            if (const std::shared_ptr<const SceneGeometry> cached = SceneGeometries().Acquire(mesh, key)) {
                shadow.geometryRef.geometry = static_cast<std::int32_t>(scratch.GeometryIndex(frame, cached));
                if (gpuSkin)
                    shadow.geometryRef.firstSkinBone = AppendSkinRows(skinSlot, frame, *skin);
                shadow.hasGeometryRef = true;
            }
        }
        // The order of the tests matters. Cached geometry needs no positions; matrices from GPU
        // skinning are passed with the mesh. Waved positions are copied because their scratch
        // buffer is reused, and only if someone will read them. Skinned or source positions are
        // borrowed in place.
        if (shadow.hasGeometryRef)
            shadow.positions = EmptyPositionProvider{};
        else if (gpuSkin)
            shadow.positions = SkinningPositionProvider{skin, mesh, std::make_shared<bool>(true)};
        else if (deformed && (receives || shadow.casterWanted))
            shadow.positions = OwningPositionProvider{
                std::make_shared<const PositionList>(positions, positions + std::size_t{n} * 3)};
        else if (deformed)
            shadow.positions = EmptyPositionProvider{};
        else if (skin)
            shadow.positions = BorrowingPositionProvider{skin, &skin->positions};
        else
            shadow.positions = BorrowingPositionProvider{mesh, &sourcePositions};
        CollectObjectShadowMesh(shadow, frame, scratch, game);
    }
    if (shadowOnly)
        return;

    // Step 17: the draw.
    LightSetCache lightCache;
    ObjectLightSets lightSets;
    bool lightSetsBuilt = false;
    // Building the light sets is put off until a batch proves to be lit, then done once for all
    // batches of this submission.
    auto ensureLightSets = [&] {
        if (lightSetsBuilt)
            return;
        lightSetsBuilt = true;
        const std::span<const WorldLight> lights =
            context.lights ? std::span<const WorldLight>(context.lights->vertexLit) : std::span<const WorldLight>();
        // Row 3 of the transform, the object's origin, is the point the lights are selected for.
        const Math::Vec3 position{transform.matrix.m[3][0], transform.matrix.m[3][1], transform.matrix.m[3][2]};
        // The object keeps its lights between frames; its selection is refreshed once a frame, the first
        // time the object is lit in it.
        const bool firstThisFrame = !context.instanceSet || context.instanceSet->insert(object).second;
        // The kept lighting is passed on only if PrepareKeptLighting reports that this object
        // keeps its lights.
        CachedObjectLighting kept;
        const bool keeps = PrepareKeptLighting(*object, transform.matrix, firstThisFrame,
                                               {scratch.eye[0], scratch.eye[1], scratch.eye[2]},
                                               context.world, lights, video.perPixelLightingEnabled, kept);
        BuildObjectLightSet(lightSets, context.world, lights, *object, position, true, true,
                            keeps ? &kept : nullptr, video.perPixelLightingEnabled);
    };
    if (scratch.lightmapQueueOpen && request.mode == 0 && game != 2 && cloak)
        scratch.lightmapOptions.cullMode = 0;
    // Collected once and shared by all batches, since the overrides belong to the object and not
    // to a material.
    const LayerOverrides overrides = CollectLayerOverrides(*object, context.world,
                                                           context.lights ? context.lights->vertexLit
                                                                          : std::span<const WorldLight>());
    const bool perPixel = video.perPixelLightingEnabled && (record->renderFlags & 0x2000000u);
    const bool fog = (effectiveFlags & 0x4000u) && video.fogEnabled;
    if (cloak) {
        frame.effectPassFlag = 1;
        scratch.cloakDrawn = 1;
    }
    // Mode is compared with booleans as numbers. For mode 0 the whole expression comes down to a
    // nonzero screen node, or notWaterDraw without drawnForOthers; a nonzero mode is special at
    // once.
    const int special = request.mode != 0 || scratch.screenNode != request.mode ||
                        (static_cast<int>(notWaterDraw) != request.mode && request.mode == static_cast<int>(drawnForOthers));
    // Two passes draw the batches whose material has neither bit of 0xC0 first and the others
    // after them, in list order within each pass.
    const int passes = blendTraits && !cloak && !special && !scratch.cloakPhase ? 2 : 1;
    // The hidden flag is tested only here, so a hidden visual has already taken part in the shadow
    // collection. It emits no items or effect shapes and leaves the current fog alone.
    if (effectiveFlags & 0x2000000u)
        return;
    const bool playerShadowOn = game == 1 && frame.playerShadowSize != 0 && !cloak && !scratch.cloakPhase;
    // The third column of the matrix: its dot product with (x, y, z, 1) gives the view depth of a
    // vertex.
    float viewDepth[4] = {objectToView.m[0][2], objectToView.m[1][2], objectToView.m[2][2], objectToView.m[3][2]};
    const std::vector<Resource::MeshElement>& batches = mesh ? mesh->subMeshes : record->elements;
    bool normalToUvDone = false;
    float normalToUv[2][4] = {};
    for (int pass = 0; pass < passes; ++pass) {
        for (const Resource::MeshElement& batch : batches) {
            bool skip = false;
            Material* material = BatchMaterial(visual.materialTree, static_cast<std::int32_t>(batch.material), skip);
            if (skip)
                continue;
            if (passes == 2) {
                // A batch without a material counts as early and is drawn in the first pass.
                const bool late = material && (material->renderFlags & 0xC0u);
                if (late != (pass == 1))
                    continue;
            }
            // Widened before adding, so the sum does not wrap in 32 bits. A batch that reaches
            // past the index list is dropped whole.
            if (std::size_t{batch.firstIndex} + batch.indexCount > indexList.size())
                continue;
            // When this is false, material is known to be non-null and to have layers; the code
            // below relies on that when it dereferences it.
            const bool plain = !((effectiveFlags & 1u) && material && !material->layers.empty());
            // Black for a plain batch, mid grey otherwise. The colour is part of the cache key, so
            // the two kinds use separate cached geometry.
            const std::uint32_t colour = plain ? 0xFF000000u : 0xFF808080u;
            std::shared_ptr<const SceneGeometry> cached;
            if (ownStreams) {
                const SceneGeometryKey key =
                    SceneGeometryCache::MakeKey(visual, effectiveFlags, *mesh, perPixel, colour, boneCount);
                cached = SceneGeometries().Acquire(mesh, key);
            }

            DrawItem item;
            item.firstProjectionInput = NoScenePosition;
            item.tangentFirstProjectionInput = NoScenePosition;
            item.sortLayer = SortLayerOf(visual);
            // Read before the batch's records are appended, so it names the first of them.
            item.firstMaterial = static_cast<std::uint32_t>(frame.materials.size());
            const bool wantsPerPixel = !plain && perPixel && !cloak && HasLayerExtraBit(material->layers);
            if (wantsPerPixel) {
                // The tangents come from the cached geometry if it has them, else they are staged
                // from the mesh, or from the record's lists when there is no mesh.
                if (cached && !cached->tangentVertices.empty()) {
                    item.tangentGeometry = static_cast<std::int32_t>(scratch.GeometryIndex(frame, cached));
                    item.tangentFirstIndex = batch.firstIndex;
                    // Rounded down to whole triangles: 100 indices give 99.
                    item.tangentIndexCount = batch.indexCount / 3 * 3;
                } else if (mesh) {
                    StageTangentVertices(scratch, {batch.firstIndex, batch.indexCount}, indexList, n, positions,
                                         normals, mesh->streams.textureCoordinates,
                                         skin && !skin->tangents.empty() ? std::span<const float>(skin->tangents)
                                                                         : std::span<const float>(mesh->streams.extraVectors),
                                         gpuSkin ? mesh.get() : nullptr, boneCount);
                } else {
                    StageLitVertices(scratch, batch.firstIndex, batch.indexCount, *record, positions, n);
                }
                ensureLightSets();
                item.pixelLightSet = LightSetCache::Index(lightCache, frame, lightSets.perPixel, 2, true);
                // Only a mesh of vertex format 7 skinned on the CPU asks for this; skinning can
                // change the length of the basis vectors.
                item.normalizeTangentBasis = (skin && !gpuSkin && mesh && mesh->vertexFormat == 7) ? 1 : 0;
            }
            // Marks the start of this batch's records, for the span below and for taking them back
            // if no triangles remain.
            const std::size_t before = frame.materials.size();
            // A plain batch gets one black record and no material expansion.
            if (plain) {
                MaterialRecord& r = frame.materials.emplace_back();
                r.colourMode = mesh ? 0 : 3;
                r.constantColour = 0xFF000000u;
                r.litFlag = traits[0] ? 1 : 0;
            } else {
                // Whether the projector passes' closing records receive the second game's player shadow.
                ObjectDrawOptions options;
                options.projectorByte =
                    UsesShadowedMaterialPass(material->renderFlags, effectiveFlags, true, true);
                ExpandMaterialPasses(material, mesh != nullptr, frame.materials, &overrides, false, options);
            }
            // The span points into the vector's storage, so no material may be appended until the
            // batch has finished with it.
            const std::span<MaterialRecord> added(frame.materials.data() + before, frame.materials.size() - before);
            // Staged vertices are copied into the frame only if a projector pass will use them.
            // Otherwise the tangent index count is cleared, so the item does not refer to vertices
            // that were not copied.
            if (HasProjectorPass(added)) {
                if (item.tangentGeometry == FrameTriangles)
                    CopyStagedTangents(frame, scratch, item, fog, mesh ? std::span<const float>(mesh->streams.normals)
                                                                       : std::span<const float>(),
                                       viewDepth);
            } else if (item.tangentGeometry == FrameTriangles) {
                item.tangentIndexCount = 0;
            }
            bool blended = cloak || scratch.cloakPhase;
            bool lit = false;
            bool projected = false;
            const std::uint32_t materialFlags = material ? material->renderFlags : 0u;
            for (MaterialRecord& r : added) {
                r.depthTest = (effectiveFlags & 0x1000000u) ? 1 : 0;
                // Pass kinds 8 to 12 and cloaked draws do not receive the player shadow. The base
                // pass also reports whether its texture coordinates stand still.
                if ((r.passKind < 8 || r.passKind > 12) && !cloak &&
                    UsesShadowedMaterialPass(materialFlags, effectiveFlags, r.passKind == 0 && !r.uvAnimated,
                                             false)) {
                    r.playerShadowReceiver = 1;
                    r.colourScale = 2.0f;
                }
                // The cloak replaces the pass kind, alpha test, class and alpha of all the batch's
                // records. An alpha byte of 128 becomes about 0.502.
                if (cloak) {
                    r.passKind = CloakPass;
                    r.alphaTestKind = 0;
                    r.passClass = cloakMode == 0 ? 2 : 1;
                    r.alphaOverride = static_cast<float>(cloakAlpha) / 255.0f;
                }
                // One blended record, or one that writes no depth, is enough to keep the whole
                // item out of the opaque list.
                blended = blended || r.blendIndex != 0 || r.depthWrite == 0 || r.passClass == 2 || r.passClass == 3;
                lit = lit || r.litFlag != 0;
                projected = projected || (r.passKind >= 1 && r.passKind <= 5);
            }
            item.materialCount = static_cast<std::uint32_t>(added.size());
            // Nothing was appended for this batch, so there is nothing to take back.
            if (item.materialCount == 0)
                continue;
            CopyMatrix(item.objectToClip, objectToClip);
            CopyMatrix(item.objectToWorld, world);
            for (int k = 0; k < 3; ++k)
                item.cameraPosition[k] = scratch.eye[k];
            item.depth = depth;
            item.sequence = static_cast<std::int32_t>(sequence);
            item.sortDepthKey = depthKey;
            if (projected) {
                // The matrix depends only on the object's transform, so it is computed for the
                // first projected batch and reused by the rest.
                if (!normalToUvDone) {
                    normalToUvDone = true;
                    const float m[3][2] = {{objectToView.m[0][0], objectToView.m[0][1]},
                                           {objectToView.m[1][0], objectToView.m[1][1]},
                                           {objectToView.m[2][0], objectToView.m[2][1]}};
                    // Maps a view-space normal to texture coordinates by 0.5 - 0.5 * component. A
                    // normal whose view x is 1 gives u = 0, one facing the eye gives 0.5, and x =
                    // -1 gives 1.
                    normalToUv[0][0] = -0.5f * m[0][0], normalToUv[0][1] = -0.5f * m[1][0];
                    normalToUv[0][2] = -0.5f * m[2][0], normalToUv[0][3] = 0.5f;
                    normalToUv[1][0] = -0.5f * m[0][1], normalToUv[1][1] = -0.5f * m[1][1];
                    normalToUv[1][2] = -0.5f * m[2][1], normalToUv[1][3] = 0.5f;
                }
                std::copy(&normalToUv[0][0], &normalToUv[0][0] + 8, &item.normalToUv[0][0]);
            }
            // Light sets are built only if a record asks for light and the material traits include
            // trait 0.
            if (lit && traits[0]) {
                ensureLightSets();
                item.lightSet = LightSetCache::Index(lightCache, frame, lightSets.plain, 1, true);
            }
            if (fog) {
                const FogRecord* source = FindFogRecord(visual.links.objects[1]);
                // The world's fog is used only when the visual's object has no record; a record
                // that is switched off leaves the item without fog.
                if (!source)
                    source = FindFogRecord(nullptr);
                if (source && source->enabled)
                    item.fog = *source;
            }
            if (gpuSkin)
                item.firstSkinBone = AppendSkinRows(skinSlot, frame, *skin);
            item.cullMode = CullModeOf(effectiveFlags);
            // With cached geometry the item only names a range of it. Otherwise
            // ConvertBatchTriangles writes the triangles into the frame and fills the item's
            // range.
            if (cached) {
                item.geometry = static_cast<std::int32_t>(scratch.GeometryIndex(frame, cached));
                item.firstIndex = batch.firstIndex;
                item.indexCount = batch.indexCount / 3 * 3;
            } else {
                TriangleSources sources;
                sources.indices = indexList;
                sources.vertexCount = n;
                sources.positions = positions;
                sources.normals = normals;
                sources.textureCoordinates = mesh ? std::span<const float>(mesh->streams.textureCoordinates)
                                                  : std::span<const float>(record->textureCoordinates);
                // The record's lists index texture coordinates separately from positions and carry
                // colours, whereas the mesh streams share one index list.
                if (!mesh) {
                    sources.textureIndices = record->textureIndices;
                    sources.colourList = record->colours;
                }
                sources.skinMesh = gpuSkin ? mesh.get() : nullptr;
                sources.boneCount = boneCount;
                // These are the normals before skinning, handed over besides the current ones.
                sources.meshNormals = sourceNormals;
                sources.mesh = mesh != nullptr;
                ConversionOptions options;
                options.batchColour = colour;
                // Wanted only for a mesh skinned on the CPU that has fog or a projected pass.
                options.projectionInputs = skin && !gpuSkin && mesh && (fog || projected);
                std::copy(viewDepth, viewDepth + 4, options.viewDepth);
                ConvertBatchTriangles(frame, scratch, {batch.firstIndex, batch.indexCount}, sources, options, item);
            }
            // Conversion may leave no triangles. The batch's records are removed again, so the
            // next batch's firstMaterial follows on directly.
            if (item.indexCount == 0) {
                frame.materials.resize(before);
                continue;
            }
            // Placed after the geometry step because the caster copies the item's final index
            // range, skin rows and geometry.
            if (playerShadowOn && Shadows::CastsPlayerShadow(object, request.owner ? request.owner : object)) {
                Shadows::PlayerCasterEntry& candidate = scratch.shadowCandidates.emplace_back();
                candidate.drawn = object;
                candidate.owner = request.owner ? request.owner : object;
                candidate.transform = candidate.owner->worldTransform.matrix;
                candidate.transformFlags = candidate.owner->worldTransform.flags;
                // Taken before the caster is appended, so it is that caster's position in the
                // list.
                candidate.casterPosition = frame.shadowCasters.size();
                ShadowCasterDraw& caster = frame.shadowCasters.emplace_back();
                CopyMatrix(caster.objectToWorld, world);
                caster.firstIndex = item.firstIndex;
                caster.indexCount = item.indexCount;
                caster.firstMaterial = item.firstMaterial;
                caster.materialCount = item.materialCount;
                caster.cullMode = item.cullMode;
                caster.firstSkinBone = item.firstSkinBone;
                caster.geometry = item.geometry;
            }
            // Once an item waits in unsortedItems, later opaque items join it there. For an
            // opaque, a blended and another opaque item, the first goes to opaqueItems and the
            // other two to unsortedItems, in order of submission.
            if (notWaterDraw || drawnForOthers)
                frame.items.push_back(item);
            else if (!blended && scratch.unsortedItems.empty())
                frame.opaqueItems.push_back(item);
            else
                scratch.unsortedItems.push_back(item);
        }
    }

    // Step 18: the first game's effect shapes, over the record's triangles with the positions they are drawn
    // with: the legacy lists' own (waved or skinned), else the record's skinned and waved anew (a skin the
    // GPU would finish is finished here).
    if (game == 0 && HasSwitchedOnEffectShape(*object)) {
        EffectShapeDraw shapes;
        shapes.request = &request;
        shapes.transform = transform;
        shapes.objectToView = objectToView;
        shapes.record = record;
        // Static because shapes.positions is only a view: the data must still exist when
        // SubmitEffectShapes reads it, after this branch has ended. The next such object
        // overwrites it.
        static std::vector<float> recordPositions;
        // The effect shapes follow the record's own triangles, so optimized mesh positions, which
        // may be ordered differently, are not used for them.
        if (!mesh) {
            shapes.positions = {positions, std::size_t{n} * 3};
        } else if (deformed || skin) {
            recordPositions = Animation::Skinning::DeformedPositions(*object, *record);
            shapes.positions = recordPositions;
        } else {
            shapes.positions = record->positions;
        }
        shapes.visualFlags = effectiveFlags;
        shapes.sortLayer = SortLayerOf(visual);
        shapes.sequence = sequence;
        shapes.sortDepthKey = depthKey;
        shapes.depth = depth;
        // Uses the same test as the item lists for draws made on behalf of others, and also keeps
        // special draws out of the unsorted list.
        shapes.toUnsorted = !drawnForOthers && !special;
        SubmitEffectShapes(shapes);
    }

    // Step 18: the current fog follows the last object drawn while the lightmap queue is open.
    if (scratch.lightmapQueueOpen && !special) {
        // Here the fallback is the world fog kept in the scratch data, not a fresh lookup as for
        // the items above.
        const FogRecord* source = FindFogRecord(visual.links.objects[1]);
        CopyFogRecordIf(scratch.currentFog, source ? source : &scratch.worldFog, video.fogEnabled);
    }
}

// A callback whose context must point to the parent's SubmissionRequest; a null context or
// template draws nothing.
void SubmitParticleObject(void* context, vur::ziz::GameObject* templateObject, const void*) {
    const auto* parent = static_cast<const SubmissionRequest*>(context);
    if (!parent || !templateObject)
        return;
    // The copy keeps the parent's context, view, mode and owner, and leaves the parent's request
    // unchanged for the next particle.
    SubmissionRequest request = *parent;
    request.object = templateObject;
    request.transform = templateObject->worldTransform;
    // Marks the draw as made for another object, so the template is drawn at once and is neither
    // sorted nor taken as water.
    request.asChild = true;
    // Cleared even if the parent's transform was given, so that the template's own draw transform
    // is computed from its world transform.
    request.givenTransform = false;
    SubmitObjectVisuals(request);
}

} // namespace Engine::Render
