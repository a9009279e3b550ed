// Builders of what the Direct3D 9 UI drawing takes: images for UI frames (solid or patterned pixels that
// the builder owns, with their layouts), UI frames of quads, movie images and debug overlays.
#pragma once

#include "core/UIFrame.h"
#include "debug/DebugGeometry.h"
#include "movies/MovieImage.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// A 32-bit image (B, G, R, A bytes) whose layout a UI frame batch names.
class UiImage {
public:
    // Every pixel 0xAARRGGBB.
    UiImage(std::uint32_t width, std::uint32_t height, std::uint32_t argb);
    const Engine::Render::UIFrame::DrawState& Layout() const { return layout_; }
    void Set(std::uint32_t x, std::uint32_t y, std::uint32_t argb);

private:
    std::vector<std::uint8_t> pixels_;
    Engine::Render::UIFrame::DrawState layout_;
};

// A frame of the given size.
Engine::Render::UIFrame MakeUiFrame(std::uint32_t width, std::uint32_t height);
// Adds a quad in pixels (left, top, right, bottom) showing the whole image tinted by the colour.
void AddPixelQuad(Engine::Render::UIFrame& frame, const UiImage& image, float left, float top, float right,
                  float bottom, std::uint32_t colour);
// Adds a batch of n vertices (n / 3 triangles, all at the top-left pixel) of the image.
void AddTriangleBatch(Engine::Render::UIFrame& frame, const UiImage& image, std::uint32_t vertexCount);

// A movie image whose pixels the builder owns: quadrants red, green, blue and white (top left, top right,
// bottom left, bottom right).
struct MovieImageData {
    std::vector<std::uint8_t> pixels;
    Engine::Movies::MovieImage image;
};
MovieImageData MakeQuadrantMovieImage(std::uint32_t width, std::uint32_t height, float aspect,
                                      std::uintptr_t frameIdentity);

// An overlay of the size seen from a camera at the origin looking along +y, field of view 90 degrees.
Engine::Debug::DebugGeometry MakeOverlay(std::uint32_t width, std::uint32_t height);
void AddOverlayTriangles(Engine::Debug::DebugGeometry& overlay, std::size_t count, std::uint32_t colour);
void AddOverlayLines(Engine::Debug::DebugGeometry& overlay, std::size_t count, std::uint32_t colour);

} // namespace Karnwick::Testing
