/*
 * Answers whether a pack key is in a fixed table of worlds that do not allow the rewind.
 */
#include "world/streaming/WorldStreamer.h"

#include <algorithm>
#include <array>

namespace Engine::World::Streaming {

namespace {

// Packs during which the rewind stays unavailable.
constexpr std::array<std::uint32_t, 45> NoRewindWorlds = {
    0x0B015CEA, 0x0E00016C, 0x8F00133C, 0x90000100, 0x9000011D, 0x90000102, 0x90000104, 0x900000F9,
    0x900000FB, 0x900000FD, 0x900000F7, 0x90000E6B, 0x470013B2, 0x470013B4, 0x470013B6, 0x470013B8,
    0x470013BA, 0x470013BC, 0x470013BE, 0x470013C0, 0x470013C2, 0x470013C4, 0x470014A8, 0x690000E6,
    0x690000E7, 0x690000E8, 0x690000E9, 0x690000EA, 0x690000EB, 0x690000EC, 0x690000ED, 0x690000EE,
    0x6900011F, 0xDE00326C, 0xDE00326A, 0xDE003268, 0xDE003266, 0xDE003264, 0xDE003262, 0xDE003260,
    0xDE00325E, 0xDE00325C, 0xDE00325A, 0xDE003258, 0xDE003256,
};

} // namespace

bool IsNoRewindWorld(std::uint32_t key) {
    // The keys are not sorted, so the search is linear. The array's size is written out: removing
    // a key without lowering it would add a zero at the end, and key 0 would then match.
    return std::find(NoRewindWorlds.begin(), NoRewindWorlds.end(), key) != NoRewindWorlds.end();
}

} // namespace Engine::World::Streaming
