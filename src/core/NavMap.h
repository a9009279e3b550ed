// The map screen: the level-transition map sequence between levels and the navigation map the in-game
// menu opens.
#pragma once

namespace Engine::Core {

struct MapScreen {
    // Set by the in-game menu's "Nav Map", consumed by the scripts' map-screen open.
    bool openRequested = false;
    // The map screen shows the navigation map (the in-game menu is then not what pauses movies).
    bool mapMode = false;
};
MapScreen& MapScreenRecord();

} // namespace Engine::Core

namespace Engine::Core::NavMap {

bool IsRunning();
void Update();
void End();

} // namespace Engine::Core::NavMap
