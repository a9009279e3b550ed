// The texture cache of a pass that samples textures. Its first part is the fixed sampler set: 36
// samplers, one for every mip mode, filter and addressing, and the texture descriptor set layout that
// every cache shares. Then the images it made from texture sources: found again by the source's pixel
// address, compared when their bytes may change, re-uploaded in place or superseded, and retired by
// frame serial once the GPU is done with them; upload resources wait in a graveyard for the same.
#pragma once

#include "render/vulkan/Buffer.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Memory.h"
#include "render/vulkan/TextureSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Engine::Render::Vulkan {

inline constexpr std::uint32_t SamplerCount = 36;

// Sampler i = 12 x mip mode + 6 x filter + addressing. Mip modes: 0 linear mipmaps, 1 nearest mipmaps,
// 2 base level only. Filters: 0 linear, 1 nearest. Addressing: 0 clamp, 1 U repeat, 2 V repeat,
// 3 repeat, 4 transparent black border, 5 opaque white border.
VkSamplerCreateInfo SamplerInfo(std::uint32_t index);

// Descriptor sets per pool; a pool is made when every pool is full.
inline constexpr std::uint32_t TexturePoolSets = 1024;
// An entry idle this long goes, unless the texture store still holds its record.
inline constexpr std::int64_t TextureIdleNs = 30'000'000'000;

struct TextureDescriptor {
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE; // the pool the set came from
};

struct TextureEntry {
    TextureSource source; // the descriptor it was made from
    VkImage image = VK_NULL_HANDLE;
    MemoryRange allocation;
    VkImageView view = VK_NULL_HANDLE;                  // all levels
    std::array<TextureDescriptor, SamplerCount> sets{}; // per sampler index, made on first use
    std::vector<std::uint8_t> contents;                 // the bytes, kept only for dynamic contents
    std::uint64_t lastUseSerial = 0;
    std::int64_t lastUseTime = 0; // steady-clock nanoseconds
    bool superseded = false;      // a newer entry of the same key and shape exists

    // Frees the sets into their pools, destroys the view and image, frees the memory, clears the record.
    static void Destroy(DeviceContext& context, TextureEntry& entry);
};

// What an upload copies: one region per planned level from a tightly packed staging buffer.
struct TextureUploadPlan {
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    // The BC format of the one-level image the blocks are copied to and blitted from; undefined without.
    VkFormat mipmapSourceFormat = VK_FORMAT_UNDEFINED;
    bool generateMipmaps = false;
    VkExtent2D extent{};
    std::uint32_t levelCount = 0; // of the image
    std::array<VkBufferImageCopy, 32> regions{};
    std::uint32_t regionCount = 0;
    std::uint64_t totalBytes = 0;
};

// Upload resources waiting for the GPU to pass their frame.
struct TextureGraveyardRecord {
    Buffer staging;
    VkImage mipmapSource = VK_NULL_HANDLE;
    MemoryRange mipmapSourceMemory;
    std::uint64_t serial = 0;
};

// FNV-1a 64 over the 8 bytes of a pixel address.
struct TextureKeyHash {
    std::size_t operator()(const std::uint8_t* key) const;
};
using TextureKeyMap = std::unordered_map<const std::uint8_t*, std::vector<TextureEntry*>, TextureKeyHash>;

struct TextureCache {
    std::uint32_t maxImageDimension2D = 0; // the adapter's limit
    std::array<VkSampler, SamplerCount> samplers{};
    VkDescriptorSetLayout descriptorLayout = VK_NULL_HANDLE; // binding 0: one combined image sampler
    std::vector<VkDescriptorPool> pools;
    std::vector<std::unique_ptr<TextureEntry>> entries; // in creation order
    TextureKeyMap byKey = TextureKeyMap(8);             // the entries made for each pixel address
    std::vector<TextureGraveyardRecord> graveyard;

    // Creates the samplers and the descriptor set layout; a failure leaves what was made for Destroy.
    static bool Create(TextureCache& cache, DeviceContext& context);
    // The graveyard, every entry and pool, the layout and the samplers; the cache is empty afterwards.
    static void Destroy(TextureCache& cache, DeviceContext& context);

    // The descriptor set that samples the source with the options, uploading it first (recorded into
    // the command buffer) when the cache has no current image of it; null when the source is unusable
    // or a Vulkan call fails.
    static VkDescriptorSet Acquire(TextureCache& cache, DeviceContext& context, VkCommandBuffer commands,
                                   const TextureSource& source, std::uint64_t serial,
                                   const SamplingOptions& options);
    // Once a frame: destroys the upload resources and the superseded or idle entries whose frames the
    // GPU has completed.
    static void Retire(TextureCache& cache, DeviceContext& context, std::uint64_t completedSerial);
    // Checks the source against the device and lays out its levels; false when it cannot be uploaded.
    static bool Plan(const TextureCache& cache, const DeviceContext& context, const TextureSource& source,
                     TextureUploadPlan& plan);
    // Records the copy of the planned levels into the entry's image (in place when replacing) and leaves
    // it ready for sampling; the staging buffer and mipmap source go to the graveyard with the serial.
    static bool Upload(TextureCache& cache, DeviceContext& context, VkCommandBuffer commands,
                       TextureEntry& entry, const TextureSource& source, const TextureUploadPlan& plan,
                       std::uint64_t serial, bool replacing);
};

// The graveyard: destroys the records the GPU has passed (the others keep their order), or all of them.
void RetireUploads(TextureCache& cache, DeviceContext& context, std::uint64_t completedSerial);
void DestroyUploads(TextureCache& cache, DeviceContext& context);

// Records the blits that fill levels 1 to count - 1 from level 0 (in transfer-destination layout) and
// leaves every level ready for sampling.
void GenerateMipmaps(DeviceContext& context, VkCommandBuffer commands, VkImage image, VkExtent2D extent,
                     std::uint32_t levelCount);

} // namespace Engine::Render::Vulkan
