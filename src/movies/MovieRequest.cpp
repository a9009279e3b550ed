/*
 * Turns a request for a movie, by name or by kind and number, into one shared record that the
 * overlay and the movie driver read. Requests by id build a file name and folder, through
 * LaterGameRequest for games other than 0, and end in RequestMovie. That call resets the hold,
 * prompt and stop state and uses up folderChosen and galleryNext, so both must be set before it.
 * It then waits a limited time for sound banks. A result of 0 means the kind is not available in
 * the current game.
 */
#include "movies/MovieRequest.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "core/strings/TextCase.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "menus/Unlocks.h"
#include "movies/MovieCaptions.h"
#include "profiles/ProfileLayout.h"
#include "ui/ScreenText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace Engine::Movies {

namespace {

constexpr std::array<std::string_view, 6> FirstGameIntros = {"bink.int",    "nvidia.int",  "dolby.int",
                                                             "vurlogo.int", "trelvan.int", "intro.int"};
constexpr std::array<std::string_view, 5> LaterGameIntros = {"TRELVAN.BIK", "INTEL.BIK", "QORDEL.BIK", "LOGORP.BIK",
                                                             "QORVN.BIK"};
// The request's number indexes this list, so the order matters; numbers outside 0 to 6 play
// SNDSTORM.BIK instead.
constexpr std::array<std::string_view, 7> UpgradeMovieNames = {"CRED100.BIK", "CRED150.BIK", "CRED200.BIK",
                                                               "EYESTORM.BIK", "RECALL.BIK",  "TANK.BIK",
                                                               "WINDS.BIK"};

// The folder a kind names, kept for the driver (the request record holds a pointer to it).
char* FolderBuffer() {
    static char folder[64] = {};
    return folder;
}

// The gallery kinds 4 to 12: pattern and folder.
struct GalleryKind {
    const char* pattern;
    const char* folder;
};
// Entry i serves kind i + 4. Kind 8 is thus the MAIN entry, the only one whose pattern and folder
// also take the language.
constexpr GalleryKind GalleryKinds[] = {{"SWORD%02d.bik", "WEAPONS/SWORDS"}, {"BLADE%02d.bik", "WEAPONS/BLADES"},
                                        {"MACE%02d.bik", "WEAPONS/MACES"},   {"AXE%02d.bik", "WEAPONS/AXES"},
                                        {"MAIN%02d%01d.bik", "WEAPONS/MAINS/%01d"}, {"ZARBI%02d.bik", "WEAPONS/ZARBIS"},
                                        {"CHAR%02d.bik", "ARTWORKS/CHARS"},  {"ENV%02d.bik", "ARTWORKS/ENVS"},
                                        {"ILLU%02d.bik", "ARTWORKS/ILLUS"}};

// The unlock bits the cinematics set in the player's profile.
constexpr std::pair<std::int32_t, std::int32_t> CinematicExtras[] = {{100, 55},  {102, 56}, {400, 57}, {4000, 58},
                                                                     {7100, 59}, {4, 60},   {5, 61}};

// The caption a gallery page shows over its artwork: string 9 of the referenced string table.
void ShowGalleryCaption() {
    Text::ScreenText::Clear();
    std::string caption;
    // Without a string table, or without that string in it, the caption stays empty and the
    // request goes on.
    if (const Text::StringTableLookup& strings = CaptionStrings())
        caption = strings(0x0B00461Du, 9).value_or("");
    Text::ScreenText::Show(caption, 0.1f, 0.9f, 0xFFFFFFFFu, 1.0f, 1.0f, 18.0f);
}

int LaterGameRequest(std::int32_t kind, std::int32_t number, bool skippable, bool loop) {
    const int game = Core::App().gameIndex;
    const int language = Text::CurrentTextLanguageOrdinal().load();
    MovieRequest& request = Request();
    char name[64] = {};
    char* folder = FolderBuffer();
    bool screenNodeAfter = true;
    bool cinematic = false;
    if (kind == 13) {
        static constexpr std::int32_t Cinematics[] = {100, 102, 400, 4000, 7100, 4, 5};
        loop = false;
        // Numbers 2 to 8 stand for cinematics and continue as kind 1: number 4 becomes cinematic
        // 400, with its captions and unlock.
        if (number >= 2 && number <= 8) {
            kind = 1;
            number = Cinematics[number - 2];
        } else {
            // The cinematics occupy seven numbers, so later ones are shifted back: 1 gives
            // VIDEO01.bik and 9 gives VIDEO02.bik.
            std::snprintf(name, sizeof name, "VIDEO%02d.bik", number >= 9 ? number - 7 : number);
            std::snprintf(folder, 64, "ARTWORKS/VIDEOS");
        }
        screenNodeAfter = false;
    }
    // This starts a new chain rather than an else, because kind 13 may just have become kind 1. A
    // kind 13 that kept its number has its name already and passes through to the end.
    if (kind == 1) {
        // The digits are a minimum width: 400 gives CINE0400.bik or V3C_400.bik, and 4000 gives
        // V3C_4000.bik.
        std::snprintf(name, sizeof name, game == 1 ? "CINE%04d.bik" : "V3C_%03d.bik", number);
        std::snprintf(folder, 64, "CINE");
        cinematic = true;
    } else if (kind == 2) {
        if (game != 2)
            return 0;
        const std::string_view upgrade =
            number >= 0 && number < 7 ? UpgradeMovieNames[static_cast<std::size_t>(number)] : "SNDSTORM.BIK";
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(upgrade.size()), upgrade.data());
        // A language outside 0 to 4 uses folder 0.
        std::snprintf(folder, 64, "UPGRADE/%d", language > 4 || language < 0 ? 0 : language);
    } else if (kind >= 4 && kind <= 12) {
        const GalleryKind& gallery = GalleryKinds[kind - 4];
        if (kind == 8) {
            // Number 3 in language 2 gives MAIN032.bik in WEAPONS/MAINS/2.
            std::snprintf(name, sizeof name, gallery.pattern, number, language);
            std::snprintf(folder, 64, gallery.folder, language);
        } else {
            std::snprintf(name, sizeof name, gallery.pattern, number);
            std::snprintf(folder, 64, "%s", gallery.folder);
        }
        // RequestMovie moves this into galleryMode, which turns off the hold-to-skip prompt.
        request.galleryNext = true;
        screenNodeAfter = false;
        ShowGalleryCaption();
    } else if (kind == 14) {
        std::snprintf(name, sizeof name, "CREDITS.BIK");
        // With no folder chosen, RequestMovie clears whatever folder an earlier request left.
        folder = nullptr;
    } else if (kind == 16) {
        if (game != 2)
            return 0;
        std::snprintf(name, sizeof name, "VIDEO%02d.bik", number);
        std::snprintf(folder, 64, "ARTWORKS/VIDEOS");
    } else if (kind != 13) {
        return 0;
    }
    if (cinematic) {
        // The bit is set when the movie is requested, not when it ends; cinematic 400 sets bit 57.
        for (const auto& [movie, bit] : CinematicExtras)
            if (movie == number)
                Menu::UnlockBit(static_cast<std::uint64_t>(bit));
        StartCaptions(number, Config::CurrentSettings().game.subtitlesEnabled);
    }
    request.folder = folder;
    request.folderChosen = folder != nullptr;
    return RequestMovie(name, skippable, loop, screenNodeAfter, -1);
}

} // namespace

MovieRequest& Request() {
    static MovieRequest request;
    return request;
}

bool IsIntroMovie(std::string_view name) {
    if (Core::App().gameIndex == 0)
        return std::any_of(FirstGameIntros.begin(), FirstGameIntros.end(),
                           [name](std::string_view intro) { return Text::EqualsIgnoringCase(intro, name); });
    return std::any_of(LaterGameIntros.begin(), LaterGameIntros.end(),
                       [name](std::string_view intro) { return Text::EqualsIgnoringCase(intro, name); });
}

// Apart from the loading test, these request conditions match the overlay's PromptShown. If they
// drift apart, the prompt no longer agrees with how the movie is skipped.
bool UsesHoldToSkip() {
    const MovieRequest& request = Request();
    const std::string_view name(request.name);
    return !Core::App().loadingActive && !request.holdLastFrame && !request.galleryMode &&
           !Text::EqualsIgnoringCase(name.substr(0, 3), "UP_") && !IsIntroMovie(name);
}

int RequestMovie(std::string_view name, bool skippable, bool loop, bool screenNodeAfter, std::int32_t language) {
    MovieRequest& request = Request();
    // A suppressed intro counts as success and leaves the record as it was, so nothing new becomes
    // pending.
    if ((Core::App().startMap.present || request.suppressIntroMovies) && IsIntroMovie(name))
        return 1;
    request.holdProgress = 0.0;
    request.promptTimer = 2.0;
    request.promptAlpha = 0.0;
    request.releaseSkip = false;
    request.pending = true;
    request.active = true;
    request.stopRequested = false;
    // The name may be the record's own buffer, when the same movie is asked for again, and then
    // needs no copy. Longer names are cut to leave room for the terminator.
    if (name.data() != request.name) {
        const std::size_t count = std::min<std::size_t>(name.size(), sizeof request.name - 1);
        std::memmove(request.name, name.data(), count);
        request.name[count] = '\0';
    }
    request.skippable = skippable;
    request.screenNodeAfter = screenNodeAfter;
    // The checks below use the stored text, since the copy may have shortened it or overwritten
    // what name points to.
    const std::string_view stored(request.name);
    // This overrides the caller: kind 0 of RequestMovieById passes true, but its Vis_ names end up
    // with false. The comparison is case-sensitive.
    if (Core::App().gameIndex == 0 && (stored.substr(0, 4) == "Vis_" || stored == "vur_in"))
        request.screenNodeAfter = false;
    // The flag applies to one request only; clearing it keeps the next ordinary movie out of
    // gallery mode.
    request.galleryMode = request.galleryNext;
    request.galleryNext = false;
    request.loop = loop;
    request.holdLastFrame = request.jumpToEnd = false;
    request.highestFrame = 0;
    // The folder choice also lasts for one request: a chosen folder is kept now, and the next
    // request drops it unless it chooses again.
    if (request.folderChosen)
        request.folderChosen = false;
    else
        request.folder = nullptr;
    // A looping movie has to be skippable, but the intro test comes after and wins, even for a
    // looping intro.
    if (request.loop)
        request.skippable = true;
    if (IsIntroMovie(stored))
        request.skippable = false;
    request.language = language;
    // The result is ignored because the movie starts even when the wait times out. The calling
    // thread is blocked meanwhile.
    WaitForBankSets(BankSetWaitLimit);
    return 1;
}

bool WaitForBankSets(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Audio::Session::IsBankSetLoading()) {
        // Loading is tested again straight after rebinding, so a set that has just finished costs
        // no sleep. The deadline comes later, so even a limit of 0 gets one attempt.
        Audio::Session::RebindBanks();
        if (!Audio::Session::IsBankSetLoading())
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            Log::WarnFormatted("movie: a bank set is still loading after %lld ms; the movie starts without it",
                               static_cast<long long>(limit.count()));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int RequestMovieById(std::int32_t kind, std::int32_t number, bool skippable, bool loop) {
    if (Core::App().gameIndex != 0)
        return LaterGameRequest(kind, number, skippable, loop);
    static constexpr const char* Patterns[] = {"Vis_%03d.int", "Cine_%03d.int", "Intersti/Inter_%02d.int"};
    // The kind indexes Patterns and must be checked first. Kind 2 with number 7 gives
    // Intersti/Inter_07.int.
    if (kind < 0 || kind > 2)
        return 0;
    char name[64] = {};
    std::snprintf(name, sizeof name, Patterns[kind], number);
    // The name already carries any folder, so a choice left by an earlier request must not be
    // applied.
    Request().folderChosen = false;
    return RequestMovie(name, skippable, loop, true, -1);
}

// Matches a savepoint against the two ending commands of the current game and campaign, giving
// slot 0 or 1. The first wins if both are equal, and any other savepoint has no slot.
std::optional<std::uint64_t> SavepointMovieSlot(std::int32_t savepoint) {
    const int game = Core::App().gameIndex;
    const int campaign = Profiles::CurrentCampaignId();
    const Profiles::ProfileLayout& layout = Profiles::LayoutFor(game, campaign);
    if (savepoint == layout.endingCommands[0])
        return 0;
    if (savepoint == layout.endingCommands[1])
        return 1;
    return std::nullopt;
}

} // namespace Engine::Movies
