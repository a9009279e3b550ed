/*
 * Owns the overlay record and an optional frame builder; with none installed, building a frame
 * reports nothing to draw.
 */
#include "debug/DebugOverlay.h"

namespace Engine::Debug {

OverlayGeometry& Overlay() {
    static OverlayGeometry overlay;
    return overlay;
}

namespace {

DebugUiFrameBuilder installedBuilder = nullptr;

} // namespace

bool BuildDebugUiFrame() {
    return installedBuilder ? installedBuilder() : false;
}

DebugUiFrameBuilder SetDebugUiFrameBuilder(DebugUiFrameBuilder builder) {
    const DebugUiFrameBuilder previous = installedBuilder;
    installedBuilder = builder;
    return previous;
}

} // namespace Engine::Debug
