#include "archive/MainArchive.h"

#include "core/AppState.h"
#include "core/Files.h"
#include "core/Log.h"

#include <fstream>

namespace vur::Archive {
namespace {

bool mounted = false;
std::uint32_t startWorldKey = 0xFFFFFFFFu;

} // namespace

// Interim form until the archive mount lands: opens the main archive and reads its header only; no
// reader thread, no tables, no entries.
bool MountMainArchive() {
    mounted = false;
    const char* name = Engine::Core::CurrentGame() == 2 ? "vur3.bf" : "tovrin.bf";
    std::ifstream file(Engine::Files::ResolvePath(name), std::ios::binary);
    unsigned char header[44] = {};
    if (!file || !file.read(reinterpret_cast<char*>(header), sizeof header)) {
        Engine::Log::ErrorFormatted("Unable to mount %s: %s", name, "cannot read the BIG header");
        return false;
    }
    startWorldKey = static_cast<std::uint32_t>(header[40]) | static_cast<std::uint32_t>(header[41]) << 8 |
                    static_cast<std::uint32_t>(header[42]) << 16 |
                    static_cast<std::uint32_t>(header[43]) << 24;
    mounted = true;
    return true;
}

void UnmountMainArchive() {
    mounted = false;
    startWorldKey = 0xFFFFFFFFu;
}

bool ReadLevelList() {
    return mounted;
}

void ClearLevelList() {}

bool IsMainArchiveMounted() {
    return mounted;
}

std::uint32_t StartWorldKey() {
    return startWorldKey;
}

bool MainArchiveContains(std::uint32_t) {
    return false;
}

} // namespace vur::Archive
