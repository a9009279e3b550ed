// "settings.ini": loaded or created at start-up, saved by merging into the file's own lines when the user
// keeps hand-written [multiplayer] or font sections in it, otherwise rewritten whole. Every write goes
// through a replacing write, so a failed save never leaves a truncated file, and a save that failed is
// tried again by the next one.
#include "core/config/Settings.h"

#include "core/Files.h"
#include "core/Log.h"
#include "core/config/Displays.h"
#include "core/config/FontSettings.h"
#include "core/config/GameSettings.h"
#include "core/config/SettingsHooks.h"
#include "core/config/VideoSettings.h"

#include <cstdint>
#include <exception>
#include <span>
#include <system_error>

namespace Engine::Config {
namespace {

constexpr const char* SettingsFileName = "settings.ini";

struct SettingsFileState {
    // Gates SaveSettings, which returns false without touching the file while this is unset.
    bool ready = false;
    IniDocument snapshot; // the settings as last loaded or saved
    bool snapshotValid = false;
};

SettingsFileState& State() {
    static SettingsFileState state;
    return state;
}

// Section order is ignored. The counts are equal and names are unique, so checking the current
// sections against the snapshot is enough.
bool MatchesSnapshot(const IniDocument& current) {
    const SettingsFileState& state = State();
    if (!state.snapshotValid || state.snapshot.SectionCount() != current.SectionCount())
        return false;
    for (const auto& [name, section] : current.Sections()) {
        const IniSection* saved = state.snapshot.FindSection(name);
        if (!saved || !section.Equals(*saved))
            return false;
    }
    return true;
}

// Expects a normalised name, as stored in a document, because "multiplayer" is compared exactly.
bool IsKeptSection(std::string_view name) {
    return name == "multiplayer" || IsFontSection(name);
}

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    return Files::WriteFileReplacing(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Writes the document, merged into the file's lines when the file holds sections that only the user
// writes. False when the file could not be written or re-read.
bool WriteSettingsFile(const std::filesystem::path& path, const IniDocument& current) {
    // The kept sections are copied from the file into this document because MergeIniLines drops
    // every section its new document lacks. The settings themselves never contain "multiplayer".
    IniDocument merged = current;
    IniDocument file;
    bool keptAny = false;
    if (LoadIniFile(path, file)) {
        for (const auto& [name, section] : file.Sections()) {
            if (IsKeptSection(name)) {
                merged.GetOrCreateSection(name) = section;
                keptAny = true;
            }
        }
    }
    if (!keptAny)
        return SaveIniFile(path, current);
    if (!std::filesystem::exists(path))
        return SaveIniFile(path, merged);
    // The file is read a second time, now keeping its raw lines. The document filled by this same
    // read tells the merge which keys and sections those lines already hold.
    IniReader reader(path, true);
    IniDocument lines;
    if (!reader.Read(lines))
        return false;
    const std::vector<std::string> output = MergeIniLines(true, reader.KeptLines(), merged, lines);
    return WriteBytes(path, JoinIniLines(output, reader.HadByteOrderMark()));
}

// The hook is optional; when none is set, the section is ignored.
void LoadRelayServer(const IniSection& section) {
    if (const auto load = Hooks().loadRelayServer)
        load(section);
}

} // namespace

Settings& CurrentSettings() {
    static Settings settings;
    return settings;
}

bool SettingsReady() {
    return State().ready;
}

// The order of these calls is the order of the sections in a newly written file.
IniDocument BuildSettingsDocument() {
    IniDocument document;
    document.GetOrCreateSection("video") = WriteVideoSection();
    document.GetOrCreateSection("sound") = WriteSoundSection();
    document.GetOrCreateSection("input") = WriteInputSection();
    document.GetOrCreateSection("game") = WriteGameSection();
    return document;
}

// A section missing from the document reaches its reader as an empty one, so every reader runs on
// each call.
void ApplySettingsDocument(const IniDocument& document) {
    ReadVideoSection(document.GetSection("video"));
    ReadSoundSection(document.GetSection("sound"));
    ReadInputSection(document.GetSection("input"));
    ReadGameSection(document.GetSection("game"));
    LoadRelayServer(document.GetSection("multiplayer"));
    ReadFontSections(document);
}

bool SaveSettings() {
    SettingsFileState& state = State();
    if (!state.ready)
        return false;
    // Path handling and allocation may throw; the catch turns that into a logged false for the
    // caller.
    try {
        const std::filesystem::path path = Files::ResolvePath(SettingsFileName);
        const IniDocument current = BuildSettingsDocument();
        // Nothing to write only while the file still holds what was last loaded or saved; a file that
        // went away since is written again.
        std::error_code ignored;
        if (MatchesSnapshot(current) && std::filesystem::is_regular_file(path, ignored))
            return true;
        if (!WriteSettingsFile(path, current)) {
            Log::ErrorFormatted("configuration: unable to save '%s'", path.string().c_str());
            return false;
        }
        // Updated only after a successful write. After a failure the old snapshot no longer
        // matches the changed values, so the next save does not return early.
        state.snapshot = current;
        state.snapshotValid = true;
        return true;
    } catch (const std::exception& error) {
        Log::ErrorFormatted("configuration: unable to save settings.ini: %s", error.what());
        return false;
    }
}

bool LoadSettings() {
    SettingsFileState& state = State();
    // The hook receives an empty section before the file is examined, so it has been called even
    // on the paths below that never reach ApplySettingsDocument.
    LoadRelayServer(IniSection());
    const std::filesystem::path path = Files::ResolvePath(SettingsFileName);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // This test must come before the one on the error code, because a missing file may set that
    // code as well.
    if (status.type() == std::filesystem::file_type::not_found) {
        // SaveSettings refuses to work until ready is set, so it is set first and taken back if
        // the file could not be created.
        state.ready = true;
        if (!SaveSettings()) {
            state.ready = false;
            return false;
        }
        Log::InfoFormatted("configuration: created default settings at '%s'", path.string().c_str());
        return true;
    }
    if (error) {
        Log::ErrorFormatted2("configuration: unable to inspect '%s': %s", path.string().c_str(),
                             error.message().c_str());
        return false;
    }
    IniDocument document;
    if (LoadIniFile(path, document)) {
        ApplySettingsDocument(document);
        // The snapshot is built from the values now in force, not copied from the file. It
        // therefore has the same form as what SaveSettings compares it with, and differences in
        // the file's spelling or extra sections do not cause a write by themselves.
        state.snapshot = BuildSettingsDocument();
        state.snapshotValid = true;
        state.ready = true;
        Log::InfoFormatted("configuration: loaded settings from '%s'", path.string().c_str());
        return true;
    }
    Log::ErrorFormatted("configuration: failed to read '%s'; replacing it with defaults",
                        path.string().c_str());
    // Nothing from the unreadable file was applied, so the values written are those already in
    // memory. As above, ready has to be set for the save to run.
    state.ready = true;
    const bool saved = SaveSettings();
    if (!saved)
        state.ready = false;
    return saved;
}

// The steps run in order and the first failure ends the start-up, so "settings.ini" is neither
// read nor created unless the video configuration and the menu texts, where a hook loads them,
// have succeeded.
bool InitializeSettings() {
    try {
        if (!InitializeVideoConfiguration())
            return false;
        const auto loadMenuTexts = Hooks().loadMenuTexts;
        if (loadMenuTexts && !loadMenuTexts(Files::ResolvePath("VURData.bf")))
            return false;
        return LoadSettings();
    } catch (const std::exception& error) {
        Log::ErrorFormatted("configuration: failed to initialize settings: %s", error.what());
        return false;
    }
}

// Saves nothing: changes not yet written must go through SaveSettings before this call, since it
// returns false afterwards until settings are loaded again. The values in CurrentSettings stay as
// they are.
void ShutdownSettings() {
    SettingsFileState& state = State();
    state.ready = false;
    state.snapshot.Clear();
    state.snapshotValid = false;
    Displays().clear();
    if (const auto clear = Hooks().clearMenuTexts)
        clear();
}

} // namespace Engine::Config
