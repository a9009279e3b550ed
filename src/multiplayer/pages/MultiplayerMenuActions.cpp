/*
 * Carries out what the multiplayer pages do after they are built: hosting, joining, searching the
 * LAN and going back. StartHosting, JoinByCode and RoomAction each start a session and, on
 * success, hand over to ShowConnecting, which stores the attempt in pending_. Update then passes
 * it to FollowAttempt until it ends or moves into a popup, and HandleEvent blocks the page's other
 * controls meanwhile. A start that fails shows an error popup and leaves no new attempt to follow.
 */
#include "multiplayer/pages/MultiplayerMenu.h"

#include "input/Input.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/Menus.h"
#include "multiplayer/GlobalServer.h"
#include "multiplayer/RaceUiCalls.h"
#include "multiplayer/Session.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/net/ProtocolStrings.h"
#include "multiplayer/pages/ConnectionPopup.h"
#include "multiplayer/pages/LobbyScratch.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/TreeWalks.h"

#include <utility>
#include <vector>

namespace Engine::UI {
namespace {

// An attempt is shown as the connecting popup once it has run longer than this.
constexpr std::uint64_t ConnectingPopupDelayMs = 999;

// One setting shared by every page, created on first use. The returned reference is what allows
// the test hook to replace it.
LanSearchTarget& SearchTarget() {
    static LanSearchTarget target;
    return target;
}

} // namespace

LanSearchTarget SetLanSearchTargetForTesting(LanSearchTarget target) {
    if (target.host.empty())
        target = LanSearchTarget{};
    // Hands back the setting it replaces, so a test can restore it by passing the returned value
    // in again.
    return std::exchange(SearchTarget(), std::move(target));
}

MultiplayerMenu::~MultiplayerMenu() {
    // A race in progress still uses the session after the lobby page is gone, so the session is
    // stopped only when no race is active.
    if (menuId_ == 9 && !Multiplayer::RaceTrackerActive())
        Multiplayer::StopSession();
    if (menuId_ == 8)
        if (Multiplayer::Session* session = Multiplayer::ActiveSession())
            session->discovery.Stop();
    pending_.reset();
}

void MultiplayerMenu::Update(const FrameState& frame) {
    if (pending_)
        FollowAttempt();
    if (menuId_ == 8) {
        // The flag is set before the attempt, so a search that fails to start reports its error
        // once and is not retried every frame. The Refresh button starts another.
        if (!searchStarted_) {
            searchStarted_ = true;
            StartLanSearch();
        }
        // Polling comes before the refresh so that rooms found in this frame are listed in this
        // frame.
        if (Multiplayer::Session* session = Multiplayer::ActiveSession())
            session->discovery.Poll();
        RefreshRoomList();
    } else if (menuId_ == 9) {
        // Precedes the base update, which therefore already works with this frame's texts and
        // enabled flags.
        UpdateLobby(frame.dt);
    }
    Page::Update(frame);
}

void MultiplayerMenu::FollowAttempt() {
    // While this page is covered or busy the attempt is left as it is and picked up again later.
    if (!Menu::IsTopPageIdle(this))
        return;
    if (pending_->active)
        pending_->Follow();
    // Follow may have ended the attempt just now, hence the second look at active instead of an
    // else branch.
    if (!pending_->active) {
        pending_.reset();
        return;
    }
    // The comparison is strict, so the popup comes at 1000 ms, not at 999. Attempts started
    // without showAfterDelay, such as those on the LAN, stay with the page until they end.
    if (pending_->showAfterDelay && Multiplayer::NowMs() - pending_->created > ConnectingPopupDelayMs) {
        pending_->shown = true;
        // Ownership moves to the popup and pending_ becomes null, so this page stops following the
        // attempt and no longer filters its events.
        Menu::Command::Post(Menu::Command::ShowPopup(std::move(pending_)));
    }
}

bool MultiplayerMenu::HandleEvent(const Platform::Event& event, Point pointer) {
    if (!pending_)
        return Page::HandleEvent(event, pointer);
    if (Input::IsCancelPress(event)) {
        Back();
        return true;
    }
    // The footer Back button alone takes presses and releases (its own rules: inside its rectangle, the
    // same control, gamepad input only when it accepts it).
    Button* back = ButtonAt(BackSlot);
    if (back && back->enabled != 0)
        back->HandleEvent(event, pointer);
    // Reports every event as handled, including those the Back button ignored, so nothing else
    // reacts during an attempt.
    return true;
}

void MultiplayerMenu::Back() {
    // Comes first because leaving must drop the attempt on every page, whichever branch follows.
    pending_.reset();
    if (menuId_ == 9) {
        if (Multiplayer::Session* session = Multiplayer::ActiveSession()) {
            Multiplayer::ClientView view;
            // Reads the current state instead of the lobby's stored copy, so the decision does not
            // rest on last frame's choice.
            session->client.GetState(view);
            const Multiplayer::RacePhase phase = view.snapshot.phase;
            const bool choosing = phase == Multiplayer::RacePhase::Lobby ||
                                  phase == Multiplayer::RacePhase::Countdown ||
                                  phase == Multiplayer::RacePhase::Finished ||
                                  phase == Multiplayer::RacePhase::Aborted;
            if (view.connected && view.slot < 2 && choosing &&
                !view.snapshot.players[view.slot].selectedCourse.empty()) {
                CancelInteractionOfList(Widgets());
                Multiplayer::ClientCommand command;
                command.kind = Multiplayer::CommandKind::SelectCourse;
                // courseId is left empty, which clears the choice. The sound plays only if the
                // command was accepted, but the page stays open either way; a further Back leaves
                // once the selection is gone.
                if (session->client.PostCommand(std::move(command)))
                    PlayLobbyActivateSound();
                return;
            }
        }
    }
    Menu::PostBackAction();
}

void MultiplayerMenu::StartHosting(bool useGlobalServer) {
    std::string error;
    // Relay attempts may turn into the connecting popup; LAN attempts never do. The error text is
    // not displayed, as the message depends only on which way of hosting was tried.
    if (Multiplayer::HostSession(useGlobalServer, Multiplayer::MakeLocalIdentity(), error))
        ShowConnecting(useGlobalServer);
    else
        ShowMultiplayerError(useGlobalServer ? "Multiplayer.ServerUnavailable" : "Multiplayer.ConnectionFailed",
                             false);
}

void MultiplayerMenu::JoinByCode(std::string_view code) {
    // Checked before anything is stopped, so a mistyped code leaves the current session untouched.
    const std::optional<std::string> normalized = Multiplayer::NormalizeInviteCode(code);
    if (!normalized) {
        ShowMultiplayerError("Multiplayer.RoomNotFound", false);
        return;
    }
    const Multiplayer::SessionIdentity identity = Multiplayer::MakeLocalIdentity();
    Multiplayer::StopSession();
    Multiplayer::ServerAddress address;
    std::string error;
    bool started = false;
    if (Multiplayer::GetGlobalServerAddress(address, error)) {
        // The session must exist before JoinSession dereferences ActiveSession. If the server
        // address cannot be obtained, no session is created and started stays false.
        if (!Multiplayer::CreateSession())
            error = "Unable to initialize networking";
        else
            started = Multiplayer::JoinSession(*Multiplayer::ActiveSession(), address, identity, error, *normalized);
    }
    if (started)
        ShowConnecting(true);
    else
        ShowMultiplayerError("Multiplayer.ServerUnavailable", false);
}

void MultiplayerMenu::ShowConnecting(bool showAfterDelay) {
    // An earlier attempt was already stopped when this one started: dropping it must not stop the new one.
    if (pending_)
        pending_->active = false;
    pending_ = std::make_unique<MultiplayerConnectionPopup>(showAfterDelay, menuId_ == 5, Multiplayer::NowMs());
    // From here on HandleEvent withholds events from most widgets, so a button still held down
    // would never see its release. Cancelling now leaves none of them stuck.
    CancelInteractionOfList(Widgets());
}

void MultiplayerMenu::InternetAction() {
    // Tested before hosting or opening the code page, so without a configured server the player
    // gets an explanation and neither begins.
    if (Multiplayer::GlobalServerAddress().empty()) {
        std::vector<PopupChoice> choices;
        choices.push_back({Engine::Text::LookupMenuText("P_CreateProfile", "Back"), [] { Menu::PostClosePopup(); }, 1});
        Menu::Command::Post(Menu::Command::ShowPopup(MakeChoicePopup(
            Engine::Text::FormatLocalized(Engine::Text::LookupEngineText("Multiplayer.Unconfigured")),
            std::move(choices))));
        return;
    }
    if (menuId_ == 5)
        StartHosting(true);
    else
        Menu::Command::Post(Menu::Command::OpenPage(7));
}

void MultiplayerMenu::LanAction() {
    if (menuId_ == 5)
        StartHosting(false);
    else
        Menu::Command::Post(Menu::Command::OpenPage(8));
}

void MultiplayerMenu::RoomAction(std::size_t index) {
    Multiplayer::Session* session = Multiplayer::ActiveSession();
    if (!session)
        return;
    const std::vector<Multiplayer::LanRoom>& rooms = session->discovery.Rooms();
    const std::uint64_t at = firstRoom_ + index;
    if (at >= rooms.size())
        return;
    // Copies the address out first: rooms refers to data inside the session that StopSession is
    // about to end.
    const Multiplayer::ServerAddress address{rooms[at].host, rooms[at].port};
    const Multiplayer::SessionIdentity identity = Multiplayer::MakeLocalIdentity();
    Multiplayer::StopSession();
    std::string error;
    // The order of the && matters, since ActiveSession is dereferenced only after CreateSession
    // succeeded.
    const bool started = Multiplayer::CreateSession() &&
                         Multiplayer::JoinSession(*Multiplayer::ActiveSession(), address, identity, error);
    if (started)
        ShowConnecting(false);
    else
        ShowMultiplayerError("Multiplayer.ConnectionFailed", false);
}

void MultiplayerMenu::StartLanSearch() {
    Multiplayer::Session* session = Multiplayer::ActiveSession();
    std::string error;
    const LanSearchTarget& target = SearchTarget();
    if (!session || !session->discovery.Start(target.port, error, target.host))
        ShowMultiplayerError("Multiplayer.ConnectionFailed", false);
}

void MultiplayerMenu::RefreshRoomList() {
    if (!status_)
        return;
    // Gives the reference below an empty list to bind to when there is no session.
    static const std::vector<Multiplayer::LanRoom> none;
    const Multiplayer::Session* session = Multiplayer::ActiveSession();
    const std::vector<Multiplayer::LanRoom>& rooms = session ? session->discovery.Rooms() : none;
    // A running search takes precedence, so the searching text stays even after rooms have been
    // found. The other two texts appear once it is over.
    const char* statusKey = session && session->discovery.IsSearching() ? "Multiplayer.Searching"
                            : rooms.empty()                               ? "Multiplayer.NoRooms"
                                                                          : "Multiplayer.SelectRoom";
    status_->SetText(Engine::Text::LookupEngineText(statusKey));
    for (std::size_t i = 0; i < RoomButtons; ++i) {
        Button* button = ButtonAt(i);
        const std::uint64_t at = firstRoom_ + i;
        // Rows past the end are blanked and disabled. If the list shrinks below firstRoom_ all
        // four go blank, and Previous still leads back.
        if (at >= rooms.size()) {
            button->SetLabel(std::string());
            button->enabled = 0;
            button->ClearInteractionState();
            continue;
        }
        const Multiplayer::LanRoom& room = rooms[at];
        const Multiplayer::Course* course = Multiplayer::FindCourse(room.courseId);
        std::string label;
        // A known course is put in front of the session name, as in "Course - Session (1/2)";
        // otherwise the label starts with the session name.
        if (course)
            label = Engine::Text::LookupEngineText(course->textKey) + " - ";
        label += room.sessionName;
        label += " (" + std::to_string(room.playerCount) + "/2)";
        button->SetLabel(std::move(label));
        const bool open = room.phase == Multiplayer::RacePhase::Lobby ||
                          room.phase == Multiplayer::RacePhase::Finished ||
                          room.phase == Multiplayer::RacePhase::Aborted;
        // A room can be joined if its course is unset or known here, its content revision is 2, a
        // seat is free and no race or countdown is under way. Other rooms stay listed but
        // disabled.
        const bool usable =
            (room.courseId.empty() || course) && room.contentRevision == 2 && room.playerCount <= 1 && open;
        button->enabled = usable ? 1 : 0;
        if (!usable)
            button->ClearInteractionState();
    }
    Button* previous = ButtonAt(PreviousSlot);
    Button* next = ButtonAt(NextSlot);
    previous->enabled = firstRoom_ > 0 ? 1 : 0;
    next->enabled = firstRoom_ + RoomButtons < rooms.size() ? 1 : 0;
    if (previous->enabled == 0)
        previous->ClearInteractionState();
    if (next->enabled == 0)
        next->ClearInteractionState();
}

} // namespace Engine::UI
