// The race announcer: for each kind of announcement (0 to 6) and announcer voice (the variant of the
// route's first section, 0 or 1), the sound ids to choose from, and the pick that never repeats the
// previous sound of a kind twice in a row. The table is constant data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace Engine::Multiplayer {

inline constexpr std::size_t AnnouncementKindCount = 7;

// The index of the last sound picked for each kind; NoAnnouncerPick before the first pick of a kind.
using AnnouncerPicks = std::array<std::uint32_t, AnnouncementKindCount>;
inline constexpr std::uint32_t NoAnnouncerPick = std::numeric_limits<std::uint32_t>::max();
inline constexpr AnnouncerPicks FreshAnnouncerPicks = {NoAnnouncerPick, NoAnnouncerPick, NoAnnouncerPick,
                                                       NoAnnouncerPick, NoAnnouncerPick, NoAnnouncerPick,
                                                       NoAnnouncerPick};

// The sound ids of a kind and variant; empty for a kind above 6 or a variant above 1.
std::span<const std::uint32_t> AnnouncerSounds(std::uint32_t kind, std::uint32_t variant);

// The list's entry at random mod its size, moved on by one when that is the kind's last pick, which it
// then becomes; 0 (no sound) for a kind above 6 or a variant above 1.
std::uint32_t PickAnnouncerEvent(AnnouncerPicks& lastPicks, std::uint32_t kind, std::uint32_t variant,
                                 std::uint32_t random);

} // namespace Engine::Multiplayer
