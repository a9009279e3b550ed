// The race pages as both renderers' picture tests draw them (third game, demo menu font): the chariot race
// page with solid race pictures (Ashgate red, Sewer grey, Canyon blue) before and after Sewer is chosen,
// the result page of a finished Hardcore run, and the multiplayer result page after a networked sprint
// that the local player (slot 1) won and after a solo sprint, over a white panel image; and their colours
// at spots worked out from the pages' tints and the blending rules.
#pragma once

#include "core/UIFrame.h"
#include "profiles/RaceRecords.h"
#include "support/DemoMenuFontScope.h"
#include "support/GameConfigScope.h"
#include "support/PageHarness.h"
#include "support/TempFolder.h"
#include "ui/widgets/Page.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Karnwick::Testing {

enum class RacePicture {
    Races,           // no race chosen
    RaceChosen,      // Sewer chosen
    Result,          // the result page
    NetworkedResult, // the multiplayer result page: slot 1 won a networked sprint, seen from slot 1
    SoloResult,      // the multiplayer result page after a solo sprint
};

class RacePictureScene {
public:
    RacePictureScene(RacePicture picture, std::uint32_t width, std::uint32_t height);
    ~RacePictureScene();
    RacePictureScene(const RacePictureScene&) = delete;
    RacePictureScene& operator=(const RacePictureScene&) = delete;

    bool Ready() const { return ready_; }
    void Draw(Engine::Render::UIFrame& frame);
    // The spots' checks in a picture of the scene's size; `at` reads 0x00RRGGBB (any alpha).
    void Expect(const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) const;

private:
    RacePicture picture_;
    std::uint32_t width_;
    std::uint32_t height_;
    GameConfigScope config_;
    DemoMenuFontScope font_;
    TempFolder folder_;
    bool races_ = Engine::Profiles::ChariotRacesAvailable;
    bool maps_ = Engine::Profiles::MultiplayerMapsPresent;
    Engine::Profiles::ChariotRaceSession session_ = Engine::Profiles::RaceSession();
    std::unique_ptr<Engine::UI::Page> page_;
    std::unique_ptr<PageHarness> harness_;
    bool ready_ = false;
};

} // namespace Karnwick::Testing
