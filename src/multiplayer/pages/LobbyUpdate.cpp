/*
 * Keeps the lobby page in step with the race session. UpdateLobby runs once per page update: it
 * brings the client and host views in LobbyScratch up to date, condenses what the widgets depend
 * on into an Inputs value, and calls RefreshLobbyWidgets only when that value differs from the one
 * last shown. The refresh then writes texts, colours and enabled flags, with UpdateCourseButtons
 * handling the course cells. Clicks travel the other way: CopyCode and CourseAction act on a
 * freshly read view and post commands, and their effect reaches the widgets through a later
 * update.
 */
#include "multiplayer/pages/MultiplayerMenu.h"

#include "core/AppState.h"
#include "core/platform/Clipboard.h"
#include "menus/MenuCommands.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/RaceHud.h"
#include "multiplayer/RaceUiCalls.h"
#include "multiplayer/Session.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/pages/ConnectionPopup.h"
#include "multiplayer/pages/CourseSelectionFrame.h"
#include "multiplayer/pages/LobbyScratch.h"
#include "multiplayer/pages/MultiplayerMenuStyle.h"
#include "profiles/RaceRecords.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Text.h"

#include <algorithm>
#include <charconv>

namespace Engine::UI {

namespace {

constexpr float CodeCopiedSeconds = 2.0f;
constexpr std::uint32_t CountdownColour = 0xFFFFFFB4u;
constexpr std::uint32_t ChosenCourseColour = 0xFFFFFFFFu;
constexpr std::uint32_t UnchosenCourseColour = 0xFFAAAAAAu;

// Appends decimal digits without a temporary string. The largest 64-bit value has 20 digits, so
// the 24-byte buffer always suffices and the conversion result needs no error check. to_chars
// writes no terminator, which is why the end pointer bounds the append.
void AppendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void SetTextIfChanged(Text& text, const std::string& value) {
    if (text.Label() != value)
        text.SetText(value);
}

// Copies the current style and replaces the colour alone, so the size and the name shadow set by
// AddLobbyWidgets survive a colour change.
void SetColour(Text& text, std::uint32_t colour) {
    if (text.Style().colour != colour) {
        TextStyle style = text.Style();
        style.colour = colour;
        text.SetStyle(style);
    }
}

// Phases in which a player may pick or drop a course. MultiplayerMenu::Back tests the same four,
// so a change here belongs there too.
bool ChoosingPhase(Multiplayer::RacePhase phase) {
    return phase == Multiplayer::RacePhase::Lobby || phase == Multiplayer::RacePhase::Countdown ||
           phase == Multiplayer::RacePhase::Finished || phase == Multiplayer::RacePhase::Aborted;
}

} // namespace

// Does nothing when the current game index is 2 or higher. Back also calls this after a choice has
// been cancelled.
void PlayLobbyActivateSound() {
    if (Core::CurrentGame() < 2)
        Menu::PlayMenuSound(Menu::ActivateSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());
}

// The confirmation timer starts only after the clipboard took the text. UpdateLobby counts it
// down, and while it is above zero the button shows the copied label in place of the copy label.
void MultiplayerMenu::CopyCode() {
    const Multiplayer::HostView host = Multiplayer::GetHostView();
    if (host.inviteCode.empty() || !Platform::SetClipboardText(host.inviteCode))
        return;
    copiedSeconds_ = CodeCopiedSeconds;
    PlayLobbyActivateSound();
}

void MultiplayerMenu::CourseAction(std::size_t index) {
    if (!Profiles::MultiplayerMapsPresent || index >= Multiplayer::CourseCount)
        return;
    const Multiplayer::Course& course = Multiplayer::CourseTable()[index];
    // The solo page needs no session: it posts the race directly with the local player's name.
    // Everything below applies to the lobby.
    if (menuId_ == 4) {
        Menu::Command::Post(
            Menu::Command::SoloRace(std::string(course.id), Multiplayer::MakeLocalIdentity().playerName));
        return;
    }
    Multiplayer::Session* session = Multiplayer::ActiveSession();
    if (!session)
        return;
    Multiplayer::ClientView view;
    session->client.GetState(view);
    // The slot indexes a two-entry player array, so a value of 2 or more must stop here.
    if (!view.connected || view.slot >= 2)
        return;
    Multiplayer::ClientCommand command;
    command.kind = Multiplayer::CommandKind::SelectCourse;
    // Clicking works as a toggle. With this course already selected, courseId stays empty, and an
    // empty choice clears the selection just as Back does; any other course sends its own id.
    if (view.snapshot.players[view.slot].selectedCourse != course.id)
        command.courseId = std::string(course.id);
    session->client.PostCommand(std::move(command));
}

void MultiplayerMenu::UpdateCourseButtons(bool enabled) {
    Button* first = ButtonAt(FirstCourseSlot);
    // Focus is requested only on the change from disabled to enabled. The test must come before
    // coursesEnabled is overwritten and before the loop enables the button, or the change could no
    // longer be seen.
    if (enabled && !lobby_->coursesEnabled && first && first->enabled == 0)
        first->focusRequest = 1;
    lobby_->coursesEnabled = enabled;
    const Multiplayer::ClientView& view = lobby_->client;
    const auto courses = Multiplayer::CourseTable();
    for (std::size_t i = 0; i < courses.size(); ++i) {
        Button* button = ButtonAt(FirstCourseSlot + i);
        if (button->enabled != (enabled ? 1 : 0)) {
            button->enabled = enabled ? 1 : 0;
            // Drops the button's interaction state along with its enabled flag, so a press begun
            // before the cells were locked does not linger.
            if (!enabled)
                button->ClearInteractionState();
        }
        // Lists the players choosing this course without duplicates, in the order their choices
        // were noticed. If slot 1 is listed and slot 0 joins, the list is {1, 0}; when slot 1
        // leaves it becomes {0}. Two choices arriving in one refresh are added with slot 0 first.
        std::vector<std::uint64_t>& slots = FrameAt(i)->selectingSlots;
        for (std::uint64_t slot = 0; slot < 2; ++slot) {
            const Multiplayer::PlayerRecord& player = view.snapshot.players[slot];
            // An absent player never counts as choosing, even if the record still holds a course
            // id.
            const bool chooses = player.present && player.selectedCourse == courses[i].id;
            const auto found = std::find(slots.begin(), slots.end(), slot);
            if (!chooses && found != slots.end())
                slots.erase(found);
            else if (chooses && found == slots.end())
                slots.push_back(slot);
        }
        button->normalColour = slots.empty() ? UnchosenCourseColour : ChosenCourseColour;
    }
}

void MultiplayerMenu::UpdateLobby(float dt) {
    if (!lobby_)
        lobby_ = std::make_unique<LobbyScratch>();
    LobbyScratch& s = *lobby_;
    // The session's state is copied only when it changed since the last frame.
    Multiplayer::ClientView& view = s.client;
    if (Multiplayer::Session* session = Multiplayer::ActiveSession())
        session->client.GetStateIfChanged(view);
    else if (view.revision != 0)
        view = Multiplayer::ClientView{};
    Multiplayer::GetHostViewIfChanged(s.host);
    const Multiplayer::HostView& host = s.host;
    // Once errorShown_ is set the lobby stays failed for the life of the page, whatever later
    // views say.
    const bool failed = errorShown_ || !host.error.empty() || (!view.connecting && !view.connected);
    // The widgets take the failed state at once, but the popup waits until this page is on top and
    // idle. Setting errorShown_ with it keeps the popup from being posted every frame.
    if (failed && !errorShown_ && Menu::IsTopPageIdle(this)) {
        errorShown_ = true;
        ShowMultiplayerError(MultiplayerErrorKey(view.error), true);
    }
    const Multiplayer::RaceSnapshot& snapshot = view.snapshot;
    const bool mapsPresent = Profiles::MultiplayerMapsPresent;
    copiedSeconds_ = std::max(0.0f, copiedSeconds_ - dt);

    // Anything that RefreshLobbyWidgets displays must be reflected in these fields. A value left
    // out would change without the widgets being redrawn.
    LobbyScratch::Inputs inputs;
    inputs.client = view.revision;
    inputs.host = host.revision;
    inputs.game = Core::CurrentGame();
    inputs.failed = failed;
    inputs.mapsPresent = mapsPresent;
    inputs.copied = copiedSeconds_ > 0.0f;
    const bool counting = !failed && mapsPresent && snapshot.phase == Multiplayer::RacePhase::Countdown;
    if (counting) {
        const std::uint64_t now = Multiplayer::NowMs();
        // Advances the server time of the last snapshot by the local time since it arrived. The
        // comparison keeps the unsigned subtraction from wrapping if the local clock reads
        // earlier.
        const std::uint64_t estimated =
            snapshot.serverTimeMs + (now > view.lastSnapshotMs ? now - view.lastSnapshotMs : 0);
        // Rounds up to whole seconds and never shows less than 1. With the end at 10000 and an
        // estimate of 7700, 2300 ms remain and (2300 + 999) / 1000 gives 3; at or past the end it
        // stays at 1.
        inputs.seconds = estimated < snapshot.countdownEndMs ? (snapshot.countdownEndMs - estimated + 999) / 1000 : 1;
    }
    if (inputs != s.shown) {
        s.shown = inputs;
        RefreshLobbyWidgets(counting);
    }

    // The race loads: the menus begin it, once per loading phase (a refused start is not asked again
    // every frame).
    const bool loading = snapshot.phase == Multiplayer::RacePhase::Loading;
    if (!failed && view.connected && loading && !Multiplayer::RaceTrackerActive() && !s.startPosted) {
        s.startPosted = true;
        Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::StartRace));
    }
    // Leaving the loading phase rearms the request, so the next race in the same lobby can start
    // as well.
    if (!loading)
        s.startPosted = false;
}

void MultiplayerMenu::RefreshLobbyWidgets(bool counting) {
    LobbyScratch& s = *lobby_;
    const Multiplayer::ClientView& view = s.client;
    const Multiplayer::HostView& host = s.host;
    const Multiplayer::RaceSnapshot& snapshot = view.snapshot;
    const bool failed = s.shown.failed;
    const bool mapsPresent = s.shown.mapsPresent;

    // The status line.
    std::uint32_t statusColour = PrimaryColour();
    // One scratch string serves every composed text below, so each use must clear or assign it
    // first. After a failure it stays empty, which blanks the status line.
    s.line.clear();
    if (!failed) {
        if (!mapsPresent) {
            s.line = s.unavailable;
        } else if (counting) {
            s.line = s.starting;
            s.line += ' ';
            AppendNumber(s.line, s.shown.seconds);
            statusColour = Core::CurrentGame() == 0 ? 0xFFFFFFFFu : CountdownColour;
        } else {
            s.line = snapshot.players[0].present && snapshot.players[1].present ? s.chooseSame : s.waiting;
        }
    }
    SetTextIfChanged(*status_, s.line);
    SetColour(*status_, statusColour);

    // The invite code.
    const bool hasCode = !host.inviteCode.empty();
    s.line.clear();
    if (hasCode) {
        s.line = s.inviteCode;
        s.line += ' ';
        s.line += host.inviteCode;
        s.line += " (";
        s.line += s.shown.copied ? s.codeCopied : s.copyCode;
        s.line += ')';
    }
    if (codeButton_->Label() != s.line)
        codeButton_->SetLabel(s.line);
    if (codeButton_->enabled != (hasCode ? 1 : 0)) {
        codeButton_->enabled = hasCode ? 1 : 0;
        if (!hasCode)
            codeButton_->ClearInteractionState();
    }
    if (codeRow_->IsVisible() != hasCode)
        codeRow_->SetVisible(hasCode);

    // The players.
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const Multiplayer::PlayerRecord& player = snapshot.players[slot];
        std::array<Text*, 4>& texts = players_[slot];
        SetTextIfChanged(*texts[0], slot == view.slot ? s.you : s.opponent);
        SetTextIfChanged(*texts[1], player.present ? player.name : s.notConnected);
        SetColour(*texts[1], player.present ? Multiplayer::SlotColours[slot] : PrimaryColour());
        s.line = s.wins;
        s.line += ": ";
        if (player.present)
            AppendNumber(s.line, player.wins);
        else
            s.line += '-';
        s.line += " / ";
        s.line += s.losses;
        s.line += ": ";
        if (player.present)
            AppendNumber(s.line, player.losses);
        else
            s.line += '-';
        SetTextIfChanged(*texts[2], s.line);
        s.line.clear();
        if (player.present) {
            const Multiplayer::Course* course = Multiplayer::FindCourse(player.selectedCourse);
            // The pointer difference yields the course index, which relies on FindCourse returning
            // an element of CourseTable and on courseNames following the same order. A present
            // player without a known course shows the choosing text.
            s.line = course ? s.courseNames[static_cast<std::size_t>(course - Multiplayer::CourseTable().data())]
                            : s.choosing;
        }
        SetTextIfChanged(*texts[3], s.line);
    }

    // The course cells.
    const bool choosing = !failed && view.connected && view.slot < 2 && mapsPresent && ChoosingPhase(snapshot.phase);
    UpdateCourseButtons(choosing);

    // The footer: cancelling a choice before leaving.
    const bool chosen = view.slot < 2 && !snapshot.players[view.slot].selectedCourse.empty();
    Button* back = ButtonAt(BackSlot);
    const std::string& backLabel = chosen ? s.cancelSelection : s.back;
    if (back->Label() != backLabel)
        back->SetLabel(backLabel);
}

} // namespace Engine::UI
