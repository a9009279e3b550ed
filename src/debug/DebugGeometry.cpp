#include "debug/DebugGeometry.h"

namespace Engine::Debug {

DebugGeometry& CurrentDebugGeometry() {
    static DebugGeometry geometry;
    return geometry;
}

bool BuildDebugUiFrame() {
    return false;
}

} // namespace Engine::Debug
