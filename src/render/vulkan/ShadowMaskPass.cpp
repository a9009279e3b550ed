/*
 * Draws projected shadows in two steps, casters into small mask images and then receivers that
 * sample those masks over the scene. Create must succeed first, and CreateReceiverPipelines must
 * have run for the target's format before receivers are drawn. For each frame, Prepare validates
 * the frame's part through BuildLists, brings the set of masks up to date and uploads geometry and
 * constants into the record of that frame slot. Record then replays the early captures and the
 * receivers from that record, and RecordLateCaptures draws the captures that must not show until
 * later. All of them share one module-wide State, whose masks outlive a frame while the records
 * are reused slot by slot.
 */
#include "render/vulkan/ShadowMaskPass.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/Pipelines.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ShaderWords.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Engine::Render::Vulkan::ShadowMaskPass {
namespace {

// The single instance behind Current(). The masks' layouts are tracked in it while commands are
// being recorded, so the order of the recording calls must match the order in which the GPU runs
// the commands.
State maskState;

constexpr std::uint64_t MaskMax32 = std::numeric_limits<std::uint32_t>::max();
// A mask is first a colour attachment and then a linearly filtered texture, so its format needs
// all three features in optimal use.
constexpr VkFormatFeatureFlags MaskFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                              VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                                              VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;

// Destroying the pool also frees the descriptor set allocated from it, so the set needs no call of
// its own. Resetting the whole struct clears the handles, so a second call on the same mask finds
// no pool left to destroy. The GPU must be done with the mask by then; Prepare checks that through
// lastUse.
void DestroyMask(DeviceContext& context, MaskTarget& mask) {
    if (mask.pool && context.device)
        context.deviceTable.vkDestroyDescriptorPool(context.device, mask.pool, nullptr);
    ColorTarget::Destroy(mask.color, context);
    mask = MaskTarget{};
}

// Each mask has its own one-set pool, so it can be destroyed alone without touching the sets of
// other masks. On failure whatever was already made stays in the mask, and the caller has to pass
// it to DestroyMask, as Prepare does.
bool CreateMask(DeviceContext& context, MaskTarget& mask, std::uint32_t size) {
    const VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    if (!ColorTarget::Resize(mask.color, context, maskState.maskFormat, {size, size}, false) ||
        !CreateDescriptorPool(context, {&poolSize, 1}, 1, "create shadow mask descriptor pool", mask.pool) ||
        !AllocateDescriptorSet(context, mask.pool, maskState.maskLayout, "allocate shadow mask sampler", mask.set))
        return false;
    WriteSampledImage(context, mask.set, maskState.sampler, mask.color.sampledView);
    return true;
}

// Handles are set to null after destruction, so this can run on pipelines that were never made or
// are already gone. Vulkan requires that no pending command buffer still uses them.
void DestroyMaskPipelines(DeviceContext& context, VkPipeline (&pipelines)[2]) {
    for (VkPipeline& pipeline : pipelines) {
        if (pipeline && context.device)
            context.deviceTable.vkDestroyPipeline(context.device, pipeline, nullptr);
        pipeline = VK_NULL_HANDLE;
    }
}

// Appends one piece as a pair, its constants to objects and its draw record to draws, so the same
// index finds both. All checks come before either list grows, so a refused piece leaves them the
// same length. Returns null on success, otherwise the fault's text.
const char* AppendMaskDraw(const Shadows::ObjectShadowPart& part, Geometries geometries, std::uint64_t maxObjects,
                           const Shadows::ProjectedPiece& piece, PreparedLists& out) {
    const std::uint32_t geometry = ShadowGeometryNumber(piece.geometry);
    if (!ShadowRangeValid(geometries, part.indices.size(), geometry, piece.firstIndex, piece.indexCount))
        return "A shadow mask draw's index range lies outside its geometry";
    // Vertices of the static geometry hold a position only (12 bytes, see CreatePipeline), so
    // there is nothing to skin them by. 0xFFFFFFFF marks a piece without skinning.
    if (geometry == ShadowStaticGeometry && piece.firstSkinBone != 0xFFFFFFFFu)
        return "A shadow mask draw of static geometry is skinned";
    // Each draw takes one ObjectData in the storage buffer, so the limit on objects also limits
    // draws and keeps draw numbers within 32 bits.
    if (out.objects.size() >= maxObjects)
        return "The shadow masks hold more draws than the device's storage buffers take";
    ObjectData& data = out.objects.emplace_back();
    std::memcpy(data.objectToClip, piece.objectToClip, sizeof data.objectToClip);
    std::memcpy(data.objectToShadow, piece.objectToShadow, sizeof data.objectToShadow);
    data.color[0] = piece.color[0];
    data.color[1] = piece.color[1];
    data.color[2] = piece.color[2];
    data.color[3] = 1.0f;
    ShadowDrawRecord& record = out.draws.emplace_back();
    record.geometry = geometry;
    record.firstIndex = piece.firstIndex;
    record.indexCount = piece.indexCount;
    record.firstSkinBone = piece.firstSkinBone;
    record.depthTest = piece.flags[0];
    record.twoSided = piece.flags[1];
    record.cullFront = piece.flags[2];
    return nullptr;
}

// Picks the pipeline pair by role; in both pairs element 0 draws the part's static geometry and
// element 1 the scene geometry, matching the variants of CreatePipeline.
ShadowRangeDraw MaskRangeDraw(const FrameRecord& record, bool receiver) {
    ShadowRangeDraw how;
    how.pipelines[0] = receiver ? maskState.receiver[0] : maskState.capture[0];
    how.pipelines[1] = receiver ? maskState.receiver[1] : maskState.capture[1];
    how.layout = maskState.pipelineLayout;
    how.staticVertices = record.vertices.buffer;
    how.staticIndices = record.indices.buffer;
    how.receiver = receiver;
    how.casterCompareLessEqual = false;
    return how;
}

// Sets 1 and 2 (and the mask as set 0 for receivers), then the range.
void DrawMaskRange(DeviceContext& context, VkCommandBuffer commands, std::uint32_t frameIndex, FrameRecord& record,
                   const MaskTarget* receiverMask, std::uint32_t first, std::uint32_t count) {
    const DeviceTable& table = context.deviceTable;
    // Captures pass no mask here: the mask is then the colour attachment and must not be bound for
    // sampling at the same time.
    if (receiverMask)
        table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, maskState.pipelineLayout, 0, 1,
                                      &receiverMask->set, 0, nullptr);
    // One pipeline layout serves the capture and receiver pipelines of both variants, so these
    // sets stay bound when the draws switch between static and scene geometry.
    const VkDescriptorSet sets[2] = {record.objectsSet, Scene::Gpu().frames[frameIndex].skinPaletteSet};
    table.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, maskState.pipelineLayout, 1, 2, sets, 0,
                                  nullptr);
    // The callback is empty because the matrices and colours of each draw already lie in the
    // storage buffer of set 1.
    DrawShadowRange(context, commands, frameIndex, MaskRangeDraw(record, receiverMask != nullptr), record.lists.draws,
                    first, count, [](std::uint32_t) {});
}

} // namespace

State& Current() {
    return maskState;
}

// Builds everything that does not depend on the target's colour format; the receiver pipelines
// wait for CreateReceiverPipelines. A false return leaves the objects made so far in the state,
// and Destroy releases them, as it tests each handle.
bool Create(std::uint32_t frameCount, VkFormat sceneDepthFormat) {
    State& s = maskState;
    DeviceContext& context = Context();
    // The upper bound keeps 2 * frameCount, the pool's set count below, within 32 bits: 2 *
    // 2147483647 is 4294967294.
    if (frameCount == 0 || frameCount > 2147483647u || sceneDepthFormat == VK_FORMAT_UNDEFINED)
        return false;
    // Kept for the receiver pipelines, which are made later and test against the scene's depth.
    s.sceneDepthFormat = sceneDepthFormat;
    // The formats are listed in order of preference: the 16-bit one takes 2 bytes a texel, the
    // fallback 8.
    s.maskFormat = FirstFormatWith({VK_FORMAT_R5G6B5_UNORM_PACK16, VK_FORMAT_R16G16B16A16_SFLOAT}, MaskFeatures);
    if (s.maskFormat == VK_FORMAT_UNDEFINED) {
        Log::Error("Vulkan: no shadow mask format can be sampled, filtered and drawn");
        return false;
    }
    VkPhysicalDeviceProperties properties{};
    Entry().vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    s.maxStorageBufferRange = properties.limits.maxStorageBufferRange;
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, frameCount},
                                           {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, frameCount}};
    if (!CreateClampSampler(context, VK_FILTER_LINEAR, "create shadow mask sampler", s.sampler) ||
        !CreateOneBindingLayout(context, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT,
                                "create shadow mask texture layout", s.maskLayout) ||
        !CreateOneBindingLayout(context, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                                "create shadow mask constants layout", s.objectsLayout) ||
        !CreateDescriptorPool(context, sizes, 2 * frameCount, "create shadow mask frame descriptors", s.framePool))
        return false;
    // One record per frame slot, each with its own constants set, so preparing one slot does not
    // rewrite a set that another slot's commands may still read.
    s.records.resize(frameCount);
    for (FrameRecord& record : s.records)
        if (!AllocateDescriptorSet(context, s.framePool, s.objectsLayout, "allocate shadow mask constants",
                                   record.objectsSet))
            return false;
    if (!CreateSkinPaletteLayout(context, s.skinPaletteLayout))
        return false;
    // The order here fixes the set numbers that DrawMaskRange binds: 0 the mask, 1 the draw
    // constants, 2 the skin palette.
    const VkDescriptorSetLayout layouts[3] = {s.maskLayout, s.objectsLayout, s.skinPaletteLayout};
    return CreateShadowPipelineLayout(context, layouts, "create shadow mask pipeline layout", s.pipelineLayout) &&
           CreateShaderModule(context, Shaders::ShadowMaskVert(), "create shadow mask shader", s.vertexShader) &&
           CreateShaderModule(context, Shaders::ShadowMaskSkinnedVert(), "create shadow mask shader",
                              s.skinnedVertexShader) &&
           CreateShaderModule(context, Shaders::ShadowMaskCaptureFrag(), "create shadow mask shader",
                              s.captureShader) &&
           CreateShaderModule(context, Shaders::ShadowMaskReceiverFrag(), "create shadow mask shader",
                              s.receiverShader) &&
           CreatePipeline(0, s.maskFormat, 0, s.capture[0]) && CreatePipeline(0, s.maskFormat, 1, s.capture[1]);
}

// Any kind other than 1 gives a capture pipeline and any variant other than 1 the static one. The
// shaders, layout and, for receivers, the scene depth format come from the state, so Create must
// have filled them in first.
bool CreatePipeline(std::uint32_t kind, VkFormat colorFormat, std::uint32_t variant, VkPipeline& pipeline) {
    State& s = maskState;
    const bool receiver = kind == 1;
    const bool scene = variant == 1;
    // Offsets within the 64-byte scene vertex: the position at 0, four 16-bit integers at 44 to 51
    // and three floats at 52 to 63. The static variant uses only the first attribute, with a
    // stride of 12.
    const VkVertexInputAttributeDescription attributes[3] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
        {1, 0, VK_FORMAT_R16G16B16A16_UINT, 44},
        {2, 0, VK_FORMAT_R32G32B32_SFLOAT, 52},
    };
    ShadowPipelineDesc desc;
    desc.vertexShader = scene ? s.skinnedVertexShader : s.vertexShader;
    desc.fragmentShader = receiver ? s.receiverShader : s.captureShader;
    desc.vertexStride = scene ? 64 : 12;
    desc.attributes = {attributes, scene ? 3u : 1u};
    desc.colorFormat = colorFormat;
    desc.layout = s.pipelineLayout;
    // Receivers are tested against the scene depth and blended into the target. Captures replace
    // the mask's texels in all channels and set no depth format, as a mask has no depth image.
    if (receiver) {
        desc.depthFormat = s.sceneDepthFormat;
        desc.depthTest = true;
        desc.blend = ShadowReceiverBlend(VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR);
    } else {
        desc.blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                    VK_COLOR_COMPONENT_A_BIT;
    }
    static constexpr const char* Labels[2][2] = {
        {"ShadowMaskPass/Capture", "ShadowMaskPass/Capture/SceneGeometry"},
        {"ShadowMaskPass/Receiver", "ShadowMaskPass/Receiver/SceneGeometry"}};
    return CreateShadowPipeline(Context(), desc, Labels[receiver ? 1 : 0][scene ? 1 : 0], pipeline);
}

// The old pair is destroyed first, so this can be called again when the target's format changes.
// If the second pipeline fails, the first stays in the state until the next destroy call.
bool CreateReceiverPipelines(VkFormat format) {
    DestroyReceiverPipelines();
    return CreatePipeline(1, format, 0, maskState.receiver[0]) && CreatePipeline(1, format, 1, maskState.receiver[1]);
}

void DestroyReceiverPipelines() {
    DestroyMaskPipelines(Context(), maskState.receiver);
}

// Turns the part into flat lists and touches no Vulkan object. Draws are numbered in the order
// early captures, late captures, receivers. With two early captures, one late and a receiver set
// of three pieces, the early groups start at draws 0 and 1, the late one at 2, and the receiver
// group at 3 with a count of 3. After a fault the lists may be partly filled and must not be
// drawn.
const char* BuildLists(const Shadows::ObjectShadowPart& part, Geometries geometries,
                       std::uint64_t maxStorageBufferRange, PreparedLists& out) {
    out.draws.clear();
    out.objects.clear();
    out.early.clear();
    out.late.clear();
    out.receivers.clear();
    // Without keys the frame has no masks at all, so any capture or receiver is a fault and the
    // size is not looked at.
    if (part.projectorIds.empty())
        return part.casterDraws.empty() && part.orderedCasterDraws.empty() && part.receiverSets.empty()
                   ? nullptr
                   : "Shadow mask captures or receivers are listed without mask keys";
    if (part.size != 128 && part.size != 256)
        return "The shadow mask size is neither 128 nor 256";
    if (part.positions.size() > MaskMax32 || part.indices.size() > MaskMax32)
        return "The shadow masks' static geometry holds more than 32-bit counts";
    // Positions are counted per vertex, so with 4 positions index 3 passes and 4 is refused. This
    // keeps the GPU from fetching past the uploaded vertices.
    for (const std::uint32_t index : part.indices)
        if (index >= part.positions.size())
            return "A shadow mask static index names no vertex";
    std::vector<std::uint64_t>& keys = out.keys;
    keys.assign(part.projectorIds.begin(), part.projectorIds.end());
    // The binary search below needs sorted keys; the check avoids a sort when the part already
    // lists them in order. Duplicate keys do no harm.
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    // The keys are sorted, so a 0 anywhere in the list would be at the front.
    if (keys.front() == 0)
        return "A shadow mask key is 0";
    const auto listed = [&keys](std::uint64_t key) { return std::binary_search(keys.begin(), keys.end(), key); };
    // Rounded down to whole entries of 144 bytes: a limit of 134217728 bytes gives room for 932067
    // draws.
    const std::uint64_t maxObjects = maxStorageBufferRange / sizeof(ObjectData);
    // Both lists get the same checks; only the destination differs. The group is pushed before its
    // draw, so the current size of draws is the number its one draw will get.
    for (const auto* list : {&part.casterDraws, &part.orderedCasterDraws})
        for (const Shadows::ProjectedCasterDraw& entry : *list) {
            if (!listed(entry.projectorId))
                return "A shadow mask capture names a key the frame does not list";
            (list == &part.casterDraws ? out.early : out.late)
                .push_back({entry.projectorId, static_cast<std::uint32_t>(out.draws.size()), entry.redraw});
            if (const char* fault = AppendMaskDraw(part, geometries, maxObjects, entry.piece, out))
                return fault;
        }
    for (const Shadows::ProjectedReceiverSet& entry : part.receiverSets) {
        if (!listed(entry.projectorId))
            return "A shadow mask receiver names a key the frame does not list";
        // A set without pieces makes no group, so each receiver group has at least one draw, and
        // its mask is not marked as used for it.
        if (entry.pieces.empty())
            continue;
        out.receivers.push_back({entry.projectorId, static_cast<std::uint32_t>(out.draws.size()),
                                 static_cast<std::uint32_t>(entry.pieces.size())});
        for (const Shadows::ProjectedPiece& piece : entry.pieces)
            if (const char* fault = AppendMaskDraw(part, geometries, maxObjects, piece, out))
                return fault;
    }
    for (const ShadowDrawRecord& draw : out.draws)
        if (draw.geometry == ShadowStaticGeometry && (part.positions.empty() || part.indices.empty()))
            return "A shadow mask draw uses static geometry the part does not have";
    return nullptr;
}

// Runs before Record for the same slot, and only once the GPU has finished the slot's previous
// frame, because the slot's buffers and descriptor set are rewritten. Masks are retired before the
// lists are checked, so a refused frame still releases old ones.
bool Prepare(VkCommandBuffer, std::uint32_t frameIndex, VkExtent2D, const Shadows::ObjectShadowPart& part,
             Geometries geometries, std::uint64_t frameSerial, std::uint64_t completedSerial) {
    State& s = maskState;
    DeviceContext& context = Context();
    if (frameIndex >= s.records.size())
        return false;
    FrameRecord& record = s.records[frameIndex];
    // Groups from the slot's last use may name masks that are retired just below, and looking
    // those up later with at() would throw.
    record.lists.early.clear();
    record.lists.late.clear();
    record.lists.receivers.clear();

    // Masks the frame no longer lists, or listed at another size, wait for their last frame to pass.
    std::vector<std::uint64_t>& listed = record.lists.keys;
    listed.assign(part.projectorIds.begin(), part.projectorIds.end());
    if (!std::is_sorted(listed.begin(), listed.end()))
        std::sort(listed.begin(), listed.end());
    for (auto it = s.masks.begin(); it != s.masks.end();) {
        // A mask listed at a new size is retired like an unlisted one and made afresh further
        // down. Going from 128 to 256 under the same key therefore starts with an undefined mask,
        // and what was drawn before is not carried over.
        if (!std::binary_search(listed.begin(), listed.end(), it->first) || it->second.color.width != part.size) {
            s.retired.push_back(std::move(it->second));
            it = s.masks.erase(it);
        } else {
            ++it;
        }
    }
    // A mask last used in frame 9 stays while completedSerial is 8 and is destroyed in the first
    // call that passes 9 or more. One that was never used has serial 0 and goes at once.
    std::erase_if(s.retired, [&](MaskTarget& mask) {
        if (mask.lastUse > completedSerial)
            return false;
        DestroyMask(context, mask);
        return true;
    });

    // Empties the groups, so Record and RecordLateCaptures find nothing to do for this slot even
    // if they are still called.
    const auto refuse = [&record](const char* fault) {
        record.lists.early.clear();
        record.lists.late.clear();
        record.lists.receivers.clear();
        Log::Error(Log::Format("Vulkan: shadow masks refused: %s", fault));
        return false;
    };
    if (const char* fault = BuildLists(part, geometries, s.maxStorageBufferRange, record.lists))
        return refuse(fault);
    for (const std::uint64_t key : part.projectorIds) {
        // Also covers a key listed twice: the second time its mask already exists.
        if (s.masks.contains(key))
            continue;
        MaskTarget& mask = s.masks[key];
        if (!CreateMask(context, mask, part.size)) {
            // The half-made mask must not stay in the map, or the next frame would take it for a
            // finished one and skip creating it.
            DestroyMask(context, mask);
            s.masks.erase(key);
            return refuse("A shadow mask could not be made");
        }
    }
    // Only masks that are drawn or sampled are stamped; one that is merely listed keeps its older
    // serial. The lookups cannot miss, since BuildLists refuses unlisted keys and the loop above
    // made a mask for each listed one.
    for (const auto* groups : {&record.lists.early, &record.lists.late})
        for (const CaptureGroup& group : *groups)
            s.masks.at(group.key).lastUse = frameSerial;
    for (const ReceiverGroup& group : record.lists.receivers)
        s.masks.at(group.key).lastUse = frameSerial;
    // No draws means no capture or receiver groups either, so nothing will read the buffers or the
    // constants set.
    if (record.lists.draws.empty())
        return true;
    if (!Buffer::Upload(record.vertices, context, part.positions.data(), part.positions.size() * sizeof(float) * 3,
                        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
        !Buffer::Upload(record.indices, context, part.indices.data(), part.indices.size() * sizeof(std::uint32_t),
                        VK_BUFFER_USAGE_INDEX_BUFFER_BIT) ||
        !Buffer::Upload(record.objects, context, record.lists.objects.data(),
                        record.lists.objects.size() * sizeof(ObjectData), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
        return refuse("The shadow masks' buffers could not be uploaded");
    // Written after the upload so that it names the buffer the record holds now, and with a range
    // that covers exactly this frame's objects.
    WriteStorageBufferDescriptor(context, record.objectsSet, 0, record.objects.buffer,
                                 record.lists.objects.size() * sizeof(ObjectData));
    return true;
}

// Must be called outside any rendering, since it begins and ends its own. It leaves the mask ready
// for sampling, which is the state receivers need.
void CaptureMask(VkCommandBuffer commands, std::uint32_t frameIndex, MaskTarget& mask, const CaptureGroup* group) {
    DeviceContext& context = Context();
    const std::uint32_t size = mask.color.width;
    // Decided before the transition below, which takes the mask out of the undefined layout. A new
    // mask has nothing to load, so it is cleared even when its group asks to keep the contents. A
    // second capture with clear 0 in the same frame finds a defined layout and adds to the first.
    const bool load = group && group->clear == 0 && mask.color.layout != TargetUndefined;
    ColorTarget::Transition(mask.color, context, commands, TargetAttachment);
    BeginColorRendering(context, commands, mask.color.attachmentView, {size, size},
                        load ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR);
    if (group && frameIndex < maskState.records.size()) {
        SetBorderedViewport(context, commands, size);
        DrawMaskRange(context, commands, frameIndex, maskState.records[frameIndex], nullptr, group->firstDraw, 1);
    }
    context.deviceTable.vkCmdEndRendering(commands);
    ColorTarget::Transition(mask.color, context, commands, TargetShaderRead);
}

// Expects a successful Prepare for this slot. The captures come first because each opens a
// rendering of its own, and renderings cannot be nested inside that of the receivers.
void Record(VkCommandBuffer commands, std::uint32_t frameIndex, VkImageView target, VkExtent2D extent) {
    State& s = maskState;
    DeviceContext& context = Context();
    if (frameIndex >= s.records.size())
        return;
    FrameRecord& record = s.records[frameIndex];
    for (const CaptureGroup& group : record.lists.early)
        CaptureMask(commands, frameIndex, s.masks.at(group.key), &group);
    if (record.lists.receivers.empty())
        return;
    // Masks never drawn are cleared first; then every receiver group in order, in one rendering of the
    // target (the groups only read their masks, so one load and store of the target serves them all).
    for (const ReceiverGroup& group : record.lists.receivers) {
        MaskTarget& mask = s.masks.at(group.key);
        // Two receiver groups can share a mask: after the first clear its layout is no longer
        // undefined, so it is not cleared again.
        if (mask.color.layout == TargetUndefined)
            CaptureMask(commands, frameIndex, mask, nullptr);
    }
    ShadowBarrier(context, commands);
    BeginShadowReceivers(context, commands, frameIndex, target, extent);
    for (const ReceiverGroup& group : record.lists.receivers)
        DrawMaskRange(context, commands, frameIndex, record, &s.masks.at(group.key), group.firstDraw, group.drawCount);
    // Closes the rendering that BeginShadowReceivers opened on the target.
    context.deviceTable.vkCmdEndRendering(commands);
}

// To be called after Record, so that this frame's receivers see the masks without these captures.
// The result stays in the mask, and later frames sample it until a clearing capture or retirement.
void RecordLateCaptures(VkCommandBuffer commands, std::uint32_t frameIndex) {
    State& s = maskState;
    if (frameIndex >= s.records.size())
        return;
    for (const CaptureGroup& group : s.records[frameIndex].lists.late)
        CaptureMask(commands, frameIndex, s.masks.at(group.key), &group);
}

// Releases everything without looking at the serials, so the GPU must be idle. It also cleans up
// after a Create that failed halfway, since handles that were not made are null.
void Destroy() {
    State& s = maskState;
    DeviceContext& context = Context();
    if (context.device) {
        const DeviceTable& table = context.deviceTable;
        DestroyMaskPipelines(context, s.capture);
        DestroyMaskPipelines(context, s.receiver);
        for (VkShaderModule module : {s.vertexShader, s.skinnedVertexShader, s.captureShader, s.receiverShader})
            if (module)
                table.vkDestroyShaderModule(context.device, module, nullptr);
        for (FrameRecord& record : s.records) {
            Buffer::Destroy(record.vertices, context);
            Buffer::Destroy(record.indices, context);
            Buffer::Destroy(record.objects, context);
        }
        for (auto& [key, mask] : s.masks)
            DestroyMask(context, mask);
        for (MaskTarget& mask : s.retired)
            DestroyMask(context, mask);
        if (s.framePool)
            table.vkDestroyDescriptorPool(context.device, s.framePool, nullptr);
        if (s.pipelineLayout)
            table.vkDestroyPipelineLayout(context.device, s.pipelineLayout, nullptr);
        for (VkDescriptorSetLayout layout : {s.maskLayout, s.objectsLayout, s.skinPaletteLayout})
            if (layout)
                table.vkDestroyDescriptorSetLayout(context.device, layout, nullptr);
        if (s.sampler)
            table.vkDestroySampler(context.device, s.sampler, nullptr);
    }
    // Runs even without a device, so stale handles are dropped and Create can start again from an
    // empty state.
    s = State{};
}

} // namespace Engine::Render::Vulkan::ShadowMaskPass
