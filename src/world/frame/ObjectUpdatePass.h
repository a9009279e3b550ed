// The per-step pass over the objects that must move this step: it gathers the objects of the stepped
// worlds (their object and draw lists and the objects their render-manager nodes show), the objects that
// other objects' modifiers drive or read, and the part objects of animated owners; orders them so that an
// object is updated after the objects it follows; runs the per-object frame update on each; and finally
// moves the part objects of animated owners. All its working memory comes from one monotonic buffer over
// the shared scratch pool and is dropped when the run ends.
#pragma once

#include "core/StepPasses.h"
#include "fx/ObjectIndex.h"
#include "world/frame/StepParameters.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World {

namespace ObjectUpdatePass {

// One gathered object. Its vectors take their memory from the entry vector's resource. The entry holds
// no reference: the object is reached through LiveObject, which tests it by its token first.
struct Entry {
    using allocator_type = std::pmr::polymorphic_allocator<>;

    explicit Entry(allocator_type memory) : dependencies(memory), partPlacements(memory) {}
    Entry(Entry&& other, allocator_type memory)
        : object(other.object), world(other.world), token(other.token), nodeMode(other.nodeMode),
          savedTransform(other.savedTransform), moved(other.moved),
          dependencies(std::move(other.dependencies), memory), partObject(other.partObject),
          partPlacements(std::move(other.partPlacements), memory), state(other.state) {}
    Entry(const Entry& other, allocator_type memory)
        : object(other.object), world(other.world), token(other.token), nodeMode(other.nodeMode),
          savedTransform(other.savedTransform), moved(other.moved), dependencies(other.dependencies, memory),
          partObject(other.partObject), partPlacements(other.partPlacements, memory), state(other.state) {}
    Entry(Entry&&) = default;
    Entry& operator=(Entry&&) = default;

    vur::ziz::GameObject* object = nullptr;
    // The pass's world reference through which the object was reached.
    const std::shared_ptr<vur::ziz::WorldContainer>* world = nullptr;
    std::uint32_t token = 0;   // at admission; 0 when not live
    std::uint8_t nodeMode = 0; // admitted (or re-admitted) through a render-manager node
    TransformValue savedTransform;
    // Whether the world transform changed in this step (set by the object's own update and by kind-18
    // and kind-25 updates of other objects).
    std::uint8_t moved = 0;
    std::pmr::vector<std::uint64_t> dependencies; // entries to update first; duplicates allowed
    std::uint8_t partObject = 0;
    // (owner entry, part index) pairs: the owners that place this part object (first game only).
    std::pmr::vector<std::pair<std::uint64_t, std::uint64_t>> partPlacements;
    std::uint32_t state = 0; // 0 not yet visited, 1 being updated, 2 done
};

using Entries = std::pmr::vector<Entry>;

// The entry's object while it is still the live object of the token it was admitted with, else null. The
// object's memory is not read unless the registry still holds it in that token's slot.
inline vur::ziz::GameObject* LiveObject(const Entry& entry) {
    vur::ziz::GameObject* o = entry.object;
    return o && Objects::FromToken(entry.token) == o && Objects::IsLive(o) ? o : nullptr;
}

// How an object came to be admitted: zeros outside the part recursion.
struct Admission {
    std::uint64_t ownerEntry = 0;
    std::uint64_t partIndex = 0;
    std::uint8_t partObject = 0;
};

// The entries of the objects that kinds 18 and 25 move (the providers), by position, and for each object
// token the ascending positions of the providers that move an object with that token.
struct ProviderIndex {
    explicit ProviderIndex(std::pmr::memory_resource* memory)
        : entries(memory), positions(memory), scratch(memory) {}

    std::pmr::vector<std::uint64_t> entries;
    std::pmr::unordered_map<std::uint32_t, std::pmr::vector<std::uint64_t>> positions;
    std::pmr::vector<std::uint64_t> scratch;
};

// The whole pass; runs once per pass object (a second call does nothing).
void Run(Core::ObjectPass& pass, const StepParameters& step);

// Admits one object (and, for an animated owner, its part objects); see Run. The object is a registered
// one (LivePointer) or null; a dead one is left out.
void AddObject(vur::ziz::GameObject* object, const std::shared_ptr<vur::ziz::WorldContainer>* world,
               Entries& entries, FX::ObjectIndex& index, std::uint8_t nodeMode, const Admission& admission);

// Appends a provider at the next position and records the position under each non-zero token.
void AddProvider(ProviderIndex& providers, std::uint64_t entry, std::span<const std::uint32_t> tokens);
// Appends to the entry's dependencies every provider that moves an object with one of the related tokens,
// in position order, once each, except the entry itself and the providers that also move an object with
// the entry's own token.
void AddDerivedDependencies(ProviderIndex& providers, std::uint64_t entry, std::uint32_t ownToken,
                            std::span<const std::uint32_t> relatedTokens,
                            std::pmr::vector<std::uint64_t>& dependencies);

} // namespace ObjectUpdatePass

struct UpdatePassLookup {
    bool found = false;
    std::uint64_t entry = 0;
};
UpdatePassLookup UpdatePassObjectIndex(const FX::ObjectIndex& index, const vur::ziz::GameObject* object);

// Updates entry i after the entries it depends on and the objects it follows: following, the object's
// transform-driving modifiers, the first game's part placement, and whether the object moved.
void UpdateObjectFrame(std::uint64_t i, ObjectUpdatePass::Entries& entries, const FX::ObjectIndex& index,
                       const StepParameters& step);

// The setting byte of the behaviour header that lets the frame update step an object's modifiers.
inline constexpr int ModifierUpdateSetting = 2;

} // namespace Engine::World
