// The off-screen target a frame is drawn into (a render-target texture of the back buffer's size and
// format, so later passes can read what is drawn), copied to the back buffer at the end of the frame;
// and the F12 readback of the finished back buffer.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

namespace Engine::Render::DX9 {

struct FrameTarget {
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    IDirect3DTexture9* frameTexture = nullptr;
    IDirect3DSurface9* frameSurface = nullptr;
    IDirect3DSurface9* current = nullptr; // the frame surface or the back buffer (not owned)

    // Makes the frame texture (black, as is the back buffer afterwards); false releases everything.
    static bool Create(FrameTarget& target, IDirect3DDevice9* device);
    static void Release(FrameTarget& target);
    // Frames draw into the frame texture from here.
    static HRESULT Begin(FrameTarget& target);
    // Binds the current target and the depth-stencil surface again.
    static HRESULT Rebind(FrameTarget& target);
    // Copies the frame texture to the back buffer, which becomes the target.
    static HRESULT Resolve(FrameTarget& target);
    // The texture render target 0 belongs to (a reference the caller releases); null for the back buffer.
    static IDirect3DTexture9* CurrentTexture(FrameTarget& target);
};

// The screenshot format of a back-buffer format (0 B8G8R8A8, 1 R8G8B8A8, 2 R5G6B5, 3 X1R5G5B5); -1 for a
// format the screenshot writer does not take.
int ScreenshotFormatOf(D3DFORMAT format);
// Reads the back buffer into a screenshot when F12 asked for one (the request is consumed either way).
void CaptureScreenshot(IDirect3DDevice9* device);

} // namespace Engine::Render::DX9
