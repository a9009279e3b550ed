// Navigation grids, networks and links of the session.
#pragma once

namespace Engine::Navigation {

// Releases all navigation networks, links and grids of the session.
void ReleaseAllResources();
// Clears the live grid list and releases pending grid sets.
void FlushPendingGrids();
// Frees the session's navigation lists.
void FreeLists();

} // namespace Engine::Navigation
