/*
 * Owns the shared debug geometry record and its two ways of emptying.
 */
#include "debug/DebugGeometry.h"

namespace Engine::Debug {

DebugGeometry& CurrentDebugGeometry() {
    static DebugGeometry geometry;
    return geometry;
}

// The camera and field of view keep their last values; a zero viewport marks them as not current.
void ClearDebugGeometry() {
    DebugGeometry& geometry = CurrentDebugGeometry();
    geometry.triangles.clear();
    geometry.lines.clear();
    geometry.width = 0;
    geometry.height = 0;
}

void ReleaseDebugGeometry() {
    CurrentDebugGeometry() = DebugGeometry{};
}

} // namespace Engine::Debug
