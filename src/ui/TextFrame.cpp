#include "ui/TextFrame.h"

#include "ui/faces/FontSets.h"

#include <atomic>
#include <vector>

namespace Engine::UI {
namespace {

std::vector<std::shared_ptr<const void>>& Kept() {
    static std::vector<std::shared_ptr<const void>> kept;
    return kept;
}

} // namespace

void EndTextFrame() {
    for (const std::unique_ptr<FontSet>& set : FontSets())
        if (set)
            set->KeepRecentFaces(FacesKeptPerSet);
    Kept().clear();
}

void KeepUntilFrameEnd(std::shared_ptr<const void> resource) {
    if (resource)
        Kept().push_back(std::move(resource));
}

std::size_t ResourcesKeptForFrame() {
    return Kept().size();
}

std::uint64_t NextAtlasStamp() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace Engine::UI
