// The engine core set-up: the script machine's tables, natives and hooks, the game resource loader on
// the mounted main archive, the world session storage and the time-rewind recorder; and the hooks
// through which the script machine turns pointers, worlds and resource keys into script values.
#pragma once

#include <cstdint>

namespace Engine::Core {

// Runs the set-up in its fixed order; false (nothing logged here) when the game resource loader or the
// world session storage cannot be made. Called once by start-up, right after the game's audio session.
// Sets AppState::engineCoreReady as soon as it begins making what the teardown takes down, so a set-up
// that fails half-way is taken down too.
bool InitializeEngineCore();

// Script machine hooks.
std::uint32_t VmObjectToken(const void* objectOrWorld);
// kind: '(' world reference, '/' sound event reference, anything else an object or world by key.
// An unknown key comes back unchanged.
std::uint32_t VmResolveReference(std::uint16_t kind, std::uint32_t key);
// The loaded world container of a key, or null (the world registry's look-up, World::Containers::FindByKey,
// in the form of the script machine's hook).
void* FindWorldByKey(std::uint32_t key);
// The recorder's state is 3, 4 or 5.
bool IsRewindPlaying();

// What the sound reference resolver asks of the game's audio session (installed by the audio session;
// absent functions mean no session, no scheduler or no catalog).
struct SoundReferenceServices {
    bool (*hasScheduler)() = nullptr; // the session and its request scheduler exist
    bool (*hasCatalog)() = nullptr;   // the session's event catalog exists
    bool (*findEvent)(std::uint32_t eventId) = nullptr;
};
SoundReferenceServices& SoundReferences();

} // namespace Engine::Core
