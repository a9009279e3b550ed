/*
 * Times chariot races, keeps the last and best time of each in "ChariotRaces.dat", and checks the
 * main archive for race and multiplayer map content. For races the order matters:
 * InspectChariotRaces sets the availability flag, StartChariotRace arms the one shared session,
 * and FinishChariotRace reads the records, changes one entry and writes the whole file back. The
 * multiplayer part is independent and leaves its findings in two globals. Both inspections clear
 * their old results first, so a failure leaves the feature off, and both find content for game 2
 * only.
 */
#include "profiles/RaceRecords.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "core/AppState.h"
#include "core/Files.h"
#include "core/Log.h"
#include "profiles/Crc32.h"
#include "profiles/MainArchiveAccess.h"
#include "profiles/ProfileList.h"
#include "world/containers/CurrentWorld.h"

namespace Engine::Profiles {

SelectedRaceRecord SelectedRace;
bool ChariotRacesAvailable = false;
std::vector<std::string> MultiplayerMapNames;
bool MultiplayerMapsPresent = false;

namespace {

namespace fs = std::filesystem;

constexpr char RaceMagic[] = "CRTIME";
constexpr std::uint16_t RaceVersion = 2;
constexpr std::size_t RecordSize = 24;
// Six magic bytes, a two-byte version and six records put the checksum at 8 + 6 * 24 = 152. A
// change to the record size or count has to move it.
constexpr std::size_t CrcOffset = 152;
constexpr char SprintMagic[] = "ZRSPRINT";
constexpr std::size_t SprintPaddedSize = 2044;
constexpr const char* MainArchiveName = "vur3.bf";

// Built from single bytes, lowest first, so the result does not depend on the machine's byte order
// and p needs no alignment: 02 01 00 00 gives 258.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t U64(const std::uint8_t* p) {
    return U32(p) | static_cast<std::uint64_t>(U32(p + 4)) << 32;
}

// The writing counterpart of U32 and U64. Bits above the given byte count are dropped; Put(p, 258,
// 2) writes 02 01.
void Put(std::uint8_t* p, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Returns -1 for a key outside the table, so test the result before using it as an index.
int RaceIndexOfKey(std::uint32_t key) {
    for (std::size_t i = 0; i < ChariotRaceTable.size(); ++i)
        if (ChariotRaceTable[i].raceKey == key)
            return static_cast<int>(i);
    return -1;
}

void ResetSession() {
    RaceSession() = ChariotRaceSession{};
}

// A missing openDirectory hook and an Opened result without a directory both become OpenFailed.
// Callers that have ruled out the failure results can therefore use the pointer without a null
// test.
std::unique_ptr<ArchiveDirectory> OpenMainArchive(ArchiveOpenResult& result, std::string& error) {
    std::unique_ptr<ArchiveDirectory> directory;
    const MainArchiveAccess& access = ArchiveAccess();
    result = access.openDirectory
                 ? access.openDirectory(Files::ResolvePath(MainArchiveName), directory, error)
                 : ArchiveOpenResult::OpenFailed;
    if (result == ArchiveOpenResult::Opened && !directory)
        result = ArchiveOpenResult::OpenFailed;
    return directory;
}

bool IsNameCharacter(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

} // namespace

ChariotRaceSession& RaceSession() {
    static ChariotRaceSession session;
    return session;
}

// Minutes are not wrapped into hours: 83456 ms gives "01:23.456" and 6000000 ms gives
// "100:00.000".
std::string FormatRaceTime(std::uint64_t milliseconds) {
    char text[32];
    std::snprintf(
        text, sizeof text, "%02llu:%02u.%03u", static_cast<unsigned long long>(milliseconds / 60000),
        static_cast<unsigned>(milliseconds / 1000 % 60), static_cast<unsigned>(milliseconds % 1000));
    return text;
}

// A missing file is a success with empty records, a damaged one a failure; FinishChariotRace
// depends on the difference so as not to replace a file it could not read. The output is filled
// only after the last check, so a failure never hands over part of the records.
bool ReadChariotRaceRecords(const fs::path& folder, ChariotRaceRecords& out) {
    out = ChariotRaceRecords{};
    const fs::path path = folder / "ChariotRaces.dat";
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found || (status.type() == fs::file_type::none && !error))
        return true;

    // The spare byte exposes a file that is too long: it reads as ChariotRaceFileSize + 1 bytes
    // and fails the size test. That test stands first so that the others never look at bytes that
    // were not read.
    std::uint8_t bytes[ChariotRaceFileSize + 1];
    std::ifstream stream(path, std::ios::binary);
    std::size_t got = 0;
    if (stream) {
        stream.read(reinterpret_cast<char*>(bytes), sizeof bytes);
        got = static_cast<std::size_t>(stream.gcount());
    }
    const bool valid = got == ChariotRaceFileSize && std::memcmp(bytes, RaceMagic, 6) == 0 &&
                       (bytes[6] | bytes[7] << 8) == RaceVersion &&
                       U32(bytes + CrcOffset) == Saves::Crc32(bytes, CrcOffset);
    if (!valid) {
        Log::WarnFormatted("Chariot Races: unable to read records from %s", path.string().c_str());
        return false;
    }
    ChariotRaceRecords parsed;
    bool seen[3][2] = {};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::uint8_t* record = bytes + 8 + i * RecordSize;
        const int race = RaceIndexOfKey(U32(record));
        const std::uint32_t variant = U32(record + 4);
        const std::uint64_t last = U64(record + 8);
        const std::uint64_t best = U64(record + 16);
        // A time of 0 means none recorded, so last and best must be zero together. Best cannot
        // exceed last, because a finish sets last and lowers best to it when quicker; last 63500
        // with best 65000 is refused. Six records without a repeated pair also mean that all three
        // races have both variants.
        if (race < 0 || variant >= 2 || seen[race][variant] || (last == 0) != (best == 0) || best > last)
            return false;
        seen[race][variant] = true;
        parsed.times[static_cast<std::size_t>(race)][variant] = {last, best};
    }
    out = parsed;
    return true;
}

std::array<std::uint8_t, ChariotRaceFileSize> BuildChariotRaceFile(const ChariotRaceRecords& records) {
    std::array<std::uint8_t, ChariotRaceFileSize> bytes{};
    std::memcpy(bytes.data(), RaceMagic, 6);
    Put(bytes.data() + 6, RaceVersion, 2);
    std::uint8_t* record = bytes.data() + 8;
    for (std::size_t race = 0; race < ChariotRaceTable.size(); ++race) {
        for (const std::int32_t variant : ChariotRaceVariants) {
            const ChariotRaceTime& time = records.times[race][static_cast<std::size_t>(variant)];
            Put(record, ChariotRaceTable[race].raceKey, 4);
            Put(record + 4, static_cast<std::uint32_t>(variant), 4);
            Put(record + 8, time.last, 8);
            Put(record + 16, time.best, 8);
            record += RecordSize;
        }
    }
    // The checksum covers the 152 bytes before it, so it has to come after the last record is in
    // place.
    Put(bytes.data() + CrcOffset, Saves::Crc32(bytes.data(), CrcOffset), 4);
    return bytes;
}

void FinishChariotRace() {
    ChariotRaceSession& session = RaceSession();
    // Only a race whose result waits is recorded, and only once.
    if (session.state != 1)
        return;
    // Set before the work begins, so a save that fails below is not tried again for this race.
    session.state = 2;
    // A course or slot outside the table names no record: writing it would overwrite another race's.
    if (session.raceIndex >= ChariotRaceTable.size() || (session.variant != 0 && session.variant != 1)) {
        Log::ErrorFormatted("Chariot Races: no record for course %llu slot %d; nothing was saved",
                            static_cast<unsigned long long>(session.raceIndex), session.variant);
        return;
    }
    // Cuts to whole milliseconds: 63500999 microseconds become 63500. Anything under 1000
    // microseconds becomes 0, the file's mark for no time, and is not saved.
    const std::uint64_t t = session.elapsedMicros / 1000;
    const std::size_t race = session.raceIndex;
    const auto variant = static_cast<std::size_t>(session.variant);
    const std::string name(ChariotRaceTable[race].name);
    Log::InfoFormatted("Chariot Races: finished %s in %s", name.c_str(), FormatRaceTime(t).c_str());
    if (t == 0)
        return;
    ChariotRaceRecords records;
    if (!ReadChariotRaceRecords(session.recordsFolder, records)) {
        Log::Error("Chariot Races: existing records were left unchanged");
        return;
    }
    ChariotRaceTime& time = records.times[race][variant];
    time.last = t;
    std::optional<std::uint64_t> result;
    // A first time gives the result 0 and a better one the gain: best 65000 and t 63500 give 1500.
    // An equal or slower time changes only last and leaves the result empty.
    if (time.best == 0 || t < time.best) {
        result = time.best == 0 ? 0 : time.best - t;
        time.best = t;
    }
    const fs::path path = session.recordsFolder / "ChariotRaces.dat";
    if (!Files::WriteFileReplacing(path, BuildChariotRaceFile(records))) {
        Log::ErrorFormatted("Chariot Races: unable to save records to %s", path.string().c_str());
        return;
    }
    // Handed over only after the file was replaced, so no improvement is reported that was not
    // stored.
    session.result = result;
}

// False means the archive could not be inspected. Another game, or an archive without the race
// content, is a success with the flag off.
bool InspectChariotRaces() {
    ResetSession();
    SelectedRace = SelectedRaceRecord{};
    ChariotRacesAvailable = false;
    if (Core::CurrentGame() != 2)
        return true;
    ArchiveOpenResult opened;
    std::string error;
    const std::unique_ptr<ArchiveDirectory> directory = OpenMainArchive(opened, error);
    if (opened == ArchiveOpenResult::OpenFailed) {
        Log::ErrorFormatted("Unable to inspect %s for Chariot Races", MainArchiveName);
        return false;
    }
    if (opened == ArchiveOpenResult::DirectoryFailed) {
        Log::ErrorFormatted2("Unable to inspect %s for Chariot Races: %s", MainArchiveName, error.c_str());
        return false;
    }
    // All three keys must be present; with two of them the races stay unavailable.
    ChariotRacesAvailable = !directory->Empty() && directory->Contains(0xFF07F677) &&
                            directory->Contains(0xFF010D51) && directory->Contains(0xFF020D8E);
    return true;
}

// Expects the magic, the word 2, a count, and four bytes per name: three characters from 0-9 and
// a-z, then a zero. One bad name rejects the whole table.
std::optional<std::vector<std::string>> ParseSprintMapTable(const std::vector<std::uint8_t>& content) {
    if (content.size() < 16 || std::memcmp(content.data(), SprintMagic, 8) != 0 ||
        U32(content.data() + 8) != 2)
        return std::nullopt;
    const std::uint32_t count = U32(content.data() + 12);
    if (count < 1 || count > 256)
        return std::nullopt;
    // Three names use 16 + 4 * 3 = 28 bytes, so the content must be 28 or 2044 bytes long, with
    // zeros after the names. The highest count, 256, needs 1040 and fits the padded size.
    const std::size_t used = 16 + 4 * static_cast<std::size_t>(count);
    if (content.size() != used && content.size() != SprintPaddedSize)
        return std::nullopt;
    if (used > content.size())
        return std::nullopt;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* name = content.data() + 16 + 4 * i;
        if (name[3] != 0 || !IsNameCharacter(name[0]) || !IsNameCharacter(name[1]) ||
            !IsNameCharacter(name[2]))
            return std::nullopt;
        names.emplace_back(reinterpret_cast<const char*>(name), 3);
    }
    for (std::size_t i = used; i < content.size(); ++i)
        if (content[i] != 0)
            return std::nullopt;
    return names;
}

bool InspectMultiplayerMaps() {
    MultiplayerMapsPresent = false;
    MultiplayerMapNames.clear();
    if (Core::CurrentGame() != 2)
        return true;
    ArchiveOpenResult opened;
    std::string error;
    const std::unique_ptr<ArchiveDirectory> directory = OpenMainArchive(opened, error);
    if (opened != ArchiveOpenResult::Opened) {
        if (opened == ArchiveOpenResult::OpenFailed)
            error.clear();
        Log::ErrorFormatted("Unable to inspect Multiplayer Maps content: %s", error.c_str());
        return false;
    }
    if (!directory->Contains(SprintMapTableKey))
        return true;
    // Set before the table is read, so an entry that cannot be read or parsed still counts as
    // present, with an empty name list and a true result.
    MultiplayerMapsPresent = true;

    const std::optional<StoredArchiveEntry> entry = directory->ReadStored(SprintMapTableKey, 4096);
    // At least 16 stored bytes keep the header comparison and the size() - 4 below in bounds.
    if (!entry || entry->sizeWord < 16 || entry->sizeWord > 4096 || entry->bytes.size() != entry->sizeWord)
        return true;
    const std::vector<std::uint8_t>& stored = entry->bytes;
    std::vector<std::uint8_t> content;
    const bool raw = std::memcmp(stored.data(), SprintMagic, 8) == 0 && U32(stored.data() + 8) == 2;
    // An entry that starts with the plain table header is used as stored. Anything else goes to
    // the block-chain decoder, and output above 2044 bytes is refused.
    if (raw) {
        content = stored;
    } else {
        const MainArchiveAccess& access = ArchiveAccess();
        if (!access.decodeBlockChain)
            return true;
        const std::span<const std::uint8_t> chain(stored.data(), stored.size() - 4);
        std::optional<std::vector<std::uint8_t>> decoded = access.decodeBlockChain(chain, SprintPaddedSize);
        if (!decoded || decoded->size() > SprintPaddedSize)
            return true;
        content = std::move(*decoded);
    }
    if (std::optional<std::vector<std::string>> names = ParseSprintMapTable(content))
        MultiplayerMapNames = std::move(*names);
    return true;
}

// The reset comes first, so in a world that is no race the session stays idle and
// FinishChariotRace returns at once.
void StartChariotRace() {
    ResetSession();
    ChariotRaceSession& session = RaceSession();
    if (!ChariotRacesAvailable || Core::CurrentGame() != 2)
        return;
    const std::uint32_t key = World::CurrentWorldKey();
    const int race = RaceIndexOfKey(key);
    if (race < 0)
        return;
    session.raceIndex = static_cast<std::uint64_t>(race);
    // The menu's variant counts only when it was chosen for this very race; otherwise variant 0 is
    // recorded. The test against 0 keeps a zero key from matching an unset selection.
    session.variant = (key != 0 && key == SelectedRace.raceKey) ? SelectedRace.variant : 0;
    // The folder is fixed at the start, so the time goes to the profile active now even if another
    // is activated before the finish.
    session.recordsFolder = IsProfileActive() ? ActiveProfileFolder() : Files::ResolvePath("");
    session.state = 1;
    session.counting = true;
    const std::string name(ChariotRaceTable[static_cast<std::size_t>(race)].name);
    Log::InfoFormatted("Chariot Races: started %s", name.c_str());
}

} // namespace Engine::Profiles
