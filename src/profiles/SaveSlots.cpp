/*
 * Moves game state between the running world and save files through one shared payload buffer.
 * Saving takes two calls: CaptureSaveState fills the buffer with script variables and world
 * records, then WriteSaveSlot adds the leading words, the checksum and the header and writes the
 * file. Loading mirrors this: LoadSaveSlot fills the buffer from a file and ApplyLoadedSave
 * spreads it over the world. SaveStage says what the buffer holds and guards the order of the
 * calls. Outcomes are reported through SaveStatus and SlotResults, where 1 means done and 2
 * failed, not through return values.
 */
#include "profiles/SaveSlots.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/hooks/ScriptHooks.h"
#include "ai/instances/Instance.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/NativeState.h"
#include "core/AppState.h"
#include "core/Files.h"
#include "core/LittleEndian.h"
#include "core/Log.h"
#include "menus/Unlocks.h"
#include "profiles/Crc32.h"
#include "profiles/PlayTime.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileList.h"
#include "profiles/SaveFiles.h"
#include "world/containers/WorldSession.h"
#include "world/persistent/PersistentState.h"
#include "world/persistent/PersistentStateTable.h"

namespace Engine::Saves {

// 0 when the buffer holds nothing usable, 1 after a capture, 2 after a load. Writing demands 1 and
// applying demands 2.
std::int32_t SaveStage = 0;
// 0 after success. Writing sets 1 on entry and 2 for a read-only target; loading sets 3 on entry
// and 4 for an invalid file. The entry value stays when the call fails early.
std::int32_t SaveStatus = 0;
SlotResultCells SlotResults;
// The location of the save last written or loaded, in the numbering of SaveLocation; -1 when none
// is known.
std::int32_t CurrentLocationIndex = -1;

// A checkpoint's position here is its index and feeds the location stored in game 0 headers, so
// inserting or reordering entries changes what existing saves mean. The values are not strictly
// ascending (223 stands before 222), so a binary search would not work.
const std::array<std::uint16_t, 42> CheckpointTable = {
    0,   11,  111, 112, 121, 131, 141, 151, 211, 212, 213, 221, 223, 222, 241, 242, 243, 244, 251, 252, 253,
    261, 312, 321, 322, 331, 341, 351, 352, 511, 513, 611, 614, 621, 721, 731, 761, 811, 812, 813, 814, 821};

namespace {

namespace fs = std::filesystem;

// These limits are in bytes, like the counts in the payload: 48000 is 4000 records of 12, 3600 is
// 100 records of 36, and 36000 is 1000 records of 36.
constexpr std::size_t Count12Limit = 48000;
constexpr std::size_t Count36Limit = 3600;
constexpr std::size_t Game0Table = 36000;

// Capture and load share this one buffer, so a successful load overwrites a captured state.
std::array<std::uint8_t, Profiles::LargestSavePayload>& Buffer() {
    static std::array<std::uint8_t, Profiles::LargestSavePayload> buffer{};
    return buffer;
}

std::uint32_t GetU32(std::size_t offset) {
    return LoadU32(Buffer().data() + offset);
}

void PutU32(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        Buffer()[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Where the saved AI variables live in the payload.
struct VariableArea {
    // Payload offsets; begin is included, end is not.
    std::size_t begin;
    std::size_t end;
};

// The area starts after four fixed words and the progress words; with 10 progress words that is 16
// + 40 = 56. It ends before the byte counts that precede the world records: one word in game 0,
// two in the others. Despite its name, countWords is a number of bytes.
VariableArea AreaOf(const Profiles::ProfileLayout& layout) {
    const std::size_t begin = 16 + 4 * static_cast<std::size_t>(layout.progressWordCount);
    const std::size_t countWords = Core::CurrentGame() == 0 ? 4 : 8;
    return {begin, static_cast<std::size_t>(layout.worldStateOffset) - countWords};
}

// One saved variable: its bytes in the instance's block and in the payload.
struct VariableCopy {
    std::size_t instanceOffset;
    std::size_t payloadOffset;
    std::size_t size;
};

// Walks the model's saved variables and checks every one against the instance's block and the save
// area before anything is copied.
std::vector<VariableCopy> PlanVariables(const AI::Instance& instance, const VariableArea& area) {
    std::vector<VariableCopy> plan;
    // Without a model or variable set there is nothing to copy, which is not an error; the save
    // then carries zeros in this area.
    if (instance.model == nullptr || instance.model->variableSet == nullptr)
        return plan;
    std::size_t at = area.begin;
    for (const AI::VariableDescriptor& variable : instance.model->variableSet->descriptors) {
        if ((variable.flags & AI::SavedVariableFlag) == 0)
            continue;
        if (variable.type >= AI::TypeCount)
            throw std::runtime_error("Invalid saved AI variable type");
        // The upper 16 bits of a type's table entry are its element size, read as signed so that a
        // negative one can be refused.
        const std::int16_t elementSize = static_cast<std::int16_t>(AI::TypeTable[variable.type] >> 16);
        if (elementSize < 0)
            throw std::runtime_error("Invalid saved AI variable size");
        // The low 30 bits of countWord are the number of elements, the top two bits a number of
        // extra 4-byte words. With 4-byte elements, 0x40000003 gives 3 * 4 + 1 * 4 = 16 bytes.
        const std::uint64_t size =
            static_cast<std::uint64_t>(elementSize) * (variable.countWord & 0x3FFFFFFFu) +
            4u * (variable.countWord >> 30);
        const std::uint64_t blockSize = instance.liveVariables.size();
        // The offset is compared first so that the subtraction after it cannot wrap. Each accepted
        // size fits in the rest of the area, so at does not pass area.end either.
        if (variable.offset > blockSize || size > blockSize - variable.offset || size > area.end - at)
            throw std::runtime_error("Saved AI variables exceed instance or save storage");
        // Variables are packed in descriptor order with no names or padding. A save therefore fits
        // only a model whose saved variables have the same order and sizes.
        plan.push_back({variable.offset, at, static_cast<std::size_t>(size)});
        at += static_cast<std::size_t>(size);
    }
    return plan;
}

// The names "Save<n>.SAV" of any letter case already present, so that a new save never shares a
// number with another file.
std::set<std::int32_t> TakenOrdinals(const fs::path& folder) {
    // Goes by names alone, so a damaged save or one of another layout still keeps its number. A
    // scan error ends the search quietly with the numbers found so far.
    std::set<std::int32_t> taken;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error))
        if (const std::optional<std::int32_t> ordinal = SaveOrdinalOfName(it->path().filename().string()))
            taken.insert(*ordinal);
    return taken;
}

std::optional<fs::path> NewSavePath(const fs::path& folder) {
    const std::set<std::int32_t> taken = TakenOrdinals(folder);
    // Takes the lowest free number: with 0, 1 and 3 present the new save is 2. The counter is 64
    // bits wide because a 32-bit one would overflow on passing the last ordinal.
    for (std::int64_t n = 0; n <= 0x7FFFFFFF; ++n) {
        const auto ordinal = static_cast<std::int32_t>(n);
        if (taken.count(ordinal) != 0)
            continue;
        const fs::path candidate = folder / SaveFileName(ordinal);
        std::error_code error;
        // Looks at the link itself, so a link whose target is missing still counts as occupying
        // the name.
        const fs::file_status status = fs::symlink_status(candidate, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            Log::ErrorFormatted2("save archive: unable to inspect '%s': %s", candidate.string().c_str(),
                                 error.message().c_str());
            // The name is returned even though it could not be inspected; the write that follows
            // decides the outcome.
            return candidate;
        }
        if (error || !fs::exists(status))
            return candidate;
    }
    return std::nullopt;
}

// True only when owner, group and others all lack write permission. A missing file, or one whose
// status cannot be read, counts as writable, which lets new saves through.
bool IsReadOnlyFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status))
        return false;
    constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (status.permissions() & anyWrite) == fs::perms::none;
}

// On failure the time fields keep their zeros and the save goes on. Years count from 1900 and
// months from 0 in std::tm, hence the additions; nanoseconds are cut down to whole milliseconds.
void FillLocalTime(SaveHeader& header) {
    timespec now{};
    std::tm local{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr) {
        Log::Error("save archive: unable to resolve the current local time");
        return;
    }
    header.time[0] = static_cast<std::uint16_t>(local.tm_year + 1900);
    header.time[1] = static_cast<std::uint16_t>(local.tm_mon + 1);
    header.time[2] = static_cast<std::uint16_t>(local.tm_wday);
    header.time[3] = static_cast<std::uint16_t>(local.tm_mday);
    header.time[4] = static_cast<std::uint16_t>(local.tm_hour);
    header.time[5] = static_cast<std::uint16_t>(local.tm_min);
    header.time[6] = static_cast<std::uint16_t>(local.tm_sec);
    header.time[7] = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
}

} // namespace

std::span<std::uint8_t, Profiles::LargestSavePayload> SaveBuffer() {
    return Buffer();
}

// Buffer and SlotResults keep their content; stage 0 is enough to block both writing and applying.
void ResetSaveState() {
    SaveStage = 0;
    SaveStatus = 0;
    CurrentLocationIndex = -1;
}

int CheckpointIndex(std::int32_t code) {
    // Only the low 12 bits are compared: 0x106F becomes 0x06F = 111, which is index 2.
    const std::uint32_t low = static_cast<std::uint32_t>(code) & 0xFFF;
    for (std::size_t i = 0; i < CheckpointTable.size(); ++i)
        if (CheckpointTable[i] == low)
            return static_cast<int>(i);
    return -1;
}

std::int32_t SaveLocation(std::int32_t b) {
    if (Core::CurrentGame() == 0) {
        const int index = CheckpointIndex(b);
        if (index < 0)
            return 0;
        // Indexes from 2 on move up by one, so location 2 is not produced: code 11 gives 1, code
        // 111 gives 3. An unknown code gives 0, the same as code 0.
        return index < 2 ? index : index + 1;
    }
    // Only the low six bits count here; 0 or a value above the layout's limit gives -1.
    const std::int32_t location = b & 63;
    const auto limit = static_cast<std::int32_t>(Profiles::CurrentLayout().saveLocationLimit);
    return (location >= 1 && location <= limit) ? location : -1;
}

void CaptureSaveState() {
    // Dropped to 0 first, so a missing instance or an exception from PlanVariables cannot leave an
    // older capture marked as ready.
    SaveStage = 0;
    // Bytes that no field covers must be zero, or remains of an earlier load would enter the file
    // and its checksum.
    Buffer().fill(0);
    AI::Instance* instance = World::Session().worldScriptInstance;
    if (instance == nullptr)
        return;
    const Profiles::ProfileLayout& layout = Profiles::CurrentLayout();
    for (const VariableCopy& copy : PlanVariables(*instance, AreaOf(layout)))
        std::memcpy(Buffer().data() + copy.payloadOffset,
                    instance->liveVariables.data() + copy.instanceOffset, copy.size);

    const World::PersistentState::SaveTable& table = World::PersistentState::Table();
    const std::size_t offset = static_cast<std::size_t>(layout.worldStateOffset);
    if (Core::CurrentGame() == 0) {
        // Counts are stored as byte sizes: 5 records become 180. The whole table is copied
        // whatever the count, so the payload size stays fixed.
        PutU32(216, static_cast<std::uint32_t>(table.count36 * 36));
        std::memcpy(Buffer().data() + 220, table.records.data(), Game0Table);
    } else {
        PutU32(offset - 8, static_cast<std::uint32_t>(table.count12 * 12));
        PutU32(offset - 4, static_cast<std::uint32_t>(table.count36 * 36));
        std::memcpy(Buffer().data() + offset, table.records.data(), World::PersistentState::TableBytes);
    }
    SaveStage = 1;
}

void WriteSaveSlot(std::int32_t a, std::int32_t b, std::int32_t c) {
    // Set to failure up front, so that the early returns need only report their result.
    SaveStatus = 1;
    if (!Profiles::IsProfileActive() || SaveStage != 1) {
        Log::Error("save: no active profile or prepared game state");
        SlotResults.save = 2;
        return;
    }
    const Profiles::ProfileLayout& layout = Profiles::CurrentLayout();
    const int game = Core::CurrentGame();
    const std::uint32_t playSeconds = CurrentPlaySeconds();

    const auto ub = static_cast<std::uint32_t>(b);
    std::uint32_t word0 = ub;
    // Bits 0 to 5 hold b and the bits above them the stage, which ApplyLoadedSave reads back:
    // stage 5 with b 3 gives 5 * 64 + 3 = 323. Game 2 puts b in both places, so its stage after
    // loading is b. For this split b has to stay below 64.
    if (game == 1)
        word0 = static_cast<std::uint32_t>(AI::Natives::StageValue) << 6 | ub;
    else if (game == 2)
        word0 = ub << 6 | ub;
    PutU32(0, word0);
    PutU32(4, playSeconds);
    PutU32(8, static_cast<std::uint32_t>(a));
    PutU32(12, layout.saveFormatWord);
    const Menu::UnlockWords unlocks = Menu::CollectUnlockWords();
    // Progress words are collected now, not at capture, so unlocks gained in between are included.
    for (std::uint64_t i = 0; i < layout.progressWordCount; ++i)
        PutU32(16 + 4 * static_cast<std::size_t>(i), unlocks[static_cast<std::size_t>(i)]);

    const fs::path folder = Profiles::ActiveProfileFolder();
    fs::path path;
    // -1 asks for a new file; any other value must name a save that a fresh scan still lists, and
    // replaces it.
    if (c == -1) {
        const std::optional<fs::path> fresh = NewSavePath(folder);
        if (!fresh) {
            Log::ErrorFormatted("save archive: unable to create '%s'",
                                (folder / "Save.SAV").string().c_str());
            SlotResults.save = 2;
            return;
        }
        path = *fresh;
    } else {
        const std::optional<fs::path> listed = SavePathForOrdinal(folder, c);
        if (!listed) {
            Log::ErrorFormatted("save: slot ordinal %d is unavailable", c);
            SlotResults.save = 2;
            return;
        }
        path = *listed;
    }

    SaveHeader header;
    header.magic = TagWord(layout.saveMagic);
    header.location = SaveLocation(b);
    header.stageValue = AI::Natives::StageValue;
    header.playSeconds = playSeconds;
    FillLocalTime(header);
    const auto payloadSize = static_cast<std::size_t>(layout.savePayloadSize);
    // Must follow the last change to the buffer, since the leading words written above are part of
    // the checksum.
    header.crc = Crc32(Buffer().data(), payloadSize);
    header.payloadSize = static_cast<std::uint32_t>(payloadSize);

    // A read-only save is never replaced.
    if (IsReadOnlyFile(path)) {
        Log::ErrorFormatted("save archive: unable to create '%s'", path.string().c_str());
        // Status 2 is kept for this case; the other write failures leave 1.
        SaveStatus = 2;
        SlotResults.save = 2;
        return;
    }
    const std::vector<std::uint8_t> headerBytes = SerializeSaveHeader(header);
    // The header has to come first, as ReadSaveFile takes the payload from the byte right after
    // it.
    const Files::WriteBuffer request[] = {{headerBytes.data(), headerBytes.size()},
                                          {Buffer().data(), payloadSize}};
    if (!Files::WriteFileReplacing(path, request)) {
        Log::ErrorFormatted("save archive: unable to write '%s'", path.string().c_str());
        SaveStatus = 1;
        SlotResults.save = 2;
        return;
    }
    Log::InfoFormattedSize("save archive: wrote '%s' (%zu-byte payload)", path.string().c_str(), payloadSize);
    SaveStatus = 0;
    // SaveStage stays 1, so the same capture can be written again to another slot.
    Profiles::RescanActiveSaves();
    CurrentLocationIndex = header.location;
    SlotResults.save = 1;
}

void LoadSaveSlot(std::int32_t c) {
    // Any earlier capture is given up even when the load fails; saving then needs a new
    // CaptureSaveState.
    SaveStage = 0;
    SaveStatus = 3;
    if (!Profiles::IsProfileActive()) {
        Log::Error("load: no active player profile");
        SlotResults.load = 2;
        return;
    }
    const std::optional<fs::path> path = SavePathForOrdinal(Profiles::ActiveProfileFolder(), c);
    if (!path) {
        Log::ErrorFormatted("load: slot ordinal %d is unavailable", c);
        SlotResults.load = 2;
        return;
    }
    switch (ReadSaveFile(*path, Buffer(), Profiles::CurrentLayout().savePayloadSize)) {
    case SaveRead:
        // ReadSaveFile hands back only the payload, so the location comes from a second look at
        // the header. If that fails, the old location stays and the load still counts as done.
        if (const std::optional<SaveInfo> info = InspectSave(*path))
            CurrentLocationIndex = info->location;
        SaveStatus = 0;
        SaveStage = 2;
        SlotResults.load = 1;
        break;
    case SaveInvalid:
        SaveStatus = 4;
        SlotResults.load = 2;
        break;
    // An unreadable file keeps status 3, which sets it apart from an invalid one.
    default:
        SlotResults.load = 2;
        break;
    }
}

// Does nothing unless a load has succeeded and the world has a script instance. If the plan
// throws, the stage stays 2 and the loaded payload can still be applied later.
void ApplyLoadedSave() {
    AI::Instance* instance = World::Session().worldScriptInstance;
    if (SaveStage != 2 || instance == nullptr)
        return;
    const Profiles::ProfileLayout& layout = Profiles::CurrentLayout();
    const int game = Core::CurrentGame();
    // Checked before anything changes, so a model that breaks the layout leaves the game as it was.
    const std::vector<VariableCopy> plan = PlanVariables(*instance, AreaOf(layout));

    if (game != 0) {
        AI::Natives::TransitionValue = 0;
        // Takes bits 6 to 11 of the first word, the counterpart of the packing in WriteSaveSlot:
        // 323 gives 5.
        AI::Natives::StageValue = static_cast<std::int32_t>((GetU32(0) >> 6) & 0x3F);
    }
    RestorePlayTime(GetU32(4));

    if (layout.progressWordCount != 0) {
        if (game == 2) {
            const Menu::UnlockWords current = Menu::CollectUnlockWords();
            bool changed = false;
            for (std::size_t i = 0; i < layout.progressWordCount && i < current.size(); ++i) {
                const std::uint32_t saved = GetU32(16 + 4 * i);
                // In game 2 a saved word counts only when it is larger as a whole number, so
                // loading an old save does not lower progress. The profile is written once at the
                // end, and only if some word rose.
                if (saved > current[i]) {
                    Menu::SetUnlockWord(static_cast<int>(i), saved);
                    changed = true;
                }
            }
            if (changed)
                Profiles::SaveProgress(Menu::CollectUnlockWords());
        } else {
            for (std::size_t i = 0; i < layout.progressWordCount; ++i)
                Menu::MergeUnlockWord(static_cast<int>(i), GetU32(16 + 4 * i));
        }
    }

    for (const VariableCopy& copy : plan)
        std::memcpy(instance->liveVariables.data() + copy.instanceOffset,
                    Buffer().data() + copy.payloadOffset, copy.size);
    AI::Hooks::SyncVibrationFlag(instance);

    World::PersistentState::SaveTable& table = World::PersistentState::Table();
    // Clearing comes before the copy, so that it cannot undo the restored records.
    World::PersistentState::Clear();
    table.count12 = 0;
    table.count36 = 0;
    if (game == 0) {
        std::memcpy(table.records.data(), Buffer().data() + 220, Game0Table);
        const std::uint32_t bytes36 = GetU32(216);
        // A byte count beyond the table or not a multiple of 36 gives no records at all: 180 gives
        // 5, 181 gives 0. This keeps later loops over the count inside the table.
        table.count36 = (bytes36 <= Game0Table && bytes36 % 36 == 0) ? bytes36 / 36 : 0;
    } else {
        const std::size_t offset = static_cast<std::size_t>(layout.worldStateOffset);
        std::memcpy(table.records.data(), Buffer().data() + offset, World::PersistentState::TableBytes);
        const std::uint32_t bytes12 = GetU32(offset - 8);
        const std::uint32_t bytes36 = GetU32(offset - 4);
        table.count12 = (bytes12 <= Count12Limit && bytes12 % 12 == 0) ? bytes12 / 12 : 0;
        table.count36 = (bytes36 <= Count36Limit && bytes36 % 36 == 0) ? bytes36 / 36 : 0;
        // Clears the top bit of byte 4 in every counted 12-byte record, so 0x85 becomes 0x05. It
        // relies on the counts checked just above to stay within the table.
        for (std::uint64_t i = 0; i < table.count12; ++i)
            table.records[static_cast<std::size_t>(i) * 12 + 4] &= 0x7F;
    }
    // The payload is used up; applying again needs another load.
    SaveStage = 0;
}

} // namespace Engine::Saves
