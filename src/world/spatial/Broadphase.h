// The sweep-and-prune broad phase of a world: at most 512 volumes (boxes around an object's position or
// spheres around a transformed centre) in 1024 slots, three axis lists of endpoints kept sorted by
// insertion sort, and one bit per slot pair and axis that says whether the two volumes overlap on that
// axis. Objects whose state word has 0x20 keep a contacts list of the objects they overlap on all three
// axes. Endpoints within 0.001 of each other keep their order, so nearly equal coordinates do not toggle
// bits. Fixed in size; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World {

struct Broadphase {
    static constexpr int SlotCount = 1024;
    static constexpr int MaxEndpoints = 1024; // per axis: two per volume
    static constexpr int PairWords = 16368;   // 1024 x 1023 / 2 bits
    static constexpr float Hysteresis = 0.001f;

    // Endpoint kinds.
    static constexpr std::uint8_t Minimum = 0x01;
    static constexpr std::uint8_t Maximum = 0x02;
    static constexpr std::uint8_t Sphere = 0x08;
    static constexpr std::uint8_t Box = 0x10;

    struct alignas(32) Endpoint {
        vur::ziz::GameObject* object = nullptr;
        std::uint16_t slot = 0;
        std::uint8_t kind = 0;
        const float* source = nullptr; // the bound float (box) or the centre (sphere)
        float value = 0.0f;
    };

    std::uint8_t enabled = 0;
    std::uint16_t endpointCount = 0;
    std::uint16_t writeIndex = 0;
    std::uint16_t removalCount = 0;
    std::array<vur::ziz::GameObject*, SlotCount> removals{};
    std::uint16_t removedEntryCount = 0;
    std::array<std::uint16_t, MaxEndpoints> removedEntries{};
    std::array<vur::ziz::GameObject*, SlotCount> slots{};
    std::vector<Endpoint> endpoints[3];
    std::vector<std::uint32_t> pairs[3];

    // Enables it empty: no volumes, every pair bit 0, room for 1024 endpoints per axis.
    static void Reset(Broadphase& broadphase);
    // Frees the lists and the bit matrices and disables it.
    static void Release(vur::ziz::WorldContainer& world);
    // The caller makes sure that the object has no slot and fewer than 1024 endpoints are in use.
    static void AddVolume(Broadphase& broadphase, vur::ziz::GameObject& object);
    static void RemoveVolume(vur::ziz::WorldContainer& world, vur::ziz::GameObject& object);
    // Sorts every axis again and reports the pairs that start or stop overlapping on all three axes.
    static void Update(vur::ziz::WorldContainer* world);
    // Computes and stores the endpoint's coordinate on an axis.
    static float EndpointValue(Endpoint& endpoint, int axis);
    // Moves the endpoints of the objects being removed out of one axis list, keeping the order.
    static void CompactEndpoints(Broadphase& broadphase, int axis);

    // The bit of a slot pair on an axis (slots a and b differ).
    static std::uint32_t PairBitNumber(std::uint32_t a, std::uint32_t b);
    bool PairBit(int axis, std::uint32_t a, std::uint32_t b) const;
};

// Takes each object out of the other's contacts list (for the objects that keep one).
void RemoveOverlap(vur::ziz::GameObject& a, vur::ziz::GameObject& b);

} // namespace Engine::World
