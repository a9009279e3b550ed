// The main loop between start-up and teardown: a pending world reload (the only moment a campaign
// switch happens), then one frame, until quit is requested.
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Core {

struct PendingCampaignSwitch {
    std::uint32_t target = 0;
    std::wstring profilePath;
    bool pending = false;
};

PendingCampaignSwitch& CampaignSwitch();

void RunMainLoop();
// One turn of the loop: the pending reload when the window is focused, then the frame unless quit was
// requested. The frame benchmark runs the demo world's turns through it.
void MainLoopTurn();
// Called by the menus when a profile of another campaign is chosen; performed at the next reload.
void RequestCampaignSwitch(int campaign, std::wstring profilePath);
// The reload that the loop performs before a frame when one is requested and the window is focused.
void ReloadWorld();

} // namespace Engine::Core
