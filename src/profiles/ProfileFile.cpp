/*
 * Builds, parses, loads and updates profile files, which are a fixed header followed by chunks of
 * id, length, CRC and payload. A new profile goes from BuildProfileArchive through
 * SerializeProfileArchive to disk. Loading runs ParseProfileArchive over the whole file before
 * ParseProgressChunk looks at a payload. SaveProgress combines both directions: it parses the
 * active profile, swaps the progress chunk and writes everything back. The parsers report failure
 * through a valid flag, and the file functions log what went wrong.
 */
#include "profiles/ProfileFile.h"

#include <cstring>
#include <system_error>

#include "core/AppState.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "profiles/Crc32.h"
#include "profiles/ProfileList.h"

namespace Engine::Profiles {
namespace {

// Does no bounds check: the caller must know that four bytes exist at the offset. The bytes are
// joined low byte first, so the result does not depend on the processor's byte order.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void AppendU16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Stores the float's bit pattern, not a converted number: 1.0f is 0x3F800000 and is written as 00
// 00 80 3F.
void AppendF32(Bytes& bytes, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    AppendU32(bytes, bits);
}

} // namespace

// The name becomes a folder name, and allowing just ASCII letters and digits keeps separators and
// dots out of the path. The limit of ten leaves the header's name field a closing zero. The
// explicit ranges make the result independent of the locale.
bool IsValidProfileName(std::string_view name) {
    if (name.empty() || name.size() > 10)
        return false;
    for (const char c : name) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!digit && !letter)
            return false;
    }
    return true;
}

// Writes the low byte first, the order ReadU32 expects: 0x01020304 becomes 04 03 02 01.
void AppendU32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Accepts a file completely or not at all. Failures inside the loop return a fresh archive, so no
// chunks read before the bad one reach the caller. A file that holds just the header is valid and
// has no chunks.
ProfileArchive ParseProfileArchive(std::span<const std::uint8_t> bytes) {
    ProfileArchive archive;
    const std::string_view tag = CurrentLayout().profileTag;
    // The size test must come first, because the tag comparison reads four bytes.
    if (bytes.size() < ProfileHeaderSize || std::memcmp(bytes.data(), tag.data(), 4) != 0)
        return archive;
    std::memcpy(archive.header.data(), bytes.data(), ProfileHeaderSize);
    std::size_t offset = ProfileHeaderSize;
    while (offset < bytes.size()) {
        const std::size_t remaining = bytes.size() - offset;
        // Leftover bytes too few for a chunk header make the whole file invalid.
        if (remaining < ChunkHeaderSize)
            return ProfileArchive{};
        ProfileChunk chunk;
        chunk.id = ReadU32(bytes, offset);
        const std::uint32_t length = ReadU32(bytes, offset + 4);
        chunk.crc = ReadU32(bytes, offset + 8);
        // Compares with the space left instead of adding length to the offset, a sum that could
        // wrap where std::size_t has 32 bits. The subtraction cannot go below zero after the test
        // above.
        if (length > remaining - ChunkHeaderSize)
            return ProfileArchive{};
        const std::span<const std::uint8_t> payload = bytes.subspan(offset + ChunkHeaderSize, length);
        // The CRC covers the payload alone, so a changed id is not noticed here.
        if (Saves::Crc32(payload) != chunk.crc)
            return ProfileArchive{};
        chunk.payload.assign(payload.begin(), payload.end());
        archive.chunks.push_back(std::move(chunk));
        offset += ChunkHeaderSize + length;
    }
    archive.valid = true;
    return archive;
}

// The version decides how many words must follow: 0x0100 needs 2 + 4 * 4 = 18 bytes and 0x0101
// needs 2 + 4 * 7 = 30. Longer payloads are accepted and the extra bytes ignored. With the older
// version the remaining words keep their initial values.
Progress ParseProgressChunk(std::span<const std::uint8_t> payload) {
    Progress progress;
    if (payload.size() < 2)
        return progress;
    const std::uint16_t version = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
    std::size_t count = 0;
    if (version == 0x0100)
        count = 4;
    else if (version == 0x0101)
        count = 7;
    else
        return progress;
    if (payload.size() < 2 + 4 * count)
        return progress;
    for (std::size_t i = 0; i < count; ++i)
        progress.words[i] = ReadU32(payload, 2 + 4 * i);
    progress.valid = true;
    return progress;
}

Progress ReadProfileFile(const std::filesystem::path& path) {
    const std::string narrow = path.string();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Turns away directories and other special files as well as missing ones, before any read is
    // tried.
    if (error || !std::filesystem::is_regular_file(status)) {
        Log::ErrorFormatted("Failed to open profile '%s'", narrow.c_str());
        return {};
    }
    const std::optional<std::string> contents = Files::ReadWholeFile(path);
    if (!contents) {
        Log::ErrorFormatted("Failed to read profile '%s'", narrow.c_str());
        return {};
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(contents->data());
    const ProfileArchive archive = ParseProfileArchive({data, contents->size()});
    if (!archive.valid) {
        Log::ErrorFormatted("Failed to parse profile '%s'", narrow.c_str());
        return {};
    }
    Progress result;
    // For game 0 a profile without a progress chunk is still valid, and its words keep their
    // initial values. For other games the loop has to find one.
    bool found = Core::CurrentGame() == 0;
    // If the progress chunk occurs more than once, the last one wins, but a single malformed one
    // fails the whole load.
    for (const ProfileChunk& chunk : archive.chunks) {
        if (chunk.id != ProgressChunkId)
            continue;
        const Progress parsed = ParseProgressChunk(chunk.payload);
        if (!parsed.valid) {
            Log::ErrorFormatted("Failed to parse profile '%s'", narrow.c_str());
            return {};
        }
        result.words = parsed.words;
        found = true;
    }
    if (!found) {
        Log::ErrorFormatted("Failed to parse profile '%s'", narrow.c_str());
        return {};
    }
    result.valid = true;
    return result;
}

std::array<std::uint8_t, ProfileHeaderSize> BuildProfileHeader(std::string_view name,
                                                               const ProfileLayout& layout) {
    // Zero-filled at the start, so unused name characters and the high byte of each two-byte
    // character need no writing. For the name AB, A lands at offset 4 and B at offset 6.
    std::array<std::uint8_t, ProfileHeaderSize> header{};
    std::memcpy(header.data(), layout.profileTag.data(), 4);
    // Eleven two-byte characters; names hold at most ten, so the last one is always 0.
    for (std::size_t i = 0; i < name.size() && i < 10; ++i)
        header[4 + 2 * i] = static_cast<std::uint8_t>(name[i]);
    return header;
}

Bytes BuildSettingsChunk() {
    const Config::VideoSettings& video = Config::CurrentSettings().video;
    // The braces list two bytes, 5 and 1; parentheses would instead make five bytes of value 1.
    // The full payload is 2 + 6 * 4 + 5 * 4 + 20 * 4 = 126 bytes.
    Bytes payload{5, 1};
    AppendU32(payload, static_cast<std::uint32_t>(video.width));
    AppendU32(payload, static_cast<std::uint32_t>(video.height));
    AppendU32(payload, 0);
    AppendU32(payload, static_cast<std::uint32_t>(video.gamma));
    AppendU32(payload, static_cast<std::uint32_t>(video.contrast));
    AppendU32(payload, static_cast<std::uint32_t>(video.brightness));
    for (const std::uint32_t word : {2u, 2u, 2u, 2u, 1u})
        AppendU32(payload, word);
    for (int i = 0; i < 20; ++i)
        AppendU32(payload, (i == 9 && video.vsyncEnabled) ? 0u : 1u);
    return payload;
}

// Constant content of 2 + 3 * 4 + 3 * 4 = 26 bytes; the three floats come before the three
// integers.
Bytes BuildChunk4() {
    Bytes payload{0, 1};
    for (int i = 0; i < 3; ++i)
        AppendF32(payload, 1.0f);
    for (const std::uint32_t word : {1u, 1u, 0u})
        AppendU32(payload, word);
    return payload;
}

Bytes BuildChunk8() {
    Bytes payload{2, 1};
    for (const std::uint32_t word : {1u, 1u, 2u, 1u, 1u, 1u})
        AppendU32(payload, word);
    return payload;
}

// The word count comes from the layout and must suit its version, or ParseProgressChunk will
// reject the result when it is read back. Version 0x0101 with seven words gives exactly the 30
// bytes required. The second bound keeps the loop inside the array.
Bytes BuildProgressChunk(const UnlockWords& words, const ProfileLayout& layout) {
    Bytes payload;
    AppendU16(payload, layout.progressVersion);
    for (std::uint64_t i = 0; i < layout.progressWordCount && i < words.size(); ++i)
        AppendU32(payload, words[i]);
    return payload;
}

ProfileChunk MakeChunk(std::uint32_t id, Bytes payload) {
    ProfileChunk chunk;
    chunk.id = id;
    // Must be computed before the move below, which takes the payload's contents away.
    chunk.crc = Saves::Crc32(payload);
    chunk.payload = std::move(payload);
    return chunk;
}

ProfileArchive BuildProfileArchive(std::string_view name, const ProfileLayout& layout) {
    ProfileArchive archive;
    archive.header = BuildProfileHeader(name, layout);
    archive.chunks.push_back(MakeChunk(2, BuildSettingsChunk()));
    archive.chunks.push_back(MakeChunk(4, BuildChunk4()));
    archive.chunks.push_back(MakeChunk(8, BuildChunk8()));
    // A layout without progress words gets no progress chunk, so SaveProgress has nothing to
    // replace in such a profile and reports it missing.
    if (layout.progressWordCount != 0)
        archive.chunks.push_back(MakeChunk(ProgressChunkId, BuildProgressChunk(UnlockWords{}, layout)));
    archive.valid = true;
    return archive;
}

// The length is taken from the payload, but the CRC is copied from the chunk as stored. Code that
// changes a payload must therefore rebuild the chunk with MakeChunk, or the file will fail to
// parse.
Bytes SerializeProfileArchive(const ProfileArchive& archive) {
    Bytes bytes(archive.header.begin(), archive.header.end());
    for (const ProfileChunk& chunk : archive.chunks) {
        AppendU32(bytes, chunk.id);
        AppendU32(bytes, static_cast<std::uint32_t>(chunk.payload.size()));
        AppendU32(bytes, chunk.crc);
        bytes.insert(bytes.end(), chunk.payload.begin(), chunk.payload.end());
    }
    return bytes;
}

bool WriteBytesToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return Files::WriteFileReplacing(path, bytes);
}

// Returns 0 on success, 1 for an unusable name, 2 when a folder cannot be created and 3 when the
// file cannot be written. The archive is built and written after its folder exists.
int CreateProfileArchive(std::string_view name, const ProfileLayout& layout) {
    if (!IsValidProfileName(name))
        return 1;
    const std::filesystem::path root = Files::ResolvePath(layout.folderName);
    const std::filesystem::path folder = root / std::string(name);
    const std::filesystem::path file = folder / "Profile.DAT";

    std::error_code error;
    // An already existing root is no error here, unlike the profile's own folder below.
    std::filesystem::create_directories(root, error);
    if (error) {
        Log::ErrorFormatted2("profile archive: unable to create '%s': %s", root.string().c_str(),
                             error.message().c_str());
        return 2;
    }
    // The folder must be new: an existing entry of that name (a folder, a file or a link) is refused.
    const auto status = std::filesystem::symlink_status(folder, error);
    if (!error && std::filesystem::exists(status)) {
        Log::ErrorFormatted3("profile archive: unable to create '%s'%s%s", folder.string().c_str(), "", "");
        return 2;
    }
    // A missing folder is the wanted case, and some libraries report it as an error, so that one
    // code is let through.
    if (error && error != std::errc::no_such_file_or_directory) {
        Log::ErrorFormatted3("profile archive: unable to create '%s'%s%s", folder.string().c_str(), ": ",
                             error.message().c_str());
        return 2;
    }
    error.clear();
    const bool created = std::filesystem::create_directory(folder, error);
    if (error) {
        Log::ErrorFormatted3("profile archive: unable to create '%s'%s%s", folder.string().c_str(), ": ",
                             error.message().c_str());
        return 2;
    }
    // create_directory returns false without an error when the directory already exists, which can
    // happen if it appeared after the check above.
    if (!created) {
        Log::ErrorFormatted3("profile archive: unable to create '%s'%s%s", folder.string().c_str(), "", "");
        return 2;
    }

    const Bytes bytes = SerializeProfileArchive(BuildProfileArchive(name, layout));
    if (!WriteBytesToFile(file, bytes)) {
        Log::ErrorFormatted("profile archive: unable to write '%s'", file.string().c_str());
        // The file goes first because remove does not delete a folder that still has contents.
        // Passing the error code keeps these calls from throwing on a filesystem error; its value
        // is ignored, and the caller gets 3 either way.
        std::filesystem::remove(file, error);
        std::filesystem::remove(folder, error);
        return 3;
    }
    Log::InfoFormatted("profile archive: created '%s'", file.string().c_str());
    return 0;
}

// Reads the file again instead of using a copy in memory, so the header and the other chunks are
// carried over unchanged. The write comes last, and the earlier returns leave the file untouched.
void SaveProgress(const UnlockWords& words) {
    const ActiveProfile& active = Active();
    if (!active.active) {
        Log::Error("player profile: unable to save progress without an active profile");
        return;
    }
    const std::string narrow = active.path.string();
    const std::optional<std::string> contents = Files::ReadWholeFile(active.path);
    if (!contents) {
        Log::ErrorFormatted("profile archive: unable to read '%s'", narrow.c_str());
        return;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(contents->data());
    ProfileArchive archive = ParseProfileArchive({data, contents->size()});
    if (!archive.valid) {
        Log::ErrorFormatted("profile archive: unable to parse '%s'", narrow.c_str());
        return;
    }
    bool replaced = false;
    for (ProfileChunk& chunk : archive.chunks) {
        if (chunk.id != ProgressChunkId)
            continue;
        // The old progress must parse before it is replaced, so a damaged chunk is reported and
        // not overwritten.
        if (!ParseProgressChunk(chunk.payload).valid) {
            Log::ErrorFormatted("profile archive: progress chunk is invalid in '%s'", narrow.c_str());
            return;
        }
        // The new chunk takes its version and word count from the current layout, whatever version
        // the old one had. The loop runs on, so repeated progress chunks all receive the same
        // words.
        chunk = MakeChunk(ProgressChunkId, BuildProgressChunk(words, CurrentLayout()));
        replaced = true;
    }
    if (!replaced) {
        Log::ErrorFormatted("profile archive: progress chunk is missing or invalid in '%s'", narrow.c_str());
        return;
    }
    if (!WriteBytesToFile(active.path, SerializeProfileArchive(archive)))
        Log::ErrorFormatted("profile archive: unable to write '%s'", narrow.c_str());
}

} // namespace Engine::Profiles
