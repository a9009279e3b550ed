// The post-effects' device resources: the intermediate pair, the two square chains, the quad buffers, the
// auxiliary targets of the back buffer's size, the palette and noise textures and the heat-shimmer grid.
// Made at device start and again after every reset; the default-pool ones released before a reset.
#include "render/dx9/postfx/PostFxResources.h"
#include "core/Log.h"
#include "fx/screen/ScreenState.h"
#include "render/SharedNoiseTable.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"

#include <cstring>

namespace vur::render {
namespace {

using namespace Engine::Render::DX9;

// A render-target texture of one level and its level-0 surface; both stay null when either fails.
void CreateTargetTexture(IDirect3DDevice9* device, std::uint32_t width, std::uint32_t height,
                         D3DFORMAT format, IDirect3DTexture9*& texture, IDirect3DSurface9*& surface) {
    // The old pointers are overwritten, not released, so the caller must have let go of them
    // before.
    texture = nullptr;
    surface = nullptr;
    if (FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                     &texture, nullptr)) ||
        !texture)
        return;
    // A texture without its surface is given up, so callers find either the whole pair or nothing.
    if (FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) {
        ReleaseAndClear(texture);
        surface = nullptr;
    }
}

// A windowed swap chain may leave its format unknown, which cannot be used to create a texture;
// A8R8G8B8 stands in then.
D3DFORMAT BackBufferFormat(PcRenderContext* context) {
    return context->presentParameters.BackBufferFormat != D3DFMT_UNKNOWN
               ? context->presentParameters.BackBufferFormat
               : D3DFMT_A8R8G8B8;
}

// A level that fails stays null and the loop goes on; ChainComplete finds such gaps later.
void CreateChain(IDirect3DDevice9* device, D3DFORMAT format, SquareChain& chain) {
    for (std::uint32_t level = 0; level < SquareChain::Levels; ++level)
        CreateTargetTexture(device, SquareChain::SizeOf(level), SquareChain::SizeOf(level), format,
                            chain.textures[level], chain.surfaces[level]);
}

// The surface and the texture each hold a reference, and both must go before the default-pool
// memory is freed for a reset.
void ReleaseChain(SquareChain& chain) {
    for (std::uint32_t level = 0; level < SquareChain::Levels; ++level) {
        ReleaseAndClear(chain.surfaces[level]);
        ReleaseAndClear(chain.textures[level]);
    }
}

bool ChainComplete(const SquareChain& chain) {
    for (std::uint32_t level = 0; level < SquareChain::Levels; ++level)
        if (!chain.textures[level] || !chain.surfaces[level])
            return false;
    return true;
}

// Iterates by reference so that the array's own pointers are cleared, not copies of them.
void ReleaseAuxiliaryTextures(AuxiliaryTargets& targets) {
    for (IDirect3DTexture9*& texture : targets.textures)
        ReleaseAndClear(texture);
}

} // namespace

// Returns true even if a texture could not be made: false only means that there was no context or
// device. CreateAuxiliaryPostFxTargets tests the pair and the chains for gaps.
bool PcRenderContext::CreatePostFxTargets(PcRenderContext* context) {
    if (!context || !context->device)
        return false;
    IDirect3DDevice9* device = context->device;
    PostFxTargets& targets = context->postFxTargets;
    const D3DFORMAT format = BackBufferFormat(context);
    // What an earlier call left is released first, as CreateTargetTexture overwrites the pointers.
    for (int i = 0; i < 2; ++i) {
        ReleaseAndClear(targets.intermediateSurfaces[i]);
        ReleaseAndClear(targets.intermediatePair[i]);
        CreateTargetTexture(device, targets.defaultWidth, targets.defaultHeight, format,
                            targets.intermediatePair[i], targets.intermediateSurfaces[i]);
    }
    ReleaseChain(targets.squareChain1);
    CreateChain(device, format, targets.squareChain1);
    targets.quadIndexBuffer = QuadIndexBuffer(context);
    // Four vertices are enough for one quad. A buffer already held is kept, so repeated calls do
    // not acquire a second one.
    if (!targets.vertexBuffer)
        targets.vertexBuffer = AcquireDynamicVertexBuffer(context, 4, PostFxVertexStride, PostFxVertexFormat);
    return true;
}

// ReleaseBlurChain has to come before a repeated call, because the old pointers are dropped here
// without a release, unlike those of the first chain in CreatePostFxTargets.
void PcRenderContext::CreateBlurChain(PcRenderContext* context) {
    if (!context || !context->device)
        return;
    // The references were released with the chain before a reset.
    context->postFxTargets.squareChain2 = {};
    CreateChain(context->device, BackBufferFormat(context), context->postFxTargets.squareChain2);
}

bool PcRenderContext::CreateAuxiliaryPostFxTargets(PcRenderContext* context,
                                                   const D3DSURFACE_DESC& backBuffer, bool ensurePrograms) {
    if (!context || !context->device)
        return false;
    PostFxTargets& targets = context->postFxTargets;
    AuxiliaryTargets& auxiliary = context->auxiliaryTargets;
    // The pair and the chains are only tested here; CreatePostFxTargets and CreateBlurChain make
    // them.
    bool present = ChainComplete(targets.squareChain1) && ChainComplete(targets.squareChain2);
    for (int i = 0; i < 2; ++i)
        present = present && targets.intermediatePair[i] && targets.intermediateSurfaces[i];
    for (IDirect3DTexture9* texture : auxiliary.textures)
        present = present && texture;
    // A back buffer of another size makes the kept textures unusable. With 1280x720 recorded and
    // 1920x1080 asked for, the test fails and the textures are made anew.
    if (present && auxiliary.width == backBuffer.Width && auxiliary.height == backBuffer.Height &&
        auxiliary.format == D3DFMT_A8R8G8B8)
        return !ensurePrograms || CreatePostFxPrograms(context);

    // Also empties the recorded size and sets the remake and history flags, which therefore stay
    // set after a successful rebuild.
    ReleasePostFxTargets(context);
    bool made = true;
    // Once one creation fails, made is false and the remaining textures are not attempted.
    for (IDirect3DTexture9*& texture : auxiliary.textures)
        made = made &&
               SUCCEEDED(context->device->CreateTexture(backBuffer.Width, backBuffer.Height, 1,
                                                        D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                        D3DPOOL_DEFAULT, &texture, nullptr)) &&
               texture;
    // A partial set is not kept: a missing texture or a missing program releases the textures that
    // were made.
    if (!made || (ensurePrograms && !CreatePostFxPrograms(context))) {
        ReleasePostFxTargets(context);
        return false;
    }
    // Recorded only once everything exists, so after a failure the next call cannot match the size
    // and tries again.
    auxiliary.width = backBuffer.Width;
    auxiliary.height = backBuffer.Height;
    auxiliary.format = D3DFMT_A8R8G8B8;
    auxiliary.created = true;
    Engine::Log::Write(Engine::Log::Info,
                       Engine::Log::Format("render: auxiliary post-FX targets created - %ux%u format %u",
                                           backBuffer.Width, backBuffer.Height,
                                           static_cast<unsigned>(D3DFMT_A8R8G8B8)));
    return true;
}

void PcRenderContext::ReleaseBlurChain(PcRenderContext* context) {
    ReleaseChain(context->postFxTargets.squareChain2);
}

// Releases the pair, the first chain and the vertex buffer. The second chain has its own
// ReleaseBlurChain, and the auxiliary textures go with ReleasePostFxTargets.
void PcRenderContext::ReleasePostFxChains(PcRenderContext* context) {
    PostFxTargets& targets = context->postFxTargets;
    for (int i = 0; i < 2; ++i) {
        ReleaseAndClear(targets.intermediateSurfaces[i]);
        ReleaseAndClear(targets.intermediatePair[i]);
    }
    ReleaseChain(targets.squareChain1);
    // The quad index buffer's reference is the slot's business (the reset and the teardown release it).
    targets.quadIndexBuffer = nullptr;
    // The buffer was acquired through the context, so it goes back the same way instead of by a
    // plain Release.
    if (targets.vertexBuffer)
        ReleaseDynamicVertexBuffer(context, targets.vertexBuffer);
    targets.vertexBuffer = nullptr;
    targets.created = false;
    // A capture still held lets go of the frame's surfaces (a reset cannot go on while they are held).
    ReleaseAndClear(targets.savedBackBuffer);
    ReleaseAndClear(targets.savedDepthStencil);
    // With the saved surfaces gone, the capture has nothing left to put back and cannot count as
    // active.
    targets.captureActive = false;
}

// Frees the auxiliary textures only; the pair and both chains are untouched. The release must come
// before the struct is emptied, or the pointers would be lost with their references still held.
void PcRenderContext::ReleasePostFxTargets(PcRenderContext* context) {
    ReleaseAuxiliaryTextures(context->auxiliaryTargets);
    context->auxiliaryTargets = {};
    context->postFxFlags.remakeTargets = 1;
    context->screenEffectBytes.historyReset[0] = context->screenEffectBytes.historyReset[1] = 1;
    context->screenEffectBytes.deferralEnabled = 1;
    context->screenEffectBytes.postFxCounter = 0;
}

// The texture is in the managed pool, so it survives a device reset.
bool PcRenderContext::CreatePaletteTexture(PcRenderContext* context) {
    if (!context || !context->device)
        return false;
    ReleaseAndClear(context->paletteTexture);
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(context->device->CreateTexture(256, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture,
                                              nullptr)) ||
        !texture)
        return false;
    // Stored before the lock, so that the context owns the texture even if the lock fails, and the
    // next call releases it.
    context->paletteTexture = texture;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return false;
    // 0x00RRGGBB entries are X8R8G8B8 texels as they lie in memory.
    const Engine::FX::ScreenEffects::MonochromeBlock& palette =
        Engine::FX::ScreenEffects::CurrentState().monochrome;
    static_assert(sizeof(palette.table) == 1024);
    // One copy is enough because the texture has a single row: 256 texels of 4 bytes are the
    // table's 1024 bytes, and the pitch plays no part.
    std::memcpy(locked.pBits, palette.table, sizeof(palette.table));
    texture->UnlockRect(0);
    // Notes which state of the table the texture holds; it is set after the copy, so a failed lock
    // leaves the old stamp.
    context->paletteStamp = palette.changeCounter;
    return true;
}

void PcRenderContext::CreateNoiseTexture(PcRenderContext* context) {
    if (!context || !context->device)
        return;
    ReleaseAndClear(context->noise.noise);
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(
            context->device->CreateTexture(64, 64, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &texture, nullptr)) ||
        !texture)
        return;
    context->noise.noise = texture;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return;
    // Low byte U, high byte V: the table's values as they lie in memory.
    const std::uint16_t* table = Engine::Render::SharedNoiseTable();
    // Copied row by row because the pitch may be larger than the 128 bytes that 64 texels of 2
    // bytes take. Row 3 reads from table entry 192 and is written at 3 times the pitch.
    for (int y = 0; y < 64; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                    table + 64 * y, 128);
    texture->UnlockRect(0);
}

// Buffers that exist are kept, but the indices are written again on each call. The vertices are
// not filled here. If the index buffer cannot be made, the vertex buffer stays for the next
// attempt.
void PcRenderContext::CreateHeatShimmerBuffers(PcRenderContext* context) {
    if (!context || !context->device)
        return;
    IDirect3DDevice9* device = context->device;
    NoiseResources& grid = context->noise;
    if (!grid.gridVertices &&
        FAILED(device->CreateVertexBuffer(HeatShimmerVertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                          D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2, D3DPOOL_DEFAULT,
                                          &grid.gridVertices, nullptr)))
        return;
    // The size is in bytes, two for each 16-bit index.
    if (!grid.gridIndices &&
        FAILED(device->CreateIndexBuffer(HeatShimmerIndexCount * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_DEFAULT, &grid.gridIndices, nullptr)))
        return;
    void* bytes = nullptr;
    if (FAILED(grid.gridIndices->Lock(0, 0, &bytes, 0)) || !bytes)
        return;
    auto* indices = static_cast<std::uint16_t*>(bytes);
    // The grid has 5 by 5 cells on 6 by 6 vertices, so 25 cells of 6 indices write 150 entries,
    // and the buffer must hold at least that many.
    for (std::uint16_t r = 0; r < 5; ++r)
        for (std::uint16_t c = 0; c < 5; ++c) {
            // Number of the cell's first corner, with 6 vertices to a row. For r = 1 and c = 2 it
            // is 8, and the triangles are 8, 14, 15 and 8, 15, 9. The last cell starts at 28 and
            // reaches vertex 35, the grid's last.
            const auto a = static_cast<std::uint16_t>(6 * r + c);
            const std::uint16_t cell[6] = {
                a, static_cast<std::uint16_t>(a + 6), static_cast<std::uint16_t>(a + 7),
                a, static_cast<std::uint16_t>(a + 7), static_cast<std::uint16_t>(a + 1)};
            std::memcpy(indices, cell, sizeof(cell));
            indices += 6;
        }
    grid.gridIndices->Unlock();
}

} // namespace vur::render
