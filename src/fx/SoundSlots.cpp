/*
 * Holds one program-wide slot table, built when Current is first called.
 */
#include "fx/SoundSlots.h"

namespace Engine::FX {

SoundSlots& SoundSlots::Current() {
    static SoundSlots table;
    return table;
}

void SoundSlots::Free() {
    slots.fill(SoundSlot{});
}

} // namespace Engine::FX
