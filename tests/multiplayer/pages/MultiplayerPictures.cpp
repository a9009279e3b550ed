/*
 * Sets up one of three multiplayer pages as the menu controller's open page, draws it for a
 * renderer's picture test and compares single pixels with computed colours. The constructor
 * replaces shared state (controller, fonts, textures, the maps flag) and then opens the page; the
 * lobby first joins a scripted server so that it has a race to show. A scene counts as ready only
 * after all of this has passed, and drawing or checking needs a ready scene. The destructor takes
 * the page down before the session, fonts and textures.
 */
#include "MultiplayerPictures.h"

#include "core/AppState.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/Session.h"
#include "multiplayer/pages/ConnectionPopup.h"
#include "multiplayer/pages/CourseSelectionFrame.h"
#include "multiplayer/pages/MultiplayerMenu.h"
#include "multiplayer/pages/MultiplayerPagesFixture.h"
#include "resources/textures/TextureStore.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/TextureCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Karnwick::Testing {
namespace {

namespace mp = Engine::Multiplayer;
namespace tx = Engine::Resource::Textures;
using Engine::UI::MultiplayerMenu;
using Engine::UI::Rect;

constexpr std::uint32_t ThirdGamePanelKey = 0xCB000FBFu;
// The course previews 12..15: red, green, blue, grey.
constexpr std::uint32_t PreviewColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};

// The shift binds tighter than the mask: 0xFF8040 with shift 8 gives 0xFF80, masked to 0x80.
int Channel(std::uint32_t c, int shift) {
    return static_cast<int>(c >> shift & 0xFF);
}

void ExpectColour(std::uint32_t pixel, std::uint32_t expected, const char* what) {
    // Six steps of 255 leave room for rounding differences between renderers. Alpha is not
    // compared, so expected colours may omit it.
    constexpr int Tolerance = 6;
    for (const int shift : {16, 8, 0})
        EXPECT_NEAR(Channel(pixel, shift), Channel(expected, shift), Tolerance)
            << what << " channel " << shift;
}

// The colour tinted: each channel times the tint's over 255.
std::uint32_t Tinted(std::uint32_t colour, std::uint32_t tint) {
    // 0x00FF00 tinted 0xAAAAAA gives 255 * 170 / 255 = 170 in green, so 0x00AA00. Alpha is left at
    // 0.
    std::uint32_t out = 0;
    for (const int shift : {16, 8, 0})
        out |= static_cast<std::uint32_t>(std::lround(Channel(colour, shift) * Channel(tint, shift) / 255.0))
               << shift;
    return out;
}

// The cast is unchecked: it holds because OpenScenePage puts a MultiplayerMenu there, and it needs
// a page to be open.
MultiplayerMenu& OpenPage() {
    return static_cast<MultiplayerMenu&>(*Engine::Menu::Controller().page);
}

} // namespace

MultiplayerPictureScene::MultiplayerPictureScene(MultiplayerPicture picture, std::uint32_t width,
                                                 std::uint32_t height)
    : picture_(picture), width_(width), height_(height), maps_(Engine::Profiles::MultiplayerMapsPresent) {
    savedMenus_ = std::move(Engine::Menu::Controller());
    Engine::Menu::Controller() = Engine::Menu::ControllerState{};
    // Without the font the scene stays not ready and has no harness. The destructor still runs, so
    // the controller saved above is put back.
    if (!font_.installed)
        return;
    Engine::Core::App().gameIndex = 2;
    InstallMultiplayerMenuTexts();
    Engine::Profiles::MultiplayerMapsPresent = true;
    Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
        std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
    Engine::UI::ClearTextureCache();
    // Both tones are white, so the panel's tint alone decides the colour that Expect looks for.
    tx::InsertTexture(
        std::make_unique<tx::Texture>(TwoToneTexture(ThirdGamePanelKey, 8, 8, 0xFFFFFFFFu, 0xFFFFFFFFu)));
    for (std::uint32_t i = 0; i < 4; ++i)
        images_.AddMenuImage(12 + i, 8, 8, PreviewColours[i]);

    // GoogleTest's fatal assertions return from a void function and cannot be used in a
    // constructor, so the steps that may fail live in a method of their own.
    OpenScenePage();
}

// The page of the picture as the menu controller's open page, laid out and updated once.
void MultiplayerPictureScene::OpenScenePage() {
    int id = 3;
    if (picture_ == MultiplayerPicture::Rooms) {
        ASSERT_TRUE(mp::CreateSession());
        Engine::UI::SetLanSearchTargetForTesting({27031, "127.0.0.1"});
        id = 8;
    } else if (picture_ == MultiplayerPicture::Lobby) {
        JoinStubRace();
        // A failed assertion in JoinStubRace returns from that function only. Without this check
        // the lobby would open with no race behind it.
        if (::testing::Test::HasFatalFailure())
            return;
        id = 9;
    }
    Engine::Menu::Controller().page = std::make_unique<MultiplayerMenu>(id);
    Engine::Menu::Controller().currentId = id;
    harness_ = std::make_unique<PageHarness>(OpenPage(), width_, height_);
    harness_->SetPointer({0.0f, 0.0f}, false);
    // The first layout gives the widgets their places before the update; the second places
    // whatever the update changed.
    harness_->Layout();
    harness_->Update();
    harness_->Layout();
    // Reached only when no assertion above has returned early.
    ready_ = true;
}

// The active session joins the scripted server, which welcomes it as slot 0 and sends the countdown of a
// race whose two players both chose the first course.
void MultiplayerPictureScene::JoinStubRace() {
    // The server has to exist before the session can join its address.
    server_.emplace();
    ASSERT_TRUE(mp::CreateSession());
    std::string error;
    ASSERT_TRUE(mp::JoinSession(*mp::ActiveSession(), server_->Address(), mp::MakeLocalIdentity(), error))
        << error;
    // The script follows the handshake: accept the connection, wait for the client's hello,
    // welcome it as slot 0, then send the race.
    ASSERT_TRUE(server_->Accept());
    ASSERT_NE(server_->WaitFor<mp::Hello>(), nullptr);
    ASSERT_TRUE(server_->Send(mp::ServerWelcome{0}));
    mp::RaceSnapshot snapshot;
    const std::string chosen(mp::CourseTable()[0].id);
    snapshot.players[0].name = "Tovrin";
    snapshot.players[0].present = true;
    snapshot.players[0].wins = 2;
    snapshot.players[0].selectedCourse = chosen;
    snapshot.players[1].name = "Bo";
    snapshot.players[1].present = true;
    snapshot.players[1].losses = 2;
    snapshot.players[1].selectedCourse = chosen;
    snapshot.phase = mp::RacePhase::Countdown;
    // 52500 - 50000 leaves 2500 ms, which the lobby rounds up to "Starting in 3". The held race
    // clock keeps the label from moving on.
    snapshot.serverTimeMs = 50000;
    snapshot.countdownEndMs = 52500;
    ASSERT_TRUE(server_->Send(snapshot));
    // The snapshot arrives over the network, so the page must not be built until the client's
    // state equals what was sent.
    ASSERT_TRUE(WaitUntil([&] {
        mp::ClientView view;
        mp::ActiveSession()->client.GetState(view);
        return view.snapshot == snapshot;
    }));
}

MultiplayerPictureScene::~MultiplayerPictureScene() {
    // The harness goes first because it works on the page that the controller owns. The saved
    // controller comes back only after the scene's own page and session are gone.
    harness_.reset();
    Engine::Menu::Controller().commands.clear();
    Engine::Menu::Controller().overlay.reset();
    Engine::Menu::Controller().page.reset();
    mp::EndMultiplayer();
    Engine::Menu::Controller() = std::move(savedMenus_);
    Engine::UI::SetLanSearchTargetForTesting({});
    Engine::UI::ClearTextureCache();
    tx::RemoveTexture(ThirdGamePanelKey);
    Engine::UI::ClearFontSets();
    Engine::UI::EndTextFrame();
    Engine::Profiles::MultiplayerMapsPresent = maps_;
}

void MultiplayerPictureScene::Draw(Engine::Render::UIFrame& frame) {
    frame = harness_->Draw();
}

void MultiplayerPictureScene::Expect(
    const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& at) const {
    const Rect viewport = CanvasViewport(width_, height_);
    // The pixel of a canvas point.
    const auto pixel = [&](float cx, float cy) {
        // Canvas points are fractions of the viewport, cut down to whole pixels. With a viewport
        // filling 320 x 240, (0.01, 0.5) reads pixel (3, 120).
        return at(static_cast<std::uint32_t>((viewport.x + viewport.w * cx) * static_cast<float>(width_)),
                  static_cast<std::uint32_t>((viewport.y + viewport.h * cy) * static_cast<float>(height_)));
    };
    MultiplayerMenu& page = OpenPage();
    switch (picture_) {
    case MultiplayerPicture::Root: {
        ExpectColour(pixel(0.01f, 0.5f), 0, "nothing at the canvas edge");
        // The Solo label: some pixels of its rectangle are lit (a picture pixel at a time).
        int lit = 0;
        const VisibleWidgets visible(page.Widgets());
        const Rect label = *visible.buttons.at(0)->Bounds();
        const float stepX = 1.0f / (viewport.w * static_cast<float>(width_));
        const float stepY = 1.0f / (viewport.h * static_cast<float>(height_));
        // Counts pixels whose red is above half instead of naming spots, since the exact glyph
        // shapes are not fixed here.
        for (float y = label.y; y < label.y + label.h; y += stepY)
            for (float x = label.x; x < label.x + label.w; x += stepX)
                lit += Channel(pixel(x, y), 16) > 0x80 ? 1 : 0;
        EXPECT_GT(lit, 3) << "the Solo label is drawn";
        break;
    }
    case MultiplayerPicture::Rooms: {
        EXPECT_EQ(page.Status()->Label(), "Searching LAN...");
        // The panel behind the status and the (empty) room buttons: white tinted 0x80282828 over black,
        // 0x28 at alpha 0x80 giving 0x14.
        const Rect room = page.ButtonAt(1)->arranged;
        ExpectColour(pixel(room.x + room.w * 0.5f, room.y + room.h * 0.5f), 0x141414, "the room panel");
        break;
    }
    case MultiplayerPicture::Lobby: {
        EXPECT_EQ(page.Status()->Label(), "Starting in 3");
        EXPECT_EQ(page.FrameAt(0)->selectingSlots, (std::vector<std::uint64_t>{0, 1}));
        // The chosen course's preview at full colour; the others tinted 0xAAAAAA.
        const Rect first = page.ButtonAt(MultiplayerMenu::FirstCourseSlot)->arranged;
        ExpectColour(pixel(first.x + first.w * 0.5f, first.y + first.h * 0.5f), 0xFF0000,
                     "the chosen course");
        const Rect second = page.ButtonAt(MultiplayerMenu::FirstCourseSlot + 1)->arranged;
        ExpectColour(pixel(second.x + second.w * 0.5f, second.y + second.h * 0.5f),
                     Tinted(0x00FF00, 0xAAAAAA), "a course nobody chose");
        // Slot 0's frame on the chosen course's edge (3 of 640 canvas units), slot 1's 4 units inside it.
        ExpectColour(pixel(first.x + 1.5f / 640.0f, first.y + first.h * 0.5f), 0xF04B4B, "slot 0's frame");
        // Slot 0's bar covers units 0 to 3 and slot 1's 4 to 7, so 1.5 and 5.5 are their middles,
        // the points furthest from blended edges.
        ExpectColour(pixel(first.x + 5.5f / 640.0f, first.y + first.h * 0.5f), 0x64AAFF, "slot 1's frame");
        break;
    }
    }
}

} // namespace Karnwick::Testing
