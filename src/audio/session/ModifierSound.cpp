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
    const SessionDetail::Record* session = SessionDetail::Global().get();
    return session && session->catalog && session->catalog->FindEvent(id).has_value();
}

bool Session::IsReady() {
    return Backend() ? Backend()->Ready() : HasScheduler();
}

// Voice messages and sound lists come with the game sound's slots and voice queue; without a backend
// nothing is queued or played yet.
void Session::QueueVoiceMessage(std::uint32_t setId, const std::uint32_t* ids, std::uint32_t count,
                                bool firstGame) {
    if (Backend() && (count == 0 || ids))
        Backend()->QueueVoiceMessage(setId, ids, count, firstGame);
}

void Session::CancelVoiceMessage(std::uint32_t setId) {
    if (Backend())
        Backend()->CancelVoiceMessage(setId);
}

bool Session::PlaySoundList(const void* owner, const std::uint32_t* ids, std::uint32_t count, int selector) {
    return Backend() && Backend()->PlaySoundList(owner, ids, count, selector);
}

} // namespace Engine::Audio
