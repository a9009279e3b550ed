// The media manager's per-tick work and the operations that actions and natives share: the channel on
// top of the stack goes through its states (closed, opening, active, suspending, suspended, resuming,
// closing), the selected item's actions run when their triggers fire, and the clock entries that stand
// for the screens' animations advance. Main thread only.
#pragma once

#include <cstdint>

namespace Engine::AI::Media {

// Once per game tick, before the world step: the triggers, the top channel, the clock.
void Tick();
void TickChannel(std::int32_t channel);
void TickClock();

// parentSpec -2: the top becomes the parent when it is an active channel in state 2.
void OpenChannel(std::int32_t channel, bool reset, std::int32_t type, std::int32_t parentSpec);
void CloseChannel(std::int32_t channel, std::int32_t cascade, std::int32_t nextChannel, std::int32_t reopenReset);
// Ends a close once its animations are done and ready is set; true when it ended.
bool FinishClose(std::int32_t channel, bool ready);
void ResumeChannel(std::int32_t channel);
void SelectItem(std::int32_t channel, std::int32_t item);
void HighlightItem(std::int32_t item);
void UnhighlightItem(std::int32_t item);
void RunAction(std::int32_t action, std::int32_t channel);

// The item a channel selects instead of its selected one: the next active selectable item after it, else
// the last active one before it (anywhere when it is not listed); -1 for none.
std::int32_t ReplacementSelection(std::int32_t channel);

// The nanosecond ticks that stick triggers time their repeats with (the platform ticks); tests set their
// own, null restores them.
using TickSource = std::uint64_t (*)();
void SetTriggerTicksForTesting(TickSource source);

} // namespace Engine::AI::Media
