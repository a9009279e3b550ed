/*
 * Sets up the first game's load page over a temporary profile with two saves, draws it through a
 * page harness and works out where the newest save's picture must appear, so that colours can be
 * tested at exact spots. The constructor changes the global game index and active profile, and the
 * destructor puts the index back and clears the profiles. PictureRect answers in canvas units,
 * which ExpectLoadPagePicture turns into window pixels, so both must be used with the same window
 * size.
 */
#include "LoadPagePicture.h"

#include "core/AppState.h"
#include "menus/pages/SavepointPreview.h"
#include "profiles/ProfileLayout.h"
#include "profiles/ProfileList.h"
#include "support/ProfileFixtures.h"
#include "ui/widgets/Container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace Karnwick::Testing {
namespace {

// Shift 16 gives red, 8 green and 0 blue.
std::uint32_t Channel(std::uint32_t c, int shift) {
    return (c >> shift) & 0xFFu;
}

// The saves differ in savepoint and day alone, so the day decides which is the newest.
void WriteSave(const std::filesystem::path& file, std::int32_t savepoint, std::uint16_t day) {
    SaveFixture save = ValidSave(0, 1, Engine::Profiles::CurrentLayout().saveMagic);
    save.location = savepoint;
    save.time = {2024, 7, 0, day, 9, 5, 0, 0};
    const ByteVector bytes = SaveFileBytes(save);
    // The explicit size keeps zero bytes in the save from ending the text early.
    WriteFixtureFile(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

LoadPageScene::LoadPageScene(std::uint32_t width, std::uint32_t height)
    : savedGame_(Engine::Core::App().gameIndex) {
    // Set before CurrentLayout is asked for the folder name and the save magic.
    Engine::Core::App().gameIndex = 0;
    images_.AddSavepointImage(11, 8, 8, 0xFFFF0000u, 0xFF0000FFu);
    const std::filesystem::path profile =
        folder_.Path() / std::string(Engine::Profiles::CurrentLayout().folderName) / "Ann";
    WriteFixtureFile(profile / "Profile.DAT", "");
    WriteSave(profile / "Save0.SAV", 3, 2);
    WriteSave(profile / "Save1.SAV", 12, 3);
    Engine::Profiles::SetActiveProfile("Ann", profile / "Profile.DAT", 2);
    // Made after the files and the active profile exist, so that the page finds both saves and
    // selects the newest.
    page_.emplace(nullptr);
    harness_ = std::make_unique<PageHarness>(*page_, width, height);
    harness_->SetPointer({0.02f, 0.02f});
    harness_->Layout();
    harness_->Update();
}

LoadPageScene::~LoadPageScene() {
    // The harness works on the page, so it goes first.
    harness_.reset();
    page_.reset();
    Engine::Profiles::ClearProfiles();
    Engine::Core::App().gameIndex = savedGame_;
}

void LoadPageScene::Draw(Engine::Render::UIFrame& frame) {
    // Replaces the caller's whole frame instead of adding to it.
    frame = harness_->Draw();
}

Engine::UI::Rect LoadPageScene::PictureRect() const {
    const auto* preview =
        dynamic_cast<const Engine::UI::HollowmereSavepointPreview*>(page_->Preview()->OwnChildren()[0]);
    const Engine::UI::Rect& r = preview->Area();
    // The scale is the smaller of two limits, so a block 0.225 s wide and 0.25 s high fits the
    // area and is centred in it. For an area 0.45 by 0.4, s is min(1.6, 2) = 1.6; the picture then
    // starts 0.1075 right of and 0.07 below the area's corner and measures 0.24 by 0.267.
    const float s = std::min(4.0f * r.h, r.w / 0.225f);
    const float left = r.x + r.w * 0.5f - 0.1125f * s + 0.0390625f * s;
    const float top = r.y + r.h * 0.5f - 0.125f * s + 0.04375f * s;
    return {left, top, 0.15f * s, 0.1666667f * s};
}

void ExpectLoadPagePicture(const Engine::UI::Rect& picture, std::uint32_t width, std::uint32_t height,
                           const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) {
    ASSERT_GT(picture.w, 0.02f) << "the preview has room";
    const Engine::UI::Rect vp = CanvasViewport(width, height);
    const auto pixel = [&](float cx, float cy) {
        const auto x = static_cast<std::uint32_t>((vp.x + vp.w * cx) * static_cast<float>(width));
        const auto y = static_cast<std::uint32_t>((vp.y + vp.h * cy) * static_cast<float>(height));
        return at(x, y);
    };
    const float mid = picture.x + picture.w * 0.5f;
    // Samples a quarter and three quarters of the way down, far from the red and blue border and
    // from the outer edges, where blending would mix colours.
    const std::uint32_t upper = pixel(mid, picture.y + picture.h * 0.25f);
    const std::uint32_t lower = pixel(mid, picture.y + picture.h * 0.75f);
    EXPECT_GT(Channel(upper, 16), 0xF0u) << std::hex << upper;
    EXPECT_LT(Channel(upper, 0), 0x10u) << std::hex << upper;
    EXPECT_GT(Channel(lower, 0), 0xF0u) << std::hex << lower;
    EXPECT_LT(Channel(lower, 16), 0x10u) << std::hex << lower;
    const std::uint32_t beside = pixel(picture.x - 0.01f, picture.y + picture.h * 0.5f);
    // The three channels together must stay below 32, which leaves room for a nearly black
    // background.
    EXPECT_LT(Channel(beside, 16) + Channel(beside, 8) + Channel(beside, 0), 0x20u) << std::hex << beside;
}

} // namespace Karnwick::Testing
