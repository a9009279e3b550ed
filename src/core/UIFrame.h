// The per-frame 2D draw list that menus, texts, movies, subtitles, the loading screen and the debug
// tools fill and both renderers draw over the scene: textured, coloured quads as triangle pairs, merged
// into batches of one draw state each.
#pragma once

#include "core/MipLayoutRecord.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Engine::Render {

struct UIFrame {
    // 20 bytes: position as fractions of the frame (0,0 top left), texture coordinates, ARGB colour.
    struct Vertex {
        float x = 0.0f;
        float y = 0.0f;
        float u = 0.0f;
        float v = 0.0f;
        std::uint32_t colour = 0;
    };

    // The image of a batch: the texture store's description of its pixels.
    using DrawState = Resource::Textures::MipLayout;
    // One opaque white pixel: untextured quads.
    static DrawState DefaultDrawState();

    struct Batch {
        DrawState state;
        std::uint32_t firstVertex = 0;
        std::uint32_t vertexCount = 0; // a multiple of 6
    };

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Vertex> vertices;
    std::vector<Batch> batches;

    // Appends a quad (two triangles) unless it is empty or fully transparent; a state whose pixels are
    // null is filled with the default first (the caller's state changes). angle is in degrees.
    static void AddQuad(UIFrame& frame, DrawState& state, float left, float top, float right, float bottom,
                        float uLeft, float vTop, float uRight, float vBottom, std::uint32_t colour,
                        float angle);
    static bool SameDrawState(const DrawState& a, const DrawState& b);
    // A bar of the default state over (left, top) to (left + fraction x width, top + height).
    static void AddBar(UIFrame& frame, float left, float top, float width, float height, float fraction,
                       std::uint32_t colour);
};

// A UI-frame builder: the renderer calls it with a frame whose width and height it has set.
using UIFrameBuilder = std::function<void(UIFrame&)>;

} // namespace Engine::Render
