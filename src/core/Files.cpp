/*
 * Writes files so that a failed write leaves no partial file under the target name, reads files
 * whole or by position, finds names without regard to case, and widens UTF-8 to UTF-16. Both
 * writers go through TemporaryFile: open exclusively, write and close, then commit, and its
 * destructor removes whatever was created but not committed. A replacing write fills a sibling
 * file first and renames it over the target. Failures come back as return values, and the only
 * state shared between calls is the atomic source of temporary names.
 */
#include "core/Files.h"

#include "core/strings/TextCase.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine::Files {
namespace {

constexpr int ReplaceAttempts = 128;
constexpr std::uint64_t MaxChunk = 0x7FFFFFFF;

std::atomic<std::uint64_t> temporaryCounter{0};
std::atomic<bool> hasFixedTime{false};
std::atomic<std::int64_t> fixedTime{0};

// 100-nanosecond intervals since 1970-01-01 00:00 UTC.
std::int64_t TemporaryTime() {
    if (hasFixedTime.load())
        return fixedTime.load();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

// A write may take fewer bytes than asked, so the loop moves on by the count returned. An
// interrupted call is repeated; a result of zero counts as failure, since retrying it could loop
// forever.
bool WriteAll(int descriptor, const std::uint8_t* data, std::uint64_t length) {
    while (length > 0) {
        const std::size_t chunk = static_cast<std::size_t>(length < MaxChunk ? length : MaxChunk);
        const ssize_t written = ::write(descriptor, data, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<std::uint64_t>(written);
    }
    return true;
}

// Makes a finished rename durable.
void SyncFolder(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent, which means the current folder.
    if (folder.empty())
        folder = ".";
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the folder is best effort: by now the file is in place, so a failure here is not
    // reported to the caller.
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// The entry of folder named component without regard to case: the exact spelling when it exists,
// otherwise the first match in byte order, so that the choice never depends on the folder's order.
std::optional<std::filesystem::path> FindEntry(const std::filesystem::path& folder,
                                               std::string_view component) {
    std::error_code error;
    std::filesystem::path exact = folder / std::string(component);
    if (std::filesystem::exists(exact, error))
        return exact;
    // With "SAVE.DAT" and "Save.dat" present and "save.dat" asked for, "SAVE.DAT" wins because 'A'
    // sorts before 'a'. A folder that cannot be opened sets error, which skips the loop and gives
    // no match.
    std::optional<std::filesystem::path> best;
    std::string bestName;
    std::filesystem::directory_iterator it(folder, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        std::string entryName = it->path().filename().string();
        if (Engine::Text::EqualsIgnoringCase(entryName, component) && (!best || entryName < bestName)) {
            best = it->path();
            bestName = std::move(entryName);
        }
    }
    return best;
}

} // namespace

// An absolute path replaces the current folder under the path operator, so only relative input is
// joined to it. Links and ".." are left as they are.
std::filesystem::path ResolvePath(std::string_view path) {
    return std::filesystem::current_path() / std::filesystem::path(std::string(path));
}

TemporaryFile::TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}

TemporaryFile::~TemporaryFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    // created_ is set only by a successful exclusive open, so losing a name to an existing file
    // never deletes that file.
    if (created_ && !committed_) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

WriteResult TemporaryFile::OpenExclusive() {
    // O_EXCL makes the existence check and the creation one step, so two writers cannot both
    // obtain the same name.
    descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor_ >= 0) {
        created_ = true;
        return WriteResult::Written;
    }
    std::error_code error;
    // The link itself is examined, not its target: a dangling link also blocks an exclusive open
    // and must count as existing.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path_, error));
    if (error || !exists)
        return WriteResult::Failed;
    return WriteResult::AlreadyExists;
}

bool TemporaryFile::WriteAndClose(WriteRequest request) {
    if (descriptor_ < 0)
        return false;
    bool ok = true;
    for (const WriteBuffer& buffer : request) {
        // Skipped before the null check, so an empty buffer may carry a null pointer.
        if (buffer.length == 0)
            continue;
        if (buffer.data == nullptr ||
            !WriteAll(descriptor_, static_cast<const std::uint8_t*>(buffer.data), buffer.length)) {
            ok = false;
            break;
        }
    }
    // Data is synced before the caller renames or commits; otherwise a crash could leave the final
    // name on a file whose contents never reached the disk.
    if (ok && ::fsync(descriptor_) != 0)
        ok = false;
    if (::close(descriptor_) != 0)
        ok = false;
    // Cleared even when close failed, so the destructor does not close a descriptor number that
    // may since belong to another file.
    descriptor_ = -1;
    return ok;
}

// Appends to the full target path: "save.dat" with t = 5 and n = 7 gives "save.dat.5.7.tmp".
// Staying in the target's folder keeps the later rename within one folder.
std::filesystem::path TemporaryName(const std::filesystem::path& target, std::int64_t t, std::uint64_t n) {
    std::filesystem::path name = target;
    name += "." + std::to_string(t) + "." + std::to_string(n) + ".tmp";
    return name;
}

// An empty time returns to the system clock, but the counter is set in either case.
void SetTemporaryNameSourceForTesting(std::optional<std::int64_t> time, std::uint64_t counter) {
    hasFixedTime = time.has_value();
    fixedTime = time.value_or(0);
    temporaryCounter = counter;
}

// Creates the target directly under its own name, without a rename. An existing file is reported
// as AlreadyExists and left untouched; a failed write removes the new file through the destructor.
WriteResult WriteNewFile(const std::filesystem::path& target, WriteRequest request) {
    TemporaryFile file(target);
    const WriteResult opened = file.OpenExclusive();
    if (opened != WriteResult::Written)
        return opened;
    if (!file.WriteAndClose(request))
        return WriteResult::Failed;
    SyncFolder(target);
    file.Commit();
    return WriteResult::Written;
}

bool WriteFileReplacing(const std::filesystem::path& target, WriteRequest request) {
    const std::int64_t t = TemporaryTime();
    for (int attempt = 0; attempt < ReplaceAttempts; ++attempt) {
        // The time is fixed for the whole call, so the process-wide counter is what makes the next
        // attempt's name differ.
        TemporaryFile file(TemporaryName(target, t, temporaryCounter.fetch_add(1)));
        const WriteResult opened = file.OpenExclusive();
        if (opened == WriteResult::AlreadyExists)
            continue;
        if (opened == WriteResult::Failed)
            return false;
        if (!file.WriteAndClose(request))
            return false;
        // Rename swaps the target in one step, so readers see the old file or the complete new
        // one. On failure the uncommitted temporary is removed and the old target remains.
        if (::rename(file.Path().c_str(), target.c_str()) != 0)
            return false;
        file.Commit();
        SyncFolder(target);
        return true;
    }
    return false;
}

bool WriteFileReplacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    const WriteBuffer buffer{bytes.data(), bytes.size()};
    return WriteFileReplacing(target, WriteRequest(&buffer, 1));
}

bool InputFile::Open(const std::filesystem::path& path) {
    Close();
    // A folder opens as a stream on this platform and reports a huge size; it is not a file.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return false;
    // Opening at the end lets tellg give the size; the stream is then moved back to the start.
    stream_.open(path, std::ios::in | std::ios::binary | std::ios::ate);
    if (!stream_.is_open())
        return false;
    const std::int64_t size = static_cast<std::int64_t>(stream_.tellg());
    if (!stream_.good() || size < 0) {
        Close();
        return false;
    }
    size_ = size;
    stream_.seekg(0);
    position_ = 0;
    return true;
}

void InputFile::Close() {
    if (stream_.is_open())
        stream_.close();
    // Runs even when the stream is not open, because a failed open leaves error flags behind.
    stream_.clear();
    size_ = 0;
    position_ = 0;
}

bool InputFile::Seek(std::int64_t position) {
    if (!stream_.is_open() || position < 0)
        return false;
    // Reaching the end in an earlier read leaves flags that would make the seek fail.
    stream_.clear();
    stream_.seekg(position);
    if (!stream_.good())
        return false;
    position_ = position;
    return true;
}

// Returns fewer than n bytes at the end of the file or on an error. position_ advances only by
// what was received, and further reads give 0 until Seek clears the stream's flags.
std::size_t InputFile::Read(void* destination, std::size_t n) {
    if (!stream_.is_open() || n == 0)
        return 0;
    auto* out = static_cast<char*>(destination);
    std::size_t total = 0;
    while (total < n && stream_.good()) {
        stream_.read(out + total, static_cast<std::streamsize>(n - total));
        const std::streamsize got = stream_.gcount();
        if (got <= 0)
            break;
        total += static_cast<std::size_t>(got);
        position_ += got;
    }
    return total;
}

WholeFileRead ReadWholeFile(const std::filesystem::path& path, std::string& content) {
    content.clear();
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return WholeFileRead::NotOpened;
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.is_open())
        return WholeFileRead::NotOpened;
    char chunk[65536];
    // The stream's own reads report failures through its state (never by throwing).
    while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0)
        content.append(chunk, static_cast<std::size_t>(stream.gcount()));
    if (stream.bad()) {
        content.clear();
        return WholeFileRead::ReadFailed;
    }
    return WholeFileRead::Read;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::string content;
    if (ReadWholeFile(path, content) != WholeFileRead::Read)
        return std::nullopt;
    return content;
}

// Walks the name one component at a time, with either slash as separator, matching each against
// the folder found so far. Empty and "." components are skipped, so "/a//b" is looked up as "a/b"
// below folder, and an empty name returns folder itself.
std::optional<std::filesystem::path> FindCaseInsensitive(const std::filesystem::path& folder,
                                                         std::string_view name) {
    std::filesystem::path current = folder;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view component = name.substr(start, end - start);
        // Advanced before the skips below, which would otherwise repeat the same component
        // forever.
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        // Names from game data never climb out of the folder they are looked up in.
        if (component == "..")
            return std::nullopt;
        std::optional<std::filesystem::path> next = FindEntry(current, component);
        if (!next)
            return std::nullopt;
        current = std::move(*next);
    }
    return current;
}

} // namespace Engine::Files

namespace Engine::Text {

std::u16string WidenUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead >> 5) == 0x6) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead >> 4) == 0xE) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead >> 3) == 0x1E) {
            length = 4;
            code = lead & 0x07;
        } else {
            length = 0;
        }
        // A stray continuation byte, an unknown lead or a sequence cut off by the end of the text
        // becomes one U+FFFD and consumes one byte.
        if (length == 0 || i + length > text.size()) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(u'\uFFFD');
            // Only the lead is consumed, so the following bytes are examined afresh: E2 82 41
            // gives U+FFFD, U+FFFD, 'A', and the letter is not swallowed.
            ++i;
            continue;
        }
        i += length;
        if (code >= 0x10000) {
            // Codes above the 16-bit range become a surrogate pair: U+1F600 less 0x10000 is
            // 0xF600, giving D83D and DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

} // namespace Engine::Text
