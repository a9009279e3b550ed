// Records the menu sounds played through Engine::Menu::PlayMenuSound and the cues of
// Engine::Menu::PlayMenuCue while it lives (it installs itself as both sinks and puts the previous ones
// back).
//
// Given a game, it records on a real audio session instead: a session of that game on the loopback
// output (SessionSounds) whose bank set holds every sound id the menus play, with the script machine's
// sound resolver leaving ids as they are; no sink is installed, so the menus' own code plays, and the
// events started read back in order (slot stacks through GameSoundChannels). The resolver and the
// session go when it ends.
//
//   MenuSoundRecorder recorder(2);
//   ASSERT_TRUE(recorder.Ready()) << recorder.Error();
//   Engine::Menu::PlayMenuEventSound(3);
//   EXPECT_EQ(recorder.Events(), std::vector<std::uint32_t>{0x190009});
#pragma once

#include "menus/MenuSounds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class SessionSounds;

class MenuSoundRecorder {
public:
    struct Played {
        std::uint32_t sound = 0;
        std::uint32_t flags = 0;
        bool inGameMenu = false;
        bool operator==(const Played&) const = default;
    };

    MenuSoundRecorder();
    explicit MenuSoundRecorder(int game);
    ~MenuSoundRecorder();
    MenuSoundRecorder(const MenuSoundRecorder&) = delete;
    MenuSoundRecorder& operator=(const MenuSoundRecorder&) = delete;

    const std::vector<Played>& Sounds() const;
    // The cue kinds in order.
    const std::vector<int>& Cues() const;
    void Clear() const;

    // The session mode: whether the session is usable, why not, and the events started since it opened.
    bool Ready() const;
    std::string Error() const;
    std::vector<std::uint32_t> Events() const;
    SessionSounds& Session() const { return *session_; }

    // Every sound id the menus play: the event ids and the slot sounds of all three games.
    static const std::vector<std::uint32_t>& MenuSoundIds();

private:
    static void Record(std::uint32_t sound, std::uint32_t flags, bool inGameMenu);
    static void RecordCue(int kind);

    Engine::Menu::MenuSoundSink previous_ = nullptr;
    Engine::Menu::MenuCueSink previousCue_ = nullptr;
    bool sinks_ = true;
    std::unique_ptr<SessionSounds> session_;
    std::uint32_t (*previousResolver_)(std::uint16_t, std::uint32_t) = nullptr;
};

} // namespace Karnwick::Testing
