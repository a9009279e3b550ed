/*
 * Turns the menus' cues and events into sounds and runs the menu music. Cues and the first two
 * games' events share one table, while the third game has its own. The music moves from 0 (off)
 * through 1 (waiting for the sound banks) to 2 (started); WatchMenuMusic must be called repeatedly
 * to leave the waiting state and to restart a track that has ended. The exclusive sound and the
 * music share one state record, and the page-shown flag lives in the controller. Installed sinks
 * receive sounds or cues in place of the audio session.
 */
#include "menus/MenuSounds.h"

#include "ai/machine/VmHooks.h"
#include "ai/objects/MenuBridge.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "menus/Menus.h"
#include "profiles/ProfileLayout.h"

namespace Engine::Menu {
namespace {

constexpr std::uint16_t SoundTypeCode = 47;
// Slots from this number on go through the session's extended call.
constexpr std::int32_t ExtendedVoiceSlot = 32;

struct MusicState {
    int state = 0;
    std::int32_t exclusiveInstance = -1;
    bool exclusivePlaying = false;
    // The watched track: its instance, whether it has been active at least once, and whether
    // watching is on. The instance means something only while watchArmed is true.
    std::int32_t watchInstance = -1;
    bool watchHeard = false;
    bool watchArmed = false;
};

MusicState& Music() {
    static MusicState music;
    return music;
}

MenuSoundSink menuSoundSink = nullptr;
MenuCueSink menuCueSink = nullptr;

bool Ready() {
    return Audio::Session::IsReady();
}

std::int32_t LastStarted() {
    const Audio::Session::GameSoundState* state = Audio::Session::GameSoundState::Current();
    return state ? state->lastStarted : -1;
}

} // namespace

bool& FocusSoundPlayed() {
    return Controller().pageShownSound;
}

// The sink comes before the readiness test, so it receives requests even without an audio session.
// In mode 1 a request is dropped while the previous exclusive sound is still active; other modes
// may overlap.
void PlayMenuSound(std::uint32_t sound, std::uint32_t mode, bool inGameMenu) {
    if (menuSoundSink) {
        menuSoundSink(sound, mode, inGameMenu);
        return;
    }
    if (!Ready() || AI::VmHooks().referenceResolver == nullptr)
        return;
    MusicState& music = Music();
    // exclusivePlaying stays true after the sound has run out, so the session is asked whether the
    // instance is still active.
    if (mode == 1 && music.exclusivePlaying && Audio::Session::IsSoundActive(music.exclusiveInstance))
        return;
    // The first game uses the in-game controller object for all its menus, whatever the caller
    // passes.
    const bool inGameObject = inGameMenu || Core::CurrentGame() == 0;
    const auto* object = AI::MenuControllerObject(inGameObject);
    if (object == nullptr)
        return;
    const std::uint32_t resolved = AI::ResolveReferenceValue(SoundTypeCode, sound);
    const std::int32_t id =
        Audio::Session::PlayEventAt(object, static_cast<std::int32_t>(mode), resolved, false);
    if (mode == 1) {
        music.exclusiveInstance = id;
        music.exclusivePlaying = true;
    }
}

// Records a sound started elsewhere, so that mode 1 requests wait for it too.
void SetExclusiveSound(std::int32_t id) {
    Music().exclusiveInstance = id;
    Music().exclusivePlaying = true;
}

// Gives the last recorded instance even if it has finished; empty only before the first one or
// after a stop or reset.
std::optional<std::int32_t> ExclusiveSound() {
    const MusicState& music = Music();
    return music.exclusivePlaying ? std::optional<std::int32_t>(music.exclusiveInstance) : std::nullopt;
}

void PlaySlotSound(std::int32_t slot, std::int32_t sound) {
    if (!Ready())
        return;
    if (slot >= ExtendedVoiceSlot)
        Audio::Session::PlayOnSlotExtended(slot, sound, -1, {});
    else
        Audio::Session::PlayOnSlot(slot, sound, -1, nullptr);
}

void PlayVoiceLine(std::int32_t sound) {
    // The slot state's voice lines are always on here and its interrupt flag has no other reader.
    if (Ready() && Audio::Session::GameSoundState::Current() != nullptr)
        PlaySlotSound(ExtendedVoiceSlot, sound);
}

namespace {

// The sound of a cue 0..8 (in every game), which is also the first two games' sound of events 0..8:
// focus, activate, page shown, close, the exclusive cues on the in-game controller, slot 1's 0x190005.
void PlayCueSound(int number, bool inGame) {
    const int game = Core::CurrentGame();
    switch (number) {
    case 0:
        PlayMenuSound(FocusSoundId, 2, inGame);
        break;
    case 1:
        PlayMenuSound(ActivateSoundId, 2, inGame);
        break;
    case 2:
        if (game == 0)
            PlayMenuSound(FocusSoundId, 2, inGame);
        else
            PlaySlotSound(1, PageShownSlotSound);
        break;
    case 3:
    case 4:
        PlaySlotSound(1, CloseSlotSound);
        break;
    case 5:
        if (game == 0)
            PlayMenuSound(0xF00A0003, 1, true);
        break;
    case 6:
        PlayMenuSound(0xF00A0004, 1, true);
        break;
    case 7:
        PlayMenuSound(0xF00A0008, 1, true);
        break;
    case 8:
        PlaySlotSound(1, 0x190005);
        break;
    default:
        break;
    }
}

} // namespace

// Unlike PlayMenuSound, this tests readiness before the sink, so a cue sink hears nothing without
// a ready session.
void PlayMenuCue(int cue) {
    if (!Ready())
        return;
    if (menuCueSink) {
        menuCueSink(cue);
        return;
    }
    PlayCueSound(cue, IsInGameMenuContext());
}

void PlayMenuEventSound(int event) {
    if (!Ready())
        return;
    ControllerState& c = Controller();
    // After a page-shown event, focus events stay silent until the flag is cleared, so the two
    // sounds do not play together.
    if (event == 0 && c.pageShownSound)
        return;
    if (event == 2)
        c.pageShownSound = true;
    // In the first two games events 9 to 13 reach the table's default and are silent. In the third
    // game 0, 1, 5 and 7 are.
    if (Core::CurrentGame() != 2) {
        PlayCueSound(event, IsInGameMenuContext());
        return;
    }
    switch (event) {
    case 2:
        PlaySlotSound(1, PageShownSlotSound);
        break;
    case 3:
        PlaySlotSound(1, ThirdGameCloseSlotSound);
        break;
    case 4:
    case 8:
        PlaySlotSound(1, ThirdGameBackSlotSound);
        break;
    case 6:
        PlayVoiceLine(0x81004E);
        break;
    case 9:
        PlayVoiceLine(0x81004C);
        break;
    case 10:
        PlaySlotSound(26, -1);
        PlayVoiceLine(0x81004B);
        break;
    case 11:
        PlayVoiceLine(0x81004F);
        break;
    case 12:
        PlaySlotSound(ExtendedVoiceSlot, 0x810049);
        break;
    case 13:
        PlaySlotSound(ExtendedVoiceSlot, 0x810050);
        break;
    default:
        break;
    }
}

// Can be called repeatedly: state 2 returns at once, and state 1 is tried again until the banks
// have loaded.
void EnsureMenuMusic() {
    MusicState& music = Music();
    if (Core::CurrentGame() == 0 || !Ready() || music.state == 2)
        return;
    if (Audio::Session::IsBankSetLoading()) {
        music.state = 1;
        return;
    }
    if (Core::CurrentGame() == 1)
        StartMenuMusic();
    else
        PlaySlotSound(19, 0x700000);
    music.state = 2;
}

void StartMenuMusic() {
    MusicState& music = Music();
    music.watchArmed = false;
    if (!Ready())
        return;
    if (Core::CurrentGame() == 1 && Profiles::CurrentCampaignId() == 1) {
        const std::int32_t started = Audio::Session::PlayOnSlot(2, 0x14001D, -1, nullptr);
        const std::int32_t instance = LastStarted();
        // Watching is armed only with a started sound and a valid instance. Otherwise the track
        // plays, if at all, without being restarted.
        if (started != 0 && instance >= 0) {
            music.watchInstance = instance;
            music.watchHeard = false;
            music.watchArmed = true;
        }
        return;
    }
    PlaySlotSound(2, 0x14002E);
}

// The state is cleared before the test, which also cancels music still waiting for its banks. The
// ending sound is sent only if the music had started.
void EndMenuMusic() {
    MusicState& music = Music();
    const int previous = music.state;
    music.state = 0;
    music.watchArmed = false;
    if (!Ready() || previous != 2)
        return;
    if (Core::CurrentGame() == 1)
        PlaySlotSound(23, 0);
    else if (Core::CurrentGame() == 2)
        PlaySlotSound(20, -1);
}

// Does not look at the music state: in the second and third games it stops all sounds even when no
// menu music was started.
void StopMenuMusic() {
    MusicState& music = Music();
    music.exclusivePlaying = false;
    music.state = 0;
    music.watchArmed = false;
    Controller().pageShownSound = false;
    const int game = Core::CurrentGame();
    if (!Ready() || game == 0)
        return;
    if (game == 1) {
        PlaySlotSound(23, 0);
    } else {
        PlaySlotSound(26, -1);
    }
    PlaySlotSound(4, 0);
    Audio::Session::StopAllSounds();
}

void WatchMenuMusic() {
    MusicState& music = Music();
    if (music.state == 1) {
        EnsureMenuMusic();
        return;
    }
    if (music.state != 2 || !music.watchArmed)
        return;
    // A track counts as ended only after it was heard. Inactive, active, inactive over three calls
    // restarts it on the third; the first is just a sound that has not begun.
    if (Audio::Session::IsSoundActive(music.watchInstance))
        music.watchHeard = true;
    else if (music.watchHeard)
        StartMenuMusic();
}

// Forgets the state without stopping any sound.
void ResetMenuSounds() {
    Music() = MusicState{};
    Controller().pageShownSound = false;
}

int MenuMusicState() {
    return Music().state;
}

// Returns the previous sink so that a caller can put it back; null restores normal playback.
MenuSoundSink SetMenuSoundSink(MenuSoundSink sink) {
    const MenuSoundSink previous = menuSoundSink;
    menuSoundSink = sink;
    return previous;
}

MenuCueSink SetMenuCueSink(MenuCueSink sink) {
    const MenuCueSink previous = menuCueSink;
    menuCueSink = sink;
    return previous;
}

} // namespace Engine::Menu
