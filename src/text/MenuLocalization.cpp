// Placeholder until the localisation lands: there are no menu texts to load yet.
#include "text/MenuLocalization.h"

namespace Engine::Text {
bool LoadMenuLocalization(const std::filesystem::path&, std::optional<int>, const std::filesystem::path&) {
    return true;
}
void ClearMenuLocalization() {}
} // namespace Engine::Text
