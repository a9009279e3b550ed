/*
 * Holds one process-wide backend pointer and sends session queries to it when one is installed, or
 * to the audio session when none is. The pointer is borrowed, so whoever installs a backend must
 * keep it alive until it is replaced or removed with null.
 */
#include "audio/session/ModifierSound.h"

#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

namespace Engine::Audio {
namespace {

ModifierSoundBackend*& Backend() {
    static ModifierSoundBackend* backend = nullptr;
    return backend;
}

} // namespace

ModifierSoundBackend* SetModifierSoundBackend(ModifierSoundBackend* backend) {
    ModifierSoundBackend* previous = Backend();
    Backend() = backend;
    return previous;
}

ModifierSoundBackend* InstalledModifierSoundBackend() {
    return Backend();
}

bool Session::KnowsEvent(std::uint32_t id) {
    if (Backend())
        return Backend()->KnowsEvent(id);
    // The record is tested before its catalog, so without either of them an id is unknown.
    const SessionDetail::Record* session = SessionDetail::Global().get();
    return session && session->catalog && session->catalog->FindEvent(id).has_value();
}

bool Session::IsReady() {
    return Backend() ? Backend()->Ready() : HasScheduler();
}

// Sound lists come with the game sound's slots; without a backend nothing is played yet.
bool Session::PlaySoundList(const void* owner, const std::uint32_t* ids, std::uint32_t count, int selector) {
    return Backend() && Backend()->PlaySoundList(owner, ids, count, selector);
}

} // namespace Engine::Audio
