// The multiplayer pages drawn by our own Direct3D 9 device's software rasteriser (third game, DejaVuSans
// menu font, white panel image, solid course previews): the root, the LAN room list, and the lobby with
// two players during the countdown. The pictures are kept for people; spots are checked against the
// colours worked out from the pages' tints.
#include "multiplayer/pages/MultiplayerMenu.h"

#include "multiplayer/CourseTable.h"
#include "multiplayer/pages/CourseSelectionFrame.h"
#include "multiplayer/pages/MultiplayerPagesFixture.h"
#include "resources/textures/TextureStore.h"
#include "support/Dx9UiPicture.h"
#include "support/MenuImageDouble.h"
#include "support/PageHarness.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/TextureCache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace multiplayer_pictures_test {

using namespace Karnwick::Testing;
namespace mp = Engine::Multiplayer;
namespace tx = Engine::Resource::Textures;
using Engine::UI::MultiplayerMenu;
using Engine::UI::Rect;

constexpr std::uint32_t PanelKey = 0xCB000FBFu;
// The course previews 12..15: red, green, blue, grey.
constexpr std::uint32_t PreviewColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};

int Channel(std::uint32_t c, int shift) {
    return static_cast<int>(c >> shift & 0xFF);
}

void ExpectColour(std::uint32_t pixel, std::uint32_t expected, const char* what) {
    constexpr int Tolerance = 6;
    for (const int shift : {16, 8, 0})
        EXPECT_NEAR(Channel(pixel, shift), Channel(expected, shift), Tolerance) << what << " channel " << shift;
}

// The colour tinted: each channel times the tint's over 255.
std::uint32_t Tinted(std::uint32_t colour, std::uint32_t tint) {
    std::uint32_t out = 0;
    for (const int shift : {16, 8, 0})
        out |= static_cast<std::uint32_t>(std::lround(Channel(colour, shift) * Channel(tint, shift) / 255.0))
               << shift;
    return out;
}

class MultiplayerPictures : public MultiplayerPagesTest {
protected:
    void SetUp() override {
        MultiplayerPagesTest::SetUp();
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] =
            std::make_unique<Engine::UI::FontSet>(std::vector<std::string>{DejaVuSansPath().string()});
        Engine::UI::ClearTextureCache();
        tx::InsertTexture(std::make_unique<tx::Texture>(TwoToneTexture(PanelKey, 8, 8, 0xFFFFFFFFu, 0xFFFFFFFFu)));
        for (std::uint32_t i = 0; i < 4; ++i)
            images.AddMenuImage(12 + i, 8, 8, PreviewColours[i]);
    }
    void TearDown() override {
        harness.reset();
        Engine::UI::ClearTextureCache();
        tx::RemoveTexture(PanelKey);
        Engine::UI::ClearFontSets();
        Engine::UI::EndTextFrame();
        MultiplayerPagesTest::TearDown();
    }

    // Lays the open page out, updates it and draws it at the size; the picture is written under the name.
    TestImage Picture(const char* name, std::uint32_t width, std::uint32_t height) {
        harness = std::make_unique<PageHarness>(Current(), width, height);
        harness->SetPointer({0.0f, 0.0f}, false);
        harness->Layout();
        harness->Update();
        harness->Layout();
        TestImage picture = DrawUiPictureDx9(
            width, height, [&](Engine::Render::UIFrame& frame) { frame = harness->Draw(); });
        picture.Write(name);
        return picture;
    }
    // The pixel of a canvas point.
    static std::uint32_t At(const TestImage& picture, float cx, float cy) {
        const Rect viewport = CanvasViewport(picture.Width(), picture.Height());
        return picture.At(static_cast<std::uint32_t>((viewport.x + viewport.w * cx) * picture.Width()),
                          static_cast<std::uint32_t>((viewport.y + viewport.h * cy) * picture.Height()));
    }

    MenuImageDouble images;
    std::unique_ptr<PageHarness> harness;
};

TEST_F(MultiplayerPictures, Direct3D9DrawsTheRoot) {
    Open(3);
    const TestImage picture = Picture("dx9-multiplayer-root", 320, 240);
    ExpectColour(At(picture, 0.01f, 0.5f), 0, "nothing at the canvas edge");
    // The Solo label: some pixels of its middle row are lit.
    int lit = 0;
    const VisibleWidgets visible(Current().Widgets());
    const Rect label = *visible.buttons.at(0)->Bounds();
    for (float x = label.x; x < label.x + label.w; x += 1.0f / 320.0f)
        lit += Channel(At(picture, x, label.y + label.h * 0.5f), 16) > 0x80 ? 1 : 0;
    EXPECT_GT(lit, 3) << "the Solo label is drawn";
}

TEST_F(MultiplayerPictures, Direct3D9DrawsTheRoomList) {
    ASSERT_TRUE(mp::CreateSession());
    Engine::UI::SetLanSearchTargetForTesting({27031, "127.0.0.1"});
    Open(8);
    const TestImage picture = Picture("dx9-multiplayer-lan-rooms", 320, 240);
    EXPECT_EQ(Current().Status()->Label(), "Searching LAN...");
    // The panel behind the status and the (empty) room buttons: white tinted 0x80282828 over black, 0x28
    // at alpha 0x80 giving 0x14.
    const Rect room = Current().ButtonAt(1)->arranged;
    ExpectColour(At(picture, room.x + room.w * 0.5f, room.y + room.h * 0.5f), 0x141414, "the room panel");
}

TEST_F(MultiplayerPictures, Direct3D9DrawsTheLobbyWithTwoPlayersAndACountdown) {
    RaceStubServer server;
    ASSERT_TRUE(mp::CreateSession());
    std::string error;
    ASSERT_TRUE(mp::JoinSession(*mp::ActiveSession(), server.Address(), mp::MakeLocalIdentity(), error)) << error;
    ASSERT_TRUE(server.Accept());
    ASSERT_NE(server.WaitFor<mp::Hello>(), nullptr);
    ASSERT_TRUE(server.Send(mp::ServerWelcome{0}));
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
    snapshot.serverTimeMs = 50000;
    snapshot.countdownEndMs = 52500;
    ASSERT_TRUE(server.Send(snapshot));
    ASSERT_TRUE(WaitUntil([&] { return ClientState().snapshot == snapshot; }));
    MultiplayerMenu& lobby = Open(9);
    const TestImage picture = Picture("dx9-multiplayer-lobby", 640, 480);
    EXPECT_EQ(lobby.Status()->Label(), "Starting in 3");
    EXPECT_EQ(lobby.FrameAt(0)->selectingSlots, (std::vector<std::uint64_t>{0, 1}));

    // The chosen course's preview at full colour; the others tinted 0xAAAAAA.
    const Rect first = lobby.ButtonAt(MultiplayerMenu::FirstCourseSlot)->arranged;
    ExpectColour(At(picture, first.x + first.w * 0.5f, first.y + first.h * 0.5f), 0xFF0000, "the chosen course");
    const Rect second = lobby.ButtonAt(MultiplayerMenu::FirstCourseSlot + 1)->arranged;
    ExpectColour(At(picture, second.x + second.w * 0.5f, second.y + second.h * 0.5f), Tinted(0x00FF00, 0xAAAAAA),
                 "a course nobody chose");
    // Slot 0's frame on the chosen course's edge (3 px), slot 1's 4 px inside it (at 640 x 480 a canvas
    // pixel is a picture pixel).
    ExpectColour(At(picture, first.x + 1.5f / 640.0f, first.y + first.h * 0.5f), 0xF04B4B, "slot 0's frame");
    ExpectColour(At(picture, first.x + 5.5f / 640.0f, first.y + first.h * 0.5f), 0x64AAFF, "slot 1's frame");
}

} // namespace multiplayer_pictures_test
