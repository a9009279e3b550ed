// The material registry: every material loaded or made at run time, owned by one process-wide list of
// {material, key} entries. The world step advances the layers' UV animations of every registered
// material in fixed 1/30 s sub-steps. Run-time copies of materials are entered with the key
// RuntimeCopyTag so that a world unload can find them.
#pragma once

#include "render/Material.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Render {

struct MaterialEntry {
    std::unique_ptr<Material> material;
    std::uint64_t key = 0;
};

namespace MaterialRegistry {
// Ensures room for 256 entries.
void Reserve();
// A new default material owned by a new entry.
Material* Add(std::uint64_t key);
} // namespace MaterialRegistry

namespace MaterialAnimation {
using Entry = MaterialEntry;
inline constexpr std::uint64_t RuntimeCopyTag = 1;

std::vector<Entry>& Entries();
// A new default material (type 5, use count 0, colour 0xFFFFFF, flags 26, no layers) with its tag.
Material* NewMaterial(std::uint64_t tag);
// Frees an entry's material with its layer list (the entry stays, empty).
void DestroyEntry(Entry& entry);
// Destroys and removes the entries of [first, last).
void DestroyEntries(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last);
// Removes the entry of a material, searching from the front and keeping the order; the erase frees the
// material. False, and nothing freed, when the registry does not hold it.
bool Erase(const Material* material);
} // namespace MaterialAnimation

// Advances every active layer of every registered material by a step in seconds; while reverse is set
// (the rewind plays back) scrolling and rotation run backwards while flipbooks keep counting forwards.
void AdvanceUvAnimations(double stepSeconds, bool reverse);

} // namespace Engine::Render
