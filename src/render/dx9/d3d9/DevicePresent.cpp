// Present: the back buffer, through the gamma ramp, into the device's window (the platform layer's
// software framebuffer of the SDL window). The device keeps the image it presented. A window that SDL
// cannot show into loses the device: Present answers D3DERR_DEVICELOST and the device waits to be reset,
// so that the renderer runs its loss path; the window is tried again after the reset.
#include "render/dx9/d3d9/Device.h"

#include "core/Log.h"
#include "core/platform/Sdl.h"
#include "core/platform/WindowFramebuffer.h"

#include <cstring>

using namespace Engine::Render::DX9::D3D9;

// Copies the back buffer into presented_ as 32-bit ARGB, applies the gamma ramp to the copy and
// hands it to a window. Present takes the image only when no scene is open and cooperativeLevel_
// is D3D_OK, and before the window is tried, so presented_ holds it even if the window refuses. A
// refusal changes cooperativeLevel_, and while that stands Present answers D3DERR_DEVICELOST
// without touching presented_ or the window.
void IDirect3DDevice9::TakePresentedImage() {
    const D3DSURFACE_DESC& desc = backBuffer_->Desc();
    const PixelMemory& memory = backBuffer_->Memory();
    presented_.width = desc.Width;
    presented_.height = desc.Height;
    presented_.pixels.resize(std::size_t{desc.Width} * desc.Height);
    const FormatInfo info = DescribeFormat(desc.Format);
    for (UINT y = 0; y < desc.Height; ++y) {
        std::uint32_t* out = presented_.pixels.data() + std::size_t{y} * desc.Width;
        const std::uint8_t* row = memory.Row(y);
        // Both formats already have the output's layout, so whole rows are copied. The X byte
        // carries no alpha, so it is forced to 255 to make the pixel opaque.
        if (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8) {
            std::memcpy(out, row, std::size_t{desc.Width} * 4);
            if (desc.Format == D3DFMT_X8R8G8B8)
                for (UINT x = 0; x < desc.Width; ++x)
                    out[x] |= 0xFF000000u;
        } else
            for (UINT x = 0; x < desc.Width; ++x)
                out[x] = ReadColour(desc.Format, row + std::size_t{x} * info.unitBytes);
    }
    // Only the high byte of a ramp entry is used, so a ramp whose entry 128 is 0x8000 or 0x80FF
    // counts as identity there.
    bool identity = true;
    for (int i = 0; i < 256 && identity; ++i)
        identity = gamma_.red[i] >> 8 == i && gamma_.green[i] >> 8 == i && gamma_.blue[i] >> 8 == i;
    if (identity)
        return;
    // Each channel is looked up separately and alpha is kept: with red[0x80] at 0xBC00, a red of
    // 0x80 becomes 0xBC.
    for (std::uint32_t& pixel : presented_.pixels)
        pixel = (pixel & 0xFF000000u) | (std::uint32_t{gamma_.red[(pixel >> 16) & 0xFF]} >> 8 << 16) |
                (std::uint32_t{gamma_.green[(pixel >> 8) & 0xFF]} >> 8 << 8) |
                (gamma_.blue[pixel & 0xFF] >> 8);
}

HRESULT IDirect3DDevice9::Present(const RECT* source, const RECT* destination, HWND window,
                                  const RGNDATA* dirty) {
    return Invoke(
        *recorder_, Method::Present, [&] { return Args(source, destination, window, dirty); },
        [&]() -> HRESULT {
            if (inScene_)
                return Refuse(Method::Present, "Present inside a scene");
            if ((source || destination || dirty) && parameters_.SwapEffect == D3DSWAPEFFECT_DISCARD)
                return Refuse(Method::Present, "rectangles with D3DSWAPEFFECT_DISCARD");
            if (cooperativeLevel_ != D3D_OK)
                return D3DERR_DEVICELOST;
            TakePresentedImage();
            // The window passed to the call wins, then the device window, then the focus window.
            HWND shownIn = window                      ? window
                           : parameters_.hDeviceWindow ? parameters_.hDeviceWindow
                                                       : setup_.focusWindow;
            const Engine::Platform::FramebufferResult shown = Engine::Platform::ShowInWindow(
                shownIn, presented_.pixels.data(), presented_.width, presented_.height);
            if (shown == Engine::Platform::FramebufferResult::Refused) {
                // Warns once per run of refusals, as a successful Present clears the flag.
                if (!presentRefused_)
                    Engine::Log::WarnFormatted(
                        "render: the window refused the presented frame (%s); the device "
                        "is lost until it is reset",
                        Engine::Platform::LastError());
                presentRefused_ = true;
                // The stored level differs from the answer: this call reports a lost device, while
                // the level records that a reset is due.
                cooperativeLevel_ = D3DERR_DEVICENOTRESET;
                return D3DERR_DEVICELOST;
            }
            presentRefused_ = false;
            ++counters_.presents;
            return D3D_OK;
        });
}
