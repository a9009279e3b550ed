#include "profiles/MainArchiveAccess.h"

namespace Engine::Profiles {

MainArchiveAccess& ArchiveAccess() {
    static MainArchiveAccess access;
    return access;
}

bool MountedArchiveContains(std::uint32_t key) {
    const MainArchiveAccess& access = ArchiveAccess();
    return access.mountedContains && access.mountedContains(key);
}

} // namespace Engine::Profiles
