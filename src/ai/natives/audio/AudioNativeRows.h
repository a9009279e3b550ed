// The rows of the natives that drive the game sound: the voice messages (declared, cancelled, their bank
// sets loaded and unloaded, their lines queued, the queue's state), the first game's music entries, sounds
// played at objects, on slots and by id, the sound categories, the listener, the sound switches and the
// spoken language.
// Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows VoiceMessageRows();
NativeRows MusicEntryRows();
NativeRows SoundPlayRows();
NativeRows SoundCategoryRows();
NativeRows SpokenLanguageRows();
NativeRows ListenerRows();
NativeRows SoundSwitchRows();

} // namespace Engine::AI::Natives
