/*
 * Chooses the sound id for a race announcement. Kind and variant select one list from a constant
 * table, and the caller's random number selects the entry. No state is kept here: the caller owns
 * the record of last picks and passes it in for each choice.
 */
#include "multiplayer/Announcer.h"

namespace Engine::Multiplayer {
namespace {

// Kind by kind, variant 0 then variant 1.
constexpr std::uint32_t Kind0Voice0[] = {0x8B0003, 0x8B0004, 0x8B0005, 0x8B0006,
                                         0x8B0007, 0x8B0008, 0x8B000A, 0x8B000B};
// The ids have gaps, here 0x8B0028, so a list cannot be replaced by a first id and a count.
constexpr std::uint32_t Kind0Voice1[] = {0x8B0023, 0x8B0024, 0x8B0025, 0x8B0026, 0x8B0027, 0x8B0029};
constexpr std::uint32_t Kind1Voice0[] = {0x8B0016, 0x8B0017, 0x8B0018, 0x8B0019,
                                         0x8B001A, 0x8B001B, 0x8B001C, 0x8B001D};
constexpr std::uint32_t Kind1Voice1[] = {0x8B0035, 0x8B0036, 0x8B0037, 0x8B0038,
                                         0x8B0039, 0x8B003A, 0x8B003B, 0x8B003C};
constexpr std::uint32_t Kind2Voice0[] = {0x8B001E, 0x8B001F, 0x8B0020, 0x8B0021, 0x8B0022};
constexpr std::uint32_t Kind2Voice1[] = {0x8B003D, 0x8B003E, 0x8B003F, 0x8B0040, 0x8B0041, 0x8B0042};
constexpr std::uint32_t Kind3Voice0[] = {0x8B000C, 0x8B000D, 0x8B000E, 0x8B000F, 0x8B0010};
constexpr std::uint32_t Kind3Voice1[] = {0x8B002B, 0x8B002C, 0x8B002D, 0x8B002E, 0x8B002F,
                                         0x8B0030, 0x8B0031, 0x8B0032, 0x8B0033};
// These are the first four ids of kind 3's list. Last picks are kept per kind, so the same sound
// can still follow itself across two kinds.
constexpr std::uint32_t Kind4Voice0[] = {0x8B000C, 0x8B000D, 0x8B000E, 0x8B000F};
constexpr std::uint32_t Kind4Voice1[] = {0x8B002B, 0x8B002C, 0x8B002D, 0x8B002E};
constexpr std::uint32_t Kind5Voice0[] = {0x8B0010, 0x8B0011, 0x8B0012, 0x8B0013};
constexpr std::uint32_t Kind5Voice1[] = {0x8B002F, 0x8B0030, 0x8B0031, 0x8B0032, 0x8B0033};
// Both voices end this kind with the same sound, 0x8B0018.
constexpr std::uint32_t Kind6Voice0[] = {0x8B001F, 0x8B0020, 0x8B0022, 0x8B0018};
constexpr std::uint32_t Kind6Voice1[] = {0x8B003E, 0x8B003F, 0x8B0041, 0x8B0018};

// Indexed by kind, then variant, so the row order matters. The spans point at static arrays and
// stay valid for the whole run.
constexpr std::array<std::array<std::span<const std::uint32_t>, 2>, AnnouncementKindCount> Announcements = {{
    {Kind0Voice0, Kind0Voice1},
    {Kind1Voice0, Kind1Voice1},
    {Kind2Voice0, Kind2Voice1},
    {Kind3Voice0, Kind3Voice1},
    {Kind4Voice0, Kind4Voice1},
    {Kind5Voice0, Kind5Voice1},
    {Kind6Voice0, Kind6Voice1},
}};

} // namespace

std::span<const std::uint32_t> AnnouncerSounds(std::uint32_t kind, std::uint32_t variant) {
    if (kind >= AnnouncementKindCount || variant > 1)
        return {};
    return Announcements[kind][variant];
}

std::uint32_t PickAnnouncerEvent(AnnouncerPicks& lastPicks, std::uint32_t kind, std::uint32_t variant,
                                 std::uint32_t random) {
    const std::span<const std::uint32_t> sounds = AnnouncerSounds(kind, variant);
    // No list in the table is empty, so this means a kind or variant out of range. It also
    // protects the modulo and the lastPicks index below.
    if (sounds.empty())
        return 0;
    const auto size = static_cast<std::uint32_t>(sounds.size());
    std::uint32_t index = random % size;
    // With four sounds and random 7 the index is 3; if 3 was also the last pick, (3 + 1) % 4 gives
    // 0. This needs lists of at least two sounds, and the shortest here has four.
    if (index == lastPicks[kind])
        index = (index + 1) % size;
    lastPicks[kind] = index;
    return sounds[index];
}

} // namespace Engine::Multiplayer
