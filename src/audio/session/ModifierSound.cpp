#include "audio/session/ModifierSound.h"

#include "audio/session/Session.h"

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

bool Session::KnowsEvent(std::uint32_t id) {
    return Backend() && Backend()->KnowsEvent(id);
}

bool Session::IsReady() {
    return Backend() && Backend()->Ready();
}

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

std::int32_t Session::PlayEventAt(const vur::ziz::GameObject* object, std::uint32_t attachmentKind,
                                  std::uint32_t eventId, bool force) {
    if (!object || !IsReady())
        return -1;
    return Backend()->PlayEventAt(object, attachmentKind, eventId, force);
}

bool Session::IsSoundActive(std::int32_t instance) {
    return Backend() && Backend()->IsSoundActive(instance);
}

void Session::SetSoundVolume(std::int32_t instance, float volume) {
    if (Backend())
        Backend()->SetSoundVolume(instance, volume);
}

} // namespace Engine::Audio
