// Choosing one link of an object's list for a network, as the link-picking native does: the first, a
// random one, the cheapest, one by number, or the one whose target lies best along a direction.
#pragma once

#include "core/math/Vector.h"
#include "navigation/Network.h"

#include <cstdint>
#include <optional>
#include <span>

namespace Engine::AI::Natives::NavigationLinks {

inline constexpr std::int32_t HighestPickMode = 6;

// The link of the list at a random draw r (0..32767): r * count / 32767 in 64 bits, one less when that
// reaches count. Null for an empty list or one of 2^31 links or more.
const Navigation::Link* RandomLink(std::span<const Navigation::Link> links, std::uint32_t r);
// The link of smallest cost; the first of equal costs.
const Navigation::Link* CheapestLink(std::span<const Navigation::Link> links);
// Walking the list up to the first link without a target: of the links whose mask shares a bit with
// `mask` (any link when it is 0), the one whose target's direction from `from` has the largest dot
// product with `direction`; the first of equal scores.
const Navigation::Link* LinkAlong(std::span<const Navigation::Link> links, std::uint32_t mask,
                                  const Math::Vec3& from, const Math::Vec3& direction);

} // namespace Engine::AI::Natives::NavigationLinks
