// Sound categories as scripts drive them: suspending and resuming all sounds, one category or all others,
// stopping a category's sounds, fading every category, and the category levels (in dB) of the session and
// of one object's sounds. Scripts number the categories their own way; each native maps the number to
// the session's category first. Nothing acts while the audio session is not ready.
#include "ai/machine/Calls.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/audio/AudioNativeRows.h"

#include "ai/code/FunctionTable.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "world/objects/ObjectRegistry.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Audio::Session;

std::int32_t Mapped(std::int32_t scriptCategory) {
    return Session::ScriptCategoryToVolumeIndex(scriptCategory);
}

// 3 session categories, 4 in the third game.
std::int32_t CategoryCount() {
    return Core::CurrentGame() == 2 ? 4 : 3;
}

void SuspendAllSounds() {
    if (Session::IsReady())
        Session::SuspendSounds(0, std::nullopt);
}

void ResumeAllSounds() {
    if (!Session::IsReady())
        return;
    Session::ResumeSounds(0, std::nullopt, 0.0f);
    Session::RefreshMusic();
}

void SuspendSoundCategory(std::int32_t category) {
    if (Session::IsReady())
        Session::SuspendSounds(0, Mapped(category));
}

// The first game's music comes back with its category.
void ResumeSoundCategory(std::int32_t category) {
    if (!Session::IsReady())
        return;
    Session::ResumeSounds(0, Mapped(category), 0.0f);
    if (Core::CurrentGame() == 0 && category == 0)
        Session::RefreshMusic();
}

void SuspendOtherCategories(std::int32_t category) {
    if (!Session::IsReady())
        return;
    const std::int32_t kept = Mapped(category);
    for (std::int32_t c = 0; c < CategoryCount(); ++c)
        if (c != kept)
            Session::SuspendSounds(0, c);
}

void StopSoundCategory(std::int32_t category) {
    if (Session::IsReady())
        Session::StopCategorySounds(Mapped(category));
}

// Every category fades out over the seconds with the curve; the third game always fades linearly.
void SetCategoryVolumes(float seconds, std::int32_t curve) {
    Session::FadeOutAllCategories(seconds, Core::CurrentGame() == 2 ? 0 : curve);
}

// The first two games read the 16.16 level while the session is ready, the third game the float level
// of categories 0 to 3 at any time.
float GetCategoryVolume(std::int32_t category) {
    if (Core::CurrentGame() != 2)
        return Session::IsReady() ? Session::CategoryVolumeDb(Mapped(category)) : 0.0f;
    const std::array<Session::CategoryVolume, 4>* table = Session::CategoryVolumes();
    if (!table || category < 0 || category > 3)
        return 0.0f;
    return (*table)[static_cast<std::size_t>(Mapped(category))].decibels;
}

// The first game's options script (function 20719) asks for the configured levels instead.
void SetCategoryVolume(std::int32_t category, float decibels) {
    constexpr std::uint32_t OptionsFunction = 20719;
    if (Core::CurrentGame() == 0) {
        const FunctionDescriptor* call = InnermostCall();
        if (call && call->functionId == OptionsFunction) {
            Session::ApplyVolumes();
            return;
        }
    }
    if (Core::CurrentGame() == 2 && category > 3)
        return;
    if (Session::CategoryVolumes() && Session::IsReady())
        Session::SetCategoryVolumeDb(Mapped(category), decibels, true);
}

// The selected object's sounds of the category (sounds of no object: the global key) change level at once.
void SetObjectCategoryVolume(std::int32_t category, float level, Selected selected) {
    if (!Session::IsReady())
        return;
    const std::uint32_t token = World::Objects::TokenOf(World::Objects::LivePointer(selected.object));
    const Session::SoundKey key = token != 0 ? Session::SoundKey::Object(token) : Session::SoundKey{2, 0};
    Session::SetKeyCategoryLevel(key, Mapped(category), level);
}

constexpr NativeRow SoundCategoryTable[] = {
    Row<SuspendAllSounds>(15805),
    Row<ResumeAllSounds>(15806),
    Row<SuspendSoundCategory>(15822),
    Row<ResumeSoundCategory>(15823),
    Row<SuspendOtherCategories>(15824),
    Row<StopSoundCategory>(15818),
    Row<SetCategoryVolumes>(15840),
    Row<GetCategoryVolume>(15807),
    Row<SetCategoryVolume>(15808),
    Row<SetObjectCategoryVolume, Selection::Reset>(15810),
};

} // namespace

NativeRows SoundCategoryRows() {
    return SoundCategoryTable;
}

} // namespace Engine::AI::Natives
