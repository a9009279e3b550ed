#include "render/nodes/Media.h"

namespace Engine::AI::Media {

MediaState& State() {
    static MediaState state;
    return state;
}

// Idle forms until the media manager is built: scripts create no channels or slots.
void StepChannel(std::size_t) {}

void FinishSlot(std::uint32_t slot) {
    MediaState& state = State();
    if (slot < state.slots.size() && state.slots[slot].state == 4)
        state.slots[slot].state = 5;
}

void RunSlot(std::uint32_t) {}

void EndTick() {}

void ResetMedia(const void* object) {
    if (object)
        return;
    State() = MediaState{};
}

} // namespace Engine::AI::Media
