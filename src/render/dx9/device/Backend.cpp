// The backend's entry points: activation, the display's release for Vulkan, video changes, the gamma
// ramp, and the frame with its end.
#include "core/Window.h"
#include "core/config/VideoSettings.h"
#include "core/platform/NativeHandles.h"
#include "debug/DebugGeometry.h"
#include "debug/DebugUi.h"
#include "menus/MenuDraw.h"
#include "render/GammaRamp.h"
#include "render/Screenshot.h"
#include "render/Material.h"
#include "render/VisualGeometries.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/ContextSlots.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/imgui/ImGuiRenderer.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "render/dx9/resources/MeshCache.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/objects/MaterialLayers.h"
#include "render/dx9/shaders/PixelShaderProfiles.h"
#include "render/dx9/ui/DebugOverlayDraw.h"
#include "render/dx9/ui/MovieImageDraw.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "render/dx9/world/WorldFrame.h"
#include "resources/textures/TextureStore.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <imgui.h>

#include <algorithm>

namespace Engine::Render::DX9 {

using vur::render::PcRenderContext;

bool Activate() {
    SDL_Window* window = Platform::MainWindow();
    if (!window || !Platform::NativeWindowHandle(window) || !World::InitialisedViewProjection())
        return false;
    PcRenderContext* context = PcRenderContext::Create();
    if (!context)
        return false;
    // The context goes into the active slot before it is initialised, and the failure returns
    // below leave it there.
    vur::render::ActiveContextSlot() = context;
    // The configured size; a window without one is drawn at its own size.
    const Config::VideoSettings settings = Config::CurrentVideoSettings();
    int width = settings.width;
    int height = settings.height;
    if (width <= 0 || height <= 0)
        Platform::MainWindowPixelSize(width, height);
    // Negative sizes are raised to 0 before the cast, since -1 would become 4294967295.
    if (!PcRenderContext::Initialize(context, static_cast<std::uint32_t>(std::max(width, 0)),
                                     static_cast<std::uint32_t>(std::max(height, 0))))
        return false;
    // The first context to get here becomes the buffer owner. Activating again with the same
    // context passes, a different one is refused.
    PcRenderContext*& owner = vur::render::BufferOwnerContextSlot();
    if (!owner)
        owner = context;
    else if (owner != context)
        return false;
    if (!ImageTextureCache::Attach(context->device))
        return false;
    return InitImGuiBackend(context->device);
}

// Saves the video settings, shuts down the ImGui backend and the movie texture, leaves full screen
// if needed and restores a linear gamma ramp. The result reflects only the display change; the
// ramp is set even when that failed.
bool ReleaseForVulkan() {
    const Config::VideoSettings settings = Config::CurrentVideoSettings();
    ReleasedVideoSettings() = settings;
    ShutdownImGuiBackend();
    ReleaseMovieTexture();
    PcRenderContext* context = vur::render::ActiveRenderContext();
    bool result = true;
    // The flag makes the display change happen once, so a second call skips it. It is raised
    // before CheckDisplay, which then runs with windowed mode already forced.
    if (!ForceWindowed()) {
        ForceWindowed() = true;
        if (settings.displayMode == 1 && context) {
            result = PcRenderContext::CheckDisplay(context);
            if (result)
                result = Platform::ApplyDisplayMode(static_cast<std::int32_t>(context->width),
                                                    static_cast<std::int32_t>(context->height));
        }
    }
    if (context && context->device) {
        D3DGAMMARAMP ramp{};
        // Multiplying by 257 spreads 0 to 255 evenly over the 16-bit range: 0 stays 0, 128 gives
        // 32896 and 255 gives 65535.
        for (int i = 0; i < 256; ++i)
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(i * 257);
        context->device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    }
    return result;
}

// Applies one changed setting to the running renderer: 0 makes the shadow map targets again, 1
// creates or releases the water shader, 2 checks the display. Kind 1 returns true whichever way it
// went, 0 and 2 pass on their result, and an unknown kind or a missing device gives false.
bool ApplyVideoSettingChange(std::uint32_t kind) {
    PcRenderContext* context = vur::render::ActiveRenderContext();
    if (!context || !context->device)
        return false;
    switch (kind) {
    case 0:
        return PcRenderContext::CreateShadowMapTargets(context);
    case 1:
        if (Config::CurrentVideoSettings().waterEffectsEnabled)
            VertexShaderMgr::CreateWaterShader(context);
        else
            VertexShaderMgr::ReleaseWaterShader(context);
        return true;
    case 2:
        return PcRenderContext::CheckDisplay(context);
    default:
        return false;
    }
}

namespace {

constexpr std::uint8_t SharedDescriptorTexture = 4;

// Each textured layer's device texture made and preloaded: key 0 skipped, and a shared descriptor whose
// record already holds its descriptor.
void WarmUpMaterialTextures(const Material* material) {
    if (!material)
        return;
    for (const MaterialLayer& layer : material->layers) {
        if (layer.textureKey == 0)
            continue;
        const Resource::Textures::Texture* stored = Resource::Textures::Find(layer.textureKey);
        if (stored && stored->type == SharedDescriptorTexture && stored->sharedDescriptor)
            continue;
        const Resource::Textures::Texture* resolved = Resource::Textures::Resolve(layer.textureKey);
        if (!resolved)
            continue;
        // PreLoad asks for a managed texture to be moved to video memory now, so that the first
        // draw using it does not have to wait. A texture that could not be had is passed over.
        if (IDirect3DTexture9* texture = TextureCache::Get(*resolved))
            texture->PreLoad();
    }
}

} // namespace

// Prepares an object's buffers and textures before it is first drawn. An object without a visual
// needs nothing.
void WarmUpObject(vur::ziz::GameObject* object) {
    Render::ObjectVisual* visual = object ? object->visual : nullptr;
    if (!visual)
        return;
    if (visual->secondaryData)
        MeshCache::PrepareObject(visual->secondaryData);
    // The meshes' device buffers, then the device textures of the materials their elements use.
    std::vector<const Resource::MeshRecord*> meshes;
    Render::CollectVisualGeometries(meshes, *visual);
    for (const Resource::MeshRecord* mesh : meshes) {
        const OptimizedMeshView* optimized = MeshCache::GetOptimizedMesh(MeshSource::Of(*mesh));
        // When an optimised mesh with geometry exists, its sub-meshes replace the record's own
        // elements as the source of material indices. Either way the index is looked up in the
        // visual's material tree, and a null material is skipped.
        const std::vector<Resource::MeshElement>& elements =
            optimized && optimized->geometry ? optimized->geometry->subMeshes : mesh->elements;
        for (const Resource::MeshElement& element : elements)
            WarmUpMaterialTextures(GroupMaterial(visual->materialTree, element.material));
    }
}

void UploadGammaRamp(IDirect3DDevice9* device) {
    if (!device)
        return;
    const GammaRamp& current = CurrentGammaRamp();
    D3DGAMMARAMP ramp{};
    // One curve serves all three channels, so the ramp changes brightness without tinting the
    // picture.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = current.levels[i];
    device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

void RequestScreenshot() {
    // Only the flag is raised here; EndFrame runs the capture step just before it presents.
    ScreenshotRequested() = true;
}

// Draws the world, then the menus over it, then ends the frame. The scene is normally open
// already, because the previous EndFrame began it. Without a scene the interface is left out, but
// EndFrame still runs, since that is where a lost device is reset.
void RenderFrame() {
    FrameScope frame(true);
    PurgeUnusedMeshes();
    PcRenderContext* context = vur::render::ActiveRenderContext();
    RenderWorldFrame(context);
    if (context && context->inScene) {
        UIFrame ui;
        ui.width = context->width;
        ui.height = context->height;
        Menu::Draw(ui);
        DrawUIFrame(context, ui);
    }
    PcRenderContext::EndFrame();
    frame.Leave();
}

} // namespace Engine::Render::DX9

namespace vur::render {

using namespace Engine::Render::DX9;

// Closes the frame's scene, resolves its target, draws the debug interface in a scene of its own,
// then captures, presents and opens the next frame's scene. The inScene flag follows these steps,
// and RenderFrame relies on it to decide whether the interface can be drawn.
void PcRenderContext::EndFrame() {
    PcRenderContext* context = ActiveRenderContext();
    FrameContextSlot() = context;
    if (!context || !context->device)
        return;
    IDirect3DDevice9* device = context->device;
    // A reset that failed at the last frame's end (the device still lost) left no scene.
    if (context->inScene)
        device->EndScene();
    context->inScene = false;
    // All bits are set in both words so that the next frame does not build on render mode state
    // left from this one.
    context->renderMode.lastDrawFlags = 0xFFFFFFFFu;
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    FrameTarget::Resolve(context->frameTarget);

    IDirect3DDevice9* debugDevice = DebugUiDevice();
    if (debugDevice && Engine::Debug::BuildDebugUiFrame()) {
        if (SUCCEEDED(device->BeginScene())) {
            context->inScene = true;
            // 15 enables red, green, blue and alpha, since the frame's last draws may have left
            // some channels masked.
            DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, 15);
        }
        {
            StateScope scope(debugDevice);
            DrawDebugGeometry(debugDevice, Engine::Debug::CurrentDebugGeometry());
            // ImGui's GetDrawData needs a current ImGui context, so that is tested first; the data
            // is valid only after ImGui has finished a frame.
            ImDrawData* data = ImGui::GetCurrentContext() ? ImGui::GetDrawData() : nullptr;
            if (data && data->Valid)
                ImGuiRenderer::RenderDrawData(data);
        }
        device->EndScene();
        context->inScene = false;
    }

    // The capture must come before Present, after which the back buffer's contents may no longer
    // be defined.
    CaptureScreenshot(device);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    device->BeginScene();
    context->inScene = true;
    // This status means that a lost device can now be reset. While it is still lost, the reset is
    // not tried, and the test is repeated at the next frame's end. A reset discards the scene
    // begun above, so another is begun and its result decides the flag.
    if (device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET && ResetDevice(context, false, false))
        context->inScene = SUCCEEDED(device->BeginScene());
    // Dynamic buffers are filled from their start again in the next frame, so the last range is
    // cleared along with the cursor.
    for (auto& [key, buffer] : context->dynamicBuffers)
        if (buffer)
            buffer->writeCursor = buffer->lastStart = buffer->lastSize = 0;
    ReleasePendingBuffers(context, false);
    DeviceState::FlushPendingLocked();
}

} // namespace vur::render
