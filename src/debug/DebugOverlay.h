// What the debug tools hand the renderer each frame: whether there is a debug UI to draw, and the world
// geometry of the overlay (triangles and lines seen from the overlay's camera).
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Debug {

struct OverlayGeometry {
    struct Vertex {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        std::uint32_t colour = 0; // D3DCOLOR
    };
    // Rotation rows r0, r1, r2 (the fourth value unread), then the translation (the fourth value unread).
    float rotation[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    float translation[4] = {};
    float fov = 1.5707964f; // radians
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Vertex> triangles; // three per triangle
    std::vector<Vertex> lines;     // two per line
};

// The overlay record the object inspector fills.
OverlayGeometry& Overlay();
// Builds this frame's debug UI; false when there is nothing to draw (always, until the diagnostics
// window and the inspector exist). The installed builder runs instead when there is one.
bool BuildDebugUiFrame();

// A replacement for BuildDebugUiFrame's idle form (null: none); returns the builder it replaces.
using DebugUiFrameBuilder = bool (*)();
DebugUiFrameBuilder SetDebugUiFrameBuilder(DebugUiFrameBuilder builder);

} // namespace Engine::Debug
