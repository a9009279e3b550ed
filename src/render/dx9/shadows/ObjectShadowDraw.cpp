/*
 * Passes one mesh object's draw to the object-shadow module in up to three steps that share a
 * receiver index. Registering the object yields that index, or -1 when nothing was registered. The
 * later steps use it to attach a system-memory draw list to the receiver or to tag the object as a
 * caster. Casters hand over their positions as a callback, so skinning on the CPU is put off until
 * a list asks for vertices.
 */
#include "render/dx9/shadows/ObjectShadowDraw.h"

#include "animation/objects/SkinnedGeometry.h"
#include "core/AppState.h"
#include "render/VisualState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/shadows/ObjectShadows.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

namespace Engine::Render::DX9 {

namespace {

// Bit 17, value 0x20000, tested on drawFlags by both the capture and the caster path.
constexpr std::uint32_t ShadowSkinnedDrawFlag = 1u << 17;

// The object-to-view matrix: the top of the renderer's transform stack.
Math::Matrix4 StackTopMatrix(const vur::render::PcRenderContext& renderer) {
    const TransformStack& stack = renderer.transformStack;
    return ObjectShadows::Expanded(stack.values[stack.top], stack.flags[stack.top]);
}

// The draw's positions as posed: a skinning that left them to the vertex program skins them now, once.
const std::vector<float>& PosedPositions(const ShadowCasterSource& source) {
    Animation::Skinning::Geometry* skinned = source.skinned;
    if (!skinned || !skinned->matricesOnly || !source.inUse)
        return *source.positions;
    // The result stays in the geometry, so a later call finds the vector filled and skips the
    // work. If it is still empty afterwards, the unposed positions are returned instead.
    if (skinned->positions.empty())
        skinned->SkinVertices(*source.inUse, source.positions->data(), false);
    return skinned->positions.empty() ? *source.positions : skinned->positions;
}

} // namespace

int AnnounceShadowReceiver(const MeshObjectDraw& draw, std::uint32_t drawFlags) {
    // The context holds a pointer to the renderer pointer, so both levels are tested before the
    // transform stack is read.
    vur::render::PcRenderContext* renderer = draw.context->renderer ? *draw.context->renderer : nullptr;
    if (!renderer || !ObjectShadows::Device() || !draw.mesh)
        return -1;
    return ObjectShadows::AddReceiver(*draw.object, *draw.mesh, nullptr, draw.objectTransform.value,
                                      draw.objectTransform.flags, StackTopMatrix(*renderer), drawFlags);
}

void CaptureObjectShadow(const MeshObjectDraw& draw, int receiverIndex, const OptimizedMesh* optimized,
                         std::uint32_t drawFlags) {
    if (!draw.mesh || receiverIndex < 0 ||
        static_cast<std::size_t>(receiverIndex) >= ObjectShadows::Receivers().size())
        return;
    const Resource::MeshRecord& mesh = *draw.mesh;
    // Positions and count must come from the same stream. The mesh stores three floats a vertex,
    // so 300 floats give 100 vertices.
    const std::vector<float>* positions = optimized ? &optimized->streams.positions : &mesh.positions;
    std::uint32_t vertexCount =
        optimized ? optimized->vertexCount : static_cast<std::uint32_t>(mesh.positions.size() / 3);
    // Declared outside the branch because positions may end up pointing into it, and it must live
    // until the list is built.
    std::shared_ptr<Animation::Skinning::Geometry> skinned;
    if (drawFlags & ShadowSkinnedDrawFlag) {
        skinned =
            Animation::Skinning::BuildGeometry(*draw.object, mesh, optimized, positions->data(), vertexCount,
                                               nullptr, Animation::Skinning::OutputMode::Positions, nullptr);
        if (skinned && !skinned->positions.empty()) {
            positions = &skinned->positions;
            // Skinned output that is not in optimised form belongs to the mesh's own vertices. The
            // stream and the count are switched together, so that both describe the same vertex
            // set.
            if (!skinned->optimised) {
                optimized = nullptr;
                vertexCount = static_cast<std::uint32_t>(mesh.positions.size() / 3);
            }
        }
    }
    const std::vector<float>& source = *positions;
    ObjectShadows::SetReceiverDrawList(
        receiverIndex, ObjectShadows::BuildCpuDrawList(
                           *draw.object, mesh, optimized,
                           [&source]() -> const std::vector<float>& { return source; }, vertexCount, true));
}

void AnnounceShadowCaster(const MeshObjectDraw& draw, int receiverIndex, const ShadowCasterSource& source,
                          std::uint32_t drawFlags) {
    if (!draw.mesh || !source.positions)
        return;
    const Resource::MeshRecord& mesh = *draw.mesh;
    // The second game's player shadow takes its casters from the lit draw's own records.
    if (Core::CurrentGame() == 1)
        return;
    if (!ObjectShadows::Device())
        return;
    ObjectShadows::SourceDescriptor descriptor;
    // The cached device mesh can stand in only when the draw used the mesh's own optimised
    // geometry, compared by address, without deformation. Otherwise the descriptor stays null and
    // the positions callback supplies the vertices.
    const bool ownDeviceMesh =
        source.inUse && source.inUse == mesh.optimizedGeometry.get() && !source.deformed;
    if (ownDeviceMesh) {
        descriptor.geometry = mesh.optimizedGeometry;
        if (source.skinnedOptimized && (drawFlags & ShadowSkinnedDrawFlag))
            descriptor.bones = &VisualState::InterpolatedBonePalette(*draw.object);
    }
    ObjectShadows::CasterInput input;
    input.object = draw.object;
    input.world = draw.objectTransform.value;
    input.worldFlags = draw.objectTransform.flags;
    const OwnerDrawRecord* owner = draw.owner;
    // Without an owner record the object is its own owner and its transform serves for both roles.
    if (owner && owner->object) {
        input.owner = owner->object;
        input.ownerWorld = owner->transform.value;
        input.ownerFlags = owner->transform.flags;
        const auto* current = draw.context->currentInstance;
        if (owner->modelInstance && current && current->has_value())
            input.instance = &**current;
    } else {
        input.owner = draw.object;
        input.ownerWorld = draw.objectTransform.value;
        input.ownerFlags = draw.objectTransform.flags;
    }
    input.mesh = &mesh;
    input.sourceGeometry = source.inUse;
    // The callback refers to the caller's source, so it can be called only while that source is
    // alive.
    input.positions = [&source]() -> const std::vector<float>& { return PosedPositions(source); };
    input.descriptor = ownDeviceMesh ? &descriptor : nullptr;
    input.vertexCount = source.vertexCount;
    input.drawFlags = drawFlags;
    input.receiverIndex = receiverIndex;
    ObjectShadows::AddCaster(input);
}

} // namespace Engine::Render::DX9
