// The profile list, the new-profile page, message box 44 and the main menu's logo of the first two
// games drawn through the menus by our own Direct3D 9 device's software rasteriser in a 640 x 480
// window; the pictures are kept for people.
#include "FrontPageScenes.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

#include <string>

namespace front_page_scenes_test {

using Karnwick::Testing::FrontPage;

struct Case {
    FrontPage page;
    int game;
    const char* name;
};

constexpr Case Cases[] = {{FrontPage::ProfileList, 0, "profile-list"},
                          {FrontPage::NewProfile, 0, "new-profile"},
                          {FrontPage::MessageBox, 0, "message-box"},
                          {FrontPage::MainMenuWithLogo, 0, "main-menu-logo-hollowmere"},
                          {FrontPage::MainMenuWithLogo, 1, "main-menu-logo-vorthane"}};

// One picture per case (each about half a second under AddressSanitizer).
class FrontPageScenes : public ::testing::TestWithParam<Case> {};

TEST_P(FrontPageScenes, Direct3D9DrawsThePageInItsPlaces) {
    const Case& c = GetParam();
    Karnwick::Testing::FrontPageScene scene(c.page, c.game);
    const Karnwick::Testing::TestImage shown = Karnwick::Testing::DrawUiPictureDx9(
        640, 480, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    shown.Write(std::string("dx9-") + c.name);
    ASSERT_EQ(shown.Width(), 640u);
    scene.Expect(640, 480, [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
}

INSTANTIATE_TEST_SUITE_P(Pages, FrontPageScenes, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::to_string(info.index);
                         });

} // namespace front_page_scenes_test
