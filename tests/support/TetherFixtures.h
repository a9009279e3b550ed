// Tether fixtures: kind-18 and kind-49 section bytes, and a kit that gives an object bones or child
// objects at chosen positions and a bound kind-18 modifier.
//
//   TetherSection s;
//   s.points = {{.flags = 1, .index = 0}, {.index = 1}};
//   s.links = {{0, 1, 1.0f}};
//   auto bytes = TetherSectionBytes(s, /*full=*/true, /*game=*/2);
//   GiveBones(owner, {{0, 0, 2}, {0, 0, 1}});
//   Tether& t = AddTether(owner, s);   // read, then re-bound
#pragma once

#include "world/components/tether/Tether.h"
#include "world/objects/GameObject.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

using Engine::Math::Vec3;

struct TetherPointRecord {
    TetherPointRecord(std::uint32_t f, std::uint32_t i, float nu = 0.0f, float nv = 0.0f,
                      std::optional<std::uint32_t> p = {})
        : flags(f), index(i), u(nu), v(nv), partner(p) {}

    std::uint32_t flags = 0; // bit 0 pinned, 1 paired, 2 keep apart, 3 moved by partner
    std::uint32_t index = 0;
    float u = 0.0f;
    float v = 0.0f;
    std::optional<std::uint32_t> partner; // written from version 4 when bit 1 is set
};

struct TetherLinkRecord {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    float rest = 1.0f;
};

struct TetherSection {
    std::uint32_t version = 9;
    std::uint32_t flags = 0;
    std::uint32_t iterations = 2;
    std::uint32_t linkPasses = 2;
    Vec3 gravity{0.0f, 0.0f, -30.0f};
    float stepSmoothing = 1.0f;
    Vec3 windScale;
    Vec3 forceHigh;
    float noise[4] = {0.8f, 0.8f, 1.2f, 1.2f};
    float contact[2] = {0.5f, 0.95f};
    std::uint32_t anchorSlot = 0xFFFFFFFFu;
    std::uint32_t anchorKey = 0;
    float follow[2] = {1.0f, 0.0f};      // base, factor
    float followSpeed[2] = {0.0f, 0.0f}; // range, high
    float followSmoothing = 1.0f;
    std::vector<TetherPointRecord> points;
    std::vector<TetherLinkRecord> links;
    std::vector<std::array<float, 4>> planes;
    std::vector<std::uint32_t> colliders;
    // Counts written instead of the records' own (the records are written as given).
    std::optional<std::uint32_t> pointCount;
    std::optional<std::uint32_t> linkCount;
};

// The section after the modifier header; full writes the leading word, game decides the third game's
// fields.
std::vector<std::uint8_t> TetherSectionBytes(const TetherSection& section, bool full, int game);
// Kind 49: the ignored word, radii, centre.
std::vector<std::uint8_t> EllipsoidSectionBytes(const Vec3& radii, const Vec3& centre);

// Bone transforms (translations only) for the object's bone list.
void GiveBones(vur::ziz::GameObject& object, const std::vector<Vec3>& positions);
// A kind-18 modifier at the end of the owner's list: created, its section read (full layout) and
// re-bound. The payload stays with the modifier, which the owner frees.
Engine::World::Components::Tether& AddTether(vur::ziz::GameObject& owner, const TetherSection& section);
// A kind-49 modifier at the end of the carrier's list with its radii and centre.
void AddEllipsoid(vur::ziz::GameObject& carrier, const Vec3& radii, const Vec3& centre);

} // namespace Karnwick::Testing
