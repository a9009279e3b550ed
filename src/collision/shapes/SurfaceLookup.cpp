/*
 * Finds the surface record of a collision part by searching the table's sorted keys and taking the
 * record at the same index, so keys and records must stay in the same order. The record stays in
 * the table's own storage, and a successful search also writes to it.
 */
#include "collision/shapes/CollisionSet.h"

namespace Engine::Collision {
namespace {

constexpr std::size_t LinearSearchLimit = 10;

// The index of key among the sorted keys, or -1.
std::ptrdiff_t IndexOfKey(const std::vector<std::uint32_t>& keys, std::uint32_t key) {
    if (keys.size() <= LinearSearchLimit) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    // Signed indices let high reach -1 when the key is smaller than all the others; an unsigned
    // one would wrap and keep the loop going.
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(keys.size()) - 1;
    while (low <= high) {
        const std::ptrdiff_t middle = low + (high - low) / 2;
        if (keys[static_cast<std::size_t>(middle)] == key)
            return middle;
        if (keys[static_cast<std::size_t>(middle)] < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

} // namespace

std::vector<std::unique_ptr<SurfaceTable>>& SurfaceTables::All() {
    static std::vector<std::unique_ptr<SurfaceTable>> list;
    return list;
}

SurfaceRecord* CollisionPart::FindSurface(const CollisionPart* part, const std::uint32_t* key) {
    if (!part || !part->surfaceTable || part->surfaceTable->records.empty())
        return nullptr;
    // A mesh needs an explicit key; other kinds fall back to the part's own surfaceId.
    if (!key && part->kind == PartKind::Mesh)
        return nullptr;
    const std::uint32_t wanted = key ? *key : part->surfaceId;
    SurfaceTable& table = *part->surfaceTable;
    const std::ptrdiff_t index = IndexOfKey(table.keys, wanted);
    // A key without a record of its own (a table cut short) finds nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= table.records.size())
        return nullptr;
    SurfaceRecord& record = table.records[static_cast<std::size_t>(index)];
    // The key is stored cut to 16 bits, so 0x12345 leaves 0x2345, though the search used the full
    // value.
    record.key = static_cast<std::uint16_t>(wanted & 0xFFFF);
    return &record;
}

} // namespace Engine::Collision
