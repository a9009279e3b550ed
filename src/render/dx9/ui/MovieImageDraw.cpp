/*
 * Puts one decoded movie picture on the screen, letterboxed and centred. The callback first copies
 * the pixels into a single shared texture, skipping the copy when that texture already holds the
 * same frame, then draws it as one quad and puts the device state back, and last lets the overlay
 * fill the UI frame. The upload has to come before the draw, because the draw binds whatever the
 * shared record holds. Texture, size, frame identity and upload flag live together in that record
 * and are reset together.
 */
#include "render/dx9/ui/MovieImageDraw.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Render::MovieImage {

// The aspect is that of a single pixel, so width times aspect is the width in square pixels. The
// smaller of the two box ratios wins, which keeps both sides inside the box: 640 x 480 with aspect
// 1 in 1920 x 1080 gives min(2.25, 3) = 2.25 and so 1440 x 1080.
Size FitSize(const Movies::MovieImage& image, std::uint32_t boxWidth, std::uint32_t boxHeight) {
    const double pixelWidth = static_cast<double>(image.width) * static_cast<double>(image.aspect);
    // Both divisors of the scale below, the height and the pixel width, are ruled out as zero
    // here.
    if (image.width == 0 || image.height == 0 || !std::isfinite(pixelWidth) || pixelWidth <= 0.0)
        return {};
    const double scale = std::min(static_cast<double>(boxHeight) / image.height, boxWidth / pixelWidth);
    return {static_cast<float>(pixelWidth * scale), static_cast<float>(image.height * scale)};
}

} // namespace Engine::Render::MovieImage

namespace Engine::Render::DX9 {
namespace {

std::uint64_t movieUploads = 0;

// The product is formed in 128 bits so that it cannot wrap before the comparison. At most 2^62 - 1
// pixels keeps the byte count, four per pixel, within 64 bits.
bool Usable(const Movies::MovieImage& image) {
    return image.pixels && image.width != 0 && image.height != 0 &&
           static_cast<unsigned __int128>(image.width) * image.height <= (std::uint64_t{1} << 62) - 1 &&
           std::isfinite(image.aspect) && image.aspect > 0.0f;
}

// The movie texture holding the image; false when it cannot be made or filled.
bool UploadImage(IDirect3DDevice9* device, const Movies::MovieImage& image) {
    MovieTexture& movie = CurrentMovieTexture();
    // The release resets the same record this reference points to, so the texture is null
    // afterwards and the next block makes one of the new size.
    if (movie.texture && (movie.width != image.width || movie.height != image.height))
        ReleaseMovieTexture();
    if (!movie.texture) {
        // A null device fails only when a texture has to be made. The managed pool keeps a
        // system-memory copy, so the contents outlive a device reset.
        if (!device || FAILED(device->CreateTexture(image.width, image.height, 1, 0, D3DFMT_A8R8G8B8,
                                                    D3DPOOL_MANAGED, &movie.texture, nullptr))) {
            movie.texture = nullptr;
            return false;
        }
        movie.width = image.width;
        movie.height = image.height;
        movie.uploaded = false;
    }
    // The identity counts only once something was uploaded: a new record holds 0, which could
    // equal a real identity.
    if (movie.uploaded && movie.frameIdentity == image.frameIdentity)
        return true;
    D3DLOCKED_RECT locked{};
    if (FAILED(movie.texture->LockRect(0, &locked, nullptr, 0)))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    // Source rows are tightly packed, while the locked rows lie Pitch bytes apart, which may be
    // more than width * 4. One copy of the whole image would then slant it.
    for (std::uint32_t row = 0; row < image.height; ++row)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) +
                        static_cast<std::ptrdiff_t>(row) * locked.Pitch,
                    image.pixels + row * rowBytes, rowBytes);
    if (FAILED(movie.texture->UnlockRect(0)))
        return false;
    ++movieUploads;
    // Recorded only after the unlock succeeded, so a failed upload is not taken for a finished
    // one.
    movie.frameIdentity = image.frameIdentity;
    movie.uploaded = true;
    return true;
}

// The member order is the one D3DFVF_XYZRHW | D3DFVF_TEX1 prescribes; it must change together with
// that format.
struct MovieVertex {
    float x, y, z, rhw, u, v;
};

void DrawImage(vur::render::PcRenderContext* context, const Movies::MovieImage& image) {
    IDirect3DDevice9* device = context->device;
    const float width = static_cast<float>(context->width);
    const float height = static_cast<float>(context->height);
    const MovieImage::Size size = MovieImage::FitSize(image, context->width, context->height);
    if (size.width <= 0.0f)
        return;
    // Direct3D 9 puts pixel centres on whole coordinates, so the extra -0.5 lines texels up with
    // pixels. A 1440 wide image on a 1920 wide target starts at 240 - 0.5 = 239.5.
    const float left = (width - size.width) * 0.5f - 0.5f;
    const float top = (height - size.height) * 0.5f - 0.5f;
    StateScope scope(device);
    // Creating the block records the current state, and applying it at the end brings that state
    // back.
    IDirect3DStateBlock9* block = nullptr;
    if (FAILED(device->CreateStateBlock(D3DSBT_ALL, &block)))
        return;
    const D3DVIEWPORT9 viewport{0, 0, context->width, context->height, 0.0f, 1.0f};
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZENABLE, FALSE},           {D3DRS_ZWRITEENABLE, FALSE},    {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},   {D3DRS_FOGENABLE, FALSE},       {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_SCISSORTESTENABLE, FALSE}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_COLORWRITEENABLE, 15},
    };
    // The first refusal short-circuits the remaining calls and the quad, but the block below is
    // still applied and released.
    bool ok = SUCCEEDED(device->SetViewport(&viewport)) &&
              SUCCEEDED(DeviceState::SetVertexShader(device, nullptr)) &&
              SUCCEEDED(DeviceState::SetPixelShader(device, nullptr)) &&
              SUCCEEDED(DeviceState::SetFVF(device, D3DFVF_XYZRHW | D3DFVF_TEX1)) &&
              SUCCEEDED(device->SetTexture(0, CurrentMovieTexture().texture));
    for (const auto& [state, value] : states)
        ok = ok && SUCCEEDED(device->SetRenderState(state, value));
    ok = ok && SUCCEEDED(device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)) &&
         SUCCEEDED(device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR)) &&
         SUCCEEDED(device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE)) &&
         SUCCEEDED(device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP)) &&
         SUCCEEDED(device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP)) &&
         SUCCEEDED(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1)) &&
         SUCCEEDED(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE)) &&
         SUCCEEDED(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1)) &&
         SUCCEEDED(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE)) &&
         SUCCEEDED(device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0)) &&
         SUCCEEDED(device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE)) &&
         SUCCEEDED(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE));
    if (ok) {
        const MovieVertex quad[4] = {{left, top, 0, 1, 0, 0},
                                     {left + size.width, top, 0, 1, 1, 0},
                                     {left + size.width, top + size.height, 0, 1, 1, 1},
                                     {left, top + size.height, 0, 1, 0, 1}};
        DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, quad, sizeof(MovieVertex));
    }
    block->Apply();
    block->Release();
}

} // namespace

// The function-local static is handed out by reference, so upload, draw and release all work on
// one record.
MovieTexture& CurrentMovieTexture() {
    static MovieTexture texture;
    return texture;
}

void ReleaseMovieTexture() {
    MovieTexture& movie = CurrentMovieTexture();
    if (movie.texture)
        movie.texture->Release();
    movie = {};
}

std::uint64_t MovieUploadCount() {
    return movieUploads;
}

// With null pixels the result is true; with pixels but an unusable size or aspect it is false. The
// result follows the upload alone, and the overlay runs in every case.
void DrawMovieImage::operator()(UIFrame& frame) const {
    bool drawn = image.pixels == nullptr;
    if (Usable(image)) {
        vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
        IDirect3DDevice9* device = context ? context->device : nullptr;
        drawn = UploadImage(device, image);
        // The upload can succeed without a context when the texture already holds this frame, so
        // the context is tested again before it is used.
        if (drawn && context && context->width != 0 && context->height != 0)
            DrawImage(context, image);
    }
    result = drawn;
    if (overlay)
        overlay(frame);
}

} // namespace Engine::Render::DX9
