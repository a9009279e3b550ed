// File helpers shared by the whole program: paths against the working folder, replacing and exclusive
// writes, the binary input file, and case-insensitive lookup of game data names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Engine::Files {

// One piece of a write request; a request is written back to back.
struct WriteBuffer {
    const void* data = nullptr;
    std::uint64_t length = 0;
};
using WriteRequest = std::span<const WriteBuffer>;

// 0 written, 1 the file already exists, 2 any other failure.
enum class WriteResult : int { Written = 0, AlreadyExists = 1, Failed = 2 };

// The working folder joined with the argument (an absolute argument replaces the folder; the empty
// string gives the folder with a trailing separator). Throws std::filesystem::filesystem_error when the
// working folder cannot be read.
std::filesystem::path ResolvePath(std::string_view path);

// Writes the request to an exclusively created temporary sibling, then moves it over the target. A
// failure leaves the target untouched and no temporary behind.
bool WriteFileReplacing(const std::filesystem::path& target, WriteRequest request);
bool WriteFileReplacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
// Creates a file that must not exist yet; a partly written file is removed again.
WriteResult WriteNewFile(const std::filesystem::path& target, WriteRequest request);

// The guard of a file being created: closes it and, unless committed, removes it when destroyed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    WriteResult OpenExclusive();
    // Writes every buffer, flushes to disk and closes; false on any failure.
    bool WriteAndClose(WriteRequest request);
    void Commit() { committed_ = true; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    bool created_ = false;
    bool committed_ = false;
};

// The temporary name of a replacing write: target + "." + t + "." + n + ".tmp".
std::filesystem::path TemporaryName(const std::filesystem::path& target, std::int64_t t, std::uint64_t n);
// Tests move the process-wide temporary-name counter and the time source to provoke collisions.
void SetTemporaryNameSourceForTesting(std::optional<std::int64_t> fixedTime, std::uint64_t counter);

// A binary input file with its size and read position (both 0 while closed). Used by one thread at a
// time. A folder does not open.
class InputFile {
public:
    bool Open(const std::filesystem::path& path);
    void Close();
    bool Seek(std::int64_t position);
    // Reads until n bytes arrived or the file ends; returns the count.
    std::size_t Read(void* destination, std::size_t n);
    bool IsOpen() const { return stream_.is_open(); }
    std::int64_t Size() const { return size_; }
    std::int64_t Position() const { return position_; }
    // True when the last short Read ended on a read error rather than at the end of the file.
    bool HadReadError() const { return stream_.bad(); }

private:
    std::ifstream stream_;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
};

// Reads a whole file; nullopt when it cannot be read (or is a folder).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);
enum class WholeFileRead { Read, NotOpened, ReadFailed };
// The same, telling a file that does not open (or is a folder) from one whose reading failed; the
// content is empty unless the file was read.
WholeFileRead ReadWholeFile(const std::filesystem::path& path, std::string& content);

// Game data names come from a case-insensitive file system and may use backslashes: finds the
// existing entry below folder whose path matches name without regard to case (ASCII letters). An exact
// spelling wins; among several other matches the first in byte order. Empty and "." components are
// skipped; a ".." component never matches. nullopt when nothing does.
std::optional<std::filesystem::path> FindCaseInsensitive(const std::filesystem::path& folder,
                                                         std::string_view name);

} // namespace Engine::Files

namespace Engine::Text {
// UTF-8 to UTF-16.
std::u16string WidenUtf8(std::string_view text);
} // namespace Engine::Text
