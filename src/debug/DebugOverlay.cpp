#include "debug/DebugOverlay.h"

namespace Engine::Debug {

OverlayGeometry& Overlay() {
    static OverlayGeometry overlay;
    return overlay;
}

bool BuildDebugUiFrame() {
    return false;
}

} // namespace Engine::Debug
