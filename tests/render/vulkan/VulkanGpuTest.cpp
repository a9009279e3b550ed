// The backend on lavapipe under Xvfb with the validation layer watching (the GPU entry of the test
// program): the device, memory, buffers, colour targets with their transitions, samplers, texture uploads,
// a pipeline cache round trip, and the adapter's format features that the frame relies on.
#include "render/vulkan/Billboards.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Memory.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/Scene.h"
#include "render/vulkan/TextureCache.h"

#include "core/Log.h"
#include "core/Window.h"
#include "support/GpuEnvironment.h"
#include "support/TempFolder.h"
#include "support/TextureSources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

// One command buffer recorded and submitted once, waited for by its fence.
class OneTimeCommands {
public:
    // Leaves the command buffer open for recording, so a caller can record through Commands()
    // straight away. The checks are EXPECT because a fatal gtest assertion returns from its
    // function, which a constructor does not allow; after a failure the remaining calls still run.
    explicit OneTimeCommands(vk::DeviceContext& context) : context_(context) {
        const vk::DeviceTable& table = context.deviceTable;
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // The pool's family has to match the queue the buffer is later submitted to, which is
        // graphicsQueue.
        pool.queueFamilyIndex = context.graphicsFamily;
        EXPECT_EQ(table.vkCreateCommandPool(context.device, &pool, nullptr, &pool_), VK_SUCCESS);
        VkCommandBufferAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = pool_;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        EXPECT_EQ(table.vkAllocateCommandBuffers(context.device, &allocate, &commands_), VK_SUCCESS);
        // No flags are set, so the fence starts unsignalled and the wait in SubmitAndWait really
        // waits for this submission.
        VkFenceCreateInfo fence{};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        EXPECT_EQ(table.vkCreateFence(context.device, &fence, nullptr, &fence_), VK_SUCCESS);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        EXPECT_EQ(table.vkBeginCommandBuffer(commands_, &begin), VK_SUCCESS);
    }
    // Destroying the pool also frees the command buffer, so that has no call of its own. Vulkan
    // wants neither the fence nor the commands in use by the GPU at this point; a successful
    // SubmitAndWait ensures that.
    ~OneTimeCommands() {
        context_.deviceTable.vkDestroyFence(context_.device, fence_, nullptr);
        context_.deviceTable.vkDestroyCommandPool(context_.device, pool_, nullptr);
    }
    VkCommandBuffer Commands() const { return commands_; }

    // Ends, submits to the graphics queue and waits up to five seconds.
    bool SubmitAndWait() {
        // Works once per object: the fence is not reset and the buffer was begun for a single
        // submission. The result is false when ending, submitting or waiting fails, and a failed
        // submission skips the wait because of the short circuit.
        const vk::DeviceTable& table = context_.deviceTable;
        if (table.vkEndCommandBuffer(commands_) != VK_SUCCESS)
            return false;
        VkCommandBufferSubmitInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        buffer.commandBuffer = commands_;
        VkSubmitInfo2 submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &buffer;
        // The timeout is in nanoseconds, so 5'000'000'000 is five seconds. Running out of time
        // gives VK_TIMEOUT, which is not VK_SUCCESS and therefore also returns false.
        return table.vkQueueSubmit2(context_.graphicsQueue, 1, &submit, fence_) == VK_SUCCESS &&
               table.vkWaitForFences(context_.device, 1, &fence_, VK_TRUE, 5'000'000'000ull) == VK_SUCCESS;
    }

private:
    // Held by reference and used again in the destructor, so the context has to outlive this
    // object.
    vk::DeviceContext& context_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
    VkFence fence_ = VK_NULL_HANDLE;
};

// Clears by opening and closing a dynamic rendering pass with no draw in it: the load operation
// does the writing. The target must already be in the colour attachment layout, so callers record
// a transition to TargetAttachment first.
void ClearTarget(vk::DeviceContext& context, VkCommandBuffer commands, const vk::ColorTarget& target,
                 float red) {
    VkRenderingAttachmentInfo attachment{};
    attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    attachment.imageView = target.attachmentView;
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.clearValue.color = {{red, 0.5f, 0.25f, 1.0f}};
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    // Covers the whole target, as the clear on load touches only the render area.
    rendering.renderArea = {{0, 0}, {target.width, target.height}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    context.deviceTable.vkCmdBeginRendering(commands, &rendering);
    context.deviceTable.vkCmdEndRendering(commands);
}

TEST(VulkanGpuTest, DeviceAndSurfaceComeUpOnTheMainWindow) {
    KARNWICK_REQUIRE_GPU();
    const vk::DeviceContext& context = vk::Context();
    EXPECT_TRUE(context.loaderLoaded && context.volkInitialized);
    EXPECT_NE(context.device, nullptr);
    EXPECT_NE(context.graphicsQueue, nullptr);
    EXPECT_NE(context.presentQueue, nullptr);
    EXPECT_GE(context.nonCoherentAtomSize, 1u);
    // The bring-up happened before this test body, so its messages are looked up in the log text
    // that GpuEnvironment kept.
    EXPECT_NE(GpuEnvironment::BringUpLog().find("[info] Vulkan: selected "), std::string::npos);
    // The trailing newline in the search text makes sure the version ends its line, so a longer
    // version string would not match.
    EXPECT_NE(GpuEnvironment::BringUpLog().find("; renderer API 1.3\n"), std::string::npos);

    const vk::Presentation& presentation = vk::CurrentPresentation();
    EXPECT_EQ(presentation.presentationWindow, Engine::Platform::MainWindow());
    EXPECT_NE(presentation.surface, VK_NULL_HANDLE);
    VkSurfaceFormatKHR format{};
    // The format starts as VK_FORMAT_UNDEFINED through the zero initialisation, so the check after
    // this one shows that the call really filled it in.
    EXPECT_EQ(vk::ChooseSurfaceFormat(presentation, context, format), VK_SUCCESS);
    EXPECT_NE(format.format, VK_FORMAT_UNDEFINED);

    const vk::WindowState window = vk::ReadWindowState(Engine::Platform::MainWindow());
    EXPECT_TRUE(window.exists && window.sizeKnown && !window.minimized);
    EXPECT_EQ(window.width, 256u);
    EXPECT_EQ(window.height, 192u);
    EXPECT_TRUE(vk::SwapchainNeedsRebuild(true)) << "a fresh backend has no swapchain yet";
}

TEST(VulkanGpuTest, MemoryBuffersAndTargetsWorkWithCleanValidation) {
    KARNWICK_REQUIRE_GPU();
    vk::DeviceContext& context = vk::Context();
    // Taken before anything is created and compared again at the end, so an allocation that
    // outlives its Destroy call shows up as a difference.
    const std::uint64_t liveBefore = vk::LiveMemoryRanges();

    vk::Buffer buffers[4];
    const vk::MemoryKind kinds[4] = {vk::MemoryKind::DeviceLocal, vk::MemoryKind::HostMapped,
                                     vk::MemoryKind::Staging, vk::MemoryKind::Readback};
    // The size doubles with each kind: 4096, 8192, 16384 and 32768 bytes. Host-side kinds must
    // come back with a mapped pointer; for DeviceLocal nothing is demanded either way.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(
            vk::Buffer::Create(buffers[i], context, 4096 << i, VK_BUFFER_USAGE_TRANSFER_DST_BIT, kinds[i]));
        if (kinds[i] != vk::MemoryKind::DeviceLocal)
            EXPECT_NE(buffers[i].allocation.mapped, nullptr);
    }
    vk::Buffer upload;
    // 70000 bytes lie between the powers of two 65536 and 131072, and the capacity is expected to
    // be the upper one. The size is deliberately not a power of two, so a capacity equal to the
    // request would fail.
    std::vector<std::uint8_t> bytes(70000, 0x3C);
    ASSERT_TRUE(
        vk::Buffer::Upload(upload, context, bytes.data(), bytes.size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    EXPECT_EQ(upload.capacity, 131072u);
    // Compares just the 70000 bytes that were given; the rest of the capacity has no defined
    // content here.
    EXPECT_EQ(std::memcmp(upload.allocation.mapped, bytes.data(), bytes.size()), 0);

    vk::ColorTarget srgb;
    vk::ColorTarget unorm;
    // The two targets differ in format, size, shape and the last flag, so both values of that flag
    // go through the same transitions below.
    ASSERT_TRUE(vk::ColorTarget::Resize(srgb, context, VK_FORMAT_B8G8R8A8_SRGB, {64, 48}, true));
    ASSERT_TRUE(vk::ColorTarget::Resize(unorm, context, VK_FORMAT_R8G8B8A8_UNORM, {32, 32}, false));
    {
        // The inner scope destroys the pool and the fence before the targets are torn down.
        OneTimeCommands once(context);
        for (vk::ColorTarget* target : {&srgb, &unorm}) {
            // Each target takes the steps in this order: from its fresh state to attachment,
            // attachment to attachment between two clears, then to shader read twice. The repeats
            // matter: the second clear writes the same image as the first and needs a dependency
            // between them, and the last call asks for a state the target already has.
            vk::ColorTarget::Transition(*target, context, once.Commands(), vk::TargetAttachment);
            ClearTarget(context, once.Commands(), *target, 0.0f);
            vk::ColorTarget::Transition(*target, context, once.Commands(), vk::TargetAttachment);
            ClearTarget(context, once.Commands(), *target, 1.0f);
            vk::ColorTarget::Transition(*target, context, once.Commands(), vk::TargetShaderRead);
            vk::ColorTarget::Transition(*target, context, once.Commands(), vk::TargetShaderRead);
        }
        // The targets are destroyed further down, so the GPU must have finished with them first.
        ASSERT_TRUE(once.SubmitAndWait());
    }
    // The layout is tracked on the CPU side while commands are recorded, so it should name the
    // last transition that was asked for.
    EXPECT_EQ(srgb.layout, vk::TargetShaderRead);

    for (vk::Buffer& buffer : buffers)
        vk::Buffer::Destroy(buffer, context);
    vk::Buffer::Destroy(upload, context);
    vk::ColorTarget::Destroy(srgb, context);
    vk::ColorTarget::Destroy(unorm, context);
    EXPECT_EQ(vk::LiveMemoryRanges(), liveBefore);
}

TEST(VulkanGpuTest, SamplersAndTextureLayout) {
    KARNWICK_REQUIRE_GPU();
    vk::TextureCache cache;
    ASSERT_TRUE(vk::TextureCache::Create(cache, vk::Context()));
    // 4096 is the smallest limit that Vulkan lets an implementation report for 2D images, so a
    // lower value means the field was not filled in.
    EXPECT_GE(cache.maxImageDimension2D, 4096u);
    for (VkSampler sampler : cache.samplers)
        EXPECT_NE(sampler, VK_NULL_HANDLE);
    vk::TextureCache::Destroy(cache, vk::Context());
}

// Copies the 1x1 last level of a sampled texture into the buffer at the offset.
void CopyLastLevel(vk::DeviceContext& context, VkCommandBuffer commands, VkImage image, std::uint32_t levels,
                   const vk::Buffer& buffer, std::uint64_t offset) {
    // Expects the level in the shader read layout and leaves it in the transfer source layout. The
    // image is not moved back, so it must not be sampled afterwards without another transition.
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    // The copy has to wait for the transfer writes that filled the level. Naming the fragment
    // stage as well lets this barrier chain onto an earlier one that handed the image to fragment
    // shaders.
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    // Ignored on both sides means that no queue family ownership changes hands.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // Only the last level changes layout. With 4 levels the base is index 0 and this picks index
    // 3; for an 8x8 texture the sides run 8, 4, 2, 1.
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, levels - 1, 1, 0, 1};
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
    // Row length and image height stay zero, which tells Vulkan that the texels are tightly packed
    // in the buffer.
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, levels - 1, 0, 1};
    // Right only when the chain goes all the way down to 1x1. One texel of a four-byte format then
    // fills four bytes from the offset on.
    region.imageExtent = {1, 1, 1};
    context.deviceTable.vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                               buffer.buffer, 1, &region);
}

// Uploads with generated mip chains (a BC3 one through its block image when the adapter offers BC), and
// a dynamic texture whose bytes change within the frame; the last levels keep the solid colours.
TEST(VulkanGpuTest, TexturesUploadWithGeneratedMipChains) {
    KARNWICK_REQUIRE_GPU();
    vk::DeviceContext& context = vk::Context();
    const std::uint64_t liveBefore = vk::LiveMemoryRanges();
    vk::TextureCache cache;
    ASSERT_TRUE(vk::TextureCache::Create(cache, context));

    // Holds the 8x8 base level alone, 256 bytes; levels 1 to 3 have to be generated. A solid
    // colour averages to itself, so the 1x1 level can be compared exactly.
    std::vector<std::uint8_t> colour(8 * 8 * 4);
    for (std::size_t i = 0; i < colour.size(); i += 4) {
        const std::uint8_t pixel[4] = {0x10, 0x80, 0xF0, 0xFF}; // blue, green, red, alpha
        std::memcpy(&colour[i], pixel, 4);
    }
    // BC3 blocks of solid red: alpha 255 in both end points, colour end points 0xF800, every index 0.
    std::vector<std::uint8_t> blocks;
    // Four 4x4 blocks of 16 bytes make up an 8x8 base level of 64 bytes. The end point 0xF800 is
    // stored low byte first, hence 0x00, 0xF8 in the list.
    for (int block = 0; block < 4; ++block)
        blocks.insert(blocks.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
    std::vector<std::uint8_t> changing(4 * 4 * 4, 0x40);

    const auto source = [](const std::vector<std::uint8_t>& bytes, std::uint32_t side, std::uint32_t levels,
                           std::uint32_t format) {
        return TextureSourceOf(bytes, side, side, levels, format, levels > 1);
    };
    // A single level, so no chain is generated. Being unversioned, it carries no version change to
    // announce the edit made to its bytes between the two Acquire calls below.
    vk::TextureSource dynamic = source(changing, 4, 1, vk::PixelB8G8R8A8);
    dynamic.unversioned = true;

    vk::Buffer readback;
    ASSERT_TRUE(vk::Buffer::Create(readback, context, 256, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                   vk::MemoryKind::Readback));
    {
        OneTimeCommands once(context);
        // The order of the Acquire calls matters, since the entries are picked by index
        // afterwards: this texture is entry 0 and the BC3 one, when present, is entry 1.
        ASSERT_NE(vk::TextureCache::Acquire(cache, context, once.Commands(),
                                            source(colour, 8, 4, vk::PixelB8G8R8A8), 1, {}),
                  VK_NULL_HANDLE);
        if (context.bcTextures)
            ASSERT_NE(vk::TextureCache::Acquire(cache, context, once.Commands(),
                                                source(blocks, 8, 4, vk::PixelBC3), 1, {}),
                      VK_NULL_HANDLE);
        ASSERT_NE(vk::TextureCache::Acquire(cache, context, once.Commands(), dynamic, 1, {}), VK_NULL_HANDLE);
        // One changed byte within the same command buffer. The upload recorded before it must keep
        // its own content, so the second Acquire is expected to add an entry instead of reusing
        // the first.
        changing[0] = 0x41;
        ASSERT_NE(vk::TextureCache::Acquire(cache, context, once.Commands(), dynamic, 1, {}), VK_NULL_HANDLE);
        CopyLastLevel(context, once.Commands(), cache.entries[0]->image, 4, readback, 0);
        // Lands at offset 4, right behind the first texel, so both results share one readback
        // buffer.
        if (context.bcTextures)
            CopyLastLevel(context, once.Commands(), cache.entries[1]->image, 4, readback, 4);
        ASSERT_TRUE(once.SubmitAndWait());
    }
    // With BC: colour, blocks and two dynamic entries make 4. Without BC the blocks entry is
    // missing, which leaves 3.
    EXPECT_EQ(cache.entries.size(), context.bcTextures ? 4u : 3u);
    // Memory that is not coherent can show the CPU stale bytes until it is invalidated. Vulkan
    // wants such ranges aligned to nonCoherentAtomSize, which is why the range comes from a helper
    // and not straight from the buffer size.
    if (!readback.allocation.coherent) {
        const VkMappedMemoryRange range =
            vk::AtomAlignedRange(readback.allocation, context.nonCoherentAtomSize);
        ASSERT_EQ(context.deviceTable.vkInvalidateMappedMemoryRanges(context.device, 1, &range), VK_SUCCESS);
    }
    const auto* pixels = static_cast<const std::uint8_t*>(readback.allocation.mapped);
    EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 4),
              (std::vector<std::uint8_t>{0x10, 0x80, 0xF0, 0xFF}));
    // Solid red as blue, green, red, alpha. The texel reads back as four plain bytes and not as a
    // 16-byte block, so the image sampled for this BC3 source is an uncompressed one.
    if (context.bcTextures)
        EXPECT_EQ(std::vector<std::uint8_t>(pixels + 4, pixels + 8),
                  (std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF}));

    // Called only after the wait succeeded, with the same number 1 that the Acquire calls were
    // given. The superseded dynamic entry can then be freed at once, taking the count from 4 to 3,
    // or from 3 to 2 without BC.
    vk::TextureCache::Retire(cache, context, 1);
    EXPECT_TRUE(cache.graveyard.empty());
    EXPECT_EQ(cache.entries.size(), context.bcTextures ? 3u : 2u) << "the first dynamic entry was superseded";
    vk::TextureCache::Destroy(cache, context);
    vk::Buffer::Destroy(readback, context);
    EXPECT_EQ(vk::LiveMemoryRanges(), liveBefore);
}

// A mesh's lists reach their device-local buffers byte for byte through the geometry cache's staging
// upload; releasing the mesh and completing its frame frees everything again.
TEST(VulkanGpuTest, SceneGeometryIsCopiedIntoDeviceBuffers) {
    KARNWICK_REQUIRE_GPU();
    vk::DeviceContext& context = vk::Context();
    // Earlier frames may have left cached meshes that no frame uses any more: with the device idle they go
    // first, so what this mesh takes and gives back is counted alone.
    ASSERT_EQ(context.deviceTable.vkDeviceWaitIdle(context.device), VK_SUCCESS);
    std::vector<vk::Scene::GpuGeometry*> none;
    // An empty scene frame refers to no mesh, and the largest 64-bit value stands above any real
    // frame number, so no cached mesh can count as still in use. There is nothing to upload, so no
    // command buffer is passed.
    ASSERT_TRUE(vk::Scene::ResolveGeometry(context, VK_NULL_HANDLE, Engine::Render::SceneFrame{}, 0,
                                           std::numeric_limits<std::uint64_t>::max(), none));
    // Has to come after the purge above; taken earlier, it would include leftovers that are gone
    // by the final comparison.
    const std::uint64_t liveBefore = vk::LiveMemoryRanges();
    auto mesh = std::make_shared<Engine::Render::SceneGeometry>();
    mesh->vertices.resize(3);
    // The vertices get the colours 0xFF000010, 0xFF000011 and 0xFF000012, so a swapped or repeated
    // vertex fails the byte comparison. The single weight set on the last skin entry serves the
    // same purpose for that list.
    for (std::size_t i = 0; i < 3; ++i)
        mesh->vertices[i].colour = 0xFF000010u + static_cast<std::uint32_t>(i);
    mesh->indices = {2, 1, 0};
    mesh->tangentVertices.resize(3);
    mesh->tangentSkin.resize(3);
    mesh->tangentSkin[2].weights[1] = 0.5f;

    vk::Buffer readback;
    // The readback buffer holds the vertices first and the skin influences directly behind them,
    // so vertexBytes is both a size and the offset of the second part.
    const std::uint64_t vertexBytes = 3 * sizeof(Engine::Render::SceneVertex);
    const std::uint64_t skinBytes = 3 * sizeof(Engine::Render::SkinInfluences);
    ASSERT_TRUE(vk::Buffer::Create(readback, context, vertexBytes + skinBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                   vk::MemoryKind::Readback));
    {
        OneTimeCommands once(context);
        // Acquire comes first, FinishGeometryUploads second and the readback copies last; reading
        // before the uploads are finished would copy buffers that are not filled yet.
        vk::Scene::GpuGeometry* entry = vk::Scene::AcquireGeometry(context, once.Commands(), mesh, 1);
        ASSERT_NE(entry, nullptr);
        vk::Scene::FinishGeometryUploads(context, once.Commands());
        // Both the staging upload and the readback are copies in one command buffer, so nothing
        // orders them by itself. A global memory barrier covers the vertex and the skin buffer at
        // once.
        VkMemoryBarrier2 barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
        barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
        barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
        barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
        VkDependencyInfo dependency{};
        dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
        dependency.memoryBarrierCount = 1;
        dependency.pMemoryBarriers = &barrier;
        context.deviceTable.vkCmdPipelineBarrier2(once.Commands(), &dependency);
        // The fields are source offset, destination offset and size; both copies read from the
        // start of their source.
        const VkBufferCopy vertices{0, 0, vertexBytes};
        const VkBufferCopy skin{0, vertexBytes, skinBytes};
        context.deviceTable.vkCmdCopyBuffer(once.Commands(), entry->vertices.buffer, readback.buffer, 1, &vertices);
        context.deviceTable.vkCmdCopyBuffer(once.Commands(), entry->perPixelSkin.buffer, readback.buffer, 1, &skin);
        ASSERT_TRUE(once.SubmitAndWait());
    }
    if (!readback.allocation.coherent) {
        const VkMappedMemoryRange range = vk::AtomAlignedRange(readback.allocation, context.nonCoherentAtomSize);
        ASSERT_EQ(context.deviceTable.vkInvalidateMappedMemoryRanges(context.device, 1, &range), VK_SUCCESS);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(readback.allocation.mapped);
    EXPECT_EQ(std::memcmp(bytes, mesh->vertices.data(), vertexBytes), 0);
    EXPECT_EQ(std::memcmp(bytes + vertexBytes, mesh->tangentSkin.data(), skinBytes), 0);

    // Kept only as a lookup key for the map. The mesh may be gone after the reset, so this pointer
    // must not be dereferenced.
    const Engine::Render::SceneGeometry* key = mesh.get();
    // Gives up the test's own reference, so that the cache can see the mesh as released.
    mesh.reset();
    Engine::Render::SceneFrame empty;
    std::vector<vk::Scene::GpuGeometry*> resolved;
    // The mesh was acquired with frame number 1. Resolving frame 2 with 1 as completed lets its
    // buffers go, and the waited fence is what makes that claim true.
    ASSERT_TRUE(vk::Scene::ResolveGeometry(context, VK_NULL_HANDLE, empty, 2, 1, resolved));
    EXPECT_FALSE(vk::Scene::Geometries().entries.contains(key));
    EXPECT_TRUE(vk::Scene::Geometries().pending.empty());
    vk::Buffer::Destroy(readback, context);
    EXPECT_EQ(vk::LiveMemoryRanges(), liveBefore);
}

// The compute expansion of 65 billboards (two workgroups) equals the same expansion done here: four
// 64-byte scene vertices per quad, corners from centre, right and up, red and blue swapped.
TEST(VulkanGpuTest, BillboardExpansionEqualsTheCpuExpansion) {
    KARNWICK_REQUIRE_GPU();
    vk::DeviceContext& context = vk::Context();
    // One more than 64, so the last quad falls into the second workgroup and a dispatch rounded
    // down would leave it out.
    std::vector<vk::Billboards::Quad> quads(65);
    for (std::size_t q = 0; q < quads.size(); ++q) {
        vk::Billboards::Quad& quad = quads[q];
        // The inputs are small whole numbers or fractions with a power of two below, such as f / 8
        // and 0.25. Sums of these are exact in float, which allows comparing the GPU result bit
        // for bit without a tolerance.
        const float f = static_cast<float>(q);
        quad.center[0] = f;
        quad.center[1] = -f;
        quad.center[2] = 0.5f;
        quad.right[0] = 0.25f;
        quad.right[2] = f / 8;
        quad.up[1] = 0.5f;
        // The low byte differs from quad to quad while the byte two places up stays 0xFF, so a
        // missing swap of the two cannot go unnoticed.
        quad.color = 0x80FF0000u + static_cast<std::uint32_t>(q);
        for (int k = 0; k < 4; ++k) {
            quad.uvs[k][0] = static_cast<float>(k) / 4;
            quad.uvs[k][1] = f;
        }
    }
    std::vector<Engine::Render::SceneVertex> expected;
    for (const vk::Billboards::Quad& quad : quads) {
        const std::uint32_t c = quad.color;
        // Keeps the first and third byte and exchanges the other two. For quad 3, 0x80FF0003
        // becomes 0x800300FF.
        const std::uint32_t colour = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
        for (int k = 0; k < 4; ++k) {
            Engine::Render::SceneVertex v;
            // Corners 0 to 3 have the signs (-,-), (-,+), (+,+) and (+,-) for side and lift, which
            // walks around the quad. The texture coordinates use the same index, so changing this
            // order means changing it in the shader too.
            const float side = k < 2 ? -1.0f : 1.0f;
            const float lift = (k == 0 || k == 3) ? -1.0f : 1.0f;
            for (int a = 0; a < 3; ++a)
                v.position[a] = quad.center[a] + side * quad.right[a] + lift * quad.up[a];
            v.uv[0] = quad.uvs[k][0];
            v.uv[1] = quad.uvs[k][1];
            v.colour = v.secondColour = colour;
            // Flips the top bit of the three lower bytes and leaves the highest byte alone:
            // 0x800300FF gives 0x8083807F.
            v.thirdColour = colour ^ 0x808080u;
            expected.push_back(v);
        }
    }
    // 65 quads of four corners give 260 vertices; the comparison at the end covers their full
    // bytes, including fields that this loop does not assign.
    const std::uint64_t bytes = expected.size() * sizeof(Engine::Render::SceneVertex);
    vk::Buffer readback;
    ASSERT_TRUE(vk::Buffer::Create(readback, context, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, vk::MemoryKind::Readback));
    {
        OneTimeCommands once(context);
        // The 0 selects the frame slot whose vertex buffer is read back below; the two have to
        // agree.
        ASSERT_TRUE(vk::Billboards::Expand(context, once.Commands(), 0, quads));
        // The copy must see what the compute shader stored, so its shader writes are made
        // available before the transfer reads.
        VkMemoryBarrier2 barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
        barrier.srcStageMask = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
        barrier.srcAccessMask = VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
        barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
        VkDependencyInfo dependency{};
        dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
        dependency.memoryBarrierCount = 1;
        dependency.pMemoryBarriers = &barrier;
        context.deviceTable.vkCmdPipelineBarrier2(once.Commands(), &dependency);
        const VkBufferCopy region{0, 0, bytes};
        context.deviceTable.vkCmdCopyBuffer(once.Commands(), vk::Billboards::Current().frames[0].vertices.buffer,
                                            readback.buffer, 1, &region);
        ASSERT_TRUE(once.SubmitAndWait());
    }
    if (!readback.allocation.coherent) {
        const VkMappedMemoryRange range = vk::AtomAlignedRange(readback.allocation, context.nonCoherentAtomSize);
        ASSERT_EQ(context.deviceTable.vkInvalidateMappedMemoryRanges(context.device, 1, &range), VK_SUCCESS);
    }
    EXPECT_EQ(std::memcmp(readback.allocation.mapped, expected.data(), bytes), 0);
    vk::Buffer::Destroy(readback, context);
}

// The driver's own cache data survives a save and a load: the file is accepted and handed back to it.
TEST(VulkanGpuTest, PipelineCacheRoundTrip) {
    KARNWICK_REQUIRE_GPU();
    TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    vk::DeviceContext& context = vk::Context();
    // Takes the cache in use out of the global and leaves an empty state there, so creating and
    // destroying caches below does not touch it. It is moved back once the test's own cache is
    // destroyed.
    vk::PipelineCacheState running = std::exchange(vk::PipelineCache(), {});
    const std::filesystem::path directory = folder.Path() / "cache" / "vulkan";

    ASSERT_TRUE(vk::CreatePipelineCache(context, directory));
    // No pipeline is built in this test, so the cache is marked as changed by hand before the
    // save.
    vk::MarkPipelineCacheChanged();
    EXPECT_TRUE(vk::SavePipelineCache(context));
    // Read before the state is destroyed; the reloaded cache and both log lines are compared with
    // this number.
    const std::uint64_t saved = vk::PipelineCache().savedSize;
    EXPECT_GE(saved, 32u);
    vk::DestroyPipelineCache(context);
    ASSERT_TRUE(vk::CreatePipelineCache(context, directory));
    EXPECT_EQ(vk::PipelineCache().savedSize, saved) << "the file is loaded and taken by the driver";
    vk::DestroyPipelineCache(context);

    vk::PipelineCache() = std::move(running);
    // The log is closed before it is read back, so the messages of the save and the load are in
    // the text.
    Engine::Log::Close();
    const std::string log = ReadLog();
    EXPECT_NE(log.find(Engine::Log::Format("[info] Vulkan: saved %llu bytes of pipeline cache",
                                           static_cast<unsigned long long>(saved))),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(Engine::Log::Format("[info] Vulkan: loaded %llu bytes of pipeline cache",
                                           static_cast<unsigned long long>(saved))),
              std::string::npos)
        << log;
    // The sizes alone would not show a complaint on the way, so the whole round trip must also
    // pass without a warning.
    EXPECT_EQ(log.find("[warn]"), std::string::npos) << log;
}

// The frame samples BC textures when the adapter offers them and blits between its targets: this
// prints what the adapter offers.
TEST(VulkanGpuTest, LogsBcAndBlitFormatFeatures) {
    KARNWICK_REQUIRE_GPU();
    struct Named {
        VkFormat format;
        const char* name;
    };
    const Named formats[] = {
        {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, "BC1"},      {VK_FORMAT_BC2_UNORM_BLOCK, "BC2"},
        {VK_FORMAT_BC3_UNORM_BLOCK, "BC3"},           {VK_FORMAT_BC4_UNORM_BLOCK, "BC4"},
        {VK_FORMAT_BC5_UNORM_BLOCK, "BC5"},           {VK_FORMAT_BC7_UNORM_BLOCK, "BC7"},
        {VK_FORMAT_B8G8R8A8_UNORM, "B8G8R8A8_UNORM"}, {VK_FORMAT_B8G8R8A8_SRGB, "B8G8R8A8_SRGB"},
        {VK_FORMAT_R8G8B8A8_UNORM, "R8G8B8A8_UNORM"}, {VK_FORMAT_R8G8B8A8_SRGB, "R8G8B8A8_SRGB"},
    };
    const vk::DeviceContext& context = vk::Context();
    std::printf("BC texture compression: %s\n", context.bcTextures ? "enabled" : "not offered");
    for (const Named& named : formats) {
        VkFormatProperties properties{};
        vk::Entry().vkGetPhysicalDeviceFormatProperties(context.physicalDevice, named.format, &properties);
        // Looks at optimal tiling alone; the features for linear tiling and for buffers are
        // separate fields and are not reported.
        const VkFormatFeatureFlags features = properties.optimalTilingFeatures;
        const auto has = [&](VkFormatFeatureFlags bit) { return (features & bit) != 0 ? "yes" : "no"; };
        const std::string line = Engine::Log::Format(
            "%s: sampled %s, linear filter %s, blit source %s, blit destination %s, colour attachment %s",
            named.name, has(VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT),
            has(VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT), has(VK_FORMAT_FEATURE_BLIT_SRC_BIT),
            has(VK_FORMAT_FEATURE_BLIT_DST_BIT), has(VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT));
        std::printf("%s\n", line.c_str());
        // Also puts the line into gtest's result report, under the format's name, so it can be
        // read without the console output.
        RecordProperty(named.name, line);
        // The one demand on a format in this test. The other features are just reported, so an
        // adapter without BC or some blit support still passes.
        if (named.format == VK_FORMAT_B8G8R8A8_UNORM)
            EXPECT_NE(features & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, 0u);
    }
}

} // namespace
