#include "support/MenuSoundRecorder.h"

namespace Karnwick::Testing {
namespace {

std::vector<MenuSoundRecorder::Played> recordedMenuSounds;

} // namespace

MenuSoundRecorder::MenuSoundRecorder() : previous_(Engine::Menu::SetMenuSoundSink(&Record)) {
    recordedMenuSounds.clear();
}

MenuSoundRecorder::~MenuSoundRecorder() {
    Engine::Menu::SetMenuSoundSink(previous_);
    recordedMenuSounds.clear();
}

const std::vector<MenuSoundRecorder::Played>& MenuSoundRecorder::Sounds() const {
    return recordedMenuSounds;
}

void MenuSoundRecorder::Clear() {
    recordedMenuSounds.clear();
}

void MenuSoundRecorder::Record(std::uint32_t sound, std::uint32_t flags, bool inGameMenu) {
    recordedMenuSounds.push_back({sound, flags, inGameMenu});
}

} // namespace Karnwick::Testing
