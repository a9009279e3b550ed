/*
 * Captures what the menus play in one of two ways, chosen by the constructor. Without a game,
 * static functions installed as sinks append to lists shared by the whole process, which Sounds
 * and Cues expose. With a game, an audio session does the recording and Events reads it back,
 * while those lists are left alone. The destructor undoes whichever set-up was made.
 */
#include "support/MenuSoundRecorder.h"

#include "ai/machine/VmHooks.h"
#include "support/SessionSounds.h"

namespace Karnwick::Testing {
namespace {

// The sinks are static functions with no recorder to write to, so the lists live here. Creating a
// second sink recorder empties what the first had collected.
std::vector<MenuSoundRecorder::Played> recordedMenuSounds;
std::vector<int> recordedMenuCues;

std::uint32_t KeepSoundIds(std::uint16_t, std::uint32_t key) {
    return key;
}

} // namespace

MenuSoundRecorder::MenuSoundRecorder()
    : previous_(Engine::Menu::SetMenuSoundSink(&Record)),
      previousCue_(Engine::Menu::SetMenuCueSink(&RecordCue)) {
    recordedMenuSounds.clear();
    recordedMenuCues.clear();
}

MenuSoundRecorder::MenuSoundRecorder(int game)
    : sinks_(false), session_(std::make_unique<SessionSounds>(game, MenuSoundIds())),
      previousResolver_(Engine::AI::VmHooks().referenceResolver) {
    Engine::AI::VmHooks().referenceResolver = &KeepSoundIds;
}

MenuSoundRecorder::~MenuSoundRecorder() {
    if (!sinks_) {
        Engine::AI::VmHooks().referenceResolver = previousResolver_;
        session_.reset();
        return;
    }
    Engine::Menu::SetMenuSoundSink(previous_);
    Engine::Menu::SetMenuCueSink(previousCue_);
    recordedMenuSounds.clear();
    recordedMenuCues.clear();
}

bool MenuSoundRecorder::Ready() const {
    return session_ && session_->Ready();
}

std::string MenuSoundRecorder::Error() const {
    return session_ ? session_->Error() : std::string("no session: the recorder records the sinks");
}

std::vector<std::uint32_t> MenuSoundRecorder::Events() const {
    return session_ ? session_->Events() : std::vector<std::uint32_t>{};
}

const std::vector<std::uint32_t>& MenuSoundRecorder::MenuSoundIds() {
    // The session's bank set is built from this list, so an id the menus newly play has to be
    // added here as well.
    static const std::vector<std::uint32_t> ids{Engine::Menu::FocusSoundId,
                                                Engine::Menu::ActivateSoundId,
                                                0xF00A0003,
                                                0xF00A0004,
                                                0xF00A0008,
                                                0x190001,
                                                0x190002,
                                                0x190005,
                                                0x190007,
                                                0x190009,
                                                0x81004B,
                                                0x81004C,
                                                0x81004E,
                                                0x81004F,
                                                0x810049,
                                                0x810050,
                                                0x14002E,
                                                0x14001D,
                                                0x700000};
    return ids;
}

const std::vector<int>& MenuSoundRecorder::Cues() const {
    // This is the live list, not a snapshot: later cues extend it and Clear empties it, so a test
    // that compares before and after must copy it.
    return recordedMenuCues;
}

const std::vector<MenuSoundRecorder::Played>& MenuSoundRecorder::Sounds() const {
    return recordedMenuSounds;
}

void MenuSoundRecorder::Clear() const {
    // Clearing affects the sink lists alone; events recorded by a session remain.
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
