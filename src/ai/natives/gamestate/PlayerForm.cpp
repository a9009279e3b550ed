/*
 * Keeps one shared integer, handed out by reference for reading and writing.
 */
#include "ai/natives/gamestate/PlayerForm.h"

namespace Engine::AI::Natives {

int& PlayerForm() {
    static int form = 0;
    return form;
}

} // namespace Engine::AI::Natives
