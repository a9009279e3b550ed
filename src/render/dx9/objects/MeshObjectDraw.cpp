/*
 * Decides whether an object's mesh is drawn now and, if so, prepares its vertices. DrawObjectMesh
 * first picks a usable optimized mesh and may hand a translucent object to a queue instead.
 * Otherwise it runs the modifiers, deforms and skins the positions, gathers normals, colours and
 * lights, and passes a GroupDraw to DrawMeshGroups. Along the way inUse, positions and vertexCount
 * are replaced step by step and must keep describing the same vertex numbering. Renderer flags,
 * the frame queues and the vertex shader generator are shared state that it changes as it goes.
 */
#include "render/dx9/objects/MeshObjectDraw.h"

#include "animation/objects/SkinnedGeometry.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/VisualState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/MaterialLayers.h"
#include "render/dx9/objects/ObjectColours.h"
#include "render/dx9/objects/ObjectLights.h"
#include "render/dx9/modifiers/ModifierLateWork.h"
#include "render/dx9/objects/RenderParameterSet.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"
#include "render/dx9/shadows/ObjectShadowDraw.h"
#include "render/dx9/sorted/SortedDrawList.h"
#include "render/scene/FogVolumes.h"
#include "world/components/chaindeform/ChainDeformation.h"
#include "world/components/framework/Modifier.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/components/water/Water.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t SceneLayered = 1u << 10;
constexpr std::uint32_t SceneDrawsTranslucent = 0xC;
constexpr std::uint32_t VisualNoDeferral = 1u << 28;
constexpr std::uint32_t VisualDefersLit = 1u << 29;
constexpr std::uint32_t SkinnedDrawFlag = 1u << 17;
constexpr std::uint32_t VisionDrawFlag = 1u << 11;
constexpr std::uint32_t DepthTestDrawFlag = 1u << 24;
constexpr std::uint32_t EffectModifierKind = 11;
constexpr std::uint32_t ModifierStateBits = 0x0F000000u;
// Lights chosen for one object (3 would be for an owner with zone lighting, which no object records).
constexpr std::size_t ObjectLightLimit = 4;

// The first game's objects with a switched-on effect record (kind 11) emit from the drawn positions: their
// mesh is drawn from its CPU geometry and skinned on the CPU.
bool KeepsEffectPositions(const vur::ziz::GameObject& object) {
    // One matching modifier is enough. It needs a payload and all four state bits (24 to 27)
    // clear.
    for (const World::Components::Modifier* modifier : object.modifiers)
        if (modifier && modifier->kind == EffectModifierKind && modifier->payload &&
            !(modifier->flags & ModifierStateBits))
            return true;
    return false;
}

bool RangeInside(std::uint64_t first, std::uint64_t count, std::uint64_t size) {
    // Both values are bounded by size before they are added, so the sum cannot wrap for real
    // buffer sizes. First 90 with count 20 in a size of 100 fails, as 110 is past the end.
    return first <= size && count <= size && first + count <= size;
}

// Where a translucent mesh draw goes instead of being drawn now.
enum class Deferral { None, SortedPass, LatePass };

// The translucent deferral of a mesh draw. Objects that carry a water surface are drawn by the water pass
// late in the frame (so they are not sorted with the other translucent objects); the rest go to the
// sorted pass.
Deferral DeferralOf(const MeshObjectDraw& draw, const PcRenderContext& renderer, const MaterialTraits& traits) {
    const ObjectVisual& visual = *draw.object->visual;
    // Trait 3 without trait 4 is enough to defer. Trait 2 alone defers only if the visual has bit
    // 29; without it the object draws now, and DrawMeshGroups may give it a second pass.
    const bool v = traits[3] && !traits[4];
    if (draw.animationChild || (renderer.flagWords.scene & SceneDrawsTranslucent) ||
        (visual.visualFlags & VisualNoDeferral) || visual.parameters.value != 0 || !(v || traits[2]) ||
        !(v || (visual.visualFlags & VisualDefersLit)))
        return Deferral::None;
    // DrawObjectMesh puts late objects in this queue. Finding the object here makes a further call
    // draw it instead of queueing it again.
    const FrameQueues* queues = draw.context->queues;
    if (queues)
        for (const ModifierObjectQueueEntry& entry : queues->modifierObjects)
            if (entry.object == draw.object)
                return Deferral::None;
    return FX::Water::FindSurface(*draw.object) ? Deferral::LatePass : Deferral::SortedPass;
}

} // namespace

bool IsUsableOptimizedMesh(const OptimizedMesh* mesh) {
    if (!mesh)
        return false;
    // Widened to 64 bits so that 3 * n and 2 * n are exact. The stream sizes must match exactly;
    // longer streams are refused too.
    const std::uint64_t n = mesh->vertexCount;
    if (n < 1 || n > 65536)
        return false;
    if (mesh->streams.positions.size() != 3 * n || mesh->streams.textureCoordinates.size() != 2 * n)
        return false;
    if (mesh->indices.empty())
        return false;
    for (const Resource::MeshElement& range : mesh->subMeshes)
        if (!RangeInside(range.firstIndex, range.indexCount, mesh->indices.size()))
            return false;
    return true;
}

bool IsSkinnedOptimizedMesh(const OptimizedMesh* mesh) {
    return mesh && (mesh->vertexFormat == 3 || mesh->vertexFormat == 7);
}

SkinningMode ChooseSkinningMode(bool skinnedOptimized, bool deformed, bool keepsEffectPositions,
                                std::size_t paletteBones) {
    // All four conditions must hold. A palette of exactly GpuBoneLimit bones still fits.
    if (skinnedOptimized && !deformed && !keepsEffectPositions && paletteBones <= GpuBoneLimit)
        return SkinningMode::BoneRows;
    return SkinningMode::Cpu;
}

void WriteBoneRows(VertexShaderGenerator& generator, const std::vector<Interpolation::PaletteEntry>& palette,
                   const Resource::BoneTable* skin) {
    const std::size_t count = palette.size();
    if (count <= GpuBoneLimit) {
        for (std::size_t i = count; i-- > 0;) {
            if (skin && i < skin->bones.size() && skin->bones[i].words.empty())
                continue;
            Math::Matrix4 m;
            Math::Transform::ToScaledMatrix4(m, palette[i].transform.matrix, palette[i].transform.flags);
            // Writes the transpose: each register takes one column of m, with the entry from the
            // last row in its fourth component. The fourth column is dropped. Row 1 of bone 2 goes
            // to register 7.
            for (int row = 0; row < 3; ++row)
                generator.bonePalette[3 * i + row] = {m.m[0][row], m.m[1][row], m.m[2][row], m.m[3][row]};
        }
        generator.boneCount = static_cast<std::uint32_t>(count);
        if (count != 0)
            generator.bonesDirty = true;
    }
    // An empty palette or one that is too large clears the flag, so a skinned key left by an
    // earlier draw does not stay in force. The key is marked dirty only when the flag changes.
    const std::uint8_t skinned = (count != 0 && count <= GpuBoneLimit) ? 1 : 0;
    if (generator.pendingKey.skinning != skinned) {
        generator.pendingKey.skinning = skinned;
        generator.keyDirty = true;
    }
}

// The context, object, visual and mesh are dereferenced without a test, so the caller must supply
// them. A missing renderer is allowed and ends the call with false.
bool DrawObjectMesh(const MeshObjectDraw& draw) {
    const ObjectDrawContext& context = *draw.context;
    PcRenderContext* renderer = context.renderer ? *context.renderer : nullptr;
    vur::ziz::GameObject& object = *draw.object;
    const ObjectVisual& visual = *object.visual;
    const Resource::MeshRecord& mesh = *draw.mesh;
    const int game = Core::CurrentGame();
    if (!renderer)
        return false;

    // 0-2. Set-up and the optimized mesh.
    const OptimizedMeshView* view = MeshCache::GetOptimizedMesh(MeshSource::Of(mesh));
    renderer->worldFrame.currentObject = &object;
    renderer->flagWords.scene &= ~SortedAdmissionLatch;
    // Mode 1 drops the flag in all passes, mode 2 only outside the world pass. It happens before
    // the deferral, so a queued draw records the changed flags too.
    if (visual.modeA == 1 || (visual.modeA == 2 && !renderer->worldFrame.worldPass))
        renderer->flagWords.render &= ~DepthTestDrawFlag;
    if (visual.parameters.textureKey != 0 && context.queues) {
        const auto& stack = renderer->transformStack;
        context.queues->optimizedMeshes.push_back(
            {&object, {stack.values[stack.top], stack.flags[stack.top]}});
    }
    // The cache's geometry takes precedence over the mesh's own. If the chosen one fails the check
    // the pointer becomes null, and the steps below work from the mesh's own arrays.
    const OptimizedMesh* optimized = mesh.optimizedGeometry.get();
    if (view && view->geometry)
        optimized = view->geometry;
    if (!IsUsableOptimizedMesh(optimized))
        optimized = nullptr;
    // Kept for the shadow calls below: CaptureObjectShadow where the mesh is not drawn here,
    // AnnounceShadowCaster after a full draw.
    const int shadowReceiver = AnnounceShadowReceiver(draw, renderer->flagWords.render);

    // 4-5. Material traits and the translucent deferral.
    MaterialTraits traits{};
    CollectMaterialTraits(traits, visual.materialTree, &mesh);
    if (const Deferral deferral = DeferralOf(draw, *renderer, traits); deferral != Deferral::None) {
        if (deferral == Deferral::SortedPass) {
            // Both transforms and the current render flags go into the queue call, since the
            // renderer's state will have moved on by the time the sorted pass runs.
            QueueSortedObjectDraw(context, draw.object, draw.drawTransform, draw.objectTransform,
                                  renderer->flagWords.render, nullptr);
        } else if (context.queues && Config::CurrentSettings().video.waterEffectsEnabled) {
            // With water effects off, or without queues, the object is neither queued nor drawn by
            // this call.
            const auto& stack = renderer->transformStack;
            context.queues->modifierObjects.push_back(
                {&object, draw.objectTransform, {stack.values[stack.top], stack.flags[stack.top]}});
        }
        // The object can still cast a shadow although its mesh is not drawn here.
        CaptureObjectShadow(draw, shadowReceiver, optimized, renderer->flagWords.render);
        return false;
    }
    renderer->flagWords.scene &= ~SceneLayered;
    // Comes after the deferral, so an object without a device or positions may still have been
    // queued above.
    if (!renderer->device || mesh.positions.empty()) {
        CaptureObjectShadow(draw, shadowReceiver, optimized, renderer->flagWords.render);
        return false;
    }

    // 7. Render modifiers; a vision effect that cannot be drawn now ends the draw with its late work.
    RenderParameterSet ownParameters;
    // Uses the caller's set when there is one, so that the values outlive this call for the late
    // work. It is cleared first because the modifiers may fill only part of it, and DrawMeshGroups
    // reads it through a pointer.
    RenderParameterSet& parameters = draw.parameters ? *draw.parameters : ownParameters;
    parameters = RenderParameterSet{};
    if (context.modifierPass && !NoteModifierObject(*context.modifierPass, draw.object, parameters)) {
        QueueObjectLateWork(*context.modifierPass, draw.object, parameters, draw.drawTransform, {}, nullptr,
                            nullptr);
        return false;
    }

    // 9. Deformation and vertex source.
    World::Components::Modifier* chain = game == 0 ? World::ChainDeformation::FindActive(&object) : nullptr;
    const bool effectPositions = game == 0 && KeepsEffectPositions(object);
    // A chain or kept effect positions need the mesh's own vertices, so the optimized mesh is
    // given up for this draw.
    const OptimizedMesh* inUse = chain || effectPositions ? nullptr : optimized;
    // Stays as computed here even if inUse becomes null further down, which is why later tests
    // check both.
    const bool skinnedOptimized = IsSkinnedOptimizedMesh(inUse);
    // A mesh with bones takes its positions from the optimized mesh only if that carries bone
    // references. Otherwise they come from the mesh while inUse may still be set.
    const bool fromOptimized = inUse && (!mesh.bones || skinnedOptimized);
    const std::vector<float>* positionSource = fromOptimized ? &inUse->streams.positions : &mesh.positions;
    const float* positions = positionSource->data();
    std::uint32_t vertexCount =
        fromOptimized ? inUse->vertexCount : static_cast<std::uint32_t>(mesh.positions.size() / 3);
    // One buffer per thread, reused to save an allocation per draw. Its contents last until the
    // next call on the same thread, so pointers into it must not be kept beyond this draw.
    static thread_local std::vector<float> deformed;
    bool wasDeformed = false;
    if (chain) {
        wasDeformed = World::ChainDeformation::Deform(&object, mesh, deformed, draw.snapshot);
    } else {
        // Sized beforehand because the wave step writes through a raw pointer. The count is
        // widened before multiplying so that it cannot wrap in 32 bits.
        deformed.resize(static_cast<std::size_t>(vertexCount) * 3);
        wasDeformed = FX::WaveDeformation::ApplyToMesh(&object, &mesh, positions, vertexCount, {},
                                                       deformed.data(), draw.snapshot);
    }
    if (wasDeformed) {
        positionSource = &deformed;
        positions = deformed.data();
        // The deformed positions then follow the mesh's vertex numbering, which the optimized
        // mesh's indices do not refer to, so the two must not be combined.
        if (!fromOptimized)
            inUse = nullptr;
    }

    // 10. Skinning.
    std::shared_ptr<Animation::Skinning::Geometry> skinned;
    if (renderer->flagWords.render & SkinnedDrawFlag) {
        const std::vector<Interpolation::PaletteEntry>& palette =
            VisualState::InterpolatedBonePalette(object);
        // Chosen after the deformation: bone rows would skin the optimized mesh's own vertices and
        // lose the deformed positions.
        const SkinningMode mode =
            ChooseSkinningMode(skinnedOptimized && inUse, wasDeformed, effectPositions, palette.size());
        // Takes the positions as they stand, so skinning is applied on top of any deformation. The
        // result is held until the end of the function because positions and normals may point
        // into it.
        skinned = Animation::Skinning::BuildGeometry(object, mesh, inUse, positions, vertexCount, nullptr,
                                                     mode == SkinningMode::BoneRows
                                                         ? Animation::Skinning::OutputMode::MatricesOnly
                                                         : Animation::Skinning::OutputMode::WithNormals,
                                                     nullptr);
        if (skinned && skinned->optimised && skinnedOptimized && inUse && mode == SkinningMode::BoneRows)
            WriteBoneRows(renderer->vertexShaders, palette, mesh.bones.get());
        // In bone-row mode only matrices come back and the unskinned positions stay in use; the
        // vertex program moves them.
        if (skinned && !skinned->matricesOnly && !skinned->positions.empty()) {
            positionSource = &skinned->positions;
            positions = skinned->positions.data();
            vertexCount = static_cast<std::uint32_t>(skinned->positions.size() / 3);
            // The skinned vertices follow the mesh's own numbering here, so its index list has to
            // be used as well.
            if (!skinned->optimised)
                inUse = nullptr;
        }
    }

    // 14. The positions the first game's effects emit from.
    if (effectPositions && draw.keptPositions) {
        // Copied, not referenced, since the skinned geometry is released when this call ends.
        // Without a skinned result the mesh's own positions are kept.
        if (skinned && !skinned->positions.empty())
            draw.keptPositions->assign(skinned->positions.begin(), skinned->positions.end());
        else
            draw.keptPositions->assign(mesh.positions.begin(), mesh.positions.end());
    }

    // 11. Vertex colours, lighting inputs, groups and layers.
    if (traits[1])
        PrepareVertexColours(*renderer, visual, mesh, visual.visualFlags);
    const std::uint32_t flags = renderer->flagWords.render;
    LightSet lights;
    // Needs trait 0 and render flag 0x40 clear. Otherwise the light set stays empty and the groups
    // get a null pointer for it.
    const bool lit = traits[0] && !(flags & 0x40);
    const OwnerDrawRecord* current = context.ownerRecord ? *context.ownerRecord : nullptr;
    // Lights captured for the owner take precedence, so no selection is made from this object's
    // own position.
    if (lit && current && current->lightsCaptured)
        lights = current->lights; // lit as the container is
    else if (lit)
        SelectObjectLights(*renderer, object, draw.objectTransform,
                           context.camera ? context.camera->Translation() : Math::Vec3{}, ObjectLightLimit,
                           lights);
    // Holds raw pointers to locals such as the lights, parameters and vertex buffers, so it is
    // valid only while this function runs.
    GroupDraw groups;
    groups.renderer = renderer;
    groups.object = &object;
    groups.material = visual.materialTree;
    groups.mesh = &mesh;
    // Also selects the index list and draw ranges in DrawMeshGroups, so it must agree with the
    // positions below.
    groups.optimized = inUse;
    groups.positions = positions;
    groups.vertexCount = vertexCount;
    // Normals must match the vertices being drawn. Skinned ones come first, then the optimized
    // mesh's if there are exactly three floats per vertex, then the mesh's own if they cover
    // vertexCount: 24 vertices need 72 floats. If none fit, the pointer keeps its default.
    if (skinned && !skinned->normals.empty())
        groups.normals = skinned->normals.data();
    else if (inUse && inUse->streams.normals.size() == 3 * static_cast<std::size_t>(inUse->vertexCount))
        groups.normals = inUse->streams.normals.data();
    else if (!inUse && mesh.normals.size() >= 3 * static_cast<std::size_t>(vertexCount))
        groups.normals = mesh.normals.data();
    if (!visual.instances.empty()) {
        groups.bakedColours = visual.instances.data();
        groups.bakedColourCount = static_cast<std::uint32_t>(visual.instances.size());
    }
    groups.drawTransform = draw.drawTransform;
    // The vision bit goes into this draw's copy only; the renderer's own flags are not changed.
    groups.flags = flags | (context.visionEffect && *context.visionEffect ? VisionDrawFlag : 0u);
    groups.traits = traits;
    groups.lightingAllowed = context.lightingAllowed && *context.lightingAllowed;
    groups.thirdGame = game == 2;
    groups.parameters = &parameters;
    if (context.camera)
        groups.camera = *context.camera;
    if (context.fov)
        groups.fov = *context.fov;
    groups.fog = FindFogRecord(&object);
    groups.lights = lights.lightCount ? &lights : nullptr;
    DrawMeshGroups(groups);

    // 12. The object as a caster into its owner's shadow.
    ShadowCasterSource shadowSource;
    // Describes the vertices after deformation and skinning, so the shadow is given the same shape
    // that was just drawn.
    shadowSource.inUse = inUse;
    shadowSource.positions = positionSource;
    shadowSource.vertexCount = vertexCount;
    shadowSource.deformed = wasDeformed;
    shadowSource.skinnedOptimized = skinnedOptimized;
    shadowSource.skinned = skinned.get();
    AnnounceShadowCaster(draw, shadowReceiver, shadowSource, flags);

    // 13. The colour override back to the renderer's own colours.
    renderer->vertexColours.override =
        renderer->vertexColours.own.empty() ? nullptr : renderer->vertexColours.own.data();
    // Pointer and count are reset together, so the next draw does not read the renderer's colours
    // with this object's count.
    renderer->vertexColours.overrideCount = static_cast<std::uint32_t>(renderer->vertexColours.own.size());
    return true;
}

} // namespace Engine::Render::DX9
