/*
 * Gives a test its own uniquely named folder and small helpers to fill and read files. The
 * constructor creates the folder and can make it the process's working folder; the destructor goes
 * back and deletes it with its contents. The working folder is process-wide, so nested guards that
 * enter must end in reverse order of their creation.
 */
#include "support/TempFolder.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace Karnwick::Testing {

TempFolder::TempFolder(bool enter) {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    // The process id separates test programs running at once, the counter separates folders within
    // one process, and the random number separates runs that reuse an id.
    const std::string name = "karnwick-test-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + "-" + std::to_string(device());
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
    // Resolves symbolic links, which needs the folder to exist already.
    path_ = std::filesystem::canonical(path_);
    if (enter) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        entered_ = true;
    }
}

TempFolder::~TempFolder() {
    // The error_code overloads keep a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    if (entered_)
        std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::Write(std::string_view name, std::string_view bytes) const {
    return WriteFixtureFile(path_ / std::string(name), bytes);
}

std::filesystem::path TempFolder::Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::filesystem::path WriteFixtureFile(const std::filesystem::path& file, std::string_view bytes) {
    // A bare file name has no parent, so there is no folder to create for it.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream)
        throw std::runtime_error("cannot write fixture " + file.string());
    return file;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

std::string ReadLog(const std::filesystem::path& folder) {
    const std::filesystem::path base = folder.empty() ? std::filesystem::current_path() : folder;
    return ReadFileBytes(base / "karnwick.log");
}

} // namespace Karnwick::Testing
