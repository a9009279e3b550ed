// The radial blur of the third game's speed kill: four ping-pong passes between the caller's image and a
// private target of the same size, each averaging the image with a copy of itself scaled toward the
// centre. Made with the device (third game only) and again after every reset.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <array>
#include <cstdint>

namespace Engine::Render::DX9 {

struct RadialBlur {
    RadialBlur() = default;
    ~RadialBlur() { Release(); }
    RadialBlur(const RadialBlur&) = delete;
    RadialBlur& operator=(const RadialBlur&) = delete;

    // Releases what exists, then compiles the program ("RadialBlur", "main") and makes the width x height
    // target. False (nothing kept) for a null device, a zero size or any failing step.
    bool Create(IDirect3DDevice9* device, std::uint32_t width, std::uint32_t height);
    void Release();

    // Blurs src into dst (the level-0 surface of src). Strength 0 does nothing and succeeds; an infinite
    // or NaN strength, missing inputs or the object's own texture or surface fail without drawing. The
    // caller's alpha is never written.
    bool Apply(float strength, IDirect3DTexture9* src, IDirect3DSurface9* dst);

    // The zoom constant of each of the four passes for a strength: (d, d, a, a) with a = strength / 8
    // halved per pass and d = 1 - 2a.
    static std::array<std::array<float, 4>, 4> PassZooms(float strength);

    IDirect3DDevice9* device = nullptr; // not owned; null while not created
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DTexture9* targetTexture = nullptr;
    IDirect3DSurface9* targetSurface = nullptr;
};

// The renderer's radial blur for its game: the third game (index 2) makes it (for the back-buffer size)
// in the slot, the others leave the slot as it is. False when the third game's blur cannot be made.
bool CreateGameRadialBlur(RadialBlur*& slot, IDirect3DDevice9* device, std::uint32_t width,
                          std::uint32_t height, int game);

} // namespace Engine::Render::DX9
