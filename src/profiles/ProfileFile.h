// "Profile.DAT": a 26-byte header (profile tag and name) and CRC-32-guarded chunks. Only the progress
// chunk (id 16) is read back; the others record a snapshot of settings and fixed values.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "profiles/ProfileLayout.h"

namespace Engine::Profiles {

using Bytes = std::vector<std::uint8_t>;
using UnlockWords = std::array<std::uint32_t, 7>;

inline constexpr std::size_t ProfileHeaderSize = 26;
inline constexpr std::size_t ChunkHeaderSize = 12;
inline constexpr std::uint32_t ProgressChunkId = 16;

struct ProfileChunk {
    std::uint32_t id = 0;
    std::uint32_t crc = 0;
    Bytes payload;
};

struct ProfileArchive {
    std::array<std::uint8_t, ProfileHeaderSize> header{};
    std::vector<ProfileChunk> chunks;
    bool valid = false;
};

struct Progress {
    UnlockWords words{};
    bool valid = false;
};

// The file's unlock words; invalid (with a log line) when it cannot be opened, read or parsed, or a
// profile of game 1 or 2 has no progress chunk.
Progress ReadProfileFile(const std::filesystem::path& path);
// Header tag of the current layout, then chunks back to back with their CRC-32 checked; any fault
// makes the whole archive invalid, without chunks.
ProfileArchive ParseProfileArchive(std::span<const std::uint8_t> bytes);
// Version 0x0100 (four words) or 0x0101 (seven words); bytes after the words are ignored.
Progress ParseProgressChunk(std::span<const std::uint8_t> payload);

ProfileArchive BuildProfileArchive(std::string_view name, const ProfileLayout& layout);
std::array<std::uint8_t, ProfileHeaderSize> BuildProfileHeader(std::string_view name,
                                                               const ProfileLayout& layout);
Bytes BuildSettingsChunk();
Bytes BuildChunk4();
Bytes BuildChunk8();
Bytes BuildProgressChunk(const UnlockWords& words, const ProfileLayout& layout);
ProfileChunk MakeChunk(std::uint32_t id, Bytes payload);
Bytes SerializeProfileArchive(const ProfileArchive& archive);
void AppendU32(Bytes& bytes, std::uint32_t value);

// Replaces the file with the bytes (a temporary sibling moved over it, so a failed write keeps the old
// contents); true when written.
bool WriteBytesToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// 0 created, 1 invalid name, 2 a folder could not be created, 3 the file could not be written.
int CreateProfileArchive(std::string_view name, const ProfileLayout& layout);

// Rewrites the active profile's progress chunk(s) with the words; other chunks stay byte for byte.
void SaveProgress(const UnlockWords& words);

// 1 to 10 bytes, each an ASCII digit or letter.
bool IsValidProfileName(std::string_view name);

} // namespace Engine::Profiles
