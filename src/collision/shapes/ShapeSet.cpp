/*
 * Turns an entry index into a shape in two steps, index to position through entryIndices and
 * position to shape in either the set's alternatives or the shared defaults, and holds the lists
 * that own sets and resources.
 */
#include "collision/shapes/ShapeSet.h"

namespace Engine::Collision {

std::vector<std::unique_ptr<ShapeSet>>& ShapeSets::All() {
    static std::vector<std::unique_ptr<ShapeSet>> list;
    return list;
}

std::vector<std::unique_ptr<ShapeSetResource>>& ShapeSetResources::All() {
    static std::vector<std::unique_ptr<ShapeSetResource>> list;
    return list;
}

const Shape* ShapeSet::EntryAt(const ShapeSet* set, std::uint32_t index) {
    if (!set || index >= set->entryCount || index >= set->entryIndices.size())
        return nullptr;
    const std::uint32_t position = set->entryIndices[index];
    // With alternativeMask 0x8, index 3 reads the alternatives; index 19 has bit 0x10 set and
    // reads the defaults whatever the mask holds.
    const bool alternative = (index & 0x10) == 0 && ((set->alternativeMask >> (index % 32)) & 1u) != 0;
    // A position out of range here gives null and does not fall back to the default entry.
    if (alternative)
        return position < set->alternatives.size() ? &set->alternatives[position] : nullptr;
    if (!set->resource)
        return nullptr;
    const std::vector<Shape>& entries = set->resource->entries;
    return position < entries.size() ? &entries[position] : nullptr;
}

Shape* ShapeSet::OwnEntryAt(ShapeSet* set, std::uint32_t index) {
    if (!set || index >= set->entryCount || index >= set->entryIndices.size())
        return nullptr;
    if ((index & 0x10) != 0 || ((set->alternativeMask >> (index % 32)) & 1u) == 0)
        return nullptr;
    const std::uint32_t position = set->entryIndices[index];
    return position < set->alternatives.size() ? &set->alternatives[position] : nullptr;
}

} // namespace Engine::Collision
