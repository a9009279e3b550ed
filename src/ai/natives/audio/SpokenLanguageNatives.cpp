// The spoken language as scripts choose it: the count of languages the game speaks, the current one, and
// a change, which reloads the language's localized resources and, with the audio session ready, stops
// every sound and reloads the voice pack.
#include "ai/natives/Adapter.h"
#include "ai/natives/audio/AudioNativeRows.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "text/SpokenLanguage.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Audio::Session;

// 6 in the second game, 5 in the others.
std::int32_t GetSpokenLanguageCount() {
    return Core::CurrentGame() == 1 ? 6 : 5;
}

std::int32_t GetSpokenLanguage() {
    return Engine::Text::SpokenLanguage();
}

// A language the game does not speak counts as the first: its ordinal has no resources to load.
void SetSpokenLanguage(std::int32_t language) {
    if (language < 0 || language >= GetSpokenLanguageCount())
        language = 0;
    if (language == Engine::Text::SpokenLanguage())
        return;
    Engine::Text::SelectSpokenLanguage(language);
    if (!Session::IsReady())
        return;
    Session::StopAllSounds();
    Session::ReloadVoicePack();
}

constexpr NativeRow SpokenLanguageTable[] = {
    Row<SetSpokenLanguage>(13504),
    Row<GetSpokenLanguage>(13506),
    Row<GetSpokenLanguageCount>(13507),
};

} // namespace

NativeRows SpokenLanguageRows() {
    return SpokenLanguageTable;
}

} // namespace Engine::AI::Natives
