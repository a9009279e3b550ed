// A fresh working folder per test: created under the system's temporary folder, made the current
// folder while the guard lives, removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

class TempFolder {
public:
    // enter: make it the working folder (and restore the previous one at the end).
    explicit TempFolder(bool enter = true);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

    // Writes bytes to a file below the folder (creating parent folders) and returns its path.
    std::filesystem::path Write(std::string_view name, std::string_view bytes) const;
    std::filesystem::path Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool entered_ = false;
};

// Writes bytes to a file (creating its folders), replacing it; returns the path. Throws when it cannot.
std::filesystem::path WriteFixtureFile(const std::filesystem::path& file, std::string_view bytes);

// Whole file as bytes; empty when it does not exist.
std::string ReadFileBytes(const std::filesystem::path& path);

// "karnwick.log" of the working folder (or of a given folder), as written so far.
std::string ReadLog(const std::filesystem::path& folder = {});

} // namespace Karnwick::Testing
