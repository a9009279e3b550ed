// The movie image drawn into a UI-only frame, fitted into the back buffer with its aspect kept, and the
// one movie texture it is uploaded into (reused while the image size stays, not uploaded again for the
// same decoded frame).
#pragma once

#include "core/UIFrame.h"
#include "movies/MovieImage.h"
#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>
#include <functional>

namespace Engine::Render::MovieImage {

struct Size {
    float width = 0.0f;
    float height = 0.0f;
};

// The image's drawn size inside the box, aspect kept; (0, 0) for an empty image or an aspect that is not
// finite and positive.
Size FitSize(const Movies::MovieImage& image, std::uint32_t boxWidth, std::uint32_t boxHeight);

} // namespace Engine::Render::MovieImage

namespace Engine::Render::DX9 {

struct MovieTexture {
    IDirect3DTexture9* texture = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool uploaded = false;
    std::uintptr_t frameIdentity = 0;
};

MovieTexture& CurrentMovieTexture();
void ReleaseMovieTexture();
// Uploads made into the movie texture, for tests.
std::uint64_t MovieUploadCount();

// The callback of a movie's UI-only frame: draws the image, sets the result (true when drawn or when
// there is no image, false when the upload failed), then lets the overlay fill the UI frame.
struct DrawMovieImage {
    bool& result;
    const Movies::MovieImage& image;
    std::function<void(UIFrame&)> overlay;

    void operator()(UIFrame& frame) const;
};

} // namespace Engine::Render::DX9
