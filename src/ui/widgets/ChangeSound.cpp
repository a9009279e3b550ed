#include "ui/widgets/ChangeSound.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "menus/MenuSounds.h"

namespace Engine::UI {

void PlayValueChangeSound() {
    if (!Audio::Session::IsReady())
        return;
    Menu::FocusSoundPlayed() = true;
    if (Core::CurrentGame() < 2)
        Menu::PlayMenuCue(Menu::ValueChangeCue);
    else
        Audio::Session::PlayOnSlot(1, Menu::SlotFocusSoundId, -1, nullptr);
}

} // namespace Engine::UI
