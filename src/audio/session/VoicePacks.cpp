/*
 * Chooses the voice pack of the session and lists its archive ahead of the other voice archives in
 * the file set handed to the catalog. SelectedVoicePack works the choice out anew on each call
 * from the settings and the text language, and both MakeFiles and VoiceFolder build on it. A
 * changed choice therefore reaches the catalog and the bound banks only through a rebuild such as
 * ReloadVoicePack.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "core/Files.h"
#include "core/config/Settings.h"
#include "text/MenuLocalization.h"
#include "text/TextLanguages.h"

namespace Engine::Audio {

namespace SessionDetail {

std::shared_ptr<const Assets::Files> MakeFiles() {
    auto files = std::make_shared<Assets::Files>();
    files->folder = Files::ResolvePath("");
    const Record* session = Global().get();
    if (!session)
        return files;
    // The order is the sound archive, the chosen voice archive, then the remaining ones as stored:
    // with voice archives A, B, C and index 1 chosen, the list is sound, B, A, C.
    files->archives.push_back(session->soundArchive);
    std::optional<std::size_t> chosen;
    if (const std::optional<std::size_t> pack = Session::SelectedVoicePack())
        chosen = session->voicePackArchive[*pack];
    else if (!session->voiceArchives.empty())
        chosen = 0;
    if (chosen)
        files->archives.push_back(session->voiceArchives[*chosen]);
    for (std::size_t i = 0; i < session->voiceArchives.size(); ++i)
        if (!chosen || i != *chosen)
            files->archives.push_back(session->voiceArchives[i]);
    return files;
}

} // namespace SessionDetail

const std::vector<Session::VoicePack>& Session::VoicePacks() {
    static const std::vector<VoicePack> none;
    const SessionDetail::Record* session = SessionDetail::Global().get();
    return session ? session->voicePacks : none;
}

// Tries the configured id, the pack folder of the text language, the folder named after that
// language, and last the first pack. It is empty only without a session or packs, so callers may
// index VoicePacks() with the result.
std::optional<std::size_t> Session::SelectedVoicePack() {
    const SessionDetail::Record* session = SessionDetail::Global().get();
    if (!session || session->voicePacks.empty())
        return std::nullopt;
    const std::vector<VoicePack>& packs = session->voicePacks;
    // Only the setting is lowered here, so a pack id has to be stored in lower case to match.
    const std::string wanted = SessionDetail::LowerAscii(Config::CurrentSettings().sound.voicePack);
    if (!wanted.empty())
        for (std::size_t i = 0; i < packs.size(); ++i)
            if (packs[i].id == wanted)
                return i;
    if (const Text::TextLanguage* language = Text::CurrentTextLanguage();
        language && !language->packFolder.empty())
        for (std::size_t i = 0; i < packs.size(); ++i)
            if (!packs[i].packFolder.empty() &&
                packs[i].packFolder.lexically_normal() == language->packFolder.lexically_normal())
                return i;
    const std::string languageFolder = SessionDetail::LowerAscii(std::string(Text::TextLanguageUpperName()));
    for (std::size_t i = 0; i < packs.size(); ++i)
        if (packs[i].folder == languageFolder)
            return i;
    return 0;
}

std::string Session::VoiceFolder() {
    if (const std::optional<std::size_t> pack = SelectedVoicePack())
        return VoicePacks()[*pack].folder;
    return SessionDetail::LowerAscii(std::string(Text::TextLanguageUpperName()));
}

void Session::ReloadVoicePack() {
    SessionDetail::Record* session = SessionDetail::Usable();
    if (!session)
        return;
    session->files = SessionDetail::MakeFiles();
    session->catalog->SetFiles(session->files, VoiceFolder());
    RebindBanks();
}

} // namespace Engine::Audio
