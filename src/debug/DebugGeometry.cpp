#include "debug/DebugGeometry.h"

namespace Engine::Debug {

DebugGeometry& CurrentDebugGeometry() {
    static DebugGeometry geometry;
    return geometry;
}

} // namespace Engine::Debug
