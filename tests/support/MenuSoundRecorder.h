// Records the menu sounds played through Engine::Menu::PlayMenuSound and the cues of
// Engine::Menu::PlayMenuCue while it lives (it installs itself as both sinks and puts the previous ones
// back).
#pragma once

#include "menus/MenuSounds.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

class MenuSoundRecorder {
public:
    struct Played {
        std::uint32_t sound = 0;
        std::uint32_t flags = 0;
        bool inGameMenu = false;
        bool operator==(const Played&) const = default;
    };

    MenuSoundRecorder();
    ~MenuSoundRecorder();
    MenuSoundRecorder(const MenuSoundRecorder&) = delete;
    MenuSoundRecorder& operator=(const MenuSoundRecorder&) = delete;

    const std::vector<Played>& Sounds() const;
    // The cue kinds in order.
    const std::vector<int>& Cues() const;
    void Clear() const;

private:
    static void Record(std::uint32_t sound, std::uint32_t flags, bool inGameMenu);
    static void RecordCue(int kind);

    Engine::Menu::MenuSoundSink previous_;
    Engine::Menu::MenuCueSink previousCue_;
};

} // namespace Karnwick::Testing
