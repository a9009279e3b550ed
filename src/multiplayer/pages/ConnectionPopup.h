// Following a race connection attempt from the multiplayer pages: the local player's identity, the
// decision read from the session's views (wait, reached, failed), the connecting popup that follows an
// attempt once it is shown, and the error popup that every failure ends in.
#pragma once

#include "multiplayer/net/SessionIdentity.h"
#include "ui/widgets/Popup.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Multiplayer {

// The active profile's name ("Tovrin" while none is active), the race content "dv-multiplayer",
// revision 2.
SessionIdentity MakeLocalIdentity();

} // namespace Engine::Multiplayer

namespace Engine::UI {

// The engine text key that explains a relay server's notice: "Room not found", "Room is full" and "Host
// left room" (exactly) have their own; every other text says the server is unavailable.
std::string_view MultiplayerErrorKey(std::string_view error);

// Stops the session, then posts a popup with the key's engine text whose one choice ("Back") closes it
// and, with `goBack`, posts the back action.
void ShowMultiplayerError(std::string_view key, bool goBack);

enum class AttemptState { Waiting, Reached, Failed };
// The state of a connection attempt from the session's views: reached once the client is connected (and,
// for hosting, the host is ready); waiting while it connects; failed on a host error or when the client
// neither connects nor is connected. `error` receives the client's error text.
AttemptState ReadAttempt(bool hosting, std::string& error);

class MultiplayerConnectionPopup : public Popup {
public:
    // "Connecting..." with one choice, Cancel, that runs Cancel().
    MultiplayerConnectionPopup(bool showAfterDelay, bool hosting, std::uint64_t createdMs);
    // Stops the session when the attempt is still followed.
    ~MultiplayerConnectionPopup() override;

    // While active: reached closes the popup (when shown) and opens the lobby; failed closes it and
    // shows the error popup.
    void Update(const FrameState& frame) override;
    // A cancel press runs Cancel; nothing else is taken.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    // While active: stops the session and closes the popup.
    void Cancel();

    // The decision of one update: false while waiting; otherwise the attempt ends (inactive) with the
    // lobby opened or the error shown, and the popup closed when it was shown.
    bool Follow();

    bool showAfterDelay = false;
    bool hosting = false;
    std::uint64_t created = 0;
    bool shown = false;
    bool active = true;
};

} // namespace Engine::UI
