/*
 * Builds the load, save or sounds page with known data, draws it and checks the finished picture
 * at chosen spots. The constructor prepares fonts, texts and either slider images and volumes or a
 * profile with save files, and then creates the page. Draw lays the page out at the first frame's
 * size and hands over its frame. Expect then reads the rendered pixels back through the caller's
 * reader and compares them with positions worked out from the layout. Fonts, caches, settings,
 * profiles and textures are global, so the destructor has to undo what the constructor changed.
 */
#include "SaveSoundPictures.h"

#include "core/config/GameSettings.h"
#include "menus/options/SoundsPage.h"
#include "menus/pages/LoadSavedGamePage.h"
#include "menus/pages/SaveGamePage.h"
#include "profiles/ProfileLayout.h"
#include "profiles/ProfileList.h"
#include "profiles/SaveSlots.h"
#include "resources/textures/TextureStore.h"
#include "support/ProfileFixtures.h"
#include "support/TrueTypeFonts.h"
#include "support/WidgetFinder.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Texture.h"
#include "ui/widgets/TextureCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace Karnwick::Testing {
namespace save_sound_spots {

using Reader = std::function<std::uint32_t(std::uint32_t, std::uint32_t)>;
namespace tx = Engine::Resource::Textures;

// The newest save's savepoint 12: the second game's picture key 0xAC004BB7 + 12, a 2:1 image with red
// upper and blue lower rows, drawn at colour 0xFF7F7F7F (half brightness).
constexpr std::int32_t NewestSavepoint = 12;
// Must stay in step with NewestSavepoint, since the page looks for the picture under the key
// worked out from the save's savepoint.
constexpr std::uint32_t PictureKey = 0xAC004BB7u + 12u;
constexpr std::uint32_t HalfRed = 0xFF7F0000u;
constexpr std::uint32_t HalfBlue = 0xFF00007Fu;

// The save list's body of the first two games: the frame's body 590 units wide from x 25, less 24 units
// each side; a 16-unit gap; the list 2.5 / 3.5 and the buttons 1 / 3.5 of the remaining 526 units.
constexpr float SavesListLeft = (25.0f + 24.0f) / 640.0f;
// The list is 526 x 2.5 / 3.5 = 375.7 units wide and runs from 49 to 424.7. After the gap the
// buttons run from 440.7 to 591, which is 150.3 units or 1 / 3.5 of 526.
constexpr float SavesListRight = SavesListLeft + 526.0f * 2.5f / 3.5f / 640.0f;
constexpr float SavesButtonsLeft = SavesListRight + 16.0f / 640.0f;
constexpr float SavesButtonsRight = (25.0f + 590.0f - 24.0f) / 640.0f;
constexpr float SavesFooterTop = (15.0f + 442.0f - 32.0f) / 480.0f;
// Three units of tolerance on each side of a column. The 16-unit gap still keeps 10 units in the
// middle where nothing may be lit.
constexpr float SavesSlack = 3.0f / 640.0f;

// A pixel is lit when its three channels add up to more than 192. White gives 765 and counts,
// while the slider's track of 0x30 per channel gives 144 and does not.
bool SavesLit(std::uint32_t pixel) {
    return ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) > 3 * 0x40;
}

// Compares blue, green and red one by one. The loop stops before bit 24, so alpha is ignored, and
// a single channel beyond the tolerance is enough to fail.
bool SavesNear(std::uint32_t actual, std::uint32_t expected, int tolerance = 12) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(actual >> shift & 0xFF) - static_cast<int>(expected >> shift & 0xFF)) >
            tolerance)
            return false;
    return true;
}

// Turns canvas points, with 0 to 1 across the viewport, into pixels of the picture and back. It
// only refers to the reader, which must outlive it.
struct SavesCanvas {
    std::uint32_t width, height;
    const Reader& at;

    // The viewport is given in fractions of the picture, so bars around the canvas are skipped.
    // With a viewport filling a 640-pixel width, 0.5 reads column 320. Points should stay below 1,
    // since 1 itself would name the column after the last.
    std::uint32_t Pixel(float cx, float cy) const {
        const Engine::UI::Rect vp = CanvasViewport(width, height);
        return at(static_cast<std::uint32_t>((vp.x + vp.w * cx) * static_cast<float>(width)),
                  static_cast<std::uint32_t>((vp.y + vp.h * cy) * static_cast<float>(height)));
    }
    // Calls `seen` with the canvas point of every lit pixel in the band.
    template <class Seen> void EachLit(const Engine::UI::Rect& band, Seen seen) const {
        const Engine::UI::Rect vp = CanvasViewport(width, height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                // The reverse of Pixel, taken at the pixel's centre: with a full viewport, column
                // 0 of 640 becomes 0.5 / 640. The band includes its left and top edges but not its
                // right and bottom ones, so bands that touch never count a pixel twice.
                const float cx = ((static_cast<float>(x) + 0.5f) / static_cast<float>(width) - vp.x) / vp.w;
                const float cy = ((static_cast<float>(y) + 0.5f) / static_cast<float>(height) - vp.y) / vp.h;
                if (cx >= band.x && cx < band.x + band.w && cy >= band.y && cy < band.y + band.h &&
                    SavesLit(at(x, y)))
                    seen(cx, cy);
            }
    }
};

void SavesWriteSave(const std::filesystem::path& file, std::int32_t savepoint, std::uint16_t day) {
    SaveFixture save = ValidSave(Engine::Core::CurrentGame(), 1, Engine::Profiles::CurrentLayout().saveMagic);
    save.location = savepoint;
    // The save's time has an extra element between month and day, left at 0 here, so the day is
    // the fourth value.
    save.time = {2024, 7, 0, day, 9, 5, 0, 0};
    const ByteVector bytes = SaveFileBytes(save);
    WriteFixtureFile(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The body between header and footer: lit only in the list's and the buttons' columns.
void ExpectSaveListColumns(const SavesCanvas& canvas, float top) {
    // Every lit pixel falls into exactly one of the three counts. One lit pixel in the gap or the
    // margins is enough to fail, while the rows and buttons only need a minimum.
    int list = 0, buttons = 0, outside = 0;
    canvas.EachLit({0.0f, top, 1.0f, SavesFooterTop - top}, [&](float x, float) {
        if (x >= SavesListLeft - SavesSlack && x <= SavesListRight + SavesSlack)
            ++list;
        else if (x >= SavesButtonsLeft - SavesSlack && x <= SavesButtonsRight + SavesSlack)
            ++buttons;
        else
            ++outside;
    });
    // Counts for a 640 x 480 picture, scaled to the picture's area.
    const float area = static_cast<float>(canvas.width * canvas.height) / (640.0f * 480.0f);
    // The limits grow with the picture: at 1280 x 960 the area factor is 4, so the rows need more
    // than 400 lit pixels and the buttons more than 160.
    EXPECT_GT(static_cast<float>(list), 100.0f * area) << "the rows";
    EXPECT_GT(static_cast<float>(buttons), 40.0f * area) << "the buttons";
    EXPECT_EQ(outside, 0) << "nothing in the gap or the margins";
}

} // namespace save_sound_spots

// The sounds page runs as the first game and the save pages as the second, whose savepoints have
// the picture keys. The settings are kept because the volumes set below change the global ones.
SaveSoundScene::SaveSoundScene(SaveSoundPage page)
    : which_(page), scope_(page == SaveSoundPage::Sounds ? 0 : 1),
      settings_(Engine::Config::CurrentSettings()) {
    using namespace save_sound_spots;
    Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
        std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    // Starts with an empty cache, so no texture cached for an earlier scene can show up in this
    // one.
    Engine::UI::ClearTextureCache();
    GamePageScope::SetMenuTexts({{"P_LoadSavedGame", "Title", "Load game"},
                                 {"P_LoadSavedGame", "Load", "Load"},
                                 {"P_LoadSavedGame", "Delete", "Delete"},
                                 {"P_LoadSavedGame", "Back", "Back"},
                                 {"P_SaveGame", "Title", "Save game"},
                                 {"P_SaveGame", "EmptySlot", "Empty slot"},
                                 {"P_SaveGame", "Save", "Save"},
                                 {"P_SaveGame", "Delete", "Delete"},
                                 {"P_SaveGame", "Back", "Back"},
                                 {"P_SoundsMenu", "Title", "Sounds"},
                                 {"P_SoundsMenu", "MusicVolume", "Music"},
                                 {"P_SoundsMenu", "VoicesVolume", "Voices"},
                                 {"P_SoundsMenu", "EffectsVolume", "Effects"},
                                 {"P_SoundsMenu", "Virtualization", "Virtual"},
                                 {"P_SoundsMenu", "Back", "Back"},
                                 {"P_SoundsMenu", "DefaultSettings", "Defaults"},
                                 {"P_GameOptions", "TutorialsOn", "On"},
                                 {"P_GameOptions", "TutorialsOff", "Off"}});
    if (which_ == SaveSoundPage::Sounds) {
        // The slider images: dim track, white thumb and arrows.
        images_.AddMenuImage(7, 4, 4, 0xFFFFFFFFu);
        images_.AddMenuImage(8, 4, 4, 0xFFFFFFFFu);
        // The track must stay below the threshold of SavesLit, because Expect finds the thumb as
        // the only lit part between the arrows.
        images_.AddMenuImage(9, 4, 4, 0xFF303030u);
        images_.AddMenuImage(10, 8, 8, 0xFFFFFFFFu);
        // Three different volumes, so sliders in the wrong order would be noticed. Expect holds
        // the same values and must change with them.
        Engine::Config::SetMusicVolume(0.25f);
        Engine::Config::SetVoicesVolume(0.5f);
        Engine::Config::SetEffectsVolume(1.0f);
        page_ = std::make_unique<Engine::UI::Sounds>();
        return;
    }
    // The folder's name comes from the current game's layout, so the game must already be set when
    // the path is built.
    const std::filesystem::path profile =
        folder_.Path() / std::string(Engine::Profiles::CurrentLayout().folderName) / "Ann";
    WriteFixtureFile(profile / "Profile.DAT", "");
    if (which_ == SaveSoundPage::LoadGame) {
        // Four saves on 2, 5, 3 and 4 July: the newest (5 July) at savepoint 12 comes first.
        SavesWriteSave(profile / "Save0.SAV", 3, 2);
        // The newest save is neither the first nor the last file, so listing by ordinal in either
        // direction would put the wrong picture on the page.
        SavesWriteSave(profile / "Save1.SAV", NewestSavepoint, 5);
        SavesWriteSave(profile / "Save2.SAV", 7, 3);
        SavesWriteSave(profile / "Save3.SAV", 9, 4);
        Engine::Profiles::SetActiveProfile("Ann", profile / "Profile.DAT", 4);
        // Noted before the store is created, because afterwards it can no longer be told whether
        // one existed. The destructor decides by it how much to remove.
        ownStore_ = tx::CurrentStore() == nullptr;
        tx::CreateStore();
        // Game textures keep their rows bottom up: the blue rows stored first show at the bottom.
        tx::InsertTexture(
            std::make_unique<tx::Texture>(TwoToneTexture(PictureKey, 16, 8, 0xFF0000FFu, 0xFFFF0000u)));
        page_ = std::make_unique<Engine::UI::LoadSavedGame>(nullptr);
    } else {
        // One save is enough here: with the empty slot the page then shows both kinds of row.
        SavesWriteSave(profile / "Save0.SAV", 3, 2);
        Engine::Profiles::SetActiveProfile("Ann", profile / "Profile.DAT", 1);
        page_ = std::make_unique<Engine::UI::SaveGame>(nullptr);
    }
}

// The harness was built on a reference to the page, so it goes first. The page goes before the
// fonts and textures it was drawn with.
SaveSoundScene::~SaveSoundScene() {
    harness_.reset();
    page_.reset();
    Engine::UI::ClearFontSets();
    Engine::UI::EndTextFrame();
    Engine::UI::ClearTextureCache();
    if (which_ == SaveSoundPage::LoadGame) {
        // A store that was there before this scene may hold other textures, so only the scene's
        // own picture is taken out of it.
        if (ownStore_)
            Engine::Resource::Textures::DestroyStore();
        else
            Engine::Resource::Textures::RemoveTexture(save_sound_spots::PictureKey);
    }
    if (which_ != SaveSoundPage::Sounds) {
        Engine::Profiles::ClearProfiles();
        Engine::Saves::SlotResults = {};
        Engine::Saves::ResetSaveState();
    }
    Engine::Config::CurrentSettings() = settings_;
}

void SaveSoundScene::Draw(Engine::Render::UIFrame& frame) {
    // The frame's size is known only at the first call, so the harness is made here. Later calls
    // reuse it and keep that first size.
    if (!harness_) {
        harness_ = std::make_unique<PageHarness>(*page_, frame.width, frame.height);
        // Keeps the pointer in the top left corner, away from the list and the buttons, so that
        // none of them is drawn as pointed at.
        harness_->SetPointer({0.02f, 0.02f});
        harness_->Layout();
        harness_->Update();
    }
    frame = harness_->Draw();
}

void SaveSoundScene::Expect(std::uint32_t width, std::uint32_t height,
                            const save_sound_spots::Reader& at) const {
    using namespace save_sound_spots;
    const SavesCanvas canvas{width, height, at};
    switch (which_) {
    case SaveSoundPage::LoadGame: {
        const auto& page = static_cast<const Engine::UI::LoadSavedGame&>(*page_);
        // Stops here on a wrong count, since the next line reads the first entry.
        ASSERT_EQ(page.Entries().size(), 4u);
        EXPECT_EQ(page.Entries()[0].location, NewestSavepoint);
        ASSERT_EQ(page.Preview()->OwnChildren().size(), 1u);
        const auto* picture = dynamic_cast<const Engine::UI::Texture*>(page.Preview()->OwnChildren()[0]);
        ASSERT_NE(picture, nullptr);
        // The picture's rectangle, with the 2:1 image fitted into it (aspect kept) and centred.
        const Engine::UI::Rect r = picture->rect;
        // Works in units of the 640 x 480 canvas, where the image is twice as wide as high. In a
        // rectangle of 150 x 100 units the width is min(150, 200) = 150 and the height 75, which
        // leaves 12.5 units free above and below.
        const float w = std::min(r.w * 640.0f, 2.0f * r.h * 480.0f);
        const float h = w * 0.5f;
        const float left = r.x + (r.w - w / 640.0f) * 0.5f, top = r.y + (r.h - h / 480.0f) * 0.5f;
        const float right = left + w / 640.0f, bottom = top + h / 480.0f;
        // Samples the middle and 4 units inside each side, at a quarter and three quarters of the
        // height. These spots keep clear of the image's edges and of the line where red meets
        // blue, where filtering can mix colours.
        for (const float x : {left + 4.0f / 640.0f, (left + right) * 0.5f, right - 4.0f / 640.0f}) {
            EXPECT_TRUE(SavesNear(canvas.Pixel(x, top + (bottom - top) * 0.25f), HalfRed)) << x;
            EXPECT_TRUE(SavesNear(canvas.Pixel(x, top + (bottom - top) * 0.75f), HalfBlue)) << x;
        }
        // The samples lie 3 units outside the image, so they are taken only when more than 4 units
        // are free above and below. Otherwise they could fall outside the picture's rectangle.
        if (h < r.h * 480.0f - 8.0f) {
            EXPECT_TRUE(SavesNear(canvas.Pixel((left + right) * 0.5f, top - 3.0f / 480.0f), 0xFF000000u, 24))
                << "above";
            EXPECT_TRUE(
                SavesNear(canvas.Pixel((left + right) * 0.5f, bottom + 3.0f / 480.0f), 0xFF000000u, 24))
                << "below";
        }
        EXPECT_GE(left, SavesButtonsLeft - SavesSlack) << "the picture is in the buttons' column";
        EXPECT_LE(right, SavesButtonsRight + SavesSlack);
        // The picture shares the buttons' column, so the count starts beneath it and covers only
        // rows and buttons.
        ExpectSaveListColumns(canvas, bottom + SavesSlack);
        break;
    }
    case SaveSoundPage::SaveGame: {
        const auto& page = static_cast<const Engine::UI::SaveGame&>(*page_);
        // Entries holds only the saves, so the count is 1 although the list also shows the empty
        // slot.
        EXPECT_EQ(page.Entries().size(), 1u);
        ExpectSaveListColumns(canvas, 0.2f);
        break;
    }
    case SaveSoundPage::Sounds: {
        // Each thumb's centre at tx + (tw - thumb) x value / 100 + thumb / 2, where the track runs
        // between the 0.025-wide arrows and the thumb is 0.0375 wide.
        std::vector<Engine::UI::Slider*> sliders =
            FindWidgets<Engine::UI::Slider>(const_cast<Engine::UI::Page&>(*page_).Widgets());
        ASSERT_EQ(sliders.size(), 3u);
        const std::array<float, 3> values{0.25f, 0.5f, 1.0f};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const Engine::UI::Rect& r = sliders[i]->Area();
            // An arrow takes at most half the slider. For a slider from 0.5 that is 0.4 wide, the
            // track starts at 0.525 and is 0.35 wide. At volume 0.25 the thumb's centre is then
            // 0.525 + 0.3125 x 0.25 + 0.01875 = 0.621875.
            const float aw = std::min(r.w * 0.5f, 0.025f);
            const float tx = r.x + aw, tw = r.w - 2.0f * aw;
            const float thumb = std::min(tw, 0.0375f);
            const float expected = tx + (tw - thumb) * values[i] + thumb * 0.5f;
            // Both start outside the canvas and the wrong way round, so if no lit pixel is found
            // minX stays above maxX and the ASSERT below fails.
            float minX = 2.0f, maxX = -1.0f;
            const float pixel = 1.0f / static_cast<float>(canvas.width);
            // A strip two units high along the middle of the track, one pixel shorter at each end
            // so that the white arrows next to it are not counted.
            canvas.EachLit({tx + pixel, r.y + r.h * 0.5f - 1.0f / 480.0f, tw - 2.0f * pixel, 2.0f / 480.0f},
                           [&](float x, float) {
                               minX = std::min(minX, x);
                               maxX = std::max(maxX, x);
                           });
            ASSERT_LE(minX, maxX) << "the thumb is drawn";
            EXPECT_NEAR((minX + maxX) * 0.5f, expected, 2.0f / 640.0f);
            // The centre alone could be right by chance if the whole track were lit, so the lit
            // width may not exceed the thumb by more than 2 units.
            EXPECT_LE(maxX - minX, thumb + 2.0f / 640.0f);
        }
        break;
    }
    }
}

} // namespace Karnwick::Testing
