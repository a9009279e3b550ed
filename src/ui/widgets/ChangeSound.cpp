/*
 * Chooses between the menu's sound helpers and slot 1 of the audio session by the current game's
 * index, and does nothing while the session is not ready.
 */
#include "ui/widgets/ChangeSound.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"

namespace Engine::UI {

void PlayValueChangeSound() {
    if (!Audio::Session::IsReady())
        return;
    // Button::Update checks this flag and then leaves out its own hover sound, so one change is
    // not heard twice.
    Menu::FocusSoundPlayed() = true;
    if (Core::CurrentGame() < 2)
        Menu::PlayMenuCue(Menu::ValueChangeCue);
    else
        Audio::Session::PlayOnSlot(1, Menu::SlotFocusSoundId, -1, nullptr);
}

void PlaySelectionSound() {
    if (!Audio::Session::IsReady())
        return;
    Menu::FocusSoundPlayed() = true;
    if (Core::CurrentGame() == 0)
        Menu::PlayMenuSound(Menu::FocusSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());
    else
        Audio::Session::PlayOnSlot(1, Menu::SlotFocusSoundId, -1, nullptr);
}

void PlayActivateSound() {
    if (Audio::Session::IsReady() && Core::CurrentGame() < 2)
        Menu::PlayMenuSound(Menu::ActivateSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());
}

} // namespace Engine::UI
