/*
 * Turns the world into the draw lists of one frame. BuildSceneFrame drives it: it fixes the
 * camera, gathers lights and visible objects, then walks visuals, particle systems and nodes,
 * which append items to the frame, fill lists in the frame scratch or queue sort entries. The
 * queued entries are drawn later in sorted order, and the separate lists are then joined into one
 * item list whose index marks tell where the effect, post and screen parts lie. The scratch, the
 * build lists and the sprite buffers are shared by the whole program, so two builds must not
 * overlap. Marks are plain indices, so the order of the steps decides what each of them covers.
 */
#include "render/SceneBuild.h"

#include "ai/machine/ValueTypes.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/config/Settings.h"
#include "fx/EmitterHistory.h"
#include "fx/Particles.h"
#include "fx/particles/DrawInterface.h"
#include "fx/particles/Runtime.h"
#include "fx/rift/RendererClock.h"
#include "fx/rift/Transition.h"
#include "fx/screen/HeatShimmer.h"
#include "fx/screen/ScreenState.h"
#include "render/BoneObjectEffects.h"
#include "render/CameraView.h"
#include "render/CloakEffect.h"
#include "render/DrawTransforms.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneGeometryCache.h"
#include "render/SceneTrails.h"
#include "render/VisualState.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/nodes/SpriteSheetInput.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/FrameGeometry.h"
#include "render/scene/LightmapPass.h"
#include "render/scene/ObjectSubmission.h"
#include "render/scene/ParticleLighting.h"
#include "render/scene/ProjectedShadows.h"
#include "render/scene/RenderNodePass.h"
#include "render/scene/RiftBlock.h"
#include "render/scene/SceneCallbacks.h"
#include "render/scene/SceneCamera.h"
#include "render/scene/SegmentChainPass.h"
#include "render/scene/ShadowMapBuild.h"
#include "render/scene/ShadowQualitySizes.h"
#include "render/scene/SortKeys.h"
#include "render/scene/TrailPass.h"
#include "render/scene/VisualIterator.h"
#include "render/scene/WorldTextPass.h"
#include "ui/gametext/WorldTextQuads.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewProjection.h"
#include "world/view/ViewVisibility.h"

#include <algorithm>
#include <cmath>

namespace Engine::Render {
namespace {

// The world texts' projection of the frame: its viewport with the camera's focal scales about the centre.
Text::WorldTextProjection WorldTextProjectionOf(const Scene::FrameScratch& scratch) {
    // BuildSceneFrame has to have filled the scratch's viewport and focal values before this runs.
    // Entries 0 and 1 give the area drawn to and its centre, entries 3 and 4 the screen size.
    Text::WorldTextProjection p;
    p.viewportWidth = static_cast<float>(scratch.viewport[0]);
    p.viewportHeight = static_cast<float>(scratch.viewport[1]);
    p.screenWidth = scratch.viewport[3];
    p.screenHeight = scratch.viewport[4];
    p.xScale = scratch.focal[0];
    p.yScale = scratch.focal[1];
    p.xOffset = static_cast<float>(scratch.viewport[0] / 2);
    p.yOffset = static_cast<float>(scratch.viewport[1] / 2);
    p.perspective = 1;
    return p;
}

// Exclusive upper limit of a field of view in radians. The focal length divides by tan(fov / 2),
// which is positive and finite only between 0 and this value.
constexpr float HalfTurn = 3.1415927f;

// What one build keeps beside the scratch; its lists keep their storage from frame to frame.
struct BuildLists {
    GatheredLights lights;
    // Holds bare addresses, which mean something only while one frame is built, so it is cleared
    // both before the walk and at the end of the build.
    std::unordered_set<const void*, PointerHash> instanceSet{8};
    // Cloaked objects that the visual walk sets aside, each with the transform it had then, to be
    // drawn after the trails. The pointers are not owned and must not outlive the build.
    std::vector<std::pair<vur::ziz::GameObject*, World::TransformValue>> cloaked;
    std::vector<FX::Particles::EmitterHistoryEntry> emitters;
    // Receives the joined item list and is then swapped with the frame's own vector, so the two
    // exchange their storage instead of allocating anew.
    std::vector<DrawItem> assembled;
    std::vector<SortEntry> sortBuffer;
};

// Created on first use and the same object for each caller, so a reference taken here stays good
// for the rest of the program while the contents change with each build.
BuildLists& Lists() {
    static BuildLists lists;
    return lists;
}

// The sprite input and quads of the particle systems, kept for the whole program.
FX::SpriteSheetInput& SceneSpriteInput() {
    static FX::SpriteSheetInput input;
    return input;
}

// Copies the sixteen numbers unchanged, with no transpose or change of axes; anything else the
// value holds keeps its default.
Math::Transform::Value CameraRecordOf(const Math::Matrix4& matrix) {
    Math::Transform::Value value;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            value.m[r][c] = matrix.m[r][c];
    return value;
}

// The camera as the draw transforms read it: rotation rows negated, eye kept.
World::TransformValue DrawCameraOf(const Math::Transform::Value& camera) {
    World::TransformValue out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.matrix.m[r][c] = -camera.m[r][c];
    for (int c = 0; c < 3; ++c)
        out.matrix.m[3][c] = camera.m[3][c];
    out.flags = {1, 1, 0};
    return out;
}

// Points the view override at the given camera, and does nothing without one. BuildSceneFrame
// calls it twice: with the interpolated camera before the scene is gathered, and with the world's
// own view matrix at the end.
void LoadViewOverride(World::ViewProjection* view, const Math::Transform::Value& camera, float fov) {
    if (!view)
        return;
    Math::Transform::Value placed = Math::Transform::Value::Identity();
    // Rows 1 and 2 change places and all three are negated, so a camera row 2 of (0, 0, 1) becomes
    // row 1 of (0, 0, -1). The swap and the triple negation each flip the sign of the determinant,
    // so together they keep the handedness; dropping one of them would mirror the view.
    const int sourceRow[3] = {0, 2, 1};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            placed.m[r][c] = -camera.m[sourceRow[r]][c];
    for (int c = 0; c < 3; ++c)
        placed.m[3][c] = camera.m[3][c];
    // The placement has to be set before the rebuild on the next line, which otherwise would work
    // from the previous camera.
    view->SetFromView(placed, fov);
    view->frame.Rebuild();
}

// One cloak material is enough to mark the whole item. The range is also bounded by the material
// list, so an item without materials, or with a range past the end, gives false.
bool PassKindSix(const SceneFrame& frame, const DrawItem& item) {
    for (std::uint32_t m = item.firstMaterial; m < item.firstMaterial + item.materialCount && m < frame.materials.size(); ++m)
        if (frame.materials[m].passKind == CloakPass)
            return true;
    return false;
}

// Gives the water surfaces of each draw the colour of the object's material, and white when no
// single material is found. It runs after the water payloads have been submitted and overwrites
// the colour already in the surfaces.
void ApplyWaterColours(SceneFrame& frame, const Scene::FrameScratch& scratch) {
    for (const WaterDraw& draw : scratch.waterDraws) {
        float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const ObjectVisual* visual = draw.object ? draw.object->visual : nullptr;
        const Material* material = nullptr;
        if (visual && visual->materialTree) {
            if (visual->materialTree->type == Resource::GraphicMaterial)
                material = static_cast<const Material*>(visual->materialTree);
            else if (visual->materialTree->type == Resource::GraphicList) {
                // Only the first entry of a list counts; an empty list, a null entry or a nested
                // list leaves the colour white.
                const auto& list = static_cast<const Resource::ListNode*>(visual->materialTree)->children;
                if (!list.empty() && list[0] && list[0]->type == Resource::GraphicMaterial)
                    material = static_cast<const Material*>(list[0]);
            }
        }
        // The lowest byte is component 0 and the highest component 3. A colour of 0xFF804020 gives
        // 0x20, 0x40, 0x80 and 0xFF, which is about 0.125, 0.251, 0.502 and 1.0.
        if (material)
            for (int k = 0; k < 4; ++k)
                colour[k] = static_cast<float>((material->colour >> (8 * k)) & 0xFFu) / 255.0f;
        for (std::uint32_t s = draw.firstSurface; s < draw.firstSurface + draw.surfaceCount && s < frame.waterSurfaces.size(); ++s)
            std::copy(colour, colour + 4, frame.waterSurfaces[s].color);
    }
}

// The order of sorted draws: higher layer first, then lower depth key, then higher sequence. Layer
// 5 comes before layer 4 whatever their keys; in one layer key 10 comes before key 20; with equal
// keys sequence 7 comes before 3. Equal entries compare false both ways, which the stable sorts
// below depend on.
bool SortBefore(const SortEntry& a, const SortEntry& b) {
    if (a.sortLayer != b.sortLayer)
        return a.sortLayer > b.sortLayer;
    if (a.sortDepthKey != b.sortDepthKey)
        return a.sortDepthKey < b.sortDepthKey;
    return a.sequence > b.sequence;
}

// Stable: sorts both halves, moves the first half into the buffer and merges it back with the second.
void MergeSortEntries(SortEntry* entries, std::size_t count, SortEntry* buffer) {
    if (count < 2)
        return;
    // Rounds down, so the buffer needs room for count / 2 entries only: 33 entries put 16 in the
    // buffer and leave 17 in place.
    const std::size_t half = count / 2;
    MergeSortEntries(entries, half, buffer);
    MergeSortEntries(entries + half, count - half, buffer);
    // Only the first half leaves the array. The write position is a + (b - half), which cannot
    // pass b while a is at most half, so the merge does not overwrite an entry of the second half
    // that it has yet to read.
    std::move(entries, entries + half, buffer);
    std::size_t a = 0, b = half, out = 0;
    while (a < half && b < count) {
        // The second half wins only when it is strictly before, so on a tie the entry from the
        // first half goes first and the sort stays stable.
        if (SortBefore(entries[b], buffer[a]))
            entries[out++] = std::move(entries[b++]);
        else
            entries[out++] = std::move(buffer[a++]);
    }
    // Only the buffer can need emptying; what is left of the second half already stands in its
    // final place.
    while (a < half)
        entries[out++] = std::move(buffer[a++]);
}

// Moves the items appended to the frame's main list since `mark` to the end of target.
void MoveItemsSince(SceneFrame& frame, std::size_t mark, std::vector<DrawItem>& target) {
    // The mark must be a size the list had earlier in this build. The target must be another
    // vector than the frame's list, because inserting a vector's own range into itself is not
    // allowed.
    target.insert(target.end(), frame.items.begin() + static_cast<std::ptrdiff_t>(mark), frame.items.end());
    frame.items.resize(mark);
}

// The material a particle system's sprites are drawn with: a single material, or the first entry of a
// list when that is one; none otherwise.
Material* SingleMaterialOf(Resource::GraphicObject* tree) {
    if (tree && tree->type == Resource::GraphicList) {
        const auto& children = static_cast<const Resource::ListNode*>(tree)->children;
        // Looks one level down only: a list whose first entry is null or is itself a list ends in
        // no material below.
        tree = children.empty() ? nullptr : children.front();
    }
    return tree && tree->type == Resource::GraphicMaterial ? static_cast<Material*>(tree) : nullptr;
}

// The sprite quads of a system: built into the program-wide buffer, each batch a quad item with the
// system's material, tinted by the lights at the emitter as the effect flags ask.
void SubmitParticleSprites(const SubmissionContext& context, const SortEntry& entry, bool sorted,
                           vur::ziz::GameObject& object, const FX::Particles::Definition& definition,
                           const FX::Particles::Runtime& runtime, Material& material) {
    SceneFrame& frame = *context.frame;
    Scene::FrameScratch& scratch = *context.scratch;
    FX::SpriteSheetInput& input = SceneSpriteInput();
    FX::ParticleQuadBuffer& quads = SceneParticleQuads();
    const FX::CameraAxes camera = FX::CameraAxes::OfView(context.view);
    FX::GatherSpriteSheetInput(definition, runtime, entry.particleTransform.matrix, camera, input);
    const Math::Vec3 emitter = entry.particleTransform.matrix.Translation();
    // Without gathered lights the span is empty, and the light colour is worked out from no lights
    // at all.
    const std::span<const WorldLight> lights =
        context.lights ? std::span<const WorldLight>(context.lights->vertexLit) : std::span<const WorldLight>();
    const std::uint32_t light = ParticleLightColour(lights, object, emitter, definition.flagsB);
    float axes[2][3];
    camera.Rows(axes);
    FX::BuildSpriteSheetQuads(input.effect, input.systems, axes, light, light,
                              Config::CurrentSettings().game.bloodEnabled, quads);
    if (quads.quads.empty())
        return;
    // Earlier submissions may have left another fog in the scratch, so an unsorted system goes
    // back to the world's fog. A sorted draw keeps the fog it finds.
    if (!sorted)
        scratch.currentFog = scratch.worldFog;
    FX::Particles::DrawTransform placed;
    FX::Particles::PrepareDrawState(placed, definition, entry.particleTransform, runtime);
    DrawPlacement placement;
    placement.transform = placed.matrix;
    placement.flags = placed.flags;
    placement.viewProjection = context.viewProjection;
    // The batch ends are running totals, not sizes: ends of 10 and 25 mean quads 0 to 9 and then
    // 10 to 24, the second batch being 15 quads long.
    std::size_t begin = 0;
    for (const std::uint64_t end : quads.batchEnds) {
        const std::size_t firstRecord = frame.materials.size();
        AppendQuads(quads.quads.data() + begin, static_cast<std::uint32_t>(end - begin), &material, placement,
                    frame);
        // The records just appended come from the shared material, so the settings of this one
        // system are written into the frame's records and the material itself stays as it was.
        for (std::size_t r = firstRecord; r < frame.materials.size(); ++r) {
            MaterialRecord& record = frame.materials[r];
            record.depthTest = entry.particleMaterialBytes[0];
            // The byte can only switch the blend off: a record that came without native blend
            // stays without it, whatever the byte says.
            record.nativeBlend = entry.particleMaterialBytes[1] && record.nativeBlend ? 1 : 0;
        }
        begin = static_cast<std::size_t>(end);
    }
}

} // namespace

// Sorts in place by SortBefore with one of two methods, both stable, so the result does not depend
// on which one the entry count selects.
void SortDrawEntries(std::vector<SortEntry>& entries) {
    if (entries.size() <= 32) {
        for (std::size_t i = 1; i < entries.size(); ++i) {
            SortEntry moving = std::move(entries[i]);
            std::size_t j = i;
            // The strict comparison stops at an equal entry, so equal entries keep the order in
            // which they were queued.
            while (j > 0 && SortBefore(moving, entries[j - 1])) {
                entries[j] = std::move(entries[j - 1]);
                --j;
            }
            entries[j] = std::move(moving);
        }
        return;
    }
    // Merge sort with a buffer of half the entries, kept from frame to frame.
    std::vector<SortEntry>& buffer = Lists().sortBuffer;
    // The buffer only grows. For 33 entries it gets 17 places, one more than the largest first
    // half the merge moves out.
    if (buffer.size() < entries.size() / 2 + 1)
        buffer.resize(entries.size() / 2 + 1);
    MergeSortEntries(entries.data(), entries.size(), buffer.data());
}

// Submits one object, either through its own visual or, for an animated object or a model
// instance, through its bone objects. A null transform means the interpolated one, and the screen
// flag selects the screen matrices instead of the world camera's. A null object or a context
// without scratch submits nothing.
void SubmitVisual(const SubmissionContext& context, vur::ziz::GameObject* object, const World::TransformValue* transform,
                  bool asChild, const World::ModelInstances::Identity* identity, bool screen) {
    if (!object || !context.scratch)
        return;
    Scene::FrameScratch& scratch = *context.scratch;
    const Math::Matrix4& view = screen ? context.screenView : context.view;
    const Math::Matrix4& viewProjection = screen ? context.screenViewProjection : context.viewProjection;
    const World::TransformValue at = transform ? *transform : VisualState::InterpolatedTransform(*object);
    SubmissionRequest request;
    // The request keeps addresses of the local transform, the chosen matrices and the context, so
    // it must not be used after this call returns.
    request.object = object;
    request.transform = at;
    request.view = &view;
    request.viewProjection = &viewProjection;
    request.context = &context;
    request.asChild = asChild;
    if (identity) {
        // A model instance: what it draws carries the model as owner with the instance's placement and
        // identity, so that each instance casts its own shadow.
        request.owner = object;
        request.instanceTransform = &at;
        request.instanceRef = identity;
    }
    // Flag 0x2 sends an object down the bone path unless 0x4000 is set too; a model instance takes
    // this path whatever its flags are. The path returns at its end, so such an object does not
    // also go through SubmitObjectVisuals.
    if (identity || ((object->flagWord & 0x2u) && !(object->flagWord & 0x4000u))) {
        // An animated object without a visual of its own: its bone objects carry what is drawn.
        VisualState::DrawCamera camera;
        camera.transform = scratch.camera;
        const World::TransformValue drawTransform =
            transform ? *transform : VisualState::DrawTransform(*object, camera, at, nullptr, nullptr);
        if (Core::CurrentGame() != 0) {
            // The bone objects' trails join the frame's trail list (32 at most).
            CollectBoneObjectEffects(*object, nullptr);
            const std::uint32_t count = object->ActiveBoneCount();
            // Bounded by the active count and by the parts present, since the two can differ.
            // Empty places and bones whose object is no longer live are passed over.
            for (std::uint32_t i = 0; i < count && i < object->animation.partList.parts.size(); ++i) {
                vur::ziz::GameObject* bone = object->animation.partList.parts[i];
                if (!bone || !World::Objects::LiveGet(World::Objects::SharedFromPointer(bone)))
                    continue;
                DrawBoneObjectHalos(*bone, camera, view, viewProjection, *context.frame);
                DrawChildPayloads(*bone, Math::Transform::Value::Identity(), {}, view, viewProjection, camera,
                                  *context.frame, context.Destinations(), true);
            }
        }
        DrawObjectPayloads(*object, Math::Transform::Value::Identity(), {}, view, viewProjection,
                           *context.frame, context.Destinations());
        VisualState::ForEachBoneObject(*object, drawTransform, context.frustum, SubmitChildVisualsCallback{&request});
        return;
    }
    SubmitObjectVisuals(request);
}

// One buffer shared by the particle systems, so the quads of a system have to be appended to the
// frame before the next system is built.
FX::ParticleQuadBuffer& SceneParticleQuads() {
    static FX::ParticleQuadBuffer buffer;
    return buffer;
}

// Draws one particle system from its entry, at once or out of the sorted list. The entry holds a
// token and a weak reference, not the object, so everything is looked up again here and a system
// that has gone in the meantime is skipped.
void SubmitParticleDraw(const SubmissionContext& context, const SortEntry& entry, bool sorted) {
    vur::ziz::GameObject* object = World::Objects::LiveFromToken(entry.particleToken);
    if (!object || !object->visual)
        return;
    const std::shared_ptr<FX::Particles::Runtime> runtime = FX::Particles::GetRuntime(object);
    FX::Particles::Definition* definition = FX::Particles::DefinitionOf(object);
    // A system that was replaced since it was recorded has another runtime, and its recorded
    // transform no longer fits. An expired reference locks to null, which cannot equal the runtime
    // just checked.
    if (!runtime || !definition || runtime != entry.particleSystem.lock())
        return;
    SceneFrame& frame = *context.frame;
    const std::size_t mark = frame.items.size();
    // With this flag and a template object, each visible particle is drawn as that object.
    // Otherwise the system becomes sprites, or nothing when its material tree yields no single
    // material.
    if ((definition->flagsA & 0x10000000u) && definition->templateObject) {
        SubmissionRequest request;
        request.view = &context.view;
        request.viewProjection = &context.viewProjection;
        request.context = &context;
        request.asChild = true;
        request.mode = sorted ? 1 : 0;
        FX::Particles::ForEachVisibleParticle(
            object, runtime, entry.particleTransform,
            [](void* data, vur::ziz::GameObject* templateObject, const FX::Particles::DeformationRecords*) {
                SubmitParticleObject(data, templateObject, nullptr);
            },
            &request);
    } else if (Material* material = SingleMaterialOf(object->visual->materialTree)) {
        SubmitParticleSprites(context, entry, sorted, *object, *definition, *runtime, *material);
    }
    // The layer is stamped on whatever the branches above appended. For a sorted system
    // SubmitSortedDraws writes the same layer again, together with the depth key and sequence.
    for (std::size_t i = mark; i < frame.items.size(); ++i)
        frame.items[i].sortLayer = entry.particleLayerWord;
}

// Goes through the recorded emitters and either queues a system for sorting or draws it now into
// the target list. Hidden objects and systems whose runtime has changed since the recording are
// left out.
void CollectParticleDraws(const SubmissionContext& context, std::vector<DrawItem>& target) {
    BuildLists& lists = Lists();
    FX::Particles::TakeEmitterHistory(lists.emitters);
    SceneFrame& frame = *context.frame;
    Scene::FrameScratch& scratch = *context.scratch;
    for (const FX::Particles::EmitterHistoryEntry& recorded : lists.emitters) {
        vur::ziz::GameObject* object = World::Objects::LiveFromToken(recorded.token);
        // A suspended system asks to be drawn only when its record was forced.
        if (!object || !object->visual || object->state.hidden || (object->bytes.particleSuspend && !recorded.forced))
            continue;
        const std::shared_ptr<FX::Particles::Runtime> runtime = FX::Particles::GetRuntime(object);
        if (!runtime || runtime != recorded.system.lock())
            continue;
        SortEntry entry;
        entry.kind = SortEntry::ParticleEntry;
        entry.particleToken = recorded.token;
        entry.particleSystem = recorded.system;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                entry.particleTransform.matrix.m[r][c] = recorded.matrix[r][c];
        // The three flags are packed with the first in the lowest byte: 0x000101 unpacks to 1, 1,
        // 0.
        entry.particleTransform.flags = {static_cast<std::uint8_t>(recorded.flags & 0xFF),
                                         static_cast<std::uint8_t>((recorded.flags >> 8) & 0xFF),
                                         static_cast<std::uint8_t>((recorded.flags >> 16) & 0xFF)};
        const ObjectVisual& visual = *object->visual;
        // Offsets 0, 1 and 2 give layers 4, 5 and 6; an offset of 3 or more gives 7.
        entry.particleLayerWord = visual.layerOffset < 3 ? static_cast<std::uint32_t>(4 + visual.layerOffset) : 7u;
        entry.particleMaterialBytes[0] = (visual.modeA != 1 && (visual.visualFlags & 0x1000000u)) ? 1 : 0;
        entry.particleMaterialBytes[1] =
            ((visual.visualFlags & 0x4000u) && Config::CurrentSettings().video.fogEnabled) ? 1 : 0;
        const Material* material = MaterialElement(visual.materialTree, 0);
        // The first material alone decides for the whole system, and either of the two bits is
        // enough to have it sorted.
        const bool sortBit = material && (material->renderFlags & 0xC0u);
        if (sortBit) {
            const float* p = recorded.matrix[3];
            // The depth along the view axis: the emitter's position times the third column of the
            // view matrix, plus that column's translation. Under an identity view this is simply
            // the position's third component.
            const float d = p[0] * context.view.m[0][2] + p[1] * context.view.m[1][2] + p[2] * context.view.m[2][2] +
                            context.view.m[3][2];
            std::uint16_t key = 0;
            // The key is made from the reciprocal depth, so a depth of 4 passes 0.25, and a depth
            // of exactly 0 passes 0 instead of dividing by zero. When no key can be had, the
            // system is not drawn in this frame.
            if (!TryAllocateSortKey(d != 0.0f ? 1.0f / d : 0.0f, key))
                continue;
            entry.sortLayer = static_cast<std::int32_t>(entry.particleLayerWord);
            entry.sortDepthKey = key;
            // The counter separates entries with the same layer and key; by SortBefore the one
            // queued later is drawn first.
            entry.sequence = scratch.instanceCounter++;
            scratch.sortEntries.push_back(std::move(entry));
            continue;
        }
        // Unsorted systems are first appended to the main list, where the submission code writes,
        // and then moved out, so that the assembly can place them ahead of the main items.
        const std::size_t mark = frame.items.size();
        SubmitParticleDraw(context, entry, false);
        MoveItemsSince(frame, mark, target);
    }
    lists.emitters.clear();
}

// Sorts the queued entries and submits each one, stamping its items with the entry's order. It
// empties the queue, so it has to run after everything that queues entries; anything queued later
// would not be drawn in this frame.
void SubmitSortedDraws(const SubmissionContext& context) {
    Scene::FrameScratch& scratch = *context.scratch;
    SceneFrame& frame = *context.frame;
    SortDrawEntries(scratch.sortEntries);
    scratch.drawingSorted = 1;
    // Nothing may be added to this vector inside the loop: growth would invalidate the entry
    // reference and the pointers the request takes into it.
    for (const SortEntry& entry : scratch.sortEntries) {
        scratch.currentSortKey = {entry.sortLayer, entry.sortDepthKey, entry.sequence};
        const std::size_t mark = frame.items.size();
        if (entry.kind == SortEntry::ParticleEntry) {
            SubmitParticleDraw(context, entry, true);
        } else {
            vur::ziz::GameObject* object = World::Objects::LiveGet(entry.object);
            if (!object)
                continue;
            SubmissionRequest request;
            request.object = object;
            request.transform = entry.transform;
            request.view = &context.view;
            request.viewProjection = &context.viewProjection;
            request.context = &context;
            request.mode = 2;
            request.sortEntry = &entry;
            // For a model instance the owner, placement and identity come from the entry, so the
            // item still belongs to its instance. The palette pointer is set only when one was
            // saved; these pointers stay valid until the queue is cleared below.
            if (entry.instance) {
                request.owner = World::Objects::LiveGet(entry.instance->owner);
                request.instanceTransform = &entry.instance->instanceTransform;
                request.instanceRef = &entry.instance->instanceRef;
                if (entry.instance->hasPalette)
                    request.bonePalette = &entry.instance->palette;
            }
            SubmitObjectVisuals(request);
        }
        // One entry can produce several items, and all of them get the same layer, key and
        // sequence so that they stay together in the order.
        for (std::size_t i = mark; i < frame.items.size(); ++i) {
            frame.items[i].sortLayer = static_cast<std::uint32_t>(entry.sortLayer);
            frame.items[i].sortDepthKey = entry.sortDepthKey;
            frame.items[i].sequence = static_cast<std::int32_t>(entry.sequence);
        }
    }
    scratch.drawingSorted = 0;
    scratch.sortEntries.clear();
    ResetSortedDraws();
}

// Places the object attached to a node and submits it, in screen space or in the world. The node
// flags must have both bits: 0x2 or 0x4 alone leaves the node in the world.
void SubmitNodeObject(const SubmissionContext& context, vur::ziz::RenderManagerNode& node) {
    Scene::FrameScratch& scratch = *context.scratch;
    // Drawn in screen space when the scratch says so or the node's flag byte has both 0x2 and 0x4.
    scratch.screenNode = (scratch.nodeFlagWord != 0 || (node.flags & 0x6u) == 0x6u) ? 1 : 0;
    const Math::Matrix4& projection = scratch.projection;
    const Math::Transform::Value& camera = context.nodeCamera;
    PlaceAttachedObject(node, SubmitAttachedObjectCallback{&context, scratch.screenNode},
                        [&projection, &camera](const Math::Vec3& point) {
                            return UnprojectNodePoint(point, projection, camera, Math::Transform::Flags{});
                        });
    // Cleared again so that the next submission does not inherit screen space from this node.
    scratch.screenNode = 0;
}

// Builds the whole frame for the world, with the size already set in the frame. A missing world, a
// zero size or an unusable field of view returns early and leaves the frame as its reset made it,
// without draws.
void BuildSceneFrame(vur::ziz::WorldContainer* world, SceneFrame& frame) {
    // Step 1: the heat sources of this frame start empty.
    ResetSortedDraws();
    FX::ScreenEffects::BeginHeatSourceFrame();
    const std::uint32_t width = frame.width;
    const std::uint32_t height = frame.height;
    frame.ResetForBuild();
    const int game = Core::CurrentGame();
    if (game == 2)
        frame.thirdGameFactor = 0.0f;
    // Step 2.
    if (!world || width == 0 || height == 0) {
        ResetSceneScratch();
        return;
    }
    // Step 3.
    SceneGeometries().EvictUnreferenced();
    // Step 4.
    World::ViewProjection* viewOverride = World::InitialisedViewProjection();
    // Also assigned when there is no override, so the world does not keep a pointer from an
    // earlier frame.
    world->view.projection = viewOverride;
    if (viewOverride) {
        viewOverride->width = width;
        viewOverride->height = height;
        viewOverride->Refresh();
        viewOverride->frame.Rebuild();
    }
    // Step 5.
    const CameraView cameraView = InterpolatedCamera(*world);
    const Math::Transform::Value camera = CameraRecordOf(cameraView.viewMatrix);
    FX::ScreenEffects::StoreCameraRecord(camera);
    const float fov = world->EffectiveFov();
    // Written as a negated range test so that a field of view that is not a number is refused as
    // well; comparing fov <= 0 or fov >= HalfTurn would let it through.
    if (!(fov > 0.0f && fov < HalfTurn)) {
        ResetSceneScratch();
        // The interpolated camera was stored a few lines up, so this early exit has to put the
        // world's own view matrix back, just as the end of a full build does.
        FX::ScreenEffects::StoreCameraRecord(CameraRecordOf(world->view.viewMatrix));
        return;
    }
    LoadViewOverride(viewOverride, camera, fov);
    // Step 6.
    SubmissionContext context;
    context.view = ViewMatrixFromCamera(camera);
    FX::ScreenEffects::BuildFrameState(camera, width, height, frame.postParameters);
    const Math::Matrix4 projection = SceneProjection(fov, width, height);
    // View first, then projection: points are row vectors here, with translation in row 3, so
    // swapping the factors would give a wrong matrix.
    Math::Multiply4x4(context.viewProjection, context.view, projection);
    // The debug geometry is drawn in world space through the same camera.
    std::copy(&context.viewProjection.m[0][0], &context.viewProjection.m[0][0] + 16, &frame.debugWorldToClip[0][0]);
    // Step 7: the third game's rift block, read from the Rift transition at the moment drawn.
    if (game == 2) {
        const float eye[3] = {camera.m[3][0], camera.m[3][1], camera.m[3][2]};
        FillRiftBlock(frame.rift, FX::Rift::CurrentRendererParameters(), Core::Clock::StepFraction(),
                      FX::Rift::AnimationSeconds(), context.viewProjection, eye);
    }
    // Step 8.
    const Config::VideoSettings& video = Config::CurrentSettings().video;
    // Settings outside the range are pulled to its ends: -1 becomes 0 and 5 becomes 2.
    const int quality = std::clamp(video.shadowQuality, 0, 2);
    vur::ziz::GameObject* player = World::Objects::LiveFromToken(AI::Designated.slot[0]);
    // The three sizes, and the first game's projected-shadow frame begun with its size.
    SetSceneShadowSizes(frame, game, quality, player != nullptr);
    if (frame.playerShadowSize != 0)
        frame.playerShadowKey = world->worldKey;
    // Step 9.
    BuildLists& lists = Lists();
    GatherWorldLights(world, video.perPixelLightingEnabled, false, lists.lights);
    // Step 10.
    context.frustum = World::BuildViewFrustum(camera, fov);
    UpdateFogVolumes(&context.frustum, world, game);
    World::QueryObjectsInView(world, &camera, fov, 1);
    world->UpdateObjectViewState(context.frustum);
    FX::Particles::CaptureEmitterTransforms(world);
    // Step 11.
    CurrentSceneTrails().count = 0;
    lists.instanceSet.clear();
    lists.cloaked.clear();
    // The scratch is emptied before anything is written to it, and the entries filled below have
    // to be set again in each build.
    Scene::FrameScratch::Recycle();
    Scene::FrameScratch& scratch = Scene::Scratch();
    // Step 12.
    if (const FogRecord* selected = FindFogRecord(nullptr))
        CopyFogRecordIf(scratch.worldFog, selected, video.fogEnabled);
    // Both fogs start out equal; submissions may change the current one, while the world's fog
    // stays available to return to. Without a selected record the world's fog stays as the
    // recycled scratch has it.
    scratch.currentFog = scratch.worldFog;
    scratch.projection = projection;
    for (int k = 0; k < 3; ++k)
        scratch.eye[k] = camera.m[3][k];
    scratch.camera = DrawCameraOf(camera);
    const std::uint32_t viewport[5] = {width, height, 0, width, height};
    std::copy(viewport, viewport + 5, scratch.viewport);
    const float t = std::tan(fov * 0.5f);
    // The field of view spans the width. At 1920 by 1080 with a right angle the tangent is 1, so
    // the focal length is 960 pixels, equal to half the width, and the aspect value below is 1080
    // / 1920 = 0.5625.
    scratch.focal[0] = scratch.focal[1] = static_cast<float>(width) * 0.5f / t;
    scratch.halfWidth = static_cast<float>(width) * 0.5f;
    scratch.halfHeight = static_cast<float>(height) * 0.5f;
    scratch.negativeTanHalfFov = -t;
    scratch.aspectTan = static_cast<float>(height) * t / static_cast<float>(width);
    scratch.plainView = 1;
    scratch.notThirdGame = game != 2 ? 1 : 0;
    // Step 13.
    context.screenView = ViewMatrixFromCamera(Math::Transform::Value::Identity());
    Math::Multiply4x4(context.screenViewProjection, context.screenView, projection);
    context.frame = &frame;
    context.scratch = &scratch;
    context.world = world;
    context.lights = &lists.lights;
    context.instanceSet = &lists.instanceSet;
    context.nodeCamera = camera;
    // Step 14: the visual walk.
    ModifierFrameArguments modifierArguments;
    modifierArguments.camera.transform = scratch.camera;
    modifierArguments.view = context.view;
    modifierArguments.viewProjection = context.viewProjection;
    modifierArguments.frame = &frame;
    modifierArguments.instanceCallback = SubmitModelInstanceCallback{&context};
    VisualState::DrawCamera drawCamera;
    drawCamera.transform = scratch.camera;
    VisualIterator visuals(world->drawList);
    while (vur::ziz::GameObject* object = visuals.Next()) {
        // In the first game (0) flag 0x2000 alone is enough; in the others flag 0x1 holds the
        // modifiers back.
        if ((object->flagWord & 0x2000u) && (game == 0 || !(object->flagWord & 0x1u)))
            SubmitObjectModifiers(*object, false, modifierArguments);
        const bool cloaked = (object->flagWord & 0x4000u) && object->visual && HasCloakEffect(*object);
        if (cloaked) {
            // A cloaked visual that finds the option off or the list full is not submitted at all;
            // it does not fall back to a normal draw. Its child payloads are still drawn below.
            if (video.predatorEnabled && lists.cloaked.size() < MaxCloakedVisuals)
                lists.cloaked.emplace_back(object, VisualState::InterpolatedTransform(*object));
        } else {
            const World::TransformValue at = VisualState::InterpolatedTransform(*object);
            SubmitVisual(context, object, &at, false, nullptr, false);
        }
        DrawChildPayloads(*object, Math::Transform::Value::Identity(), {}, context.view,
                          context.viewProjection, drawCamera, frame, context.Destinations(), false);
    }
    // Step 15.
    CollectParticleDraws(context, scratch.particleItems);
    // Step 16.
    FogRecord lightmapFog = scratch.currentFog;
    // The passes get a copy of the current fog, so the scratch's own record stays as the walk left
    // it.
    SubmitLightmapPasses(scratch.lightmapQueue, scratch.lightmapOptions, lightmapFog, frame);
    scratch.lightmapQueueOpen = 0;
    // Step 17: the first node phase; its items wait in nodeItems.
    const auto nodeDraw = [&context](vur::ziz::RenderManagerNode& node) { SubmitNodeObject(context, node); };
    NodeFrameContext nodeContext;
    nodeContext.camera = camera;
    nodeContext.screen = {static_cast<float>(width), static_cast<float>(height), 0, 0};
    std::size_t mark = frame.items.size();
    SubmitRenderManagerNodes(world->nodeLists[0], context.view, context.viewProjection, nodeContext, frame,
                             nodeDraw);
    // The node items leave the main list so that the assembly can put them after the particles and
    // ahead of everything still in that list.
    MoveItemsSince(frame, mark, scratch.nodeItems);
    scratch.sortCaptureOpen = 0;
    // Step 18.
    if (game == 2)
        SubmitSortedDraws(context);
    // Step 19: trails and cloaked visuals.
    const std::size_t effectStart = frame.items.size();
    const bool trailsCollected = CurrentSceneTrails().count != 0;
    const Math::Vec3 viewVector{context.view.m[0][2], context.view.m[1][2], context.view.m[2][2]};
    Math::Matrix4 viewProjection4 = context.viewProjection;
    SubmitTrails(viewVector, viewProjection4, frame);
    // From here on the value is 1 for the third game too, and it stays so until the scratch is
    // recycled at the end.
    scratch.notThirdGame = 1;
    scratch.cloakPhase = 1;
    // Uses the transform saved during the walk. The cloak phase set just above covers these
    // visuals and the segment chain, and nothing after them.
    for (auto& [object, at] : lists.cloaked)
        SubmitVisual(context, object, &at, false, nullptr, false);
    SubmitSegmentChain(viewProjection4, frame);
    scratch.cloakPhase = 0;
    // Step 20.
    if (game != 2)
        SubmitSortedDraws(context);
    // Step 21: assemble the ordered list.
    std::vector<DrawItem>& assembled = lists.assembled;
    // The order is unsorted items, particles, nodes, then the main list. Everything ahead of the
    // main list counts as shift: with 30 unsorted, 6 particle and 4 node items, main item 10 ends
    // up at index 50.
    assembled.clear();
    assembled.insert(assembled.end(), scratch.unsortedItems.begin(), scratch.unsortedItems.end());
    assembled.insert(assembled.end(), scratch.particleItems.begin(), scratch.particleItems.end());
    assembled.insert(assembled.end(), scratch.nodeItems.begin(), scratch.nodeItems.end());
    const std::size_t shift = assembled.size();
    assembled.insert(assembled.end(), frame.items.begin(), frame.items.end());
    frame.items.swap(assembled);
    assembled.clear();
    // Counts the unsorted and particle items only; the node items, though also ahead of the main
    // list, are not part of it.
    frame.leadingItemCount = static_cast<std::uint32_t>(scratch.unsortedItems.size() + scratch.particleItems.size());
    frame.endEffectItem = static_cast<std::uint32_t>(frame.items.size());
    // Set when there is something to draw as an effect: collected trails with their option on, or
    // at least one cloaked visual. The loop that follows moves the mark forward if a cloak item
    // stands earlier in the list.
    if ((video.vuzoEnabled && trailsCollected) || !lists.cloaked.empty())
        frame.firstEffectItem = static_cast<std::uint32_t>(effectStart + shift);
    for (std::size_t i = 0; i < frame.items.size(); ++i)
        if (PassKindSix(frame, frame.items[i]))
            frame.firstEffectItem = std::min<std::uint32_t>(frame.firstEffectItem, static_cast<std::uint32_t>(i));
    // Step 22.
    frame.effectPassFlag = ((video.vuzoEnabled || video.predatorEnabled) && (!lists.cloaked.empty() || scratch.cloakDrawn))
                               ? 1
                               : 0;
    // Step 23: the second node phase.
    const std::uint8_t effectPass = frame.effectPassFlag;
    SubmitRenderManagerNodes(world->nodeLists[2], context.view, context.viewProjection, nodeContext, frame,
                             nodeDraw);
    // The node phase receives the frame and can write this flag, so the value found in step 22 is
    // put back.
    frame.effectPassFlag = effectPass;
    // The items before endEffectItem were searched above, so only those added by the second node
    // phase are looked at, and the first match wins.
    if (frame.firstEffectItem == NoScenePosition)
        for (std::size_t i = frame.endEffectItem; i < frame.items.size(); ++i)
            if (PassKindSix(frame, frame.items[i])) {
                frame.firstEffectItem = static_cast<std::uint32_t>(i);
                break;
            }
    // Step 24: water.
    for (const WaterDraw& draw : scratch.waterDraws)
        if (draw.object)
            DrawObjectPayloads(*draw.object, Math::Transform::Value::Identity(), {}, context.view,
                               context.viewProjection, frame, context.Destinations());
    // These two lists wait until after the water payloads, so that their items follow the water's
    // in the final order.
    frame.items.insert(frame.items.end(), scratch.attachmentItems.begin(), scratch.attachmentItems.end());
    frame.items.insert(frame.items.end(), scratch.closingItems.begin(), scratch.closingItems.end());
    ApplyWaterColours(frame, scratch);
    // Step 25: the post copies of cutout records.
    if (frame.postParameters.distortionPassNeeded) {
        frame.endPostSourceItem = static_cast<std::uint32_t>(frame.items.size());
        // The count is fixed before the loop and each item is passed as a copy, because
        // duplicating can append to the list being read, which could move its storage and would
        // otherwise make the loop run over its own copies.
        for (std::size_t i = 0, n = frame.opaqueItems.size(); i < n; ++i)
            DuplicateCutoutRecords(frame, DrawItem(frame.opaqueItems[i]));
        // The limit was taken before any copy was made, so copies appended to the main list are
        // not copied again.
        for (std::size_t i = 0; i < frame.endPostSourceItem; ++i)
            DuplicateCutoutRecords(frame, DrawItem(frame.items[i]));
    }
    // Step 26.
    FX::ScreenEffects::BuildHeatShimmer(camera, projection, width, height, frame.screenEffects);
    // The world texts the visual walk gathered, over the world, for the frame's camera.
    DrawWorldTexts(scratch.textList, WorldTextProjectionOf(scratch), frame);
    // Step 27: screen-space nodes under the screen camera. The shadows below still look from the frame's
    // eye, not the screen camera's.
    const float frameEye[3] = {scratch.eye[0], scratch.eye[1], scratch.eye[2]};
    if (!world->nodeLists[1].empty()) {
        const std::size_t before = frame.items.size();
        // The camera and eye in the scratch are overwritten for the rest of the build; the
        // recycling at the end clears them.
        scratch.camera = DrawCameraOf(Math::Transform::Value::Identity());
        scratch.eye[0] = scratch.eye[1] = scratch.eye[2] = 0.0f;
        context.nodeCamera = CameraRecordOf(world->view.viewMatrix);
        for (const std::shared_ptr<vur::ziz::RenderManagerNode>& node : world->nodeLists[1]) {
            // A node is drawn only with bit 0x1 set and bit 0x80 clear.
            if (!node || !(node->flags & 0x1u) || (node->flags & 0x80u))
                continue;
            // The screen node path gets the first try; only a node it declines, and only of type
            // 17, goes on as an attached object.
            if (!SubmitScreenNode(*node, frame) && node->type == 17)
                SubmitNodeObject(context, *node);
        }
        // Set only when a node really added items, so a frame whose screen nodes drew nothing
        // keeps the mark it had.
        if (frame.items.size() > before)
            frame.firstScreenItem = std::min<std::uint32_t>(frame.firstScreenItem, static_cast<std::uint32_t>(before));
    }
    // Step 28: shadows.
    if (game == 1 && frame.playerShadowSize != 0) {
        // Relies on the shadow size being non-zero only while there is a live player, whose
        // position is read below; SetSceneShadowSizes was told whether one exists. Only the
        // vertex-lit lights are handed on.
        std::vector<LightEntry>& entries = scratch.shadowLightEntries;
        entries.clear();
        for (const WorldLight& light : lists.lights.vertexLit)
            entries.push_back(light.entry);
        const float playerPosition[3] = {player->worldTransform.matrix.m[3][0], player->worldTransform.matrix.m[3][1],
                                         player->worldTransform.matrix.m[3][2]};
        Shadows::BuildPlayerShadow(scratch.playerShadow, entries, scratch.shadowCandidates, playerPosition,
                                   frameEye, 0.2f, frame.playerShadow);
    } else if (game == 2 && frame.shadowMaps.size != 0) {
        Shadows::BuildShadowMaps(scratch.shadowMaps, frame.shadowMaps, frameEye,
                                 Shadows::CurrentShadowLight());
    }
    Shadows::BuildProjectedShadows(frame.objectShadows, frame);
    // Step 29.
    FX::ScreenEffects::StoreCameraRecord(CameraRecordOf(world->view.viewMatrix));
    LoadViewOverride(viewOverride, CameraRecordOf(world->view.viewMatrix), fov);
    // Recycling ends the use of the scratch and of the context pointing to it, so everything that
    // reads them, the shadows included, has to be done by now.
    Scene::FrameScratch::Recycle();
    lists.instanceSet.clear();
    lists.cloaked.clear();
}

} // namespace Engine::Render
