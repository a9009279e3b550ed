// The audio event catalog: which sound events the loaded banks hold.
#pragma once

#include <cstdint>

namespace Engine::Audio::Assets::Catalog {

// True when a loaded bank holds the event (the catalog's reference to it is not needed here).
bool FindEvent(std::uint32_t id);

} // namespace Engine::Audio::Assets::Catalog
