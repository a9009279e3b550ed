// The rows of the natives that drive the game sound: the voice messages (declared, cancelled, their bank
// sets loaded and unloaded, their lines queued, the queue's state) and the first game's music entries.
// Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows VoiceMessageRows();
NativeRows MusicEntryRows();

} // namespace Engine::AI::Natives
