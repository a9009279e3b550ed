// The audio session as the world's components and effects reach it: a usable session of the game over
// the loopback output whose loaded bank set holds the given events, each of which keeps its request
// alive, silent, until stopped, or those also listed as streamed play a looping tone read from a file of
// the folder (Session::IsStreamedEvent holds for them). It keeps the history of the sounds started through
// the session (whose own list forgets a sound once an update reports it ended).
//
//   SessionSounds sounds(1, {0x99});
//   ASSERT_TRUE(sounds.Ready()) << sounds.Error();
//   ... the component plays 0x99 at the object ...
//   EXPECT_EQ(sounds.Events(), std::vector<std::uint32_t>{0x99});
//   EXPECT_EQ(sounds.Played()[0].token, TokenOf(&object));
#pragma once

#include "audio/session/Session.h"
#include "support/AudioSessionKit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class SessionSounds {
public:
    struct Started {
        std::int32_t id = -1;
        std::uint32_t eventId = 0;
        std::uint32_t token = 0; // the owning object's token; 0 for a sound of no object
        std::int32_t category = 0;
    };

    SessionSounds(int game, std::vector<std::uint32_t> events,
                  const std::vector<std::uint32_t>& streamed = {});
    ~SessionSounds();
    SessionSounds(const SessionSounds&) = delete;
    SessionSounds& operator=(const SessionSounds&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Error() const { return kit_.Error(); }
    AudioSessionKit& Kit() { return kit_; }

    // Every sound started since the session opened, in start order.
    const std::vector<Started>& Played();
    // Their events.
    std::vector<std::uint32_t> Events();
    // Ends the sound as a finished one ends: stopped, then forgotten by an update.
    void End(std::int32_t id);
    // True while the sound's request fades out towards its end.
    static bool Fading(std::int32_t id);
    // Starts the first event under the given sound-instance id (the session's id counter is put back).
    std::int32_t PlayAs(std::int32_t id);
    // Destroys the session: its sounds end and nothing is ready; the game sound state stays until Open
    // builds the session and the state again.
    void Close();
    bool Open();
    // Runs each case whose readiness is true while the session is usable, then closes the session and
    // runs the others: for tables of cases with a "ready" column.
    template <class Case, class Body> void ByReadiness(const std::vector<Case>& cases, Body body) {
        for (const bool ready : {true, false}) {
            if (!ready)
                Close();
            for (const Case& c : cases)
                if (c.ready == ready)
                    body(c);
        }
    }

private:
    AudioSessionKit kit_;
    std::vector<std::uint32_t> events_;
    std::vector<Started> played_;
    bool ready_ = false;
};

} // namespace Karnwick::Testing
