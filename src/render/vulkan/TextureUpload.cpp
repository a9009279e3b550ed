// Texture uploads: checking a source against the device, laying out its levels, and recording the
// copy, the BC-to-B8G8R8A8 blit and the mip chain.
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/TextureCache.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Engine::Render::Vulkan {
namespace {

// An unknown pixel format gives VK_FORMAT_UNDEFINED, which Plan takes as a refusal. BC1 uses the
// RGBA variant, so blocks coded with one-bit alpha keep their transparent texels.
VkFormat TextureImageFormat(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
    case PixelB8G8R8A8:
        return VK_FORMAT_B8G8R8A8_UNORM;
    case PixelBC1:
        return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case PixelBC2:
        return VK_FORMAT_BC2_UNORM_BLOCK;
    case PixelBC3:
        return VK_FORMAT_BC3_UNORM_BLOCK;
    case PixelR8G8Signed:
        return VK_FORMAT_R8G8_SNORM;
    default:
        return VK_FORMAT_UNDEFINED;
    }
}

// Relies on the BC constants being consecutive, 1 to 3. A block format numbered outside that range
// would be sized as plain pixels by TextureLevelBytes.
bool IsBlockFormat(std::uint32_t pixelFormat) {
    return pixelFormat >= PixelBC1 && pixelFormat <= PixelBC3;
}

// Block formats round each side up to whole 4-pixel blocks: a 10 x 6 BC1 level is 3 x 2 blocks of
// 8 bytes, 48 in all, and a 1 x 1 level still takes a full block. The first factor is widened so
// the product is computed in 64 bits.
std::uint64_t TextureLevelBytes(std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height) {
    if (IsBlockFormat(pixelFormat))
        return std::uint64_t{(width + 3) / 4} * ((height + 3) / 4) * (pixelFormat == PixelBC1 ? 8 : 16);
    return std::uint64_t{width} * height * (pixelFormat == PixelR8G8Signed ? 2 : 4);
}

// Halves rounding down and stops at 1, as Vulkan sizes mip levels: 10, 5, 2, 1. The short side of
// a long image stays at 1 while the other goes on shrinking.
std::uint32_t NextLevelSize(std::uint32_t size) {
    return size > 3 ? size / 2 : 1;
}

bool HasOptimalFeatures(const DeviceContext& context, VkFormat format, VkFormatFeatureFlags wanted) {
    VkFormatProperties properties{};
    Entry().vkGetPhysicalDeviceFormatProperties(context.physicalDevice, format, &properties);
    return (properties.optimalTilingFeatures & wanted) == wanted;
}

// Leaves the stage and access masks zero for the caller to fill in. A zero source mask waits for
// nothing, which suits an image that was just created.
VkImageMemoryBarrier2 TextureBarrier(VkImage image, std::uint32_t firstLevel, std::uint32_t levelCount,
                                     VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, firstLevel, levelCount, 0, 1};
    return barrier;
}

void RecordTextureBarriers(DeviceContext& context, VkCommandBuffer commands,
                           const VkImageMemoryBarrier2* barriers, std::uint32_t count) {
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = count;
    dependency.pImageMemoryBarriers = barriers;
    context.deviceTable.vkCmdPipelineBarrier2(commands, &dependency);
}

// From transfer destination (written by a copy or blit) to transfer source (read by a blit).
VkImageMemoryBarrier2 WrittenToBlitSource(VkImage image, std::uint32_t level) {
    VkImageMemoryBarrier2 barrier = TextureBarrier(image, level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                   VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The transfer stage covers copies and blits alike, so this serves a level filled either way.
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_BLIT_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
    return barrier;
}

// The caller names the access because levels may last have been read or written by a blit. Only
// the fragment shader stage is made to wait, so sampling in another stage would need a wider
// destination mask.
VkImageMemoryBarrier2 TransferToSampled(VkImage image, std::uint32_t firstLevel, std::uint32_t levelCount,
                                        VkImageLayout from, VkAccessFlags2 access) {
    VkImageMemoryBarrier2 barrier =
        TextureBarrier(image, firstLevel, levelCount, from, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    barrier.srcAccessMask = access;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    return barrier;
}

// Offset 0 of both boxes stays at the origin through zero-initialisation, and the depth runs from
// 0 to 1 as 2D images require. Differing sizes make the blit scale.
VkImageBlit LevelBlit(std::uint32_t sourceLevel, VkExtent2D sourceSize, std::uint32_t targetLevel,
                      VkExtent2D targetSize) {
    VkImageBlit blit{};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, sourceLevel, 0, 1};
    blit.srcOffsets[1] = {static_cast<std::int32_t>(sourceSize.width),
                          static_cast<std::int32_t>(sourceSize.height), 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, targetLevel, 0, 1};
    blit.dstOffsets[1] = {static_cast<std::int32_t>(targetSize.width),
                          static_cast<std::int32_t>(targetSize.height), 1};
    return blit;
}

// Also runs on half-built records when Upload fails, hence the null test. The image goes before
// the memory bound to it, and the reset keeps a stale handle from being destroyed twice.
void DestroyGraveyardRecord(DeviceContext& context, TextureGraveyardRecord& record) {
    Buffer::Destroy(record.staging, context);
    if (record.mipmapSource)
        context.deviceTable.vkDestroyImage(context.device, record.mipmapSource, nullptr);
    FreeMemory(context, record.mipmapSourceMemory);
    record = {};
}

} // namespace

// The plan is reset first and filled along the way, so after a false return its contents are
// partial and must not be used.
bool TextureCache::Plan(const TextureCache& cache, const DeviceContext& context, const TextureSource& source,
                        TextureUploadPlan& plan) {
    plan = {};
    if (!source.data || source.width == 0 || source.height == 0 || source.mipCount == 0)
        return false;
    if (source.width > cache.maxImageDimension2D || source.height > cache.maxImageDimension2D)
        return false;
    const VkFormat sourceFormat = TextureImageFormat(source.blockClass);
    if (sourceFormat == VK_FORMAT_UNDEFINED)
        return false;
    const bool blocks = IsBlockFormat(source.blockClass);
    if (blocks && !context.bcTextures)
        return false;
    // With topLevelOnly, mipCount is the length of the chain to build, while the data needs to
    // hold only level 0. A single level needs no blits and takes the plain path.
    plan.generateMipmaps = source.topLevelOnly && source.mipCount > 1;
    // Block-compressed images cannot be blit targets, so a generated chain is stored uncompressed
    // and the BC data only passes through an intermediate image.
    plan.imageFormat = blocks && plan.generateMipmaps ? VK_FORMAT_B8G8R8A8_UNORM : sourceFormat;
    plan.mipmapSourceFormat = blocks && plan.generateMipmaps ? sourceFormat : VK_FORMAT_UNDEFINED;

    // Linear filtering is required even for sources drawn with nearest samplers: the image may be
    // paired with any sampler, and GenerateMipmaps blits with a linear filter.
    VkFormatFeatureFlags wanted = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                  VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT |
                                  VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    if (plan.generateMipmaps)
        wanted |= VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT |
                  VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;
    if (!HasOptimalFeatures(context, plan.imageFormat, wanted))
        return false;
    // The full chain length is the bit width of the longer side: 256 x 64 gives 9 levels, 256 down
    // to 1. This bound also keeps the region count within the plan's 32 slots.
    const std::uint32_t fullChain = std::bit_width(std::max(source.width, source.height));
    if (source.mipCount > fullChain)
        return false;

    plan.extent = {source.width, source.height};
    plan.levelCount = source.mipCount;
    plan.regionCount = plan.generateMipmaps ? 1 : source.mipCount;
    std::uint32_t width = source.width;
    std::uint32_t height = source.height;
    for (std::uint32_t level = 0; level < plan.regionCount; ++level) {
        VkBufferImageCopy& region = plan.regions[level];
        // Levels lie back to back, so each offset is the sum of the sizes before it. An 8 x 8 BC1
        // source with 4 levels takes 32, 8, 8 and 8 bytes: offsets 0, 32, 40 and 48, total 56.
        region.bufferOffset = plan.totalBytes;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        // The extent is in pixels and not rounded up to blocks; Vulkan allows a partial block
        // where the region reaches the level's edge.
        region.imageExtent = {width, height, 1};
        plan.totalBytes += TextureLevelBytes(source.blockClass, width, height);
        width = NextLevelSize(width);
        height = NextLevelSize(height);
    }
    // Extra bytes after the last level are accepted and not uploaded; too few would make Upload's
    // copy read past the source.
    return plan.totalBytes <= source.size;
}

// Every step that can fail comes before the first recorded command. A false return therefore
// leaves the command buffer and the entry's image as they were, and the fail lambda frees what the
// record already holds.
bool TextureCache::Upload(TextureCache& cache, DeviceContext& context, VkCommandBuffer commands,
                          TextureEntry& entry, const TextureSource& source, const TextureUploadPlan& plan,
                          std::uint64_t serial, bool replacing) {
    const DeviceTable& table = context.deviceTable;
    TextureGraveyardRecord record;
    record.serial = serial;
    const auto fail = [&] {
        DestroyGraveyardRecord(context, record);
        return false;
    };
    if (!Buffer::Create(record.staging, context, plan.totalBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                        MemoryKind::Staging) ||
        !record.staging.allocation.mapped)
        return fail();
    // The bytes are taken now, so later changes to the source do not reach this upload. Plan must
    // have accepted the source, since that is what bounds totalBytes by its size.
    std::memcpy(record.staging.allocation.mapped, source.data, plan.totalBytes);
    if (!Buffer::Flush(record.staging, context))
        return fail();

    const bool viaSource = plan.mipmapSourceFormat != VK_FORMAT_UNDEFINED;
    if (viaSource) {
        // Plan checked only the final image's format, so the BC format's own blit and copy support
        // is tested here, and a planned upload can still be refused.
        if (!HasOptimalFeatures(context, plan.mipmapSourceFormat,
                                VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT |
                                    VK_FORMAT_FEATURE_TRANSFER_DST_BIT))
            return fail();
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = plan.mipmapSourceFormat;
        info.extent = {plan.extent.width, plan.extent.height, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        if (!CheckResult(table.vkCreateImage(context.device, &info, nullptr, &record.mipmapSource),
                         "create BC mipmap source") ||
            !BindImageMemory(context, record.mipmapSource, false, record.mipmapSourceMemory))
            return fail();
    }

    VkImageMemoryBarrier2 toTransfer[2];
    // The old layout is undefined even when replacing: the previous pixels may be discarded
    // because every level is written again.
    toTransfer[0] = TextureBarrier(entry.image, 0, plan.levelCount, VK_IMAGE_LAYOUT_UNDEFINED,
                                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    if (replacing) {
        // Earlier draws may still be sampling the image, so the overwrite waits for fragment
        // shading as well as for earlier transfers. Without this, those draws could see the new
        // pixels.
        toTransfer[0].srcStageMask =
            VK_PIPELINE_STAGE_2_TRANSFER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
        toTransfer[0].srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    }
    toTransfer[0].dstStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    toTransfer[0].dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    if (viaSource) {
        toTransfer[1] = TextureBarrier(record.mipmapSource, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        toTransfer[1].dstStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
        toTransfer[1].dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    }
    // The second barrier is filled only on the BC path, so the count must leave it out otherwise.
    RecordTextureBarriers(context, commands, toTransfer, viaSource ? 2 : 1);

    table.vkCmdCopyBufferToImage(commands, record.staging.buffer,
                                 viaSource ? record.mipmapSource : entry.image,
                                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, plan.regionCount, plan.regions.data());
    if (viaSource) {
        const VkImageMemoryBarrier2 toBlit = WrittenToBlitSource(record.mipmapSource, 0);
        RecordTextureBarriers(context, commands, &toBlit, 1);
        // Source and target have the same size, so this blit only converts the format; nearest
        // filtering is exact and asks for no linear-filter support from the BC format.
        const VkImageBlit blit = LevelBlit(0, plan.extent, 0, plan.extent);
        table.vkCmdBlitImage(commands, record.mipmapSource, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, entry.image,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    }
    if (plan.generateMipmaps) {
        GenerateMipmaps(context, commands, entry.image, plan.extent, plan.levelCount);
    } else {
        const VkImageMemoryBarrier2 ready =
            TransferToSampled(entry.image, 0, plan.levelCount, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_ACCESS_2_TRANSFER_WRITE_BIT);
        RecordTextureBarriers(context, commands, &ready, 1);
    }
    // The GPU reads the staging buffer and mipmap source only when the commands execute, so both
    // must outlive this call; RetireUploads frees them once the serial completes.
    cache.graveyard.push_back(std::move(record));
    return true;
}

// Each level is made from the one before it, so its source must first be moved to the
// transfer-source layout. An 8 x 4 image with 4 levels goes 8 x 4, 4 x 2, 2 x 1, 1 x 1. The level
// count must be at least 1, and the caller must have put all levels in the transfer-destination
// layout.
void GenerateMipmaps(DeviceContext& context, VkCommandBuffer commands, VkImage image, VkExtent2D extent,
                     std::uint32_t levelCount) {
    VkExtent2D size = extent;
    for (std::uint32_t level = 1; level < levelCount; ++level) {
        const VkImageMemoryBarrier2 toSource = WrittenToBlitSource(image, level - 1);
        RecordTextureBarriers(context, commands, &toSource, 1);
        const VkExtent2D next{NextLevelSize(size.width), NextLevelSize(size.height)};
        const VkImageBlit blit = LevelBlit(level - 1, size, level, next);
        context.deviceTable.vkCmdBlitImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        size = next;
    }
    constexpr VkAccessFlags2 transferAccess = VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT;
    // The levels end in two layouts: all but the last served as blit sources, while the last was
    // only written. With 4 levels, 0 to 2 take the first barrier and 3 the second; a single level
    // needs only the second.
    VkImageMemoryBarrier2 ready[2];
    std::uint32_t count = 0;
    if (levelCount > 1)
        ready[count++] =
            TransferToSampled(image, 0, levelCount - 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, transferAccess);
    ready[count++] =
        TransferToSampled(image, levelCount - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, transferAccess);
    RecordTextureBarriers(context, commands, ready, count);
}

// Compacts in one pass: finished records are destroyed and the remaining ones move down to the
// next free slot. With serials 5, 7, 6 and 6 completed, the record of 7 moves to slot 0 and the
// list shrinks to one.
void RetireUploads(TextureCache& cache, DeviceContext& context, std::uint64_t completedSerial) {
    auto& graveyard = cache.graveyard;
    std::size_t kept = 0;
    for (TextureGraveyardRecord& record : graveyard) {
        if (record.serial <= completedSerial)
            DestroyGraveyardRecord(context, record);
        else
            graveyard[kept++] = std::move(record);
    }
    graveyard.resize(kept);
}

// No serial is checked, so the GPU must already have finished every upload still listed.
void DestroyUploads(TextureCache& cache, DeviceContext& context) {
    for (TextureGraveyardRecord& record : cache.graveyard)
        DestroyGraveyardRecord(context, record);
    cache.graveyard.clear();
}

} // namespace Engine::Render::Vulkan
