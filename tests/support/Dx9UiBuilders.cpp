/*
 * Builds images, UI frames and debug geometry in memory as drawing input. Pixels lie in tightly
 * packed rows of four bytes, and the layout or image record points into the vector that holds
 * them. A frame's batches carry that pointer rather than the pixels, so the image has to stay
 * alive until the frame has been drawn.
 */
#include "support/Dx9UiBuilders.h"

namespace Karnwick::Testing {

using Engine::Render::UIFrame;

UiImage::UiImage(std::uint32_t width, std::uint32_t height, std::uint32_t argb)
    : pixels_(static_cast<std::size_t>(width) * height * 4) {
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Widening to size_t before multiplying avoids 32-bit wrap-around. In an image 4
            // pixels wide, pixel (1, 2) starts at (2 * 4 + 1) * 4 = 36.
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            // The lowest byte goes first, so 0x80402010 is stored as 10 20 40 80, which is blue,
            // green, red, alpha.
            pixels_[at] = static_cast<std::uint8_t>(argb);
            pixels_[at + 1] = static_cast<std::uint8_t>(argb >> 8);
            pixels_[at + 2] = static_cast<std::uint8_t>(argb >> 16);
            pixels_[at + 3] = static_cast<std::uint8_t>(argb >> 24);
        }
    // The pointer is taken once the vector has its final size, because a later resize could move
    // the pixels. Set writes in place, so its changes also show through layouts already handed to
    // a frame.
    layout_.data = pixels_.data();
    layout_.size = pixels_.size();
    layout_.width = width;
    layout_.height = height;
    layout_.mipCount = 1;
    layout_.blockClass = 0;
}

void UiImage::Set(std::uint32_t x, std::uint32_t y, std::uint32_t argb) {
    // The caller must keep x and y inside the image, as the offset is used unchecked.
    const std::size_t at = (static_cast<std::size_t>(y) * layout_.width + x) * 4;
    for (int i = 0; i < 4; ++i)
        pixels_[at + i] = static_cast<std::uint8_t>(argb >> (8 * i));
}

UIFrame MakeUiFrame(std::uint32_t width, std::uint32_t height) {
    UIFrame frame;
    frame.width = width;
    frame.height = height;
    return frame;
}

void AddPixelQuad(UIFrame& frame, const UiImage& image, float left, float top, float right, float bottom,
                  std::uint32_t colour) {
    UIFrame::DrawState state = image.Layout();
    // AddQuad is given fractions of the frame, so a left edge of 50 in a frame 200 wide becomes
    // 0.25. The frame needs its final, nonzero size before quads are added.
    const float w = static_cast<float>(frame.width);
    const float h = static_cast<float>(frame.height);
    UIFrame::AddQuad(frame, state, left / w, top / h, right / w, bottom / h, 0.0f, 0.0f, 1.0f, 1.0f, colour,
                     0.0f);
}

void AddTriangleBatch(UIFrame& frame, const UiImage& image, std::uint32_t vertexCount) {
    // The batch records the current vertex count as its first vertex, so it must be pushed before
    // its vertices. With 6 vertices present, the new batch starts at 6.
    frame.batches.push_back({image.Layout(), static_cast<std::uint32_t>(frame.vertices.size()), vertexCount});
    for (std::uint32_t i = 0; i < vertexCount; ++i)
        frame.vertices.push_back({0.0f, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu});
}

MovieImageData MakeQuadrantMovieImage(std::uint32_t width, std::uint32_t height, float aspect,
                                      std::uintptr_t frameIdentity) {
    MovieImageData data;
    data.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Integer halves give an odd middle column or row to the right or bottom: at width 5,
            // columns 0 and 1 are left and 2 to 4 are right.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const std::uint32_t argb =
                !bottom ? (right ? 0xFF00FF00u : 0xFFFF0000u) : (right ? 0xFFFFFFFFu : 0xFF0000FFu);
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            for (int i = 0; i < 4; ++i)
                data.pixels[at + i] = static_cast<std::uint8_t>(argb >> (8 * i));
        }
    // The pointer survives the return by value, since moving a vector hands over its buffer
    // instead of reallocating it.
    data.image.pixels = data.pixels.data();
    data.image.width = width;
    data.image.height = height;
    data.image.aspect = aspect;
    data.image.frameIdentity = frameIdentity;
    return data;
}

Engine::Debug::DebugGeometry MakeOverlay(std::uint32_t width, std::uint32_t height) {
    Engine::Debug::DebugGeometry overlay;
    overlay.width = width;
    overlay.height = height;
    // Radians: half of pi is 90 degrees.
    overlay.fieldOfView = 1.5707964f;
    // Rows: the negated right (1, 0, 0), forward (0, 1, 0) and up (0, 0, -1 in the camera's own sense).
    overlay.camera.m[0][0] = -1.0f;
    overlay.camera.m[1][1] = -1.0f;
    return overlay;
}

void AddOverlayTriangles(Engine::Debug::DebugGeometry& overlay, std::size_t count, std::uint32_t colour) {
    for (std::size_t i = 0; i < count; ++i) {
        // Every three entries form one triangle, and all copies share the same corners. A count of
        // 4 adds 12 vertices without covering more area.
        overlay.triangles.push_back({{-1.0f, 5.0f, -1.0f}, colour});
        overlay.triangles.push_back({{1.0f, 5.0f, -1.0f}, colour});
        overlay.triangles.push_back({{0.0f, 5.0f, 1.0f}, colour});
    }
}

void AddOverlayLines(Engine::Debug::DebugGeometry& overlay, std::size_t count, std::uint32_t colour) {
    for (std::size_t i = 0; i < count; ++i) {
        // Every two entries form one segment, so a count of 3 adds 6 vertices, all on the same
        // line.
        overlay.lines.push_back({{-1.0f, 5.0f, 0.0f}, colour});
        overlay.lines.push_back({{1.0f, 5.0f, 0.0f}, colour});
    }
}

} // namespace Karnwick::Testing
