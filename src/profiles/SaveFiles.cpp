/*
 * Turns the save files of a folder into a sorted list and moves single saves between disk and
 * memory. A name is parsed to an ordinal first, then the header is checked against the current
 * layout, and what passes goes through AddListedSave, which settles duplicates. Finding a save by
 * ordinal repeats that whole scan, so nothing is cached between calls. Reading a save checks
 * header, sizes and checksum in a scratch buffer before the caller's memory is touched. Header
 * form and accepted sizes depend on the current game, so that must be set before these functions
 * run.
 */
#include "profiles/SaveFiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/AppState.h"
#include "core/LittleEndian.h"
#include "core/Log.h"
#include "core/strings/TextCase.h"
#include "profiles/Crc32.h"
#include "profiles/ProfileLayout.h"

namespace Engine::Saves {
namespace {

// Appends the lowest byte first, whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Compares with regard to case, so "Save3.SAV" passes while "SAVE3.sav" does not, although both
// carry ordinal 3.
bool IsCanonicalName(const SaveInfo& info) {
    return info.path.filename().string() == SaveFileName(info.ordinal);
}

} // namespace

// The minimum of 8 keeps prefix and suffix from overlapping. The part between them is not looked
// at, so "Save.SAV" and "SaveX.SAV" pass here and are turned down by SaveOrdinalOfName.
bool IsSaveFileName(std::string_view name) {
    return name.size() >= 8 && Engine::Text::EqualsIgnoringCase(name.substr(0, 4), "Save") &&
           Engine::Text::EqualsIgnoringCase(name.substr(name.size() - 4), ".SAV");
}

std::optional<std::int32_t> SaveOrdinalOfName(std::string_view name) {
    if (!IsSaveFileName(name))
        return std::nullopt;
    const std::string_view digits = name.substr(4, name.size() - 8);
    // One spelling per number: "Save0.SAV" is accepted, "Save007.SAV" is not. The limit of 10
    // digits also keeps the sum below within 64 bits, since 9999999999 is the largest value it can
    // reach before the range check.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 0x7FFFFFFF)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string SaveFileName(std::int32_t ordinal) {
    return "Save" + std::to_string(ordinal) + ".SAV";
}

// Fields are decoded from raw bytes at running offsets rather than read into the struct, whose
// layout need not match the file. The order must stay that of SerializeSaveHeader. The content is
// not judged here; callers compare magic and sizes.
bool ReadSaveHeader(std::istream& stream, SaveHeader& header) {
    const bool shortForm = Core::CurrentGame() == 0;
    std::uint8_t raw[LongHeaderSize];
    const std::size_t size = shortForm ? ShortHeaderSize : LongHeaderSize;
    stream.read(reinterpret_cast<char*>(raw), static_cast<std::streamsize>(size));
    if (stream.fail() || stream.bad())
        return false;
    const std::uint8_t* p = raw;
    header.magic = LoadU32(p);
    header.location = static_cast<std::int32_t>(LoadU32(p + 4));
    p += 8;
    // The short form does not carry this field, so it is given a defined value and every later
    // field sits 4 bytes earlier.
    header.stageValue = 0;
    if (!shortForm) {
        header.stageValue = static_cast<std::int32_t>(LoadU32(p));
        p += 4;
    }
    header.playSeconds = LoadU32(p);
    p += 4;
    for (int i = 0; i < 8; ++i)
        header.time[i] = static_cast<std::uint16_t>(p[2 * i] | p[2 * i + 1] << 8);
    p += 16;
    header.crc = LoadU32(p);
    header.payloadSize = LoadU32(p + 4);
    return true;
}

std::vector<std::uint8_t> SerializeSaveHeader(const SaveHeader& header) {
    std::vector<std::uint8_t> out;
    out.reserve(LongHeaderSize);
    PutU32(out, header.magic);
    PutU32(out, static_cast<std::uint32_t>(header.location));
    if (Core::CurrentGame() != 0)
        PutU32(out, static_cast<std::uint32_t>(header.stageValue));
    PutU32(out, header.playSeconds);
    for (const std::uint16_t t : header.time) {
        out.push_back(static_cast<std::uint8_t>(t));
        out.push_back(static_cast<std::uint8_t>(t >> 8));
    }
    PutU32(out, header.crc);
    PutU32(out, header.payloadSize);
    return out;
}

std::optional<SaveInfo> InspectSave(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    SaveHeader header;
    if (!ReadSaveHeader(stream, header))
        return std::nullopt;
    // The checksum is not tested, so a save with a damaged payload is still listed and fails only
    // in ReadSaveFile.
    const Profiles::ProfileLayout& layout = Profiles::CurrentLayout();
    if (header.magic != TagWord(layout.saveMagic) || header.payloadSize != layout.savePayloadSize)
        return std::nullopt;
    SaveInfo info;
    info.path = path;
    // A name without a valid number gives -1, which AddListedSave drops.
    info.ordinal = SaveOrdinalOfName(path.filename().string()).value_or(-1);
    info.location = header.location;
    info.stageValue = header.stageValue;
    info.year = header.time[0];
    info.month = header.time[1];
    // Index 2, the day of the week, is skipped.
    info.day = header.time[3];
    info.hour = header.time[4];
    info.minute = header.time[5];
    info.second = header.time[6];
    info.millisecond = header.time[7];
    return info;
}

void AddListedSave(std::vector<SaveInfo>& list, SaveInfo info) {
    if (info.ordinal < 0)
        return;
    // Finds the first entry whose ordinal is not below the new one. That is either the duplicate
    // or the place to insert, so the list stays sorted without another pass.
    const auto at =
        std::lower_bound(list.begin(), list.end(), info.ordinal,
                         [](const SaveInfo& s, std::int32_t ordinal) { return s.ordinal < ordinal; });
    if (at == list.end() || at->ordinal != info.ordinal) {
        list.insert(at, std::move(info));
        return;
    }
    const bool newCanonical = IsCanonicalName(info);
    const bool oldCanonical = IsCanonicalName(*at);
    // An exact name beats any other spelling whatever order the folder yields its entries in. With
    // "SAVE3.SAV" and "save3.sav" neither is exact, and the byte comparison below picks
    // "SAVE3.SAV".
    if (newCanonical != oldCanonical) {
        if (newCanonical)
            *at = std::move(info);
        return;
    }
    if (info.path.filename().string() < at->path.filename().string())
        *at = std::move(info);
}

std::vector<SaveInfo> ScanSaveArchive(const std::filesystem::path& folder) {
    std::vector<SaveInfo> list;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        // A folder that does not exist yet simply holds no saves, so it is not logged.
        if (error != std::errc::no_such_file_or_directory)
            Log::ErrorFormatted2("save archive: unable to scan '%s': %s", folder.string().c_str(),
                                 error.message().c_str());
        return list;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::filesystem::directory_entry& entry = *it;
        const auto status = std::filesystem::status(entry.path(), error);
        // An entry that is gone by now, or a link without a target, is no reason to stop; any
        // other failure ends the scan with the saves found so far.
        if (error && error != std::errc::no_such_file_or_directory) {
            Log::ErrorFormatted2("save archive: unable to inspect '%s': %s", entry.path().string().c_str(),
                                 error.message().c_str());
            return list;
        }
        // The same error variable serves the loop's increment and the check after it, so a
        // tolerated error must not linger.
        error.clear();
        if (std::filesystem::is_directory(status) || !SaveOrdinalOfName(entry.path().filename().string()))
            continue;
        if (std::optional<SaveInfo> info = InspectSave(entry.path()))
            AddListedSave(list, std::move(*info));
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop by its
    // condition, so the error has to be tested here as well.
    if (error)
        Log::ErrorFormatted2("save archive: scan of '%s' failed: %s", folder.string().c_str(),
                             error.message().c_str());
    return list;
}

std::optional<std::filesystem::path> SavePathForOrdinal(const std::filesystem::path& folder,
                                                        std::int32_t ordinal) {
    if (ordinal < 0)
        return std::nullopt;
    for (const SaveInfo& info : ScanSaveArchive(folder))
        if (info.ordinal == ordinal)
            return info.path;
    return std::nullopt;
}

int ReadSaveFile(const std::filesystem::path& path, std::span<std::uint8_t> destination,
                 std::uint64_t expectedSize) {
    const std::string narrow = path.string();
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        Log::ErrorFormatted("save archive: unable to open '%s'", narrow.c_str());
        return SaveUnreadable;
    }
    SaveHeader header;
    if (!ReadSaveHeader(stream, header)) {
        Log::ErrorFormatted("save archive: unable to read header from '%s'", narrow.c_str());
        return SaveUnreadable;
    }
    const Profiles::ProfileLayout& layout = Profiles::CurrentLayout();
    // The size must agree four ways: the caller's expectation, the header, the layout and the room
    // in destination.
    if (header.magic != TagWord(layout.saveMagic) || expectedSize != header.payloadSize ||
        expectedSize != layout.savePayloadSize || expectedSize > destination.size()) {
        Log::ErrorFormatted("save archive: invalid save header in '%s'", narrow.c_str());
        return SaveInvalid;
    }
    // The payload goes to a scratch buffer because a short read or a wrong checksum must leave
    // destination as it was.
    std::vector<std::uint8_t> scratch(Profiles::LargestSavePayload, 0);
    stream.read(reinterpret_cast<char*>(scratch.data()), static_cast<std::streamsize>(expectedSize));
    if (stream.fail() || stream.bad()) {
        Log::ErrorFormatted("save archive: unable to read payload from '%s'", narrow.c_str());
        return SaveUnreadable;
    }
    // The checksum covers the payload alone; a changed time or location in the header is not
    // noticed by it.
    if (Crc32(scratch.data(), static_cast<std::size_t>(expectedSize)) != header.crc) {
        Log::ErrorFormatted("save archive: invalid payload checksum in '%s'", narrow.c_str());
        return SaveInvalid;
    }
    std::memcpy(destination.data(), scratch.data(), static_cast<std::size_t>(expectedSize));
    return SaveRead;
}

bool DeleteSave(const std::filesystem::path& path) {
    const std::string narrow = path.string();
    std::error_code error;
    const bool removed = std::filesystem::remove(path, error);
    if (error) {
        Log::ErrorFormatted3("save archive: unable to delete '%s'%s%s", narrow.c_str(), ": ",
                             error.message().c_str());
        return false;
    }
    // Removing a file that does not exist returns false without setting an error, so this case
    // needs its own message, with empty detail strings.
    if (!removed) {
        Log::ErrorFormatted3("save archive: unable to delete '%s'%s%s", narrow.c_str(), "", "");
        return false;
    }
    Log::InfoFormatted("save archive: deleted '%s'", narrow.c_str());
    return true;
}

} // namespace Engine::Saves
