// The game sound state's channel stacks as the tests read them: each channel's (type, sound) pairs, and
// the entries of all channels. Both need a game sound state (Session::CreateGameSoundTables).
//
//   EXPECT_EQ(ChannelStack(2), (SoundStack{{10, 0x60074}}));
#pragma once

#include "audio/session/Session.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

using SoundStack = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The channel's entries bottom first, as (type, sound).
SoundStack ChannelStack(std::size_t channel);
// Every channel's entries, channel by channel, bottom first.
std::vector<Engine::Audio::Session::ChannelEntry> AllChannelEntries();

} // namespace Karnwick::Testing
