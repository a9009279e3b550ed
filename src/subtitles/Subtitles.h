// The subtitle catalog: at start-up the running game's subtitle file is looked for in every language
// pack and each is checked whole; the packs with a usable file are the subtitle languages. The one that
// belongs to the current text language (by its display name, else its list name) is read again and its
// document installed, with the code points its cues use for the subtitle font. Each frame the cues of the
// sounds being played are found (at most three); a playing movie asks for its own cue. Main thread only.
#pragma once

#include "audio/session/Session.h"
#include "subtitles/SubtitleFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Subtitles {

struct SubtitleLanguage {
    std::string name;           // the pack's folder name
    std::filesystem::path path; // its subtitle file
};

// The packs with a valid subtitle file, in the order of the language-pack list.
std::vector<SubtitleLanguage>& SubtitleLanguages();
// The installed document; empty when none.
std::optional<Document>& LoadedDocument();
std::optional<std::size_t>& SelectedSubtitleLanguage();
// Every code point of the installed document's speakers and texts, ascending, each once.
std::vector<std::uint32_t>& SubtitleCodePoints();
// The cues to draw this frame, in order; pointers into LoadedDocument, valid until the next selection.
std::vector<const Cue*>& ActiveCues();

// The subtitle file of a game index ("Subtitles/hlm.json", "vth.json", "cld.json"; empty for others).
std::string_view SubtitleFileName(int game);

// Start-up, after the text language is loaded: lists the subtitle languages (a broken file is a
// "subtitles: " warning and no language), then selects.
void LoadCatalog();
// The packs of the language-pack list whose file at the relative path parses; one error text
// ("Polski/Subtitles/hlm.json: ...") for every file that does not.
std::vector<SubtitleLanguage> ReadLanguageFiles(const std::filesystem::path& relative,
                                                std::vector<std::string>& errors);
// The first subtitle language named so without regard to ASCII case; an empty name matches none.
std::optional<std::size_t> FindLanguage(std::string_view name);
// After the catalog is loaded and after every text-language switch: drops the installed document and
// installs the current text language's.
void SelectForTextLanguage();
// The code points of every cue of the installed document.
std::vector<std::uint32_t> CollectCodePoints();
void AppendCodePoints(std::string_view text, std::vector<std::uint32_t>& codes);
void AppendCueCodePoints(const Line& line, std::vector<std::uint32_t>& codes);

// Once per frame (the menus' tick): the cues of the sounds being played.
void Update();
// The last cue of the line that has started at t while it runs (start inclusive, end exclusive); null
// when none.
const Cue* FindCue(const Line& line, double t);

// Teardown: the installed document goes (IsCatalogLoaded turns false) ...
void ClearCatalog();
bool IsCatalogLoaded();
// ... and the active cues, the selection, the code points and the subtitle languages.
void ResetSelection();

// Where Update reads the sounds being played: fills the list (replacing its entries). The default, an
// empty function, asks the audio session; tests install a double.
using PlayingSoundSource = std::function<void(std::vector<Audio::Session::PlayingSound>& sounds)>;
void SetPlayingSoundSource(PlayingSoundSource source);

} // namespace Engine::Subtitles
