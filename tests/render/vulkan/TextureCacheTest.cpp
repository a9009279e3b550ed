// The texture cache on the fake kit: checks and plans of sources, the BC mipmap path, hits, reuse in
// place, superseding, retirement by serial and idle time, and the descriptor pools.
#include "FakeBackendFixture.h"

#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/TextureCache.h"
#include "resources/textures/TextureStore.h"
#include "support/TextureSources.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace tx = Engine::Resource::Textures;

namespace {

// Runs the texture cache against the fake kit and checks the images, copies, blits, barriers and
// descriptor writes the kit recorded. Acquire takes the serial of the frame that uses a texture,
// and Retire the serial the GPU has completed; together they decide when entries and upload
// leftovers may go. Each test starts with an empty cache on a new device and compares live objects
// with the count taken then. These feature bits are what the fixture reports for the formats the
// tests use, and one test takes a bit away again.
constexpr VkFormatFeatureFlags EveryTextureFeature =
    VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT |
    VK_FORMAT_FEATURE_TRANSFER_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT |
    VK_FORMAT_FEATURE_BLIT_DST_BIT;
// Any value but null will do: the kit records the commands and no driver looks behind the handle.
const auto FakeCommands = reinterpret_cast<VkCommandBuffer>(std::uintptr_t{0x77});

// A source of the test's texture record (key and identity) in B8G8R8A8 unless told otherwise.
vk::TextureSource Source(const std::vector<std::uint8_t>& bytes, std::uint32_t width, std::uint32_t height,
                         std::uint32_t levels, std::uint32_t format = vk::PixelB8G8R8A8) {
    vk::TextureSource source = TextureSourceOf(bytes, width, height, levels, format);
    // Sources made here share version and key. The cache's byKey map is looked up by the data
    // pointer, so separate byte buffers still get separate entries.
    source.version = 0x5151;
    source.key = 0x7E570001;
    return source;
}

class TextureCacheTest : public FakeBackendTest {
protected:
    // The adapter has to be described before the device is brought up, and the cache made after
    // it. The baseline comes last and so includes the cache's own samplers and layout.
    void SetUp() override {
        FakeBackendTest::SetUp();
        for (VkFormat format : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_BC1_RGBA_UNORM_BLOCK,
                                VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_R8G8_SNORM})
            kit.adapters[0].formats[format] = {0, EveryTextureFeature, 0};
        kit.adapters[0].features.textureCompressionBC = VK_TRUE;
        ASSERT_TRUE(BringUpDevice());
        ASSERT_TRUE(vk::TextureCache::Create(cache, vk::Context()));
        baseline = kit.LiveObjects();
    }
    void TearDown() override {
        // Goes before the base class takes the device away, and the memory check between them sees
        // only what the cache left. One test has destroyed the cache already by this point, so a
        // second Destroy must do no harm.
        vk::TextureCache::Destroy(cache, vk::Context());
        EXPECT_EQ(vk::LiveMemoryRanges(), 0u);
        FakeBackendTest::TearDown();
    }
    // Returns the descriptor set for the texture with these sampling options, or null when the
    // source is refused or a Vulkan call fails.
    VkDescriptorSet Acquire(const vk::TextureSource& source, std::uint64_t serial,
                            const vk::SamplingOptions& options = {}) {
        return vk::TextureCache::Acquire(cache, vk::Context(), FakeCommands, source, serial, options);
    }

    vk::TextureCache cache;
    std::size_t baseline = 0;
};

TEST_F(TextureCacheTest, SourcesAreCheckedAndTheirLevelsLaidOut) {
    // Three levels of four-byte pixels: 8192 + 2048 + 512 = 10752 bytes, which puts the second
    // level at 8192 and the third at 10240.
    std::vector<std::uint8_t> bytes(64 * 32 * 4 + 32 * 16 * 4 + 16 * 8 * 4);
    vk::TextureUploadPlan plan;
    ASSERT_TRUE(vk::TextureCache::Plan(cache, vk::Context(), Source(bytes, 64, 32, 3), plan));
    EXPECT_EQ(plan.imageFormat, VK_FORMAT_B8G8R8A8_UNORM);
    ASSERT_EQ(plan.regionCount, 3u);
    EXPECT_EQ(plan.regions[1].bufferOffset, 8192u);
    EXPECT_EQ(plan.regions[2].bufferOffset, 10240u);
    EXPECT_EQ(plan.regions[2].imageExtent.width, 16u);
    EXPECT_EQ(plan.regions[2].imageSubresource.mipLevel, 2u);
    EXPECT_EQ(plan.totalBytes, bytes.size());

    // BC1 6x5 in three levels: 2x2, 1x1 and 1x1 blocks of 8 bytes; two-channel signed is 2 bytes a pixel.
    std::vector<std::uint8_t> bc1(32 + 8 + 8);
    ASSERT_TRUE(vk::TextureCache::Plan(cache, vk::Context(), Source(bc1, 6, 5, 3, vk::PixelBC1), plan));
    EXPECT_EQ(plan.imageFormat, VK_FORMAT_BC1_RGBA_UNORM_BLOCK);
    // Extents stay in pixels and are not rounded up to blocks: 6 halves to 3 and then to 1, though
    // each of those levels still takes a whole block of 8 bytes.
    EXPECT_EQ(plan.regions[1].imageExtent.width, 3u);
    EXPECT_EQ(plan.regions[2].imageExtent.width, 1u);
    EXPECT_EQ(plan.totalBytes, 48u);
    std::vector<std::uint8_t> signedPixels(8 * 8 * 2);
    ASSERT_TRUE(vk::TextureCache::Plan(cache, vk::Context(), Source(signedPixels, 8, 8, 1, 4), plan));
    EXPECT_EQ(plan.imageFormat, VK_FORMAT_R8G8_SNORM);

    struct Refused {
        const char* what;
        vk::TextureSource source;
    };
    vk::TextureSource wide = Source(bytes, 16385, 1, 1);
    vk::TextureSource noPixels = Source(bytes, 4, 4, 1);
    noPixels.data = nullptr;
    // A 4x4 image has three levels at most (4, 2, 1), so four are too many. A fourth level of
    // 64x32 is 8x4 and needs 128 bytes more than the 10752 there are.
    const Refused refused[] = {
        {"wider than the adapter allows", wide},
        {"more levels than the full chain", Source(bytes, 4, 4, 4)},
        {"data shorter than its levels", Source(bytes, 64, 32, 4)},
        {"no pixels", noPixels},
        {"no levels", Source(bytes, 4, 4, 0)},
        {"unknown pixel format", Source(bytes, 4, 4, 1, 5)},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(vk::TextureCache::Plan(cache, vk::Context(), r.source, plan));
        EXPECT_EQ(Acquire(r.source, 1), VK_NULL_HANDLE);
    }
    // The same BC1 source was planned without trouble above, so the flag alone causes the refusal.
    // It is set back so that the next check fails for its own reason.
    vk::Context().bcTextures = false;
    EXPECT_EQ(Acquire(Source(bc1, 6, 5, 3, vk::PixelBC1), 1), VK_NULL_HANDLE)
        << "BC needs the device feature";
    vk::Context().bcTextures = true;
    // Changed after bring-up and still noticed, so format support is asked for when a texture is
    // acquired.
    kit.adapters[0].formats[VK_FORMAT_B8G8R8A8_UNORM].optimalTilingFeatures &=
        ~VK_FORMAT_FEATURE_BLIT_DST_BIT;
    vk::TextureSource generated = Source(bytes, 64, 32, 3);
    // The data then counts as level 0 only, and the other two levels have to be blitted.
    generated.topLevelOnly = true;
    EXPECT_EQ(Acquire(generated, 1), VK_NULL_HANDLE) << "generated mipmaps need blits";
    EXPECT_EQ(kit.LiveObjects(), baseline) << kit.DescribeLiveObjects();
    EXPECT_TRUE(cache.entries.empty());
}

TEST_F(TextureCacheTest, Bc3WithGeneratedMipmapsIsOneCopyOneBlitAndEightMipBlits) {
    // 256 pixels are 64 blocks a side, at 16 bytes a block.
    std::vector<std::uint8_t> blocks(64 * 64 * 16, 0x5A); // level 0 of 256x256 only
    vk::TextureSource source = Source(blocks, 256, 256, 9, vk::PixelBC3);
    source.topLevelOnly = true;
    ASSERT_NE(Acquire(source, 3), VK_NULL_HANDLE);

    // The indices below rely on the order of creation: the texture first, then the image that
    // receives the blocks.
    ASSERT_EQ(kit.images.size(), 2u);
    const FakeVulkan::ImageRecord& texture = kit.images[0];
    const FakeVulkan::ImageRecord& blockSource = kit.images[1];
    // The texture is uncompressed although the fixture reports blit support for BC3 too; the first
    // blit turns the blocks into plain pixels.
    EXPECT_EQ(texture.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(texture.mipLevels, 9u);
    // Each level but the last is read by the blit that makes the next one, so the texture must
    // also be a transfer source.
    EXPECT_NE(texture.usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 0u);
    EXPECT_EQ(blockSource.format, VK_FORMAT_BC3_UNORM_BLOCK);
    EXPECT_EQ(blockSource.mipLevels, 1u);

    ASSERT_EQ(kit.copies.size(), 1u);
    EXPECT_EQ(kit.copies[0].image, blockSource.handle);
    ASSERT_EQ(kit.copies[0].regions.size(), 1u);
    ASSERT_EQ(kit.blits.size(), 9u);
    EXPECT_EQ(kit.blits[0].source, blockSource.handle);
    EXPECT_EQ(kit.blits[0].target, texture.handle);
    // Both sides of this blit are level 0 at full size, so nothing is scaled and no filtering is
    // wanted.
    EXPECT_EQ(kit.blits[0].filter, VK_FILTER_NEAREST);
    // Blit 0 filled level 0, so blit n makes level n from level n - 1: blit 3 goes from 64 to 32
    // pixels, blit 8 from 2 to 1.
    for (std::uint32_t level = 1; level < 9; ++level) {
        const FakeVulkan::BlitRecord& blit = kit.blits[level];
        SCOPED_TRACE(level);
        EXPECT_EQ(blit.filter, VK_FILTER_LINEAR);
        EXPECT_EQ(blit.region.srcSubresource.mipLevel, level - 1);
        EXPECT_EQ(blit.region.dstSubresource.mipLevel, level);
        EXPECT_EQ(blit.region.srcOffsets[1].x, 256 >> (level - 1));
        EXPECT_EQ(blit.region.dstOffsets[1].x, 256 >> level);
    }
    // The chain ends with levels 0-7 from transfer source and level 8 from transfer destination.
    ASSERT_GE(kit.barriers.size(), 2u);
    // Level 8 is never read by a blit, so it keeps the destination layout and needs a barrier of
    // its own.
    const VkImageMemoryBarrier2& early = kit.barriers[kit.barriers.size() - 2];
    const VkImageMemoryBarrier2& last = kit.barriers.back();
    EXPECT_EQ(early.oldLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(early.subresourceRange.levelCount, 8u);
    EXPECT_EQ(last.oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(last.subresourceRange.baseMipLevel, 8u);
    EXPECT_EQ(last.newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // The staging buffer and the block image wait for frame 3 to complete.
    ASSERT_EQ(cache.graveyard.size(), 1u);
    vk::TextureCache::Retire(cache, vk::Context(), 2);
    EXPECT_EQ(cache.graveyard.size(), 1u);
    vk::TextureCache::Retire(cache, vk::Context(), 3);
    EXPECT_TRUE(cache.graveyard.empty());
    EXPECT_EQ(cache.entries.size(), 1u) << "a texture in use stays";
}

TEST_F(TextureCacheTest, HitsReuseInPlaceAndSupersede) {
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 0x11);
    const vk::TextureSource fixed = Source(pixels, 16, 16, 1);
    const VkDescriptorSet first = Acquire(fixed, 1);
    ASSERT_NE(first, VK_NULL_HANDLE);
    pixels[0] = 0x99; // fixed contents are not compared
    // The changed byte goes unnoticed because a source with fixed contents is matched by identity;
    // for the same reason the entry keeps no copy of its bytes.
    EXPECT_EQ(Acquire(fixed, 2), first);
    EXPECT_EQ(kit.images.size(), 1u);
    EXPECT_TRUE(cache.entries[0]->contents.empty());

    // {repeat U, clamp V, nearest, no mipmaps, no border} is sampler 31, with a set of its own.
    const vk::SamplingOptions options{1, 0, 0, 1, 0, 0};
    EXPECT_EQ(vk::SamplerIndex(options), 31u);
    const VkDescriptorSet other = Acquire(fixed, 2, options);
    EXPECT_NE(other, first);
    // The last write recorded is the one for the set just made, so it must carry the sampler of
    // these options.
    EXPECT_EQ(kit.descriptorWrites.back().sampler, cache.samplers[31]);
    EXPECT_EQ(kit.descriptorWrites.back().imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // Dynamic contents: bytes that change within a frame get a second entry, the first is superseded
    // and goes once its frame has completed.
    std::vector<std::uint8_t> dynamicPixels(8 * 8 * 4, 0x22);
    vk::TextureSource dynamic = Source(dynamicPixels, 8, 8, 1);
    // Makes the cache compare bytes with the copy kept in the entry, since no version tells it of
    // a change.
    dynamic.unversioned = true;
    dynamic.key = 0x7E570002;
    ASSERT_NE(Acquire(dynamic, 5), VK_NULL_HANDLE);
    EXPECT_NE(Acquire(dynamic, 5), VK_NULL_HANDLE);
    // One copy for the fixed texture and one for this one; the second Acquire added none.
    EXPECT_EQ(kit.copies.size(), 2u) << "same bytes: a hit";
    dynamicPixels[7] = 0x33;
    ASSERT_NE(Acquire(dynamic, 5), VK_NULL_HANDLE);
    // In order: the fixed texture, the dynamic one with the old bytes, and the dynamic one with
    // the new bytes.
    ASSERT_EQ(cache.entries.size(), 3u);
    EXPECT_TRUE(cache.entries[1]->superseded);
    EXPECT_FALSE(cache.entries[2]->superseded);
    vk::TextureCache::Retire(cache, vk::Context(), 4);
    EXPECT_EQ(cache.entries.size(), 3u) << "frame 5 is still on the GPU";
    vk::TextureCache::Retire(cache, vk::Context(), 5);
    // The fixed texture stays although its last frame, 2, is long complete: a finished frame alone
    // removes only superseded entries.
    ASSERT_EQ(cache.entries.size(), 2u);
    EXPECT_EQ(cache.byKey.at(dynamicPixels.data()).size(), 1u);

    // In the next frame changed bytes are uploaded in place: no new image, a barrier from sampling.
    const std::size_t images = kit.images.size();
    dynamicPixels[7] = 0x44;
    ASSERT_NE(Acquire(dynamic, 6), VK_NULL_HANDLE);
    EXPECT_EQ(kit.images.size(), images);
    // The fixed upload, two for the dynamic texture in frame 5, and this one in frame 6.
    EXPECT_EQ(kit.copies.size(), 4u);
    // The superseded entry has gone, so index 1 is now the newer dynamic texture. Its kept bytes
    // must follow the upload, or the next comparison would use old ones.
    EXPECT_EQ(cache.entries[1]->contents[7], 0x44);
    // Searches from the end, so it finds the transition before the latest upload and not one from
    // a first upload.
    const auto replaced = std::find_if(kit.barriers.rbegin(), kit.barriers.rend(), [](const auto& barrier) {
        return barrier.newLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    });
    ASSERT_NE(replaced, kit.barriers.rend());
    // The image may still be sampled by the frame before, so the barrier has to wait for fragment
    // shaders as well as for transfers.
    EXPECT_EQ(replaced->srcStageMask,
              VK_PIPELINE_STAGE_2_TRANSFER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT);
}

TEST_F(TextureCacheTest, IdleEntriesGoUnlessTheStoreStillHoldsTheirRecord) {
    tx::InstallStore(std::make_unique<tx::Store>());
    auto record = tx::NewTexture();
    record->key = 0x7E570001;
    tx::InsertTexture(std::move(record));
    // Read back through the store, because the record has been moved into it.
    const std::uint64_t identity = tx::Find(0x7E570001)->version;

    // Two buffers of equal contents give two addresses and so two entries. Both sources carry the
    // stored record's key and differ in version only.
    std::vector<std::uint8_t> stored(4 * 4 * 4);
    std::vector<std::uint8_t> gone(4 * 4 * 4);
    vk::TextureSource current = Source(stored, 4, 4, 1);
    current.version = identity;
    vk::TextureSource other = Source(gone, 4, 4, 1);
    other.version = identity + 1; // made from a record the store no longer holds
    ASSERT_NE(Acquire(current, 1), VK_NULL_HANDLE);
    ASSERT_NE(Acquire(other, 1), VK_NULL_HANDLE);
    // 31 seconds before now in nanoseconds, on the steady clock that lastUseTime is compared with;
    // longer than Retire lets an entry lie idle.
    const std::int64_t longAgo = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count() -
                                 31'000'000'000;
    for (auto& entry : cache.entries)
        entry->lastUseTime = longAgo;
    // Frame 1 is complete for both entries, so only idle time and the store decide.
    vk::TextureCache::Retire(cache, vk::Context(), 1);
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_EQ(cache.entries[0]->source.data, stored.data());
    // Being kept counts as a use: the time is renewed, and the entry is not found idle again at
    // the next call.
    EXPECT_GT(cache.entries[0]->lastUseTime, longAgo);
    // The list for the address goes with its last entry and does not stay behind empty.
    EXPECT_EQ(cache.byKey.count(gone.data()), 0u);
    // The store is installed globally and would otherwise outlive this test.
    tx::InstallStore(nullptr);
}

TEST_F(TextureCacheTest, PoolsHold1024SetsAndFailuresLeaveNothing) {
    // One texture more than a pool has sets, each a single pixel of four bytes.
    std::vector<std::uint8_t> pixels(1025 * 4);
    for (std::uint32_t i = 0; i < 1025; ++i) {
        vk::TextureSource one = Source(pixels, 1, 1, 1);
        // Each texture starts four bytes after the one before, so no two share an address and none
        // is a hit.
        one.data = pixels.data() + 4 * i;
        one.size = 4;
        ASSERT_NE(Acquire(one, 1), VK_NULL_HANDLE) << i;
    }
    EXPECT_EQ(cache.pools.size(), 2u);
    EXPECT_EQ(kit.descriptorPoolSets, vk::TexturePoolSets);
    // What stays: the backend's objects and the allocator's spare memory blocks.
    const auto spareBlocks = [] {
        // Counts the memory blocks the allocator keeps after their contents are freed; they remain
        // live objects of the kit and must be added to what is expected.
        std::size_t blocks = 0;
        for (const auto& list : vk::Allocator().lists)
            blocks += list.size();
        return blocks;
    };
    vk::TextureCache::Destroy(cache, vk::Context());
    // The baseline included the cache's samplers and layout, 37 objects together, and Destroy
    // removes those too.
    EXPECT_EQ(kit.LiveObjects(), baseline - 37 + spareBlocks()) << "the samplers and layout went as well";
    ASSERT_TRUE(vk::TextureCache::Create(cache, vk::Context()));
    (void)TakeLog();

    std::vector<std::uint8_t> bytes(4 * 4 * 4);
    const struct {
        const char* function;
        VkResult result;
        const char* line;
    } failures[] = {
        {"vkCreateImage", VK_ERROR_OUT_OF_DEVICE_MEMORY, "Vulkan: create texture image failed (-2)"},
        {"vkCreateImageView", VK_ERROR_OUT_OF_HOST_MEMORY, "Vulkan: create texture image view failed (-1)"},
        {"vkCreateBuffer", VK_ERROR_OUT_OF_HOST_MEMORY, "Vulkan: create buffer failed (-1)"},
        {"vkCreateDescriptorPool", VK_ERROR_OUT_OF_HOST_MEMORY,
         "Vulkan: create texture descriptor pool failed (-1)"},
        {"vkAllocateDescriptorSets", VK_ERROR_DEVICE_LOST, "Vulkan: allocate texture descriptor failed (-4)"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.function);
        // A new cache for each case makes every call happen again: a pool left with free sets
        // would keep vkCreateDescriptorPool from being called at all.
        vk::TextureCache::Destroy(cache, vk::Context());
        ASSERT_TRUE(vk::TextureCache::Create(cache, vk::Context()));
        kit.Fail(failure.function, failure.result, 0, 1);
        EXPECT_EQ(Acquire(Source(bytes, 4, 4, 1), 1), VK_NULL_HANDLE);
        // Exactly one line with the call's result code, so a failure is reported once, where it
        // happens.
        EXPECT_EQ(TakeLines("[error]"), std::vector<std::string>{failure.line});
    }
    vk::TextureCache::Destroy(cache, vk::Context());
    // The same count as before the failures: whatever was made ahead of a failing call has been
    // destroyed.
    EXPECT_EQ(kit.LiveObjects(), baseline - 37 + spareBlocks()) << kit.DescribeLiveObjects();
}

} // namespace
