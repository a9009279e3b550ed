// Records the menu sounds played through Engine::Menu::PlayMenuSound while it lives (it installs itself
// as the sink and puts the previous one back).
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
    void Clear();

private:
    static void Record(std::uint32_t sound, std::uint32_t flags, bool inGameMenu);

    Engine::Menu::MenuSoundSink previous_;
};

} // namespace Karnwick::Testing
