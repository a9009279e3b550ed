/*
 * Turns shader source text into Direct3D 9 shader objects and keeps them in the context's numbered
 * table, with a created byte and a valid byte beside each slot. CreateProfiles empties the table,
 * makes the main list and then the shadow set; ValidateProfiles, run afterwards, binds the slots
 * marked created and records the device's answer for each. The assembler entry point must already
 * be in the context's vertexShaders record, because both pixel and vertex programs go through it.
 * The water programs have their own path, in which a failure gives a warning or silence instead of
 * the required-profile error.
 */
#include "render/dx9/shaders/PixelShaderProfiles.h"

#include "core/Log.h"
#include "core/config/VideoSettings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/shaders/PixelProfileSources.h"
#include "render/dx9/world/DefaultTextureStages.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Engine::Render::DX9 {
namespace {

using vur::render::PcRenderContext;

// The order of creation. Numbers 11 to 13 and 28 to 37 are left out because CreateShadowProfiles
// makes them, and 0 has no shader object to make.
constexpr std::uint32_t MainProfileOrder[] = {1,  3,  4,  5,  6,  9,  8,  7,  2,  14, 15, 10, 16, 17,
                                              18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 38, 39, 40};

// Takes the pointer by reference so that the caller's own slot becomes null; a second release of
// the same slot then does nothing.
template <class T> void ReleaseProgram(T*& program) {
    if (program)
        program->Release();
    program = nullptr;
}

// Assembles with the entry point the vertex-program generator loaded at device start; without it every
// assembly fails as a missing procedure does.
HRESULT AssembleProgram(const PcRenderContext* context, const char* source, std::size_t length,
                        const char* name, ID3DBlob** code, ID3DBlob** errors) {
    const pD3DAssemble assemble = context->vertexShaders.assemble;
    // HRESULT_FROM_WIN32 gives 0x8007007F here, a failure code, so callers need no separate test
    // for a missing assembler.
    if (!assemble)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return assemble(source, length, name, nullptr, nullptr, 0, code, errors);
}

// The format must take exactly one unsigned number. Callers must pass only numbers that have a
// text, since a std::string cannot be built from the null PixelProfileSource returns for others.
bool CreateNamedProfile(PcRenderContext* context, std::uint32_t number, const std::string& source,
                        const char* format) {
    char name[48];
    std::snprintf(name, sizeof name, format, number);
    return PixelShaderMgr::CreateProfile(context, number, source.data(), source.size(), name);
}

} // namespace

bool PixelShaderMgr::CreateProfile(PcRenderContext* context, std::uint32_t number, const char* source,
                                   std::size_t length, const char* sourceName) {
    // The range test has to come before the number is used as an index into the tables below.
    if (!context || !context->device || !source || number >= PixelShaderProfiles::Count)
        return false;
    PixelShaderProfiles& profiles = context->pixelShaders;
    // A filled slot is kept, so a changed source takes effect only after ReleaseProfiles.
    if (profiles.shaders[number]) {
        profiles.created[number] = 1;
        return true;
    }
    profiles.created[number] = 0;
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // The chain stops at the first failure, so the code blob is read only after a successful
    // assembly that really returned one. The last test also rejects a success code that came with
    // a null shader.
    bool made = SUCCEEDED(AssembleProgram(context, source, length, sourceName, &code, &errors)) && code &&
                SUCCEEDED(context->device->CreatePixelShader(
                    static_cast<const DWORD*>(code->GetBufferPointer()), &profiles.shaders[number])) &&
                profiles.shaders[number];
    // Both blobs are released on success and failure alike; the shader object does not need the
    // bytecode once it is created.
    ReleaseProgram(code);
    ReleaseProgram(errors);
    if (!made) {
        Engine::Log::ErrorFormattedU32("render: failed to create required pixel shader profile %u", number);
        return false;
    }
    profiles.created[number] = 1;
    return true;
}

bool PixelShaderMgr::CreateProfiles(PcRenderContext* context) {
    if (!context || !context->device)
        return false;
    // Needed because CreateProfile keeps existing objects; without it a second run would rebuild
    // nothing.
    ReleaseProfiles(context);
    bool all = true;
    for (const std::uint32_t number : MainProfileOrder) {
        const std::string source = number == 10 ? WaterPixelSource() : PixelProfileSource(number);
        // The call stands left of && so that it still runs after an earlier failure, and each
        // broken profile gets its own log line.
        all = CreateNamedProfile(context, number, source, "PixelShaderMgr::Profile%u") && all;
    }
    return CreateShadowProfiles(context) && all;
}

// Reads the context without a null test, so the caller must have checked it, as CreateProfiles
// does.
bool PixelShaderMgr::CreateShadowProfiles(PcRenderContext* context) {
    const bool depthTextures = context->shadowMaps.depthTextureMode;
    constexpr const char* name = "PixelShaderMgr::ShadowProfile%u";
    if (!CreateNamedProfile(context, 11, PixelProfileSource(11), name) ||
        !CreateNamedProfile(context, 12, PixelProfileSource(12), name))
        return false;
    // Profile 13 writes depth as a colour value, which is needed only when the shadow map is not a
    // depth texture.
    if (!depthTextures && !CreateNamedProfile(context, 13, DepthProfileSource(), name))
        return false;
    for (std::uint32_t number = 28; number <= 37; ++number)
        if (!CreateNamedProfile(context, number, ShadowProfileSource(number, depthTextures), name))
            return false;
    return true;
}

// Sets device state and does not restore it: the last profile tried stays bound on return. A true
// result covers only the created profiles, since the others are skipped.
bool PixelShaderMgr::ValidateProfiles(PcRenderContext* context) {
    if (!context || !context->device)
        return false;
    IDirect3DDevice9* device = context->device;
    PixelShaderProfiles& profiles = context->pixelShaders;
    DeviceState::SetVertexShader(device, nullptr);
    DeviceState::SetFVF(device, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX4);
    bool all = true;
    for (std::uint32_t number = 0; number < PixelShaderProfiles::Count; ++number) {
        if (!profiles.created[number])
            continue;
        // Profile 0 stands for the fixed-function stages, so there is no shader to bind and the
        // stage states are set instead.
        if (number == 0)
            SetDefaultTextureStages(device);
        else
            DeviceState::SetPixelShader(device, profiles.shaders[number]);
        DWORD passes = 0;
        HRESULT result;
        {
            DeviceLock lock;
            // ValidateDevice judges the state the device holds at that moment, so the flush must
            // come before it, under the same lock.
            DeviceState::FlushPending(device);
            result = device->ValidateDevice(&passes);
        }
        profiles.valid[number] = SUCCEEDED(result) ? 1 : 0;
        if (FAILED(result)) {
            Engine::Log::ErrorFormattedU32("render: required pixel shader profile %u failed validation",
                                           number);
            all = false;
        }
    }
    return all;
}

bool PixelShaderMgr::CreateWaterProfile(PcRenderContext* context) {
    if (!context || !context->device)
        return false;
    PixelShaderProfiles& profiles = context->pixelShaders;
    // CreateProfiles also fills slot 10, so the assembly below runs only when that slot is empty.
    if (profiles.shaders[10])
        return true;
    const char* source = WaterPixelSource();
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT assembled = AssembleProgram(context, source, std::strlen(source),
                                              "PixelShaderMgr::WaterProfile10", &code, &errors);
    if (FAILED(assembled) || !code) {
        // The assembler's message is copied into a string before the blob that owns it is
        // released; without a message the HRESULT is shown.
        const std::string diagnostic = errors
                                           ? std::string(static_cast<const char*>(errors->GetBufferPointer()))
                                           : Engine::Log::Format("HRESULT 0x%08lX", HresultBits(assembled));
        ReleaseProgram(code);
        ReleaseProgram(errors);
        Engine::Log::WarnFormatted("render: Retail water PS assembly failed: %s", diagnostic.c_str());
        return false;
    }
    ReleaseProgram(errors);
    const HRESULT created = context->device->CreatePixelShader(
        static_cast<const DWORD*>(code->GetBufferPointer()), &profiles.shaders[10]);
    ReleaseProgram(code);
    if (FAILED(created) || !profiles.shaders[10]) {
        Engine::Log::WarnFormattedU32("render: Retail water PS creation failed (0x%08lX)",
                                      HresultBits(created));
        return false;
    }
    profiles.created[10] = 1;
    Engine::Log::Write(Engine::Log::Info, "render: Retail water pixel profile 10 assembled");
    return true;
}

void PixelShaderMgr::ReleaseProfiles(PcRenderContext* context) {
    if (!context)
        return;
    PixelShaderProfiles& profiles = context->pixelShaders;
    // Iterates by reference so that the null reaches the table and CreateProfile sees an empty
    // slot.
    for (IDirect3DPixelShader9*& shader : profiles.shaders)
        ReleaseProgram(shader);
    profiles.valid.fill(0);
    profiles.created.fill(0);
    // Profile 0 needs no creation, and this byte is what makes ValidateProfiles test it.
    profiles.created[0] = 1;
}

// Reports nothing on failure: the caller can tell only from waterVertexShader still being null.
void VertexShaderMgr::CreateWaterShader(PcRenderContext* context) {
    if (!context || !context->device || context->waterVertexShader ||
        !Engine::Config::CurrentVideoSettings().waterEffectsEnabled)
        return;
    // The body has no version line, and the assembler needs one ahead of the instructions.
    const std::string text = std::string("vs_1_1\n\n") + WaterVertexBody() + "\n";
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT assembled = AssembleProgram(context, text.data(), text.size(),
                                              "VertexShaderMgr::CreateWaterShader", &code, &errors);
    ReleaseProgram(errors);
    if (FAILED(assembled) || !code) {
        ReleaseProgram(code);
        return;
    }
    const HRESULT created = context->device->CreateVertexShader(
        static_cast<const DWORD*>(code->GetBufferPointer()), &context->waterVertexShader);
    ReleaseProgram(code);
    if (SUCCEEDED(created) && context->waterVertexShader)
        DeviceState::SetVertexShader(context->device, context->waterVertexShader);
}

// Leaves the pointer null, which lets CreateWaterShader make the program again.
void VertexShaderMgr::ReleaseWaterShader(PcRenderContext* context) {
    if (context)
        ReleaseProgram(context->waterVertexShader);
}

} // namespace Engine::Render::DX9
