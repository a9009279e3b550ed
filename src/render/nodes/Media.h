// The scripts' media manager: media channels, command slots and the command stack, stepped once per
// fixed step.
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::AI::Media {

struct Channel {
    bool active = false;
};

struct CommandSlot {
    bool inUse = false;
    int state = 0;
};

struct MediaState {
    std::vector<Channel> channels;
    std::vector<CommandSlot> slots;
    // Slot indexes; the top is the back.
    std::vector<std::uint32_t> commandStack;
};

MediaState& State();

void StepChannel(std::size_t channel);
// Finishes a slot in state 4 (state 5, counters released, completion sent).
void FinishSlot(std::uint32_t slot);
void RunSlot(std::uint32_t slot);
// Stamps the media time and processes the queued media commands.
void EndTick();
// Releases an object's media channels, command slots and render-node slots; all of them for null.
void ResetMedia(const void* object);

} // namespace Engine::AI::Media
