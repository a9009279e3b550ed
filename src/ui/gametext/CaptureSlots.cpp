#include "ui/gametext/CaptureSlots.h"

namespace Engine::Text {

std::array<CaptureSlot, 2>& CaptureSlots() {
    static std::array<CaptureSlot, 2> slots;
    return slots;
}

} // namespace Engine::Text
