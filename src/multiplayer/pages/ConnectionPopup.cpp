/*
 * Follows a connection attempt by polling: each Update runs Follow, which asks ReadAttempt for the
 * state and ends the attempt once it is no longer waiting. The active flag says who is responsible
 * for the session: while it is set, cancelling or destroying the popup stops the session. Follow
 * clears it on any outcome, handing the session to the lobby or to the error path, which stops it.
 */
#include "multiplayer/pages/ConnectionPopup.h"

#include "input/Input.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "multiplayer/Session.h"
#include "profiles/ProfileList.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"

#include <utility>
#include <vector>

namespace Engine::Multiplayer {

SessionIdentity MakeLocalIdentity() {
    SessionIdentity identity;
    identity.playerName = Profiles::IsProfileActive() ? Profiles::Active().name : std::string("Tovrin");
    identity.contentId = RaceContentId;
    identity.contentRevision = 2;
    return identity;
}

} // namespace Engine::Multiplayer

namespace Engine::UI {
namespace {

std::string EngineMessage(std::string_view key) {
    return Engine::Text::FormatLocalized(Engine::Text::LookupEngineText(key));
}

std::string BackLabel() {
    return Engine::Text::LookupMenuText("P_CreateProfile", "Back");
}

} // namespace

std::string_view MultiplayerErrorKey(std::string_view error) {
    if (error == "Room not found")
        return "Multiplayer.RoomNotFound";
    if (error == "Host left room")
        return "Multiplayer.HostLeft";
    if (error == "Room is full")
        return "Multiplayer.RoomFull";
    return "Multiplayer.ServerUnavailable";
}

void ShowMultiplayerError(std::string_view key, bool goBack) {
    Multiplayer::StopSession();
    std::vector<PopupChoice> choices;
    // The choice runs after this function has returned, so goBack is captured by value.
    choices.push_back({BackLabel(), [goBack] {
                           Menu::PostClosePopup();
                           if (goBack)
                               Menu::PostBackAction();
                       },
                       1});
    Menu::Command::Post(Menu::Command::ShowPopup(MakeChoicePopup(EngineMessage(key), std::move(choices))));
}

AttemptState ReadAttempt(bool hosting, std::string& error) {
    Multiplayer::ClientView client;
    if (Multiplayer::Session* session = Multiplayer::ActiveSession())
        session->client.GetState(client);
    const Multiplayer::HostView host = Multiplayer::GetHostView();
    // The client's text is handed out even when the host failed; if it is empty then, the error
    // key falls back to the unavailable server.
    error = client.error;
    // A host error outweighs a connected client. With the client connected and the host not ready,
    // a hosting player still waits, while a joining one has arrived.
    if (host.error.empty() && client.connected)
        return hosting && !host.ready ? AttemptState::Waiting : AttemptState::Reached;
    if (host.error.empty() && client.connecting)
        return AttemptState::Waiting;
    return AttemptState::Failed;
}

MultiplayerConnectionPopup::MultiplayerConnectionPopup(bool showAfterDelay, bool hosting, std::uint64_t createdMs)
    : Popup(EngineMessage("Multiplayer.Connecting"),
            {PopupChoice{Engine::Text::LookupMenuText("VideoBackConfrim", "Cancel"), [this] { Cancel(); }, 1}},
            std::nullopt, 0),
      showAfterDelay(showAfterDelay), hosting(hosting), created(createdMs) {}

MultiplayerConnectionPopup::~MultiplayerConnectionPopup() {
    if (active)
        Multiplayer::StopSession();
}

bool MultiplayerConnectionPopup::Follow() {
    std::string error;
    const AttemptState state = ReadAttempt(hosting, error);
    if (state == AttemptState::Waiting)
        return false;
    // Cleared before anything is posted, so that no later Update decides again and the destructor
    // does not stop the session the lobby is about to use.
    active = false;
    // The close is posted ahead of the page or error popup below, and only if this popup was ever
    // put up.
    if (shown)
        Menu::PostClosePopup();
    if (state == AttemptState::Reached)
        Menu::Command::Post(Menu::Command::OpenPage(9));
    else
        ShowMultiplayerError(MultiplayerErrorKey(error), false);
    return true;
}

void MultiplayerConnectionPopup::Update(const FrameState& frame) {
    Popup::Update(frame);
    if (active)
        Follow();
}

bool MultiplayerConnectionPopup::HandleEvent(const Platform::Event& event, Point) {
    if (!Input::IsCancelPress(event))
        return false;
    Cancel();
    return true;
}

void MultiplayerConnectionPopup::Cancel() {
    // Once the attempt is decided or cancelled, a further press must not stop a session that now
    // belongs to the lobby.
    if (!active)
        return;
    active = false;
    Multiplayer::StopSession();
    Menu::PostClosePopup();
}

} // namespace Engine::UI
