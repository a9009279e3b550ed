// The smart blur: a soft glow made by copying the frame into a working pair of targets, shrinking it,
// blurring it at a quarter of the working size, growing it back and blending the result over the frame
// with the fixed opacity 104/255. One per renderer object; its two pixel programs live as long as the
// device (made at device start and after a reset, released before a reset and at teardown).
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>

namespace Engine::Render::DX9 {

struct SmartBlur {
    // What Run works on: textures A and B with their level-0 surfaces, W x H (the renderer's
    // intermediate pair, 800 x 600 unless changed).
    struct WorkingSet {
        IDirect3DTexture9* textureA = nullptr;
        IDirect3DTexture9* textureB = nullptr;
        IDirect3DSurface9* surfaceA = nullptr;
        IDirect3DSurface9* surfaceB = nullptr;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    // A pass's source: the texture, its size, and the part of it (from texel 0, 0) that holds content.
    struct Source {
        IDirect3DTexture9* texture = nullptr;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t contentWidth = 0;
        std::uint32_t contentHeight = 0;
    };
    enum PassType : std::uint32_t { Copy = 0, Blur = 1, Blend = 2 };

    // 256/255: the copies make up for the texture filter's loss at full white.
    static constexpr float CopyGain = 256.0f / 255.0f;
    static constexpr float BlurWeight = 1.0f / 3.0f;
    static constexpr float BlendOpacity = 104.0f / 255.0f;

    // Releases the programs, then compiles and creates both ("SmartBlur", entries "singleSample" and
    // "kernel"); the device is kept on success. False (nothing kept) without a device or on any failure.
    bool Initialize(IDirect3DDevice9* device);
    void Release();
    bool Ready() const { return device && singleSample && kernel; }

    // One textured quad of Wt x Ht into the target with the pass type's constants; false at the first
    // failing call.
    static bool DrawPass(IDirect3DDevice9* device, IDirect3DSurface9* target, std::uint32_t targetWidth,
                         std::uint32_t targetHeight, const Source& source, PassType type,
                         IDirect3DPixelShader9* program);
    // The five passes from the source (sw x sh) onto the destination, whose alpha is kept. False, with
    // nothing drawn, for missing inputs or a working size that is not a multiple of 4 of at least 4.
    bool Run(const WorkingSet& work, IDirect3DTexture9* source, IDirect3DSurface9* destination,
             std::uint32_t sourceWidth, std::uint32_t sourceHeight);

    IDirect3DDevice9* device = nullptr; // not owned; null while not ready
    IDirect3DPixelShader9* singleSample = nullptr;
    IDirect3DPixelShader9* kernel = nullptr;
};

} // namespace Engine::Render::DX9
