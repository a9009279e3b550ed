// Makes writes of a file fail while it lives: a folder that is not empty takes the file's place (a file
// that was there is moved aside and put back at the end). Replacing or removing a non-empty folder fails
// for every user, root included.
//
//   BlockedFile blocked(folder / "settings.ini");
//   EXPECT_FALSE(Engine::Config::SaveSettings());
//   blocked.Unblock();                         // the path is free again
#pragma once

#include <filesystem>

namespace Karnwick::Testing {

class BlockedFile {
public:
    explicit BlockedFile(std::filesystem::path path);
    ~BlockedFile();
    BlockedFile(const BlockedFile&) = delete;
    BlockedFile& operator=(const BlockedFile&) = delete;

    // Removes the folder and puts a moved file back; nothing when done already.
    void Unblock();

private:
    std::filesystem::path path_;
    std::filesystem::path aside_;
    bool moved_ = false;
    bool blocked_ = false;
};

} // namespace Karnwick::Testing
