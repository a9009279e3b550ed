/*
 * Builds a frame's 2D geometry as plain vertex lists cut into batches. AddQuad does the work and
 * AddBar is a quad of the default state. Quads keep the order in which they were added, so later
 * ones lie over earlier ones.
 */
#include "core/UIFrame.h"

#include "core/math/FastTrig.h"

namespace Engine::Render {
namespace {

// Draw states compare by data pointer, so sharing this one array lets neighbouring untextured
// quads merge.
const std::uint8_t whitePixel[4] = {0xFF, 0xFF, 0xFF, 0xFF};

} // namespace

UIFrame::DrawState UIFrame::DefaultDrawState() {
    DrawState state;
    state.data = whitePixel;
    state.size = 4;
    state.width = 1;
    state.height = 1;
    state.mipCount = 1;
    state.blockClass = 0;
    return state;
}

bool UIFrame::SameDrawState(const DrawState& a, const DrawState& b) {
    return a.data == b.data && a.size == b.size && a.width == b.width && a.height == b.height &&
           a.mipCount == b.mipCount && a.blockClass == b.blockClass && a.version == b.version &&
           a.unversioned == b.unversioned && a.topLevelOnly == b.topLevelOnly && a.key == b.key;
}

void UIFrame::AddQuad(UIFrame& frame, DrawState& state, float left, float top, float right, float bottom,
                      float uLeft, float vTop, float uRight, float vBottom, std::uint32_t colour,
                      float angle) {
    // A colour below 0x01000000 has an alpha byte of zero.
    if (left >= right || top >= bottom || colour < 0x01000000u)
        return;
    if (!state.data)
        state = DefaultDrawState();
    // Only the last batch is compared, which keeps the drawing order: quads with states A, A, B, A
    // give three batches.
    if (frame.batches.empty() || !SameDrawState(frame.batches.back().state, state))
        frame.batches.push_back({state, static_cast<std::uint32_t>(frame.vertices.size()), 0});

    Vertex corners[4] = {{left, top, uLeft, vTop, colour},
                         {right, top, uRight, vTop, colour},
                         {right, bottom, uRight, vBottom, colour},
                         {left, bottom, uLeft, vBottom, colour}};
    if (angle != 0.0f && frame.width != 0 && frame.height != 0) {
        // Rotate about the centre in pixel proportions, so the quad keeps its shape on screen.
        const float cx = (left + right) / 2.0f;
        const float cy = (top + bottom) / 2.0f;
        // Scales x into units of the frame's height. At 1920x1080 this is 1.78, so a half width of
        // 0.05 becomes 0.089 and after a quarter turn is a half height of 0.089.
        const float r = static_cast<float>(frame.width) / static_cast<float>(frame.height);
        const float a = angle * 0.017453292f;
        const float s = Math::FastSin(a);
        const float c = Math::FastCos(a);
        for (Vertex& corner : corners) {
            const float dx = (corner.x - cx) * r;
            const float dy = corner.y - cy;
            corner.y = dx * s + cy + dy * c;
            corner.x = (dx * c - dy * s) / r + cx;
        }
    }
    // There is no index list: both triangles repeat the corners of the top-left to bottom-right
    // diagonal.
    for (int index : {0, 1, 2, 0, 2, 3})
        frame.vertices.push_back(corners[index]);
    frame.batches.back().vertexCount += 6;
}

// The fraction is not clamped. At zero the right edge meets the left one and AddQuad drops the
// bar.
void UIFrame::AddBar(UIFrame& frame, float left, float top, float width, float height, float fraction,
                     std::uint32_t colour) {
    DrawState state = DefaultDrawState();
    AddQuad(frame, state, left, top, left + fraction * width, top + height, 0.0f, 0.0f, 1.0f, 1.0f, colour,
            0.0f);
}

} // namespace Engine::Render
