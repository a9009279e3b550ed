#include "support/MenuSoundRecorder.h"

namespace Karnwick::Testing {
namespace {

std::vector<MenuSoundRecorder::Played> recordedMenuSounds;
std::vector<int> recordedMenuCues;

} // namespace

MenuSoundRecorder::MenuSoundRecorder()
    : previous_(Engine::Menu::SetMenuSoundSink(&Record)), previousCue_(Engine::Menu::SetMenuCueSink(&RecordCue)) {
    recordedMenuSounds.clear();
    recordedMenuCues.clear();
}

MenuSoundRecorder::~MenuSoundRecorder() {
    Engine::Menu::SetMenuSoundSink(previous_);
    Engine::Menu::SetMenuCueSink(previousCue_);
    recordedMenuSounds.clear();
    recordedMenuCues.clear();
}

const std::vector<int>& MenuSoundRecorder::Cues() const {
    return recordedMenuCues;
}

const std::vector<MenuSoundRecorder::Played>& MenuSoundRecorder::Sounds() const {
    return recordedMenuSounds;
}

void MenuSoundRecorder::Clear() const {
    recordedMenuSounds.clear();
    recordedMenuCues.clear();
}

void MenuSoundRecorder::RecordCue(int kind) {
    recordedMenuCues.push_back(kind);
}

void MenuSoundRecorder::Record(std::uint32_t sound, std::uint32_t flags, bool inGameMenu) {
    recordedMenuSounds.push_back({sound, flags, inGameMenu});
}

} // namespace Karnwick::Testing
