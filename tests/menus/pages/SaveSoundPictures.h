// The load page of the second game with four saves and the newest save's picture, the save page of the
// second game with its empty slot and one save, and the first game's sounds page with three volumes, as
// both renderers' picture tests draw them (DejaVuSans as the menu font, the page laid out in the
// window's 4:3 canvas). The checks are worked out from the page rules in canvas units: the save list's
// body (the frame's 590 units less 24-unit margins, the list 2.5 parts and the buttons 1 part of the
// rest after a 16-unit gap), the savepoint picture fitted into its rectangle at half brightness, and
// each slider's thumb at its value's share of the track.
#pragma once

#include "core/UIFrame.h"
#include "core/config/Settings.h"
#include "support/GamePageScope.h"
#include "support/MenuImageDouble.h"
#include "support/PageHarness.h"
#include "support/TempFolder.h"
#include "ui/widgets/Page.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Karnwick::Testing {

enum class SaveSoundPage { LoadGame, SaveGame, Sounds };

class SaveSoundScene {
public:
    explicit SaveSoundScene(SaveSoundPage page);
    ~SaveSoundScene();
    SaveSoundScene(const SaveSoundScene&) = delete;
    SaveSoundScene& operator=(const SaveSoundScene&) = delete;

    // Lays the page out for the frame's size and draws it.
    void Draw(Engine::Render::UIFrame& frame);
    // Checks the picture of `width` x `height` read through `at` (0xAARRGGBB).
    void Expect(std::uint32_t width, std::uint32_t height,
                const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) const;

private:
    SaveSoundPage which_;
    GamePageScope scope_;
    TempFolder folder_{false};
    MenuImageDouble images_;
    Engine::Config::Settings settings_;
    bool ownStore_ = false;
    std::unique_ptr<Engine::UI::Page> page_;
    std::unique_ptr<PageHarness> harness_;
};

} // namespace Karnwick::Testing
