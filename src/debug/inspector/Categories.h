// The object inspector's category tests over the candidates of a frame (every object of the world's
// object list): the light set, the pairs (objects with flag 0x400000 recorded under the candidate their
// pair pointer names), and the NPC, trigger, geometry and light tests with the family searches they need.
// Rebuilt every frame; the lists keep their storage.
#pragma once

#include "debug/inspector/PointerIndex.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Debug {

// AI model keys the trigger test knows: never a trigger, and always one (a sector volume).
inline constexpr std::uint32_t NeverTriggerModel = 0xB60024E9u;
inline constexpr std::uint32_t SectorVolumeModel = 0x080003F0u;

class CategoryScratch {
public:
    // The candidates of the world in list order (empty slots skipped), its light set and its pairs.
    void Build(const vur::ziz::WorldContainer& world);
    void Clear();

    std::span<vur::ziz::GameObject* const> Candidates() const { return candidates_; }
    bool IsCandidate(const vur::ziz::GameObject* object) const { return index_.Contains(object); }
    // In the world's light list, a candidate and passing the light test.
    bool IsLight(const vur::ziz::GameObject* object) const { return lights_.Contains(object); }
    // The candidate the object's pair pointer names when the object has flag 0x400000; null otherwise.
    vur::ziz::GameObject* Partner(const vur::ziz::GameObject& object) const;
    // The candidates paired to the object.
    std::span<vur::ziz::GameObject* const> PairedTo(const vur::ziz::GameObject& object) const;

    // Flag bit 0x1 clear; a partner, if any, with flag bit 0x1; Animation, AI and Collision (0x122); an AI
    // instance with a model; a skinned mesh in its family.
    bool IsNpc(const vur::ziz::GameObject& object);
    // Flag bits 0x21 equal to 0x20, an AI instance with a model, no Visual flag, a usable volume, no object
    // of its family showing triangles; then the rule of its AI model key, second flag word and collision
    // resources.
    bool IsTrigger(const vur::ziz::GameObject& object);
    // Flag bit 0x1 clear, a partner, if any, with flag bit 0x1, and the geometry test.
    bool IsGeometry(const vur::ziz::GameObject& object) const;

private:
    // The object, the candidates paired to it and (with children) the objects of its two child lists,
    // transitively, each visited once; true when `test` holds for one of them.
    template <class Test> bool AnyInFamily(const vur::ziz::GameObject& object, bool children, Test test);

    std::vector<vur::ziz::GameObject*> candidates_;
    PointerIndex index_; // candidate -> its position
    PointerIndex lights_;
    std::vector<std::uint32_t> pairStart_; // per candidate, its first entry in paired_ (one more at the end)
    std::vector<vur::ziz::GameObject*> paired_;
    std::vector<std::uint32_t> partnerOf_; // per candidate, its partner's position, or none
    std::vector<std::uint32_t> partnerFill_;
    PointerIndex visited_;
    std::vector<const vur::ziz::GameObject*> pending_;
};

// World-active (runtime flag 0x40000) with the view pass's copy of runtime flag 0x20000 clear; a light
// record (kind 2) that is enabled (0x200000), of a type of at most 2, with light flag 0x80000 or 0x200 or
// bits 22-23 equal to 2.
bool PassesLightTest(const vur::ziz::GameObject& object);
// The key the game's resource loader knows the object's AI model by; 0 without one or when unknown.
std::uint32_t AiModelKey(const vur::ziz::GameObject& object);
// One of the first n entries of the object's collision resource list is set (n the smaller of the list's
// length and its count byte).
bool HasCollisionResource(const vur::ziz::GameObject& object);

} // namespace Engine::Debug
