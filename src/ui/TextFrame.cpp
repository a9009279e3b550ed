/*
 * Keeps pixels alive that queued quads may still point to, and recycles atlas memory between
 * frames. A replaced atlas goes from RetireAtlas to the retired list, EndTextFrame moves it to the
 * free list, and TakeAtlasBuffer hands it out again. Taking straight from the retired list would
 * overwrite texels before they are drawn.
 */
#include "ui/TextFrame.h"

#include "ui/faces/FontSets.h"

#include <atomic>
#include <vector>

namespace Engine::UI {
namespace {

// Bytes of atlas buffers kept for reuse at most.
constexpr std::size_t ReusedAtlasBytes = 32u << 20;

std::vector<std::shared_ptr<const void>>& Kept() {
    static std::vector<std::shared_ptr<const void>> kept;
    return kept;
}

struct AtlasBuffers {
    std::vector<std::vector<std::uint32_t>> retired; // until the end of the frame
    std::vector<std::vector<std::uint32_t>> free;
};

AtlasBuffers& Atlases() {
    static AtlasBuffers buffers;
    return buffers;
}

} // namespace

void EndTextFrame() {
    for (const std::unique_ptr<FontSet>& set : FontSets())
        if (set)
            set->KeepRecentFaces(FacesKeptPerSet);
    Kept().clear();
    AtlasBuffers& atlases = Atlases();
    std::size_t bytes = 0;
    // Free buffers count first, by capacity and not size, since capacity is the memory actually
    // held.
    for (const std::vector<std::uint32_t>& buffer : atlases.free)
        bytes += buffer.capacity() * sizeof(std::uint32_t);
    for (std::vector<std::uint32_t>& buffer : atlases.retired) {
        const std::size_t size = buffer.capacity() * sizeof(std::uint32_t);
        // A buffer that would pass the limit stays in the retired list and is released by the
        // clear below.
        if (bytes + size <= ReusedAtlasBytes) {
            bytes += size;
            atlases.free.push_back(std::move(buffer));
        }
    }
    atlases.retired.clear();
}

void RetireAtlas(std::vector<std::uint32_t>&& texels) {
    // A vector without capacity owns no memory worth reusing.
    if (texels.capacity() != 0)
        Atlases().retired.push_back(std::move(texels));
}

std::vector<std::uint32_t> TakeAtlasBuffer() {
    std::vector<std::vector<std::uint32_t>>& free = Atlases().free;
    if (free.empty())
        return {};
    std::vector<std::uint32_t> buffer = std::move(free.back());
    free.pop_back();
    return buffer;
}

void KeepUntilFrameEnd(std::shared_ptr<const void> resource) {
    if (resource)
        Kept().push_back(std::move(resource));
}

std::size_t ResourcesKeptForFrame() {
    return Kept().size() + Atlases().retired.size();
}

std::uint64_t NextAtlasStamp() {
    // Relaxed order is enough because only the uniqueness of the number matters. The first value
    // is 1.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace Engine::UI
