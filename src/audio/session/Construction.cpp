/*
 * Builds and tears down the one audio session and holds helpers that other session code shares.
 * InitializeGameAudio starts the wind registry and category volumes, then calls Initialize, which
 * reads the sound archives, lists the voice packs, decodes the project and creates the catalog
 * and, last, the scheduler. Usable() returns the session only while the scheduler exists, so other
 * code treats a half-built session as absent. A failed Initialize leaves its partial record in
 * place, and Destroy has to remove it before another attempt.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "ai/machine/ValueTypes.h"
#include "audio/streaming/Reader.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/ScratchPool.h"
#include "core/strings/TextCase.h"
#include "text/TextLanguages.h"
#include "world/components/wind/Wind.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

namespace Engine::Audio {
namespace SessionDetail {

// The function-local static is built on first use, so it does not depend on the order in which
// source files are initialised. It owns the session; pointers handed out by Usable() become
// invalid in Destroy.
std::unique_ptr<Record>& Global() {
    static std::unique_ptr<Record> session;
    return session;
}

Record* Usable() {
    Record* session = Global().get();
    return session && session->scheduler ? session : nullptr;
}

// The third game has a fourth category; the other games have three.
std::size_t CategoryCount() {
    return Core::CurrentGame() == 2 ? 4 : 3;
}

// Blocks the calling thread, polling about once a millisecond, and returns false once the limit
// has passed. The condition is tested before the clock, so one that already holds returns true
// even with a limit of 0. afterSleep may be empty.
bool WaitWithWarnings(const std::function<bool()>& done, const std::function<void()>& afterSleep,
                      const std::string& what) {
    // Copied once, so a change to Waits() during the wait does not affect it.
    const Session::WaitLimits limits = Session::Waits();
    const auto start = std::chrono::steady_clock::now();
    double nextWarning = limits.warnEverySeconds;
    while (!done()) {
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waited >= limits.limitSeconds)
            return false;
        if (waited >= nextWarning) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", waited);
            Log::WarnFormatted2("Audio: still waiting for %s after %s s", what.c_str(), seconds);
            // Counts on from the planned time and not from now, so late polls do not add up: with
            // a step of 5, warnings fall due at 5, 10 and 15 seconds.
            nextWarning += limits.warnEverySeconds;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (afterSleep)
            afterSleep();
    }
    return true;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = Text::FoldAsciiCase(c);
    return text;
}

// Only differences between two results mean anything; the steady clock is not moved by changes to
// the system time.
std::int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace SessionDetail

namespace {

using SessionDetail::Record;

// One archive that may hold voices. An empty packName marks the game's own archive, and
// DiscoverVoicePacks picks ids and display names by that.
struct VoiceSource {
    std::shared_ptr<const Assets::Archive> archive;
    std::string packName;
    std::filesystem::path packFolder;
};

// The game folder's "Sound/<name>" pair.
bool ReadGameArchive(std::string_view name, std::shared_ptr<const Assets::Archive>& out, std::string& error) {
    const std::string base = "Sound/" + std::string(name);
    auto archive = std::make_shared<Assets::Archive>();
    if (!Assets::ReadArchiveIndex(*archive, Files::ResolvePath(base + ".FAT"),
                                  Files::ResolvePath(base + ".BIG"), error))
        return false;
    // Set only on success, so a failed read leaves the caller's pointer as it was.
    out = std::move(archive);
    return true;
}

// One source per language pack whose "Sound/SoundLocal" pair reads; a pack without the pair is skipped
// silently, one whose index does not read with a warning.
void AddLanguagePackSources(std::vector<VoiceSource>& sources) {
    for (const Text::LanguagePack& pack : Text::ListLanguagePacks()) {
        const std::filesystem::path fat = Text::ResolvePathIgnoringCase(pack.folder, "Sound/SoundLocal.FAT");
        const std::filesystem::path big = Text::ResolvePathIgnoringCase(pack.folder, "Sound/SoundLocal.BIG");
        if (fat.empty() || big.empty())
            continue;
        auto archive = std::make_shared<Assets::Archive>();
        std::string error;
        if (!Assets::ReadArchiveIndex(*archive, fat, big, error)) {
            Log::WarnFormatted2("Audio: language pack %s skipped: %s", pack.name.c_str(), error.c_str());
            continue;
        }
        sources.push_back({std::move(archive), pack.name, pack.folder});
    }
}

// Reads the whole extent through the stream reader, waiting at most the wait limit and warning while it
// waits; empty when the read did not complete.
std::optional<std::vector<std::uint8_t>> ReadWhole(const Assets::Extent& extent, const char* what) {
    if (extent.resident) {
        const auto& bytes = *extent.resident;
        // The size is compared with what is left after the offset, because a sum of the two could
        // wrap. With 100 bytes and offset 90, a size of 10 passes and 11 fails. The first test
        // keeps the subtraction from going below zero.
        if (extent.offset > bytes.size() || extent.size > bytes.size() - extent.offset)
            return std::nullopt;
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(extent.offset);
        return std::vector<std::uint8_t>(begin, begin + extent.size);
    }
    if (!extent.file)
        return std::nullopt;
    const std::shared_ptr<Streaming::Request> read =
        Streaming::QueueRead(extent.file, extent.offset, extent.size);
    if (!SessionDetail::WaitWithWarnings([&] { return read->Done(); }, {}, what))
        return std::nullopt;
    // Done() only says that the request has ended; the state tells whether the bytes are there.
    if (read->State() != Streaming::RequestState::Completed)
        return std::nullopt;
    return read->bytes;
}

// The distinct folders "sound/<folder>/..." of the archive, in byte order.
std::set<std::string> VoiceFolders(const Assets::Archive& archive) {
    std::set<std::string> folders;
    for (const auto& [name, extent] : archive.Entries()) {
        // Takes the part between the first two slashes: "sound/english/x" gives "english".
        // "sound/x" has no second slash and "sound//x" has an empty folder, so both are skipped.
        // The prefix must match in case.
        const std::size_t first = name.find('/');
        if (first == std::string::npos || name.compare(0, first, "sound") != 0)
            continue;
        const std::size_t second = name.find('/', first + 1);
        if (second == std::string::npos || second == first + 1)
            continue;
        folders.insert(name.substr(first + 1, second - first - 1));
    }
    return folders;
}

// The game folder's pack named after its own text language takes that language's display name.
std::optional<std::string> OwnLanguageName(const std::string& folder) {
    // The position in this table has to equal the language's ordinal: a folder "french" matches
    // only while the installed text language has ordinal 1.
    static constexpr std::string_view Names[] = {"ENGLISH", "FRENCH", "SPANISH", "ITALIAN", "GERMAN"};
    const std::vector<Text::TextLanguage>& languages = Text::TextLanguages();
    const std::size_t own = Text::InstalledTextLanguageIndex();
    if (own >= languages.size())
        return std::nullopt;
    const Text::TextLanguage& language = languages[own];
    for (std::size_t i = 0; i < std::size(Names); ++i)
        if (Text::EqualsIgnoringCase(folder, Names[i]) && static_cast<int>(i) == language.ordinal)
            return language.displayName;
    return std::nullopt;
}

// Makes one voice pack for each folder of each source. voicePacks and voicePackArchive grow
// together, so the same index leads from a pack to its archive. The number stored is a position in
// voiceArchives, which Initialize fills in the order of sources.
void DiscoverVoicePacks(Record& session, const std::vector<VoiceSource>& sources) {
    for (std::size_t e = 0; e < sources.size(); ++e) {
        const VoiceSource& source = sources[e];
        const std::set<std::string> folders = VoiceFolders(*source.archive);
        for (const std::string& folder : folders) {
            Session::VoicePack pack;
            std::string capitalised = folder;
            if (!capitalised.empty() && capitalised[0] >= 'a' && capitalised[0] <= 'z')
                capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
            pack.displayName = capitalised;
            if (!source.packName.empty()) {
                // With a single folder the pack's name is enough; with several, the folder is
                // added to tell them apart.
                pack.displayName = folders.size() < 2 ? source.packName : source.packName + " " + capitalised;
            } else if (std::optional<std::string> own = OwnLanguageName(folder)) {
                pack.displayName = *own;
            }
            // The game's folder "english" gets the id "soundlocal/english"; in a language pack
            // named "Extra" it gets "extra/english". Only the pack name is lowered, the folder
            // keeps its case.
            pack.id = (source.packName.empty() ? std::string("soundlocal")
                                               : SessionDetail::LowerAscii(source.packName)) +
                      "/" + folder;
            pack.folder = folder;
            pack.packFolder = source.packFolder;
            session.voicePacks.push_back(std::move(pack));
            session.voicePackArchive.push_back(e);
        }
    }
}

bool Fail(std::string& error, const char* message) {
    error = message;
    return false;
}

} // namespace

// Returned by reference, so a caller can change the limits for later waits.
Session::WaitLimits& Session::Waits() {
    static WaitLimits limits;
    return limits;
}

bool Session::HasScheduler() {
    return SessionDetail::Usable() != nullptr;
}

// Also true for a session whose Initialize stopped part way, unlike HasScheduler().
bool Session::Exists() {
    return SessionDetail::Global() != nullptr;
}

bool Session::IsReady() {
    return HasScheduler();
}

// Each stage needs the one before: the archives lead to the files, the files to the project, and
// the project to the catalog and scheduler. On false, error holds the reason.
bool Session::Initialize(std::string& error) {
    error.clear();
    std::unique_ptr<Record>& global = SessionDetail::Global();
    if (global)
        return Fail(error, "Audio game session is already initialized");
    global = std::make_unique<Record>();
    Record& session = *global;
    session.lastUpdate = SessionDetail::SteadyNanos();

    std::shared_ptr<const Assets::Archive> soundLocal;
    if (!ReadGameArchive("Sound", session.soundArchive, error) ||
        !ReadGameArchive("SoundLocal", soundLocal, error))
        return false;
    // The game's own archive goes first with an empty name and folder, which makes it index 0 of
    // voiceArchives.
    std::vector<VoiceSource> sources{{soundLocal, {}, {}}};
    AddLanguagePackSources(sources);
    for (const VoiceSource& source : sources)
        session.voiceArchives.push_back(source.archive);
    DiscoverVoicePacks(session, sources);
    session.files = SessionDetail::MakeFiles();

    const std::optional<Assets::Extent> extent = session.files->Resolve("sound/gamesnd.sp0");
    if (!extent)
        return Fail(error, "Audio project sound/gamesnd.sp0 is missing");
    auto project = std::make_shared<Vusk::Project>();
    const std::optional<std::vector<std::uint8_t>> bytes = ReadWhole(*extent, "sound/gamesnd.sp0");
    if (!bytes || !Vusk::DecodeProject(*bytes, *project))
        return Fail(error, "Cannot decode audio project sound/gamesnd.sp0");
    // A successful decode does not prove that the project belongs to the selected game, so its
    // format index is compared as well.
    if (static_cast<int>(project->formatIndex) != Core::CurrentGame())
        return Fail(error, "Audio project format does not match the selected game");
    session.project = project;
    session.catalog = std::make_unique<Assets::Catalog>(session.files, session.project,
                                                        Assets::FileLocations{VoiceFolder(), "sound", {}});
    for (const Vusk::BankSet& set : session.project->bankSets)
        session.bankSets.push_back(set.name);
    // Has to stay the last thing created, since its presence is what makes Usable() return the
    // session.
    session.scheduler =
        std::make_unique<Requests::Scheduler>(session.project, SessionDetail::MakeSchedulerCallbacks());
    Requests::Scheduler::SetCurrent(session.scheduler.get());
    return true;
}

bool Session::InitializeGameAudio() {
    Core::AppState& app = Core::App();
    Core::EnsureScratchPool();
    SetApplicationActive(true);
    // The wind registry, the category levels, the listener binding and the session: from here on the
    // teardown takes each down, also when a later part of the start fails.
    FX::Wind::Init();
    app.windStateReady = true;
    app.audioSessionReady = true;
    if (!CreateCategoryVolumes())
        return false;
    std::string error;
    if (!Initialize(error)) {
        Log::ErrorFormatted("Audio project initialization failed: %s", error.c_str());
        return false;
    }
    ListenerBinding& binding = ListenerBinding::Current();
    // A binding that is already initialised keeps its tokens; otherwise both start from the same
    // slot value.
    if (!binding.initialised) {
        binding.positionToken = binding.orientationToken = AI::Designated.slot[0];
        binding.initialised = 1;
    }
    ApplyVolumes();
    AttachmentPoints().fill(AttachmentPoint{});
    // Set before the tables are created, so it is true even when CreateGameSoundTables() returns
    // false.
    app.gameSoundReady = true;
    return CreateGameSoundTables();
}

// Works for a complete session, a half-built one or none; the listener binding and category
// volumes are reset in each case.
void Session::Destroy() {
    std::unique_ptr<Record>& global = SessionDetail::Global();
    if (global && global->scheduler) {
        // The current pointer is a raw one, so it is cleared before the scheduler is freed. A
        // different current scheduler is left alone.
        if (Requests::Scheduler::Current() == global->scheduler.get())
            Requests::Scheduler::SetCurrent(nullptr);
        // Released ahead of the record, so the project and catalog still exist while the scheduler
        // is destroyed.
        global->scheduler.reset();
    }
    global.reset();
    ListenerBinding::Current() = ListenerBinding{};
    DestroyCategoryVolumes();
}

} // namespace Engine::Audio
