// The shadow targets the game and the "shadow_quality" setting call for: the second game's two shadow
// maps (R16F with a shared D16 surface, or D16 depth textures with a shared R5G6B5 colour target), or the
// object-shadow module of the first and third games. Made at initialisation, after every reset and when
// the setting changes; released with the device's other default-pool objects.
#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/shadows/ObjectShadows.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/ShadowQualitySizes.h"

namespace vur::render {

namespace {

using namespace Engine::Render::DX9;

// Slots of the shadow-map objects.
constexpr std::size_t MapSlot0 = 0;
// Slots 0 and 1 hold the two maps, and 4 and 5 the depth surfaces of the depth-texture mode. Slots
// 2 and 3 belong to different modes, so a set fills one of them and leaves the other empty.
constexpr std::size_t SharedDepthSlot = 2;
constexpr std::size_t ColourTargetSlot = 3;
constexpr std::size_t DepthSurfaceSlot0 = 4;

// Puts each object into its slot as soon as it exists and frees nothing on failure. The caller
// must therefore run ReleaseShadowMaps after a false result, which also drops a half-made set.
bool CreateMapObjects(PcRenderContext* context, std::uint32_t size) {
    IDirect3DDevice9* device = context->device;
    ShadowMaps& maps = context->shadowMaps;
    const bool depthTextures = maps.depthTextureMode;
    if (depthTextures) {
        IDirect3DTexture9* colour = nullptr;
        if (FAILED(device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT,
                                         &colour, nullptr)))
            return false;
        maps.objects[ColourTargetSlot] = colour;
    } else {
        IDirect3DSurface9* depth = nullptr;
        if (FAILED(device->CreateDepthStencilSurface(size, size, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                     &depth, nullptr)))
            return false;
        maps.objects[SharedDepthSlot] = depth;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        IDirect3DTexture9* map = nullptr;
        if (FAILED(device->CreateTexture(
                size, size, 1, depthTextures ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET,
                depthTextures ? D3DFMT_D16 : D3DFMT_R16F, D3DPOOL_DEFAULT, &map, nullptr)))
            return false;
        maps.objects[MapSlot0 + i] = map;
        maps.textures[i] = map;
        if (!depthTextures)
            continue;
        // GetSurfaceLevel adds a reference, which the slot keeps. It has to be released along with
        // the texture, or the default-pool texture would stay alive and block a device reset.
        IDirect3DSurface9* level = nullptr;
        if (FAILED(map->GetSurfaceLevel(0, &level)))
            return false;
        maps.objects[DepthSurfaceSlot0 + i] = level;
    }
    return true;
}

// Level 0 of a texture held in a slot (a new reference), or null.
IDirect3DSurface9* LevelZero(IUnknown* object) {
    IDirect3DSurface9* level = nullptr;
    // The cast holds for slots 0, 1 and 3, which contain textures; 2, 4 and 5 contain surfaces and
    // must not be passed here.
    if (object && FAILED(static_cast<IDirect3DTexture9*>(object)->GetSurfaceLevel(0, &level)))
        return nullptr;
    return level;
}

// Clears both maps to white and depth 1.0 and puts target, depth surface and viewport back.
bool ClearMaps(PcRenderContext* context, std::uint32_t size, bool& saved) {
    IDirect3DDevice9* device = context->device;
    ShadowMaps& maps = context->shadowMaps;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    D3DVIEWPORT9 viewport{};
    // D3DERR_NOTFOUND means that no depth surface is bound, which is a valid state: depth stays
    // null, and that null is bound again at the end.
    const HRESULT depthResult = device->GetDepthStencilSurface(&depth);
    saved = SUCCEEDED(device->GetRenderTarget(0, &target)) &&
            (SUCCEEDED(depthResult) || depthResult == D3DERR_NOTFOUND) &&
            SUCCEEDED(device->GetViewport(&viewport));
    bool cleared = saved;
    for (std::size_t i = 0; cleared && i < 2; ++i) {
        // For i = 1 this pairs slot 3 with slot 5 in depth-texture mode, and slot 1 with slot 2
        // otherwise.
        IDirect3DSurface9* colour =
            LevelZero(maps.objects[maps.depthTextureMode ? ColourTargetSlot : MapSlot0 + i]);
        auto* surface = static_cast<IDirect3DSurface9*>(
            maps.objects[maps.depthTextureMode ? DepthSurfaceSlot0 + i : SharedDepthSlot]);
        cleared = colour && SUCCEEDED(DeviceState::SetRenderTarget0(device, colour)) &&
                  SUCCEEDED(DeviceState::SetDepthStencilSurface(device, surface));
        if (cleared) {
            const D3DVIEWPORT9 whole{0, 0, size, size, 0.0f, 1.0f};
            // White writes 1.0 into an R16F map, matching the far depth value. In depth-texture
            // mode the shared colour target is left uncleared, as the map is the depth surface.
            const DWORD flags = D3DCLEAR_ZBUFFER | (maps.depthTextureMode ? 0u : D3DCLEAR_TARGET);
            cleared = SUCCEEDED(device->SetViewport(&whole)) &&
                      SUCCEEDED(device->Clear(0, nullptr, flags, 0xFFFFFFFFu, 1.0f, 0));
        }
        ReleaseAndClear(colour);
    }
    if (saved) {
        // The map's depth surface is unbound first so that the old target, which may be larger, is
        // not paired with it; Direct3D 9 needs a depth surface at least as large as the target.
        // The viewport goes last because setting a target resets it.
        const bool restored = SUCCEEDED(DeviceState::SetDepthStencilSurface(device, nullptr)) &&
                              SUCCEEDED(DeviceState::SetRenderTarget0(device, target)) &&
                              SUCCEEDED(DeviceState::SetDepthStencilSurface(device, depth)) &&
                              SUCCEEDED(device->SetViewport(&viewport));
        cleared = cleared && restored;
    }
    ReleaseAndClear(target);
    ReleaseAndClear(depth);
    return cleared;
}

} // namespace

bool PcRenderContext::CreateShadowMapTargets(PcRenderContext* context) {
    if (!context || !context->device)
        return false;
    // Released before the setting is read, so that a change to quality 0 ends with no maps and
    // still returns true.
    ReleaseShadowMaps(context);
    const std::int32_t quality = Engine::Config::CurrentSettings().video.shadowQuality;
    if (quality == 0)
        return true;
    const int game = Engine::Core::CurrentGame();
    const Engine::Render::SceneShadowSizes sizes = Engine::Render::ShadowSizesFor(game, quality, true);
    // Game 1 goes on to the two player maps; the others use the object-shadow module, game 0 with
    // the objectShadows size and the rest with shadowMaps.
    if (game != 1)
        return ObjectShadows::Initialize(context->device, game == 0 ? sizes.objectShadows : sizes.shadowMaps);
    const std::uint32_t size = sizes.playerShadow;
    if (!CreateMapObjects(context, size)) {
        Engine::Log::Error("render: could not allocate shadow map resources");
        ReleaseShadowMaps(context);
        return false;
    }
    bool saved = false;
    const bool cleared = ClearMaps(context, size, saved);
    if (!saved) {
        ReleaseShadowMaps(context);
        return false;
    }
    if (!cleared) {
        Engine::Log::Error("render: could not initialize shadow map targets");
        ReleaseShadowMaps(context);
        return false;
    }
    // Set last, after creation and clearing have both succeeded; the failure paths above leave the
    // 0 that ReleaseShadowMaps wrote.
    context->shadowMaps.size = size;
    return true;
}

void PcRenderContext::ReleaseShadowMaps(PcRenderContext* context) {
    ObjectShadows::Release();
    if (!context)
        return;
    ShadowMaps& maps = context->shadowMaps;
    // The level surfaces in 4 and 5 go before the textures they belong to.
    for (const std::size_t slot : {2, 3, 4, 5, 0, 1})
        ReleaseAndClear(maps.objects[slot]);
    maps.textures = {};
    maps.size = 0;
    context->cameraScratch.shadowPass = 0;
}

} // namespace vur::render

namespace Engine::Render::DX9 {

// With no context, device or open scene there is nothing to project, and that counts as success.
bool ProjectObjectShadows(vur::render::PcRenderContext* context) {
    vur::render::JournalStep("object shadow projection");
    if (!context || !context->device || !context->inScene)
        return true;
    return ObjectShadows::Project(context->shaderTransforms.b);
}

void BeginObjectShadowFrame(vur::render::PcRenderContext* context) {
    vur::render::JournalStep("object shadows");
    if (!context || !ObjectShadows::Device())
        return;
    const auto& camera = context->worldFrameRecords.camera[3];
    const float position[3] = {camera[0], camera[1], camera[2]};
    ObjectShadows::BeginFrame(position, Shadows::CurrentShadowLight());
}

} // namespace Engine::Render::DX9
