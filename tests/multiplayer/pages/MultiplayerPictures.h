// The multiplayer pages as both renderers' picture tests draw them (third game, DejaVuSans as the menu
// font, a white panel image, solid course previews red, green, blue, grey): the root, the LAN room list
// while it searches, and the lobby with two players who chose the first course during the countdown
// (the race state from a scripted race server on the loopback); and their colours at spots worked out from
// the pages' tints and the blending rules.
#pragma once

#include "core/UIFrame.h"
#include "menus/Menus.h"
#include "support/DemoMenuFontScope.h"
#include "support/GameConfigScope.h"
#include "support/MenuImageDouble.h"
#include "support/MenuTextsScope.h"
#include "support/PageHarness.h"
#include "support/RaceNetScopes.h"
#include "support/RaceStubServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Karnwick::Testing {

enum class MultiplayerPicture {
    Root,  // page 3
    Rooms, // page 8, searching the LAN
    Lobby, // page 9: two players on the first course, "Starting in 3"
};

class MultiplayerPictureScene {
public:
    MultiplayerPictureScene(MultiplayerPicture picture, std::uint32_t width, std::uint32_t height);
    ~MultiplayerPictureScene();
    MultiplayerPictureScene(const MultiplayerPictureScene&) = delete;
    MultiplayerPictureScene& operator=(const MultiplayerPictureScene&) = delete;

    bool Ready() const { return ready_; }
    void Draw(Engine::Render::UIFrame& frame);
    // The spots' checks in a picture of the scene's size; `at` reads 0x00RRGGBB (any alpha).
    void Expect(const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) const;

private:
    void OpenScenePage();
    void JoinStubRace();

    MultiplayerPicture picture_;
    std::uint32_t width_;
    std::uint32_t height_;
    GameConfigScope config_;
    DemoMenuFontScope font_;
    MenuTextsScope texts_{2};
    NetworkHooksScope hooks_{LoopbackInterfaceHooks()};
    RaceClockScope clock_{2000000};
    MenuImageDouble images_;
    std::optional<RaceStubServer> server_;
    Engine::Menu::ControllerState savedMenus_;
    bool maps_;
    std::unique_ptr<PageHarness> harness_;
    bool ready_ = false;
};

} // namespace Karnwick::Testing
