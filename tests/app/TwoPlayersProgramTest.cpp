// Two programs in the race folder meet in the multiplayer lobby as two players do: one hosts, the other
// joins, first through the reference relay server (karnwick_race_relay, which both "settings.ini" name)
// with its invite code typed in, then on the LAN from the room list. Everything runs in a child of the
// test binary inside a network namespace of its own with only the loopback up, so nothing leaves the
// machine and the LAN's fixed ports meet no other program; each program has its own Xvfb. In the lobby
// both choose the first sprint and the race loads its first section in both programs. From the host
// page on the pages ignore F12, so the pictures are read from the X server (kept under test-images/).
#include "support/OwnNetwork.h"
#include "support/PixelCount.h"
#include "support/ProgramRun.h"
#include "support/ProgramSteps.h"
#include "support/RaceFolder.h"
#include "support/RelayProgram.h"
#include "support/ScreenshotPixels.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using Karnwick::Testing::NextShownPage;
using Karnwick::Testing::ProgramWindow;
using Karnwick::Testing::RaceFolderPages;
using Karnwick::Testing::ShownChange;
using Karnwick::Testing::ShownWhen;
using Karnwick::Testing::TestImage;

constexpr const char* Marker = "KARNWICK_TWO_PLAYERS_CHILD";
const std::string Vulkan = " [Vulkan]";
// The relay server's one room code, as its command line gives it.
const std::string InviteCode = "K7W2Q";
// Five glyphs of the field's text (blocks of 16 x 23 pixels in the 800 x 600 window, 1,840 pixels or
// 0.38 %) against the empty field: more than four and a half glyphs' worth (1,656 pixels) changes once all
// five show (a busy program may draw the first keys' glyphs a frame before the rest).
constexpr Karnwick::Testing::PageLook TypedCode{0.00345, Karnwick::Testing::RaceFolderPages.stillPage};
// How long a meeting may take: a few of the waits that only a stuck program reaches.
const auto MeetingWait = 5 * Karnwick::Testing::StuckProgramWait();
// On the LAN the settings still name a relay server, where none listens.
constexpr std::uint16_t NoRelayPort = 27032;

// In the parent: skips where the programs cannot run, else runs this test again in a child inside its own
// network namespace (skipped when the system refuses one); `here` stays false. In that child: enters
// the namespace and sets `here`.
void EnterOwnNetwork(bool& here) {
    here = false;
    if (!ProgramWindow::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (Karnwick::Testing::ProgramSlowFactor() > 1)
        GTEST_SKIP() << Karnwick::Testing::PageWalkSkipReason;
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    if (!std::getenv(Marker)) {
        // Half a minute on a quiet machine; a loaded one may take many times that at every step, and only
        // a meeting stuck at one of them takes longer than this.
        Karnwick::Testing::RunTestInOwnNetwork(std::string(test.test_suite_name()) + "." + test.name(),
                                               Marker, MeetingWait);
        return;
    }
    std::string why;
    if (!Karnwick::Testing::EnterOwnNetwork(why)) {
        std::printf("%s%s\n", Karnwick::Testing::OwnNetworkRefused, why.c_str());
        GTEST_SKIP() << why;
    }
    here = true;
}

// A player's race folder, its "settings.ini" naming the relay server.
void WritePlayerFolder(const fs::path& folder, std::uint16_t relayPort) {
    Karnwick::Testing::WriteRaceFolder(folder);
    std::ofstream(folder / "settings.ini") << "[multiplayer]\nglobal_server_address = 127.0.0.1\n"
                                           << "global_server_port = " << relayPort << "\n";
}

// The pixels of the picture within 24 steps per channel of the colour.
std::size_t PixelsNear(const TestImage& picture, std::uint32_t colour) {
    std::size_t count = 0;
    for (const std::uint32_t pixel : picture.Pixels())
        count += Karnwick::Testing::ColourNear(pixel, colour, 24) ? 1 : 0;
    return count;
}

// A lobby shows each player's name in the slot's colour: slot 0 the host "Ann" (red 0xF04B4B), slot 1 the
// guest "Bo" (blue 0x64AAFF). The race folder's glyphs are blocks of one size, so the red pixels are
// three glyphs' worth against the blue two's: a ratio of 1.5.
void ExpectBothPlayers(const TestImage& lobby, const char* whose) {
    const std::size_t red = PixelsNear(lobby, 0xFFF04B4Bu);
    const std::size_t blue = PixelsNear(lobby, 0xFF64AAFFu);
    ASSERT_GT(blue, 0u) << whose << ": the guest's name";
    const double ratio = static_cast<double>(red) / static_cast<double>(blue);
    EXPECT_GT(ratio, 1.3) << whose << ": red " << red << ", blue " << blue;
    EXPECT_LT(ratio, 1.7) << whose << ": red " << red << ", blue " << blue;
}

// Alone in the lobby, the host's name only (slot 1 says "Not connected" in white).
void ExpectHostAlone(const TestImage& lobby) {
    EXPECT_GT(PixelsNear(lobby, 0xFFF04B4Bu), 0u) << "the host's name";
    EXPECT_EQ(PixelsNear(lobby, 0xFF64AAFFu), 0u) << "no guest yet";
}

// What each program's log may not hold at the end of a meeting.
void ExpectCleanLog(const ProgramWindow& window, const char* who) {
    const std::string log = window.Log();
    for (const char* level : {"[warn", "[error]", "[critical]"})
        EXPECT_EQ(log.find(level), std::string::npos) << who << ": " << level << "\n" << log;
}

// The lobby's status line while it counts down ("Starting in 3", "Starting in 2", "Starting in 1"); the
// line says "Choose the same map to start" in the page's white 0xEBEBEB before.
constexpr std::uint32_t CountdownColour = 0xFFFFFFB4u;
constexpr std::uint32_t HostColour = 0xFFF04B4Bu;
constexpr std::uint32_t GuestColour = 0xFF64AAFFu;

// A lobby, not the "Connecting..." popup a busy program shows on the way: the host's name in slot 0's red.
bool ShowsTheHost(const TestImage& picture) {
    return PixelsNear(picture, HostColour) > 0;
}

// The host's lobby once the guest came in: the guest's name in slot 1's blue.
bool ShowsTheGuest(const TestImage& picture) {
    return PixelsNear(picture, GuestColour) > 0;
}

// The LAN room list with a room, not while it still searches: the first room's label, white blocks in
// the rows 245-300 of the list's box (x 125-675), some 2,600 pixels for the host's room; the rows stay
// black without a room (the status line above them says "Searching LAN..." or "No LAN games found").
bool ListsARoom(const TestImage& picture) {
    return Karnwick::Testing::CountPixels(picture, 125, 675, 245, 300, [](std::uint32_t pixel) {
               return Karnwick::Testing::ColourNear(pixel, 0xFFFFFFFFu, 96);
           }) > 1000;
}

// A player's choice frames its course cell in the slot's colour: four bars 3/640 of the width and 3/480
// of the height thick (3.75 px in the 800 x 600 window) around the 105 x 105 px cell, some 1,500 px; more
// than 1,000 more pixels of the colour than before tell the frame from a name's glyphs.
constexpr std::size_t ChoiceFramePixels = 1000;

// The race display at the top of the 800 x 600 window: the local player's bar at 0.05 of the height
// (row 30) and the opponent's at 0.06875 (row 41), each 6 rows high with a 1-pixel border, so 4 rows of
// fill. A sprint's bar has two segments of (375 - 4) / 2 = 185.5, rounded 186 px, 4 px apart, the first
// from x 212: its inner part is 184 px wide from x 213. The first section's level completes its section
// (progress 90 of 90), which fills the first segment whole in the slot's colour: 184 x 4 = 736 pixels,
// all left of the middle (the second segment, from x 402, stays empty).
struct RaceBar {
    std::size_t left = 0;  // pixels of the colour left of x 400
    std::size_t right = 0; // and from x 400 on
};
RaceBar BarPixels(const TestImage& picture, std::uint32_t colour, std::uint32_t top) {
    RaceBar bar;
    const std::uint32_t width = picture.Width();
    for (std::uint32_t y = top - 2; y < top + 8 && y < picture.Height(); ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if (Karnwick::Testing::ColourNear(picture.Pixels()[std::size_t{y} * width + x], colour, 24))
                ++(x < 400 ? bar.left : bar.right);
    return bar;
}
constexpr std::uint32_t LocalBarTop = 30;
constexpr std::uint32_t OpponentBarTop = 41;
constexpr std::size_t FirstSegmentFill = 736;

bool FirstSectionDone(const RaceBar& bar) {
    return bar.left > FirstSegmentFill * 9 / 10 && bar.left < FirstSegmentFill * 11 / 10 && bar.right == 0;
}

// Below the display the race folder's level is black: no page is shown over it.
std::size_t LitBelowTheDisplay(const TestImage& picture) {
    std::size_t lit = 0;
    for (std::size_t i = std::size_t{picture.Width()} * (picture.Height() / 8); i < picture.Pixels().size(); ++i)
        lit += (picture.Pixels()[i] & 0xFFFFFFu) > 0x101010u ? 1 : 0;
    return lit;
}

// Both players choose the first course, dv-sprint-1, in their lobbies (the first cell, which takes the
// focus once courses can be chosen): the host's choice alone starts nothing, the guest's same choice
// starts the countdown, and the race loads its first section's level in both programs, whose section
// completes: each program's display shows its own bar and the opponent's with the first segment full.
void ChooseTheSprintAndLoadItsFirstSection(ProgramWindow& host, ProgramWindow& guest, const TestImage& hostLobby,
                                           const TestImage& guestLobby, const std::string& name) {
    const std::size_t hostRed = PixelsNear(hostLobby, HostColour);
    const std::size_t guestRed = PixelsNear(guestLobby, HostColour);
    ASSERT_TRUE(host.Press(Vulkan, "Return"));
    // The host's choice shows in both lobbies; both still wait for the same choice.
    const std::optional<TestImage> hostChose = ShownWhen(
        host, Vulkan,
        [&](const TestImage& p) { return PixelsNear(p, HostColour) > hostRed + ChoiceFramePixels; },
        name + "-host-chose");
    ASSERT_TRUE(hostChose) << host.Log();
    const std::optional<TestImage> guestSees = ShownWhen(guest, Vulkan, [&](const TestImage& p) {
        return PixelsNear(p, HostColour) > guestRed + ChoiceFramePixels;
    });
    ASSERT_TRUE(guestSees) << guest.Log();
    EXPECT_EQ(PixelsNear(*hostChose, CountdownColour), 0u) << "no countdown on one choice";
    EXPECT_EQ(PixelsNear(*guestSees, CountdownColour), 0u) << "no countdown on one choice";

    // The guest chooses the same course: both lobbies count down, then the race loads.
    const std::size_t guestBlue = PixelsNear(*guestSees, GuestColour);
    ASSERT_TRUE(guest.Press(Vulkan, "Return"));
    const auto counting = [&](const TestImage& p) {
        return PixelsNear(p, CountdownColour) > 0 && PixelsNear(p, GuestColour) > guestBlue + ChoiceFramePixels;
    };
    ASSERT_TRUE(ShownWhen(guest, Vulkan, counting, name + "-countdown")) << guest.Log();

    struct Player {
        ProgramWindow& window;
        std::uint32_t colour;
        std::uint32_t opponent;
        const char* who;
    };
    for (const Player& player : {Player{host, HostColour, GuestColour, "host"},
                                 Player{guest, GuestColour, HostColour, "guest"}}) {
        const std::optional<TestImage> race = ShownWhen(
            player.window, Vulkan,
            [&](const TestImage& p) {
                return FirstSectionDone(BarPixels(p, player.colour, LocalBarTop)) &&
                       FirstSectionDone(BarPixels(p, player.opponent, OpponentBarTop));
            },
            name + "-" + player.who + "-race");
        ASSERT_TRUE(race) << player.who << "\n" << player.window.Log();
        EXPECT_EQ(LitBelowTheDisplay(*race), 0u) << player.who;
    }
}

// The two programs of a meeting, each in a race folder of its own.
class TwoPlayers : public ::testing::Test {
protected:
    // Writes both folders and starts both programs.
    void Start(std::uint16_t relayPort) {
        hostFolder_ = std::make_unique<Karnwick::Testing::TempFolder>(false);
        guestFolder_ = std::make_unique<Karnwick::Testing::TempFolder>(false);
        WritePlayerFolder(hostFolder_->Path(), relayPort);
        WritePlayerFolder(guestFolder_->Path(), relayPort);
        host = std::make_unique<ProgramWindow>(KARNWICK_BINARY, hostFolder_->Path());
        guest = std::make_unique<ProgramWindow>(KARNWICK_BINARY, guestFolder_->Path());
    }
    // Both programs come up, take their profiles ("Ann" hosts, "Bo" joins) and open the multiplayer root;
    // then the host opens the host page (the root's second entry) and the guest the join page (its third).
    void OpenTheHostAndJoinPages() {
        ASSERT_TRUE(host->Started()) << host->Log();
        ASSERT_TRUE(guest->Started()) << guest->Log();
        const std::optional<TestImage> hostRoot = OpenMultiplayerRoot(*host, Vulkan, "Ann");
        ASSERT_TRUE(hostRoot) << host->Log();
        const std::optional<TestImage> guestRoot = OpenMultiplayerRoot(*guest, Vulkan, "Bo");
        ASSERT_TRUE(guestRoot) << guest->Log();
        hostPage = NextShownPage(*host, Vulkan, *hostRoot, {"Down", "Return"}, RaceFolderPages);
        ASSERT_TRUE(hostPage) << host->Log();
        joinPage = NextShownPage(*guest, Vulkan, *guestRoot, {"Down", "Down", "Return"}, RaceFolderPages);
        ASSERT_TRUE(joinPage) << guest->Log();
    }
    // Once the guest is in its lobby, the host's lobby changes from the picture of the host alone: both
    // lobbies show both players. Then the race, and both programs end.
    void ExpectTheMeeting(const TestImage& hostAlone, const TestImage& guestLobby, const std::string& name) {
        const std::optional<TestImage> hostLobby =
            ShownChange(*host, Vulkan, hostAlone, RaceFolderPages, name + "-host-lobby", ShowsTheGuest);
        ASSERT_TRUE(hostLobby) << host->Log();
        ExpectBothPlayers(*hostLobby, "host");
        ExpectBothPlayers(guestLobby, "guest");
        ASSERT_NO_FATAL_FAILURE(ChooseTheSprintAndLoadItsFirstSection(*host, *guest, *hostLobby, guestLobby, name));
        Finish();
    }
    // Both programs end on SIGINT with code 0, and neither logged a warning or an error.
    void Finish() {
        EXPECT_EQ(host->Interrupt(), 0);
        EXPECT_EQ(guest->Interrupt(), 0);
        ExpectCleanLog(*host, "host");
        ExpectCleanLog(*guest, "guest");
    }

private:
    // Declared first, so that the programs end before their folders go.
    std::unique_ptr<Karnwick::Testing::TempFolder> hostFolder_;
    std::unique_ptr<Karnwick::Testing::TempFolder> guestFolder_;

protected:
    std::unique_ptr<ProgramWindow> host;
    std::unique_ptr<ProgramWindow> guest;
    std::optional<TestImage> hostPage;
    std::optional<TestImage> joinPage;
};

TEST_F(TwoPlayers, MeetInTheLobbyThroughTheRelayServer) {
    bool here = false;
    EnterOwnNetwork(here);
    if (!here)
        return;
    ASSERT_TRUE(fs::exists(KARNWICK_RACE_RELAY)) << "build karnwick_race_relay (the default target) first";
    Karnwick::Testing::RelayProgram relay(KARNWICK_RACE_RELAY, {InviteCode});
    ASSERT_NE(relay.Port(), 0) << relay.Output();
    Start(relay.Port());
    ASSERT_NO_FATAL_FAILURE(OpenTheHostAndJoinPages());

    // The host: Internet (the host page's first entry); its lobby once the relay made the room.
    const std::optional<TestImage> hostAlone = NextShownPage(
        *host, Vulkan, *hostPage, {"Return"}, RaceFolderPages, "two-players-relay-host-alone", ShowsTheHost);
    ASSERT_TRUE(hostAlone) << host->Log();
    ExpectHostAlone(*hostAlone);

    // The guest: Internet, the code typed into the field (it shows), Return.
    const std::optional<TestImage> codePage =
        NextShownPage(*guest, Vulkan, *joinPage, {"Return"}, RaceFolderPages);
    ASSERT_TRUE(codePage) << guest->Log();
    ASSERT_TRUE(guest->Type(Vulkan, InviteCode));
    const std::optional<TestImage> typed =
        ShownChange(*guest, Vulkan, *codePage, TypedCode, "two-players-relay-code");
    ASSERT_TRUE(typed) << "the code shows in the field\n" << guest->Log();
    const std::optional<TestImage> guestLobby = NextShownPage(
        *guest, Vulkan, *typed, {"Return"}, RaceFolderPages, "two-players-relay-guest-lobby", ShowsTheHost);
    ASSERT_TRUE(guestLobby) << guest->Log();

    ASSERT_NO_FATAL_FAILURE(ExpectTheMeeting(*hostAlone, *guestLobby, "two-players-relay"));
    EXPECT_EQ(relay.Stop(), 0) << relay.Output();
}

TEST_F(TwoPlayers, MeetInTheLobbyOnTheLan) {
    bool here = false;
    EnterOwnNetwork(here);
    if (!here)
        return;
    Start(NoRelayPort);
    ASSERT_NO_FATAL_FAILURE(OpenTheHostAndJoinPages());

    // The host: LAN; its lobby once its server runs.
    const std::optional<TestImage> hostAlone =
        NextShownPage(*host, Vulkan, *hostPage, {"Down", "Return"}, RaceFolderPages,
                      "two-players-lan-host-alone", ShowsTheHost);
    ASSERT_TRUE(hostAlone) << host->Log();
    ExpectHostAlone(*hostAlone);

    // The guest: LAN: the room list searches and lists the host's room first. The page opened with no
    // room listed, so the pointer is on Refresh, the first usable entry; Up brings it to the room.
    const std::optional<TestImage> listed = NextShownPage(
        *guest, Vulkan, *joinPage, {"Down", "Return"}, RaceFolderPages, "two-players-lan-rooms", ListsARoom);
    ASSERT_TRUE(listed) << guest->Log();
    const std::optional<TestImage> guestLobby =
        NextShownPage(*guest, Vulkan, *listed, {"Up", "Return"}, RaceFolderPages,
                      "two-players-lan-guest-lobby", ShowsTheHost);
    ASSERT_TRUE(guestLobby) << guest->Log();

    ASSERT_NO_FATAL_FAILURE(ExpectTheMeeting(*hostAlone, *guestLobby, "two-players-lan"));
}

} // namespace
