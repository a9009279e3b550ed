// Finding, making, reusing and retiring the texture cache's entries, and their descriptor sets.
#include "core/Fnv1a.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/TextureCache.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>
#include <cstring>
#include <time.h>

namespace Engine::Render::Vulkan {
namespace {

// The steady clock's time line (CLOCK_MONOTONIC) at the kernel tick's resolution: every acquisition
// reads it, and the precise clock costs more than the rest of a hit on virtual machines, while the idle
// rule only needs seconds.
std::int64_t SteadyNowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // The seconds are widened to 64 bits before the multiplication, so the product is computed in
    // 64 bits whatever the width of time_t.
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Compares what an existing image must have in common with a source to take its upload. Data
// pointer, key and version are left out, so an entry can be refilled with newer contents of the
// same form.
bool SameShape(const TextureSource& a, const TextureSource& b) {
    return a.size == b.size && a.width == b.width && a.height == b.height && a.mipCount == b.mipCount &&
           a.blockClass == b.blockClass && a.topLevelOnly == b.topLevelOnly;
}

// Adds identity to the shape: same address, key, version and kind of contents. For unversioned
// sources this is still not enough, because the bytes at the address may have changed; IsHit
// settles that.
bool SameSource(const TextureSource& a, const TextureSource& b) {
    return a.data == b.data && SameShape(a, b) && a.version == b.version && a.unversioned == b.unversioned &&
           a.key == b.key;
}

// A matching entry serves the source as it is: fixed contents, or dynamic contents whose copy still
// holds the same bytes.
bool IsHit(const TextureEntry& entry, const TextureSource& source) {
    if (!source.unversioned)
        return true;
    // The size test comes first so that memcmp never reads past the end of the kept copy.
    return entry.contents.size() == source.size &&
           std::memcmp(entry.contents.data(), source.data, static_cast<std::size_t>(source.size)) == 0;
}

// Handles go straight into the entry, so when a later step fails MakeEntry can release the earlier
// ones through TextureEntry::Destroy.
bool CreateEntryImage(DeviceContext& context, const TextureUploadPlan& plan, TextureEntry& entry) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = plan.imageFormat;
    info.extent = {plan.extent.width, plan.extent.height, 1};
    info.mipLevels = plan.levelCount;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Transfer source is added only when mip levels are to be generated, because a transfer
    // command may read from an image only with that usage.
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                 (plan.generateMipmaps ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!CheckResult(context.deviceTable.vkCreateImage(context.device, &info, nullptr, &entry.image),
                     "create texture image"))
        return false;
    // Memory has to be bound before the view is created; Vulkan doesn't allow a view of an image
    // without memory.
    if (!BindImageMemory(context, entry.image, false, entry.allocation))
        return false;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = entry.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = plan.imageFormat;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, plan.levelCount, 0, 1};
    return CheckResult(context.deviceTable.vkCreateImageView(context.device, &view, nullptr, &entry.view),
                       "create texture image view");
}

// A set from the first pool with room, or from a new pool when every pool is full.
bool AllocateTextureSet(TextureCache& cache, DeviceContext& context, TextureDescriptor& out) {
    const DeviceTable& table = context.deviceTable;
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &cache.descriptorLayout;
    for (VkDescriptorPool pool : cache.pools) {
        info.descriptorPool = pool;
        const VkResult result = table.vkAllocateDescriptorSets(context.device, &info, &out.set);
        // These two results only mean that this pool can't serve the request, so the search moves
        // on. Any other error ends the allocation.
        if (result == VK_ERROR_OUT_OF_POOL_MEMORY || result == VK_ERROR_FRAGMENTED_POOL)
            continue;
        if (!CheckResult(result, "allocate texture descriptor"))
            return false;
        out.pool = pool;
        return true;
    }
    // A set holds one combined image sampler, so the same number serves as descriptor count and as
    // set limit.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, TexturePoolSets};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // TextureEntry::Destroy gives sets back one by one, which Vulkan permits only for pools
    // created with this flag.
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = TexturePoolSets;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (!CheckResult(table.vkCreateDescriptorPool(context.device, &poolInfo, nullptr, &pool),
                     "create texture descriptor pool"))
        return false;
    // The pool joins the cache before the allocation is tried, so TextureCache::Destroy releases
    // it even if that allocation fails.
    cache.pools.push_back(pool);
    info.descriptorPool = pool;
    if (!CheckResult(table.vkAllocateDescriptorSets(context.device, &info, &out.set),
                     "allocate texture descriptor"))
        return false;
    out.pool = pool;
    return true;
}

// Sets are made on first use, one for each sampler an entry is drawn with, and then kept in the
// entry. The slot is filled only after the descriptor has been written, so a failed allocation
// leaves it empty and a later call tries again.
VkDescriptorSet TextureSet(TextureCache& cache, DeviceContext& context, TextureEntry& entry,
                           std::uint32_t samplerIndex) {
    TextureDescriptor& slot = entry.sets[samplerIndex];
    if (slot.set)
        return slot.set;
    TextureDescriptor made;
    if (!AllocateTextureSet(cache, context, made))
        return VK_NULL_HANDLE;
    VkDescriptorImageInfo image{};
    image.sampler = cache.samplers[samplerIndex];
    image.imageView = entry.view;
    image.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = made.set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    context.deviceTable.vkUpdateDescriptorSets(context.device, 1, &write, 0, nullptr);
    slot = made;
    return slot.set;
}

// A new entry, uploaded and joined to the cache; null (with nothing left behind) on failure.
TextureEntry* MakeEntry(TextureCache& cache, DeviceContext& context, VkCommandBuffer commands,
                        const TextureSource& source, const TextureUploadPlan& plan, std::uint64_t serial) {
    auto entry = std::make_unique<TextureEntry>();
    entry->source = source;
    if (!CreateEntryImage(context, plan, *entry) ||
        !TextureCache::Upload(cache, context, commands, *entry, source, plan, serial, false)) {
        TextureEntry::Destroy(context, *entry);
        return nullptr;
    }
    // The list by key holds plain pointers while cache.entries owns the objects. They stay valid
    // when the vector grows or is compacted, since only the unique_ptrs move.
    TextureEntry* made = entry.get();
    cache.entries.push_back(std::move(entry));
    cache.byKey[source.data].push_back(made);
    return made;
}

// A miss: reuses an entry of the key that this frame has not used, else makes one; then keeps the bytes
// of dynamic contents and supersedes the key's other entries of the same shape.
TextureEntry* UploadSource(TextureCache& cache, DeviceContext& context, VkCommandBuffer commands,
                           const TextureSource& source, std::uint64_t serial) {
    TextureUploadPlan plan;
    if (!TextureCache::Plan(cache, context, source, plan))
        return nullptr;
    TextureEntry* entry = nullptr;
    // An entry already used under this serial may be referenced by commands recorded earlier in
    // the frame, so its image is not overwritten. If the bytes at one address change between two
    // acquisitions in a frame, the second gets another entry and the first is marked superseded
    // below. A failed refill returns before candidate->source changes.
    if (const auto list = cache.byKey.find(source.data); list != cache.byKey.end())
        for (TextureEntry* candidate : list->second)
            if (candidate->lastUseSerial != serial && SameShape(candidate->source, source)) {
                if (!TextureCache::Upload(cache, context, commands, *candidate, source, plan, serial, true))
                    return nullptr;
                candidate->source = source;
                entry = candidate;
                break;
            }
    if (!entry)
        entry = MakeEntry(cache, context, commands, source, plan, serial);
    if (!entry)
        return nullptr;
    // The copy is what IsHit compares against at the next acquisition. For versioned contents the
    // version is enough, so memory left from an earlier unversioned use is given up; clear() alone
    // would keep the capacity.
    if (source.unversioned) {
        entry->contents.assign(source.data, source.data + source.size);
    } else {
        entry->contents.clear();
        entry->contents.shrink_to_fit();
    }
    // Superseded entries are not destroyed here, since submitted frames may still sample them.
    // Retire removes them once their last serial has completed, unless Acquire hits them first and
    // clears the mark.
    for (TextureEntry* other : cache.byKey[source.data])
        if (other != entry && SameShape(other->source, source))
            other->superseded = true;
    return entry;
}

// The texture store still holds the record the entry was made from.
bool StillStored(const TextureEntry& entry) {
    // A record that is gone and a record with another version both count as no longer stored.
    const Resource::Textures::Texture* record = Resource::Textures::Find(entry.source.key);
    return record && record->version == entry.source.version;
}

// Must run before TextureEntry::Destroy, which resets the entry and with it the address used for
// this lookup.
void ForgetEntry(TextureCache& cache, TextureEntry& entry) {
    const auto list = cache.byKey.find(entry.source.data);
    if (list == cache.byKey.end())
        return;
    std::erase(list->second, &entry);
    if (list->second.empty())
        cache.byKey.erase(list);
}

} // namespace

// Hashes the pointer's value, not the bytes it points to. Widening to 64 bits first gives the hash
// eight defined bytes on 32-bit targets too.
std::size_t TextureKeyHash::operator()(const std::uint8_t* key) const {
    std::uint8_t bytes[sizeof(std::uint64_t)];
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    std::memcpy(bytes, &value, sizeof bytes);
    return static_cast<std::size_t>(Fnv1a64(bytes));
}

// Looks for an exact match, uploads on a miss, then fetches the set for the requested sampler. A
// null result means the upload or the descriptor allocation failed, and the caller has nothing to
// bind.
VkDescriptorSet TextureCache::Acquire(TextureCache& cache, DeviceContext& context, VkCommandBuffer commands,
                                      const TextureSource& source, std::uint64_t serial,
                                      const SamplingOptions& options) {
    TextureEntry* entry = nullptr;
    if (const auto list = cache.byKey.find(source.data); list != cache.byKey.end())
        for (TextureEntry* candidate : list->second)
            if (SameSource(candidate->source, source) && IsHit(*candidate, source)) {
                entry = candidate;
                break;
            }
    if (!entry)
        entry = UploadSource(cache, context, commands, source, serial);
    if (!entry)
        return VK_NULL_HANDLE;
    const VkDescriptorSet set = TextureSet(cache, context, *entry, SamplerIndex(options));
    if (!set)
        return VK_NULL_HANDLE;
    // The serial stops Retire from destroying the entry until this frame completes, and the time
    // restarts its idle period. Clearing the mark rescues an older entry whose contents have come
    // back into use.
    entry->lastUseSerial = serial;
    entry->lastUseTime = SteadyNowNs();
    entry->superseded = false;
    return set;
}

void TextureCache::Retire(TextureCache& cache, DeviceContext& context, std::uint64_t completedSerial) {
    RetireUploads(cache, context, completedSerial);
    const std::int64_t now = SteadyNowNs();
    std::size_t kept = 0;
    for (std::unique_ptr<TextureEntry>& entry : cache.entries) {
        // An entry whose record is still stored gets a fresh idle period instead of being dropped.
        // StillStored comes last in the condition, so the store is searched only after a full
        // period without use, not on each call. The >= here and the > below leave no gap: an entry
        // exactly at the limit is renewed if stored, and otherwise goes once the limit is passed.
        if (!entry->superseded && now - entry->lastUseTime >= TextureIdleNs && StillStored(*entry))
            entry->lastUseTime = now;
        const bool idle = now - entry->lastUseTime > TextureIdleNs;
        // With completedSerial 11, an entry last used at 12 stays even if superseded, because the
        // GPU may still be reading it.
        if (entry->lastUseSerial <= completedSerial && (entry->superseded || idle)) {
            ForgetEntry(cache, *entry);
            TextureEntry::Destroy(context, *entry);
            continue;
        }
        // Kept entries slide forward in their old order. While nothing has been dropped this is a
        // self-move, which leaves a unique_ptr unchanged. With 5 entries and 2 dropped, the resize
        // to 3 cuts off the leftover tail.
        cache.entries[kept++] = std::move(entry);
    }
    cache.entries.resize(kept);
}

// The GPU must have finished with the entry. The null checks let this run on a half-built entry
// from MakeEntry. Sets go back to the pool that made them, and the view goes before its image and
// the image before its memory.
void TextureEntry::Destroy(DeviceContext& context, TextureEntry& entry) {
    const DeviceTable& table = context.deviceTable;
    for (TextureDescriptor& slot : entry.sets)
        if (slot.set)
            table.vkFreeDescriptorSets(context.device, slot.pool, 1, &slot.set);
    if (entry.view)
        table.vkDestroyImageView(context.device, entry.view, nullptr);
    if (entry.image)
        table.vkDestroyImage(context.device, entry.image, nullptr);
    FreeMemory(context, entry.allocation);
    entry = {};
}

} // namespace Engine::Render::Vulkan
