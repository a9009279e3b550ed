// The second game's load page with four saves and the newest save's picture, its save page with the
// empty slot, and the first game's sounds page drawn by our own Direct3D 9 device's software rasteriser
// in a 640 x 480 window; the pictures are kept for people.
#include "SaveSoundPictures.h"

#include "support/Dx9UiPicture.h"

#include <gtest/gtest.h>

#include <string>

namespace save_sound_pictures_test {

using Karnwick::Testing::SaveSoundPage;

struct Case {
    SaveSoundPage page;
    const char* name;
};

// One picture per case (each about two thirds of a second under AddressSanitizer).
class SaveSoundPictures : public ::testing::TestWithParam<Case> {};

TEST_P(SaveSoundPictures, Direct3D9DrawsThePageInItsPlaces) {
    const Case& c = GetParam();
    Karnwick::Testing::SaveSoundScene scene(c.page);
    const Karnwick::Testing::TestImage shown = Karnwick::Testing::DrawUiPictureDx9(
        640, 480, [&](Engine::Render::UIFrame& frame) { scene.Draw(frame); });
    shown.Write(c.name);
    ASSERT_EQ(shown.Width(), 640u);
    scene.Expect(640, 480, [&](std::uint32_t x, std::uint32_t y) { return shown.At(x, y); });
}

INSTANTIATE_TEST_SUITE_P(Pages, SaveSoundPictures,
                         ::testing::Values(Case{SaveSoundPage::LoadGame, "dx9-menu-load-page-vorthane"},
                                           Case{SaveSoundPage::SaveGame, "dx9-menu-save-page-vorthane"},
                                           Case{SaveSoundPage::Sounds, "dx9-menu-sounds-page"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::to_string(info.index);
                         });

} // namespace save_sound_pictures_test
