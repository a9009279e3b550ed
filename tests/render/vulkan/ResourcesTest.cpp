// Buffers, colour targets and samplers on the fake kit.
#include "FakeBackendFixture.h"

#include "render/vulkan/Buffer.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/TextureCache.h"

#include <cstring>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

using BufferTest = FakeBackendTest;

// Capacity moves in doublings: 70,000 bytes don't fit 65,536 and get 131,072, and smaller uploads
// afterwards reuse that buffer. Keeping the handle matters as much as the capacity, since a new
// handle would mean a needless creation.
TEST_F(BufferTest, UploadGrowsGeometricallyAndNeverShrinks) {
    ASSERT_TRUE(BringUpDevice());
    vk::DeviceContext& context = vk::Context();
    vk::Buffer buffer;
    // An empty upload counts as success, even with a null pointer, so a caller with no vertices
    // need not treat it as a special case.
    EXPECT_TRUE(vk::Buffer::Upload(buffer, context, nullptr, 0, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    EXPECT_EQ(buffer.buffer, nullptr) << "nothing to upload creates nothing";

    std::vector<std::uint8_t> bytes(70000);
    // 13 is odd, so the pattern runs through all 256 byte values before it repeats, and a copy
    // that is shifted by a few bytes or cut short shows up in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13);
    ASSERT_TRUE(
        vk::Buffer::Upload(buffer, context, bytes.data(), bytes.size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    EXPECT_EQ(buffer.capacity, 131072u);
    // A single entry proves that the buffer was created once, at the rounded capacity and not at
    // the 70,000 bytes asked for.
    EXPECT_EQ(kit.bufferSizes, std::vector<std::uint64_t>{131072});
    ASSERT_NE(buffer.allocation.mapped, nullptr);
    EXPECT_EQ(std::memcmp(buffer.allocation.mapped, bytes.data(), bytes.size()), 0);
    const VkBuffer first = buffer.buffer;

    ASSERT_TRUE(vk::Buffer::Upload(buffer, context, bytes.data(), 10, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    EXPECT_EQ(buffer.capacity, 131072u);
    EXPECT_EQ(buffer.buffer, first);
    // 65,536 bytes would fit a buffer of half the size, and even then the larger one stays.
    ASSERT_TRUE(vk::Buffer::Upload(buffer, context, bytes.data(), 65536, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    EXPECT_EQ(buffer.buffer, first);

    std::vector<std::uint8_t> large(600000, 7);
    ASSERT_TRUE(
        vk::Buffer::Upload(buffer, context, large.data(), large.size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    EXPECT_EQ(buffer.capacity, 1048576u) << "2 x 131,072 doubled until it holds 600,000 bytes";
    // The zero count of live ranges also covers the 131,072 byte buffer that the growth replaced:
    // had its memory been kept, one range would remain.
    vk::Buffer::Destroy(buffer, context);
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_EQ(vk::LiveMemoryRanges(), 0u);
}

// On non-coherent memory a flush covers the range aligned to the atom, or the whole size at the end.
TEST_F(BufferTest, FlushesAlignToTheAtomOnlyOnNonCoherentMemory) {
    // The memory type is host visible but lacks the coherent bit, so writes through the mapping
    // reach the device only after a flush.
    kit.adapters[0].SetMemory(
        {{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0}},
        {8 * (1u << 20)}); // 1 MiB blocks, atom 64
    // An alignment below the atom shows which of the two places the second buffer: the first ends
    // at byte 100, which is already a multiple of 4, while the next multiple of 64 is 128.
    kit.bufferRequirements.alignment = 4;
    ASSERT_TRUE(BringUpDevice());
    vk::DeviceContext& context = vk::Context();
    vk::Buffer small;
    vk::Buffer second;
    ASSERT_TRUE(vk::Buffer::Create(small, context, 100, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                   vk::MemoryKind::HostMapped));
    ASSERT_TRUE(vk::Buffer::Create(second, context, 100, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                   vk::MemoryKind::HostMapped));
    // If two buffers shared an atom, flushing one would also flush bytes of the other, so the
    // suballocation keeps them apart.
    EXPECT_EQ(second.allocation.offset, 128u);
    ASSERT_TRUE(vk::Buffer::Flush(second, context));
    ASSERT_EQ(kit.flushes.size(), 1u);
    // Vulkan wants the offset as a multiple of the atom, and the size too unless the range reaches
    // the end of the memory. The 100 bytes are therefore rounded up to two atoms, 128.
    EXPECT_EQ(kit.flushes[0].offset, 128u);
    EXPECT_EQ(kit.flushes[0].size, 128u);

    vk::Buffer whole;
    ASSERT_TRUE(vk::Buffer::Create(whole, context, 600000, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                   vk::MemoryKind::HostMapped));
    // A buffer with a block to itself starts at offset 0 and its flush may run to the end, which
    // is why the whole size is expected below instead of a rounded one.
    ASSERT_TRUE(whole.allocation.block->dedicated);
    ASSERT_TRUE(vk::Buffer::Flush(whole, context));
    EXPECT_EQ(kit.flushes.back().offset, 0u);
    EXPECT_EQ(kit.flushes.back().size, VK_WHOLE_SIZE);

    kit.Fail("vkFlushMappedMemoryRanges", VK_ERROR_DEVICE_LOST);
    EXPECT_FALSE(vk::Buffer::Flush(small, context));
    // Destroying the buffers before the log is read makes the single expected line also show that
    // their destruction reports no error.
    for (vk::Buffer* buffer : {&small, &second, &whole})
        vk::Buffer::Destroy(*buffer, context);
    EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{"Vulkan: flush mapped memory failed (-4)"});
}

// The rows fail at different depths: without memory, without a buffer, and with both made but not
// bound. In each of them the allocation must be empty after the failure, and Destroy must accept
// what is left.
TEST_F(BufferTest, FailedCreationsAreReportedAndLeaveNoMemory) {
    struct Case {
        const char* function;
        const char* error;
    };
    // The allocation failure comes first: later cases leave a spare block that would serve it.
    const Case cases[] = {{"vkAllocateMemory", "Vulkan: cannot allocate 4096 bytes of device memory"},
                          {"vkCreateBuffer", "Vulkan: create buffer failed (-2)"},
                          {"vkBindBufferMemory", "Vulkan: bind buffer memory failed (-2)"}};
    ASSERT_TRUE(BringUpDevice());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // This failure has no call limit and stays in force until it is set back to success at the
        // end of the row; otherwise the allocation failure of the first row would also hit the
        // later ones.
        kit.Fail(c.function, VK_ERROR_OUT_OF_DEVICE_MEMORY);
        vk::Buffer buffer;
        EXPECT_FALSE(vk::Buffer::Create(buffer, vk::Context(), 4096, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                        vk::MemoryKind::DeviceLocal));
        EXPECT_EQ(buffer.allocation.block, nullptr);
        vk::Buffer::Destroy(buffer, vk::Context());
        EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{c.error});
        kit.Fail(c.function, VK_SUCCESS);
    }
    EXPECT_EQ(vk::LiveMemoryRanges(), 0u);
}

using ColorTargetTest = FakeBackendTest;

// An image may be viewed in another format only if it was created as mutable. sRGB targets need
// that for their UNORM sampled view, while a UNORM target uses one format for both views and goes
// without the flag.
TEST_F(ColorTargetTest, SrgbTargetsAreMutableWithAUnormSampledView) {
    struct Case {
        VkFormat format;
        bool mutableFormat;
        std::vector<VkFormat> list;
        VkFormat sampled;
    };
    const Case cases[] = {
        {VK_FORMAT_B8G8R8A8_SRGB,
         true,
         {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM},
         VK_FORMAT_B8G8R8A8_UNORM},
        {VK_FORMAT_B8G8R8A8_UNORM, false, {VK_FORMAT_B8G8R8A8_UNORM}, VK_FORMAT_B8G8R8A8_UNORM},
        {VK_FORMAT_R8G8B8A8_SRGB,
         true,
         {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM},
         VK_FORMAT_R8G8B8A8_UNORM},
        {VK_FORMAT_A8B8G8R8_SRGB_PACK32,
         true,
         {VK_FORMAT_A8B8G8R8_SRGB_PACK32, VK_FORMAT_A8B8G8R8_UNORM_PACK32},
         VK_FORMAT_A8B8G8R8_UNORM_PACK32},
    };
    ASSERT_TRUE(BringUpDevice());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The kit collects view formats across creations, so the list is emptied for each row. Two
        // entries are then expected in order: the attachment view in the target's own format, then
        // the sampled view.
        kit.viewFormats.clear();
        vk::ColorTarget target;
        ASSERT_TRUE(vk::ColorTarget::Resize(target, vk::Context(), c.format, {64, 32}, true));
        const FakeVulkan::ImageRecord& image = kit.images.back();
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ((image.flags & VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT) != 0, c.mutableFormat);
        EXPECT_EQ(image.viewFormats, c.list);
        EXPECT_NE(image.usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 0u);
        EXPECT_EQ(kit.viewFormats, (std::vector<VkFormat>{c.format, c.sampled}));
        EXPECT_EQ(target.width, 64u);
        EXPECT_EQ(target.height, 32u);
        // The layout is tracked on the target, and a new image has no defined contents, so the
        // first transition must start from undefined.
        EXPECT_EQ(target.layout, vk::TargetUndefined);
        vk::ColorTarget::Destroy(target, vk::Context());
    }
    // A format with no sRGB encoding is its own counterpart.
    EXPECT_EQ(vk::UnormCounterpart(VK_FORMAT_R16G16B16A16_SFLOAT), VK_FORMAT_R16G16B16A16_SFLOAT);
    EXPECT_EQ(vk::LiveMemoryRanges(), 0u);
}

TEST_F(ColorTargetTest, FailuresLeaveTheMadePartsForDestroy) {
    struct Case {
        const char* function;
        int skip;
        const char* error;
    };
    // The rows follow the order of creation, so each one leaves Destroy one more part to release.
    // Both views come from the same function; the skip of 1 lets the attachment view succeed and
    // fails the sampled one.
    const Case cases[] = {{"vkCreateImage", 0, "Vulkan: create color target failed (-2)"},
                          {"vkBindImageMemory", 0, "Vulkan: bind image memory failed (-2)"},
                          {"vkCreateImageView", 0, "Vulkan: create color attachment failed (-2)"},
                          {"vkCreateImageView", 1, "Vulkan: create color sampled view failed (-2)"}};
    ASSERT_TRUE(BringUpDevice());
    // A first target leaves the spare memory block that the failures below carve from.
    vk::ColorTarget first;
    ASSERT_TRUE(vk::ColorTarget::Resize(first, vk::Context(), VK_FORMAT_B8G8R8A8_SRGB, {16, 16}, false));
    vk::ColorTarget::Destroy(first, vk::Context());
    // Taken after the first target is gone, so the device and the spare block are part of the
    // baseline. Comparing with zero would fail on those.
    const std::size_t before = kit.LiveObjects();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        kit.Fail(c.function, VK_ERROR_OUT_OF_DEVICE_MEMORY, c.skip, 1);
        vk::ColorTarget target;
        EXPECT_FALSE(
            vk::ColorTarget::Resize(target, vk::Context(), VK_FORMAT_B8G8R8A8_SRGB, {16, 16}, false));
        vk::ColorTarget::Destroy(target, vk::Context());
        EXPECT_EQ(kit.LiveObjects(), before) << kit.DescribeLiveObjects();
        EXPECT_EQ(vk::LiveMemoryRanges(), 0u);
        EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{c.error});
    }
}

// The target remembers its layout and derives each barrier from it, so the steps run in sequence
// on one target and each starts where the last one ended.
TEST_F(ColorTargetTest, TransitionsRecordTheirBarriers) {
    ASSERT_TRUE(BringUpDevice());
    vk::ColorTarget target;
    ASSERT_TRUE(vk::ColorTarget::Resize(target, vk::Context(), VK_FORMAT_B8G8R8A8_UNORM, {8, 8}, false));
    // Any non-null value will do: the kit only records the call and no real command buffer stands
    // behind it.
    const VkCommandBuffer commands = reinterpret_cast<VkCommandBuffer>(std::uintptr_t{0x77});
    constexpr auto AttachmentStage = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    constexpr auto FragmentStage = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    constexpr auto Write = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    constexpr auto Sampled = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    struct Step {
        VkImageLayout to;
        bool recorded;
        VkPipelineStageFlags2 srcStage;
        VkAccessFlags2 srcAccess;
        VkPipelineStageFlags2 dstStage;
        VkAccessFlags2 dstAccess;
    };
    // Leaving undefined waits for nothing, as there is no earlier work to keep. Shader read to
    // shader read needs no barrier, because reads don't conflict. Attachment to attachment does
    // get one although the layout stays the same: the second pass must wait for the writes of the
    // first.
    const Step steps[] = {
        {vk::TargetShaderRead, true, VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, FragmentStage, Sampled},
        {vk::TargetShaderRead, false, 0, 0, 0, 0},
        {vk::TargetAttachment, true, AttachmentStage | FragmentStage, Write | Sampled, AttachmentStage,
         VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | Write},
        {vk::TargetAttachment, true, AttachmentStage | FragmentStage, Write | Sampled, AttachmentStage,
         VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | Write},
        {vk::TargetShaderRead, true, AttachmentStage | FragmentStage, Write | Sampled, FragmentStage,
         Sampled},
    };
    // The expected old layout is followed apart from the target's own field, so a barrier built
    // after that field was updated would be caught.
    VkImageLayout from = vk::TargetUndefined;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << from << " to " << step.to);
        const std::size_t before = kit.barriers.size();
        vk::ColorTarget::Transition(target, vk::Context(), commands, step.to);
        EXPECT_EQ(target.layout, step.to);
        ASSERT_EQ(kit.barriers.size(), before + (step.recorded ? 1 : 0));
        if (step.recorded) {
            const VkImageMemoryBarrier2& barrier = kit.barriers.back();
            EXPECT_EQ(barrier.oldLayout, from);
            EXPECT_EQ(barrier.newLayout, step.to);
            EXPECT_EQ(barrier.srcStageMask, step.srcStage);
            EXPECT_EQ(barrier.srcAccessMask, step.srcAccess);
            EXPECT_EQ(barrier.dstStageMask, step.dstStage);
            EXPECT_EQ(barrier.dstAccessMask, step.dstAccess);
            EXPECT_EQ(barrier.image, target.image);
            // Ignored queue families mean that the barrier orders work and changes the layout
            // without handing the image to another queue.
            EXPECT_EQ(barrier.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
            EXPECT_EQ(barrier.subresourceRange.levelCount, 1u);
            EXPECT_EQ(barrier.subresourceRange.layerCount, 1u);
        }
        from = step.to;
    }
    vk::ColorTarget::Destroy(target, vk::Context());
    // The reset lets the same object be resized again: a stale layout would make the first barrier
    // of the next image name a layout it was never in.
    EXPECT_EQ(target.layout, vk::TargetUndefined);
}

using SamplerTest = FakeBackendTest;

// The index is 12 times the mip mode, plus 6 times the filter, plus the addressing, which gives 3
// x 2 x 6 = 36. Among the first four addressings, 1 repeats U and 2 repeats V; 4 and 5 are the two
// border colours. So 26 = 2 x 12 + 0 x 6 + 2: base level only, linear, V repeating.
TEST_F(SamplerTest, ThirtySixSamplersByMipModeFilterAndAddressing) {
    struct Case {
        std::uint32_t index;
        VkFilter filter;
        VkSamplerMipmapMode mip;
        float maxLod;
        VkSamplerAddressMode u;
        VkSamplerAddressMode v;
        VkBorderColor border;
    };
    constexpr auto Clamp = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    constexpr auto Repeat = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    constexpr auto Border = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    // A maximum level of 0 holds sampling to the base level, whereas 1000 lies above any real mip
    // chain. The last two rows differ in the border colour alone.
    const Case cases[] = {
        {0, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, 1000.0f, Clamp, Clamp,
         VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
        {9, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_LINEAR, 1000.0f, Repeat, Repeat,
         VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
        {13, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, 1000.0f, Repeat, Clamp,
         VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
        {26, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, 0.0f, Clamp, Repeat,
         VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
        {34, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, 0.0f, Border, Border,
         VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
        {35, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, 0.0f, Border, Border,
         VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
    };
    ASSERT_TRUE(BringUpDevice());
    vk::TextureCache cache;
    ASSERT_TRUE(vk::TextureCache::Create(cache, vk::Context()));
    EXPECT_EQ(cache.maxImageDimension2D, 16384u);
    // Asserted, not just expected, because the loop below indexes this list up to 35.
    ASSERT_EQ(kit.samplers.size(), 36u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const VkSamplerCreateInfo& info = kit.samplers[c.index];
        EXPECT_EQ(info.magFilter, c.filter);
        EXPECT_EQ(info.minFilter, c.filter);
        EXPECT_EQ(info.mipmapMode, c.mip);
        EXPECT_EQ(info.maxLod, c.maxLod);
        EXPECT_EQ(info.minLod, 0.0f);
        EXPECT_EQ(info.addressModeU, c.u);
        EXPECT_EQ(info.addressModeV, c.v);
        EXPECT_EQ(info.addressModeW, Clamp);
        // The border colour has an effect only with border addressing, so for the other modes its
        // value is left open.
        if (c.u == Border)
            EXPECT_EQ(info.borderColor, c.border);
        EXPECT_FALSE(info.anisotropyEnable || info.compareEnable || info.unnormalizedCoordinates);
        EXPECT_EQ(info.mipLodBias, 0.0f);
    }
    EXPECT_NE(cache.descriptorLayout, nullptr);
    vk::TextureCache::Destroy(cache, vk::Context());
    // Cleared handles let the same cache object be created again below.
    EXPECT_EQ(cache.samplers[0], nullptr);

    // A failed sampler stops the creation; Destroy releases the ones made.
    const std::size_t before = kit.LiveObjects();
    // Five samplers succeed and the sixth fails. The descriptor layout is made after the samplers,
    // so it must still be null, and Destroy has to skip the empty sampler slots.
    kit.Fail("vkCreateSampler", VK_ERROR_OUT_OF_HOST_MEMORY, 5, 1);
    EXPECT_FALSE(vk::TextureCache::Create(cache, vk::Context()));
    EXPECT_EQ(cache.descriptorLayout, nullptr);
    vk::TextureCache::Destroy(cache, vk::Context());
    EXPECT_EQ(kit.LiveObjects(), before);
    // With the samplers working again, the creation gets as far as the layout, and the failure
    // then leaves a full set of samplers for Destroy.
    kit.Fail("vkCreateDescriptorSetLayout", VK_ERROR_OUT_OF_HOST_MEMORY);
    EXPECT_FALSE(vk::TextureCache::Create(cache, vk::Context()));
    vk::TextureCache::Destroy(cache, vk::Context());
    // One line for each failed creation, in order: the first stopped at its failed sampler and
    // never went on to report the layout.
    EXPECT_EQ(TakeLines("[error]"),
              (std::vector<std::string>{"Vulkan: create texture sampler failed (-1)",
                                        "Vulkan: create texture descriptor layout failed (-1)"}));
}

} // namespace
