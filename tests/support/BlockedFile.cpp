/*
 * Swaps a path between file and occupied folder; two flags record what is still to be undone.
 */
#include "support/BlockedFile.h"

#include "support/TempFolder.h"

#include <utility>

namespace Karnwick::Testing {

BlockedFile::BlockedFile(std::filesystem::path path) : path_(std::move(path)) {
    aside_ = path_;
    aside_ += ".aside";
    if (std::filesystem::is_regular_file(path_)) {
        std::filesystem::rename(path_, aside_);
        moved_ = true;
    }
    std::filesystem::create_directories(path_);
    WriteFixtureFile(path_ / "occupied", "x");
    blocked_ = true;
}

// Uses the non-throwing overloads, since an exception leaving a destructor ends the program.
BlockedFile::~BlockedFile() {
    std::error_code ignored;
    if (blocked_)
        std::filesystem::remove_all(path_, ignored);
    if (moved_)
        std::filesystem::rename(aside_, path_, ignored);
}

void BlockedFile::Unblock() {
    if (!blocked_)
        return;
    // The folder goes first, because a file cannot be renamed onto a directory.
    std::filesystem::remove_all(path_);
    blocked_ = false;
    if (moved_)
        std::filesystem::rename(aside_, path_);
    moved_ = false;
}

} // namespace Karnwick::Testing
