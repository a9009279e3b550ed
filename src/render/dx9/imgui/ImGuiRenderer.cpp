/*
 * Turns the current Dear ImGui context's draw data into fixed-function Direct3D 9 draws. The state
 * lives in one heap object hung on the context's IO, and the public functions find it again
 * through Current, so they do nothing useful while another context is current. Init attaches that
 * object, NewFrame makes the font texture when it is missing, and RenderDrawData sizes and fills
 * the buffers, saves the device state, draws command by command and restores.
 * InvalidateDeviceObjects drops what a device reset would trip over; the font comes back in
 * NewFrame and the buffers in the next RenderDrawData. Shutdown undoes Init.
 */
#include "render/dx9/imgui/ImGuiRenderer.h"

#include "render/dx9/d3d9/D3D9.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Engine::Render::DX9::ImGuiRenderer {
namespace {

// Also serves as an identity mark: Current compares this pointer, not the characters, so Init has
// to store this very constant in the IO.
constexpr const char* BackendName = "imgui_impl_dx9";
// XYZRHW positions are already in screen space, so no world, view or projection transform has to
// be set or saved for them. The fields of Vertex must keep the order this format prescribes:
// position, diffuse colour, texture coordinates.
constexpr DWORD VertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Both the starting capacity and the spare room added each time the buffer grows; FirstIndices is
// used the same way.
constexpr int FirstVertices = 5000;
constexpr int FirstIndices = 10000;

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
// Sixteen bytes of position, four of colour and eight of texture coordinates; padding would break
// the stride given to SetStreamSource.
static_assert(sizeof(Vertex) == 28);

// Owned by the context's BackendRendererUserData from Init to Shutdown. Each non-null interface
// pointer holds one reference, which ReleaseObject gives back.
struct Backend {
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DTexture9* font = nullptr;
    int vertexCapacity = FirstVertices;
    int indexCapacity = FirstIndices;
    // The adapter samples A8B8G8R8 textures: the atlas goes up as Dear ImGui packs it.
    bool rgbaTextures = false;
};

// Ours when the current context's renderer carries our name.
Backend* Current() {
    // Dear ImGui's GetIO needs a current context, so this test has to come first.
    if (!ImGui::GetCurrentContext())
        return nullptr;
    const ImGuiIO& io = ImGui::GetIO();
    // The name is checked before the cast, because another backend may keep a different type
    // behind the same user data pointer.
    return io.BackendRendererName == BackendName ? static_cast<Backend*>(io.BackendRendererUserData)
                                                 : nullptr;
}

// The pointer is nulled before Release runs, so a second call on the same object does nothing and
// later null tests see it as missing.
template <class T> void ReleaseObject(T*& object) {
    if (object)
        std::exchange(object, nullptr)->Release();
}

// Any failing query counts as "not offered", which leads to the converted A8R8G8B8 atlas and not
// to a failed Init.
bool AdapterSamplesRgba(IDirect3DDevice9* device) {
    IDirect3D9* direct3d = nullptr;
    D3DDEVICE_CREATION_PARAMETERS creation{};
    D3DDISPLAYMODE mode{};
    if (FAILED(device->GetDirect3D(&direct3d)))
        return false;
    // CheckDeviceFormat asks about an adapter, device type and display format, so the first two
    // calls must fill those in; the && chain stops before it when either fails.
    const bool offered =
        SUCCEEDED(device->GetCreationParameters(&creation)) && SUCCEEDED(device->GetDisplayMode(0, &mode)) &&
        direct3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format,
                                    D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER |
                                        D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
                                    D3DRTYPE_TEXTURE, D3DFMT_A8B8G8R8) == D3D_OK;
    // GetDirect3D added a reference, which is returned on both outcomes of the test.
    direct3d->Release();
    return offered;
}

// Dear ImGui's packed colour (red in the low byte) as a D3DCOLOR.
D3DCOLOR ToD3DColour(ImU32 colour) {
    // Alpha and green stay in place while red and blue change sides: opaque red 0xFF0000FF keeps
    // 0xFF000000, its low byte moves up to 0x00FF0000, and the result is 0xFFFF0000.
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

// Sets everything the draws rely on except the scissor rectangle and the texture, which each
// command sets itself. It runs once before the first command and again when a draw list asks for a
// reset, so it must not depend on what a callback left behind.
void SetUpRenderState(Backend& backend, const ImDrawData& data) {
    IDirect3DDevice9* d = backend.device;
    IDirect3DSurface9* target = nullptr;
    D3DSURFACE_DESC desc{};
    // GetRenderTarget hands out a reference, so the surface is released as soon as its size is
    // known. The size caps the viewport, which Direct3D 9 does not let reach past the render
    // target.
    if (SUCCEEDED(d->GetRenderTarget(0, &target))) {
        target->GetDesc(&desc);
        target->Release();
    }
    const float width = data.DisplaySize.x * data.FramebufferScale.x;
    const float height = data.DisplaySize.y * data.FramebufferScale.y;
    D3DVIEWPORT9 viewport{0,
                          0,
                          static_cast<DWORD>(std::clamp(width, 1.0f, static_cast<float>(desc.Width))),
                          static_cast<DWORD>(std::clamp(height, 1.0f, static_cast<float>(desc.Height))),
                          0.0f,
                          1.0f};
    d->SetViewport(&viewport);
    // Null shaders select the fixed-function pipeline, which the vertex format and the texture
    // stage states below are written for.
    d->SetPixelShader(nullptr);
    d->SetVertexShader(nullptr);
    d->SetFVF(VertexFormat);
    d->SetStreamSource(0, backend.vertices, 0, sizeof(Vertex));
    d->SetIndices(backend.indices);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Alpha is blended apart from colour so that the target's alpha gathers coverage: a source
    // alpha of 0.5 over 0.5 gives 0.5 + 0.5 * (1 - 0.5) = 0.75, where the colour factors would
    // give 0.5.
    d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
    d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
    // Texel times vertex colour, for colour and alpha alike; disabling stage 1 further down ends
    // the chain after this one stage.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, FALSE);
}

// Buffers at least as large as the frame needs: a missing or short one is made again, with room for
// 5000 more vertices or 10000 more indices.
bool ReserveBuffers(Backend& backend, const ImDrawData& data) {
    // A buffer can be missing with its capacity intact, after InvalidateDeviceObjects or a failed
    // creation; it is then made again at the capacity already reached.
    if (!backend.vertices || backend.vertexCapacity < data.TotalVtxCount) {
        ReleaseObject(backend.vertices);
        // A frame of 6000 vertices against a capacity of 5000 gives 11000, so slowly growing
        // frames don't recreate the buffer each time.
        if (backend.vertexCapacity < data.TotalVtxCount)
            backend.vertexCapacity = data.TotalVtxCount + FirstVertices;
        if (FAILED(
                backend.device->CreateVertexBuffer(static_cast<UINT>(backend.vertexCapacity) * sizeof(Vertex),
                                                   D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, VertexFormat,
                                                   D3DPOOL_DEFAULT, &backend.vertices, nullptr)))
            return false;
    }
    if (!backend.indices || backend.indexCapacity < data.TotalIdxCount) {
        ReleaseObject(backend.indices);
        if (backend.indexCapacity < data.TotalIdxCount)
            backend.indexCapacity = data.TotalIdxCount + FirstIndices;
        // The index format follows the size of ImDrawIdx, a build-time choice of Dear ImGui, so
        // Upload can copy indices unconverted.
        if (FAILED(backend.device->CreateIndexBuffer(static_cast<UINT>(backend.indexCapacity) *
                                                         sizeof(ImDrawIdx),
                                                     D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                     sizeof(ImDrawIdx) == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32,
                                                     D3DPOOL_DEFAULT, &backend.indices, nullptr)))
            return false;
    }
    return true;
}

// Every list's vertices (in pixels, with the platform's half-pixel shift) and indices into the buffers.
bool Upload(Backend& backend, const ImDrawData& data) {
    // Needs ReserveBuffers to have succeeded for the same data, and non-zero totals: a lock size
    // of 0 means the whole buffer to Direct3D.
    void* vertexBytes = nullptr;
    void* indexBytes = nullptr;
    const UINT vertexSize = static_cast<UINT>(data.TotalVtxCount) * sizeof(Vertex);
    const UINT indexSize = static_cast<UINT>(data.TotalIdxCount) * sizeof(ImDrawIdx);
    // Discarding lets the driver hand out fresh memory while the GPU still reads the last frame's
    // contents, so the whole frame has to be written again.
    if (FAILED(backend.vertices->Lock(0, vertexSize, &vertexBytes, D3DLOCK_DISCARD)))
        return false;
    if (FAILED(backend.indices->Lock(0, indexSize, &indexBytes, D3DLOCK_DISCARD))) {
        // The vertex buffer is already locked here and must not stay so when the index lock fails.
        backend.vertices->Unlock();
        return false;
    }
    auto* vertex = static_cast<Vertex*>(vertexBytes);
    auto* index = static_cast<ImDrawIdx*>(indexBytes);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        // With a display origin of 100 and a scale of 2, x = 110 becomes (110 - 100) * 2 - 0.5 =
        // 19.5. Direct3D 9 puts pixel centres on whole coordinates, hence the half pixel that
        // keeps texels aligned with pixels.
        for (const ImDrawVert& from : list.VtxBuffer)
            *vertex++ = Vertex{(from.pos.x - data.DisplayPos.x) * data.FramebufferScale.x - 0.5f,
                               (from.pos.y - data.DisplayPos.y) * data.FramebufferScale.y - 0.5f,
                               0.0f,
                               1.0f,
                               ToD3DColour(from.col),
                               from.uv.x,
                               from.uv.y};
        // Indices stay relative to their own list; RenderDrawData adds the list's place in the
        // buffer as the base vertex.
        if (!list.IdxBuffer.empty())
            std::memcpy(index, list.IdxBuffer.Data, list.IdxBuffer.size_in_bytes());
        index += list.IdxBuffer.Size;
    }
    // The first result is kept aside so that the index buffer is unlocked even when unlocking the
    // vertices fails.
    const bool unlocked = SUCCEEDED(backend.vertices->Unlock());
    return SUCCEEDED(backend.indices->Unlock()) && unlocked;
}

} // namespace

bool Init(IDirect3DDevice9* device) {
    if (!device || !ImGui::GetCurrentContext())
        return false;
    ImGuiIO& io = ImGui::GetIO();
    // Either field being set means a renderer is attached, including this one, so a second Init on
    // the same context fails without touching the first.
    if (io.BackendRendererUserData || io.BackendRendererName)
        return false;
    auto* backend = new Backend;
    backend->device = device;
    device->AddRef();
    backend->rgbaTextures = AdapterSamplesRgba(device);
    io.BackendRendererUserData = backend;
    io.BackendRendererName = BackendName;
    // Tells Dear ImGui that a command's VtxOffset is honoured, which lets one list exceed 65536
    // vertices with 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

void Shutdown() {
    Backend* backend = Current();
    if (!backend)
        return;
    // Has to run while the IO fields are still set, since it finds the backend through Current,
    // and before the device reference is given back.
    InvalidateDeviceObjects();
    ReleaseObject(backend->device);
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = nullptr;
    io.BackendRendererUserData = nullptr;
    io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
    delete backend;
}

// The pointer is lent: no reference is added for the caller.
IDirect3DDevice9* Device() {
    const Backend* backend = Current();
    return backend ? backend->device : nullptr;
}

bool CreateDeviceObjects() {
    Backend* backend = Current();
    if (!backend)
        return false;
    // The font alone decides whether there is work; the vertex and index buffers are left to
    // ReserveBuffers, which knows the frame's size.
    if (backend->font)
        return true;
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Builds the atlas first if that has not happened yet. The pixels belong to the atlas and are
    // not freed here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (!pixels || width <= 0 || height <= 0)
        return false;
    const D3DFORMAT format = backend->rgbaTextures ? D3DFMT_A8B8G8R8 : D3DFMT_A8R8G8B8;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(backend->device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                              D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT, &texture, nullptr)))
        return false;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = pixels + static_cast<std::size_t>(y) * rowBytes;
        // The texture's rows may be longer than width * 4 bytes, so each row starts at a multiple
        // of Pitch while the source rows are packed tightly.
        auto* row = static_cast<unsigned char*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        if (backend->rgbaTextures) {
            std::memcpy(row, from, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x) { // red, green, blue, alpha to blue, green, red, alpha
            row[4 * x] = from[4 * x + 2];
            row[4 * x + 1] = from[4 * x + 1];
            row[4 * x + 2] = from[4 * x];
            row[4 * x + 3] = from[4 * x + 3];
        }
    }
    texture->UnlockRect(0);
    // Stored only once the texels are written, so a failure above leaves the font null and the
    // next NewFrame tries again.
    backend->font = texture;
    // Dear ImGui copies this ID into the commands that use the font, and RenderDrawData casts it
    // back to a texture.
    io.Fonts->SetTexID(static_cast<ImTextureID>(texture));
    return true;
}

void InvalidateDeviceObjects() {
    Backend* backend = Current();
    if (!backend)
        return;
    ReleaseObject(backend->vertices);
    ReleaseObject(backend->indices);
    if (backend->font) {
        ReleaseObject(backend->font);
        // Without this the atlas would go on handing out the pointer of a released texture.
        ImGui::GetIO().Fonts->SetTexID(nullptr);
    }
}

void NewFrame() {
    if (Backend* backend = Current(); backend && !backend->font)
        CreateDeviceObjects();
}

void RenderDrawData(const ImDrawData* data) {
    Backend* backend = Current();
    // A minimised window can report a zero display size. The zero totals are refused here because
    // Upload can't lock an empty range.
    if (!backend || !data || !data->Valid || data->DisplaySize.x <= 0.0f || data->DisplaySize.y <= 0.0f ||
        data->TotalVtxCount == 0 || data->TotalIdxCount == 0)
        return;
    if (!ReserveBuffers(*backend, *data) || !Upload(*backend, *data))
        return;
    IDirect3DDevice9* d = backend->device;
    IDirect3DStateBlock9* saved = nullptr;
    // Creating the block captures the current state, so it must come before SetUpRenderState.
    // Buffers are filled earlier, which lets a failed upload return with nothing to restore.
    if (FAILED(d->CreateStateBlock(D3DSBT_ALL, &saved)))
        return;
    SetUpRenderState(*backend, *data);
    const ImVec2 origin = data->DisplayPos;
    const ImVec2 scale = data->FramebufferScale;
    int firstVertex = 0;
    int firstIndex = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList& list = *data->CmdLists[n];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            // ResetRenderState is a marker value and not a callable function, so it has to be told
            // apart before the call.
            if (command.UserCallback) {
                if (command.UserCallback == ImDrawCallback_ResetRenderState)
                    SetUpRenderState(*backend, *data);
                else
                    command.UserCallback(&list, &command);
                continue;
            }
            // Keeps the later conversion to LONG in range: negative edges become 0, huge ones stop
            // at 2^30, and fmax turns a NaN into 0.
            auto pixels = [](float value) { return std::fmin(std::fmax(value, 0.0f), 1073741824.0f); };
            const float left = pixels((command.ClipRect.x - origin.x) * scale.x);
            const float top = pixels((command.ClipRect.y - origin.y) * scale.y);
            const float right = pixels((command.ClipRect.z - origin.x) * scale.x);
            const float bottom = pixels((command.ClipRect.w - origin.y) * scale.y);
            // Skips clip rectangles that are empty after clamping, such as those wholly left of or
            // above the display, and commands without a full triangle.
            if (!(right > left) || !(bottom > top) || command.ElemCount < 3)
                continue;
            const RECT scissor{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                               static_cast<LONG>(bottom)};
            d->SetScissorRect(&scissor);
            d->SetTexture(0, static_cast<IDirect3DTexture9*>(command.TextureId));
            // If the first list held 400 vertices and 600 indices, a command of the second with
            // VtxOffset 0, IdxOffset 30 and ElemCount 12 draws 4 triangles from index 630 with
            // base vertex 400.
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, firstVertex + static_cast<INT>(command.VtxOffset), 0,
                                    static_cast<UINT>(list.VtxBuffer.Size) - command.VtxOffset,
                                    static_cast<UINT>(firstIndex) + command.IdxOffset, command.ElemCount / 3);
        }
        // Advances in the order Upload wrote the lists; both loops must walk them alike.
        firstVertex += list.VtxBuffer.Size;
        firstIndex += list.IdxBuffer.Size;
    }
    saved->Apply();
    saved->Release();
}

} // namespace Engine::Render::DX9::ImGuiRenderer
