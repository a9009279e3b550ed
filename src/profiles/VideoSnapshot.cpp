/*
 * Keeps one callback for the whole process, built on first use, and calls it anew for each
 * snapshot; installing another replaces it.
 */
#include "profiles/VideoSnapshot.h"

namespace Engine::Profiles {
namespace {
std::function<VideoSnapshot()>& Source() {
    static std::function<VideoSnapshot()> source;
    return source;
}
} // namespace

void SetVideoSnapshotSource(std::function<VideoSnapshot()> source) {
    Source() = std::move(source);
}

VideoSnapshot CurrentVideoSnapshot() {
    return Source() ? Source()() : VideoSnapshot{};
}

} // namespace Engine::Profiles
