// The object-shadow module's device state: its mode and size, the compiled programs, the assembled
// skinned programs, the shared target, and their release.
#include "core/AppState.h"
#include "render/dx9/shadows/ObjectShadowState.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::Render::DX9::ObjectShadows {

namespace {

constexpr const char* ProgramSourceName = "ObjectShadows";

ComRef<ID3DBlob> CompileShadowProgram(const std::string& text, const char* entry, const char* profile) {
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result = D3DCompile(text.data(), text.size(), ProgramSourceName, nullptr, nullptr, entry,
                                      profile, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
    // Both blobs are adopted before the result is tested, so they are released on every path. The
    // errors reference is a temporary, so the message text is dropped at once.
    auto codeRef = ComRef<ID3DBlob>::Adopt(code);
    ComRef<ID3DBlob>::Adopt(errors);
    if (FAILED(result))
        return {};
    return codeRef;
}

// The slot is written only on success, so a failed call leaves its former content in place.
bool MakeVertexProgram(const std::string& text, const char* entry, const char* profile,
                       ComRef<IDirect3DVertexShader9>& slot) {
    const ComRef<ID3DBlob> blob = CompileShadowProgram(text, entry, profile);
    IDirect3DVertexShader9* shader = nullptr;
    if (!blob || FAILED(State().device->CreateVertexShader(
                     static_cast<const DWORD*>(blob->GetBufferPointer()), &shader)))
        return false;
    slot = ComRef<IDirect3DVertexShader9>::Adopt(shader);
    return true;
}

bool MakePixelProgram(const std::string& text, const char* entry, const char* profile,
                      ComRef<IDirect3DPixelShader9>& slot) {
    const ComRef<ID3DBlob> blob = CompileShadowProgram(text, entry, profile);
    IDirect3DPixelShader9* shader = nullptr;
    if (!blob || FAILED(State().device->CreatePixelShader(static_cast<const DWORD*>(blob->GetBufferPointer()),
                                                          &shader)))
        return false;
    slot = ComRef<IDirect3DPixelShader9>::Adopt(shader);
    return true;
}

// Skinned capture and projection (mask) or facing (depth, shader model 3) programs; a failure only leaves
// their slots empty.
void MakeSkinnedPrograms(ModuleState& s) {
    D3DCAPS9 caps{};
    // The bone rows can reach c253, so a device with fewer than 256 vertex constants is turned
    // away.
    if (FAILED(s.device->GetDeviceCaps(&caps)) || caps.VertexShaderVersion < D3DVS_VERSION(2, 0) ||
        caps.MaxVertexShaderConst < 256)
        return;
    // Both modes need the capture program. Without it skinnedUsable stays false and
    // BuildGpuDrawList returns no device lists, not even for meshes without bones.
    if (!AssembleVertexProgram(BuildSkinnedProgramText(s.depthMode, false), s.skinnedCapture))
        return;
    if (!s.depthMode) {
        s.skinnedUsable = AssembleVertexProgram(BuildSkinnedProgramText(false, true), s.skinnedProjection);
        return;
    }
    // In depth mode the capture program is enough for casters, so the flag is set before the
    // shader model 3 test. Projection lists have their own check on projectFacingPixel.
    s.skinnedUsable = true;
    if (caps.VertexShaderVersion < D3DVS_VERSION(3, 0) || caps.PixelShaderVersion < D3DPS_VERSION(3, 0))
        return;
    if (!AssembleVertexProgram(BuildSkinnedProgramText(true, true), s.skinnedFacing) ||
        !MakeVertexProgram(FacingVertexSource(), "projectFacingVertex", "vs_3_0", s.projectFacingVertex) ||
        !MakePixelProgram(FacingPixelSource(), "projectFacingPixel", "ps_3_0", s.projectFacingPixel)) {
        // The three programs are kept or dropped together, because BuildGpuDrawList tests only the
        // pixel program before it allows a projection list.
        s.skinnedFacing.Reset();
        s.projectFacingVertex.Reset();
        s.projectFacingPixel.Reset();
    }
}

} // namespace

// Built on the first call, so it does not depend on the order in which other static objects are
// set up.
ModuleState& State() {
    static ModuleState state;
    return state;
}

IDirect3DDevice9* Device() {
    return State().device;
}
std::uint32_t Size() {
    return State().size;
}
bool DepthMode() {
    return State().depthMode;
}
const std::vector<Receiver>& Receivers() {
    return State().receivers;
}
const std::vector<Caster>& Casters() {
    return State().casters;
}
std::size_t CachedMeshCount() {
    return State().meshes.size();
}

void ShadowTarget::Release() {
    depth.Reset();
    surface.Reset();
    texture.Reset();
}

// Reads size and mode from the shared state, so both must be set before the call. A failure part
// way leaves the pieces already made, which Initialize then frees through Release().
bool ShadowTarget::Create() {
    const ModuleState& s = State();
    Release();
    if (!s.device)
        return false;
    // Depth mode renders to a single 16-bit float channel. Mask mode uses a 16-bit colour format
    // and needs no depth surface.
    const D3DFORMAT format = s.depthMode ? D3DFMT_R16F : D3DFMT_R5G6B5;
    IDirect3DTexture9* made = nullptr;
    if (FAILED(s.device->CreateTexture(s.size, s.size, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                       &made, nullptr)))
        return false;
    texture = ComRef<IDirect3DTexture9>::Adopt(made);
    IDirect3DSurface9* level = nullptr;
    if (FAILED(texture->GetSurfaceLevel(0, &level)))
        return false;
    surface = ComRef<IDirect3DSurface9>::Adopt(level);
    if (!s.depthMode)
        return true;
    IDirect3DSurface9* depthSurface = nullptr;
    // Matches the colour surface in size and multisampling so that the two can be bound together.
    // The discard flag means its content may be lost once another depth surface is set.
    if (FAILED(s.device->CreateDepthStencilSurface(s.size, s.size, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                   &depthSurface, nullptr)))
        return false;
    depth = ComRef<IDirect3DSurface9>::Adopt(depthSurface);
    return true;
}

bool AssembleVertexProgram(const std::string& text, ComRef<IDirect3DVertexShader9>& slot) {
    IDirect3DDevice9* device = State().device;
    // This finds the library only if it is already loaded, and adds no reference to it. The
    // assembler is then looked up by name, and a missing export is an ordinary failure.
    HMODULE module = GetModuleHandleW(L"d3dcompiler_47.dll");
    if (!device || !module)
        return false;
    const auto assemble = reinterpret_cast<pD3DAssemble>(GetProcAddress(module, "D3DAssemble"));
    if (!assemble)
        return false;
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result =
        assemble(text.data(), text.size(), ProgramSourceName, nullptr, nullptr, 0, &code, &errors);
    const auto codeRef = ComRef<ID3DBlob>::Adopt(code);
    ComRef<ID3DBlob>::Adopt(errors);
    IDirect3DVertexShader9* shader = nullptr;
    if (FAILED(result) || !codeRef ||
        FAILED(device->CreateVertexShader(static_cast<const DWORD*>(codeRef->GetBufferPointer()), &shader)))
        return false;
    slot = ComRef<IDirect3DVertexShader9>::Adopt(shader);
    return true;
}

bool Initialize(IDirect3DDevice9* device, std::uint32_t size) {
    // Whatever was there goes first, so a second call can change the device or the size. Size 0
    // then leaves the module off and counts as success, while 1 and 2 are refused.
    Release();
    if (size == 0)
        return true;
    if (!device || size < 3)
        return false;
    ModuleState& s = State();
    s.device = device;
    s.size = size;
    // Must be settled before the programs and the target are made, since the program text, the
    // target format and the skinned set all depend on it.
    s.depthMode = Core::CurrentGame() == 2;
    const std::string& vertex = VertexSource(s.depthMode);
    const std::string& pixel = PixelSource(s.depthMode);
    // Stops at the first failure, and the Release() below then clears what had already been made.
    const bool made = MakeVertexProgram(vertex, "castVertex", "vs_2_0", s.castVertex) &&
                      MakeVertexProgram(vertex, "projectVertex", "vs_2_0", s.projectVertex) &&
                      MakePixelProgram(pixel, "castPixel", "ps_2_0", s.castPixel) &&
                      MakePixelProgram(pixel, "projectPixel", "ps_2_0", s.projectPixel) && s.shared.Create();
    if (!made) {
        Release();
        return false;
    }
    // These programs are optional and do not affect the result. Without them lists can still be
    // built in system memory.
    MakeSkinnedPrograms(s);
    return true;
}

void Release() {
    ModuleState& s = State();
    // The frame lists may share meshes with the cache, so both must be cleared for the device
    // buffers to go.
    ClearFrameLists();
    s.meshes.clear();
    s.skinnedUsable = false;
    s.castVertex.Reset();
    s.projectVertex.Reset();
    s.castPixel.Reset();
    s.projectPixel.Reset();
    s.skinnedCapture.Reset();
    s.skinnedProjection.Reset();
    s.skinnedFacing.Reset();
    s.projectFacingVertex.Reset();
    s.projectFacingPixel.Reset();
    s.shared.Release();
    s.stateBlocks.clear();
    // The null pointer is what marks the module as off: Device() returns it, and GetGpuMesh and
    // Draw stop on it.
    s.device = nullptr;
    s.size = 0;
}

// Receiver indices handed out earlier are void from here on. CaptureObjectShadow refuses them
// while the list is empty, but an index kept past this point could later match a new receiver.
void ClearFrameLists() {
    ModuleState& s = State();
    s.receivers.clear();
    s.casters.clear();
    s.spareLists.clear();
}

} // namespace Engine::Render::DX9::ObjectShadows
