/*
 * Copies entries of the current game sound state into plain vectors, so that a test can compare
 * them whole and later changes to the channels do not alter what it has read.
 */
#include "support/GameSoundChannels.h"

namespace Karnwick::Testing {

using Engine::Audio::Session;

SoundStack ChannelStack(std::size_t channel) {
    SoundStack stack;
    for (const Session::ChannelEntry& e : Session::GameSoundState::Current()->channels.at(channel).entries)
        stack.push_back({e.type, e.sound});
    return stack;
}

std::vector<Session::ChannelEntry> AllChannelEntries() {
    std::vector<Session::ChannelEntry> entries;
    for (const Session::SoundChannel& channel : Session::GameSoundState::Current()->channels)
        entries.insert(entries.end(), channel.entries.begin(), channel.entries.end());
    return entries;
}

} // namespace Karnwick::Testing
