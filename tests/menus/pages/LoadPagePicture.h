// The first game's load page as both renderers' picture tests draw it: an active profile with two saves,
// the newest at savepoint 12 (picture 11: red upper rows, blue lower rows from MenuImageDouble), laid out
// in a window of the picture's size; and the picture's colours at spots worked out from the savepoint
// picture's rules.
#pragma once

#include "core/UIFrame.h"
#include "menus/pages/LoadSavedGamePage.h"
#include "support/MenuImageDouble.h"
#include "support/PageHarness.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Karnwick::Testing {

class LoadPageScene {
public:
    LoadPageScene(std::uint32_t width, std::uint32_t height);
    ~LoadPageScene();
    LoadPageScene(const LoadPageScene&) = delete;
    LoadPageScene& operator=(const LoadPageScene&) = delete;

    void Draw(Engine::Render::UIFrame& frame);
    // The savepoint picture's rectangle in canvas units.
    Engine::UI::Rect PictureRect() const;

private:
    int savedGame_;
    TempFolder folder_;
    MenuImageDouble images_;
    std::optional<Engine::UI::LoadSavedGame> page_;
    std::unique_ptr<PageHarness> harness_;
};

// The picture's upper half red and lower half blue, black just beside it; `at` reads 0xAARRGGBB.
void ExpectLoadPagePicture(const Engine::UI::Rect& picture, std::uint32_t width, std::uint32_t height,
                           const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at);

} // namespace Karnwick::Testing
