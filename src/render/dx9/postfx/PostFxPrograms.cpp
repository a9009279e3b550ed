/*
 * Fills the pixel-shader slots of the post-effects that are still empty when CreatePostFxPrograms
 * runs. Slot 5 is made from assembly text and must pass the device's own validation; the other
 * slots are compiled from the HLSL table here, or from a replacement text set by a test. Finished
 * shaders go into the context's pixelShaders, and an occupied slot is left alone, so a repeated
 * call only does what remains. The first failure ends the walk, with the slots filled so far kept.
 */
#include "render/dx9/postfx/PostFxPrograms.h"

#include "core/Log.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/shaders/PixelProfileSources.h"
#include "render/dx9/shaders/PixelShaderProfiles.h"

#include <map>
#include <mutex>

namespace Engine::Render::DX9 {
namespace {

// t is texture 0 at coordinate set 0.
constexpr std::string_view SlotSources[] = {
    // 26
    "sampler2D s0 : register(s0);\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n    float4 t = tex2D(s0, uv);\n"
    "    return float4(t.rgb * t.a, t.a);\n}\n",
    // 2
    "sampler2D s0 : register(s0);\nsampler2D s1 : register(s1);\nsampler2D s2 : register(s2);\n"
    "float4 c0 : register(c0);\n"
    "float4 main(float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1, float2 uv2 : TEXCOORD2) : COLOR\n{\n"
    "    return c0.x * (tex2D(s0, uv0) + tex2D(s1, uv1) + tex2D(s2, uv2));\n}\n",
    // 15
    "sampler2D s0 : register(s0);\nsampler2D s1 : register(s1);\nsampler2D s2 : register(s2);\n"
    "sampler2D s3 : register(s3);\nfloat4 c0 : register(c0);\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n"
    "    return 2 * c0.x * (tex2D(s0, uv) + tex2D(s1, uv) + tex2D(s2, uv) + tex2D(s3, uv));\n}\n",
    // 27
    "sampler2D s0 : register(s0);\nfloat4 c0 : register(c0);\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n    float4 t = tex2D(s0, uv);\n"
    "    return float4(t.rgb + (2 * c0.rgb - 1), t.a);\n}\n",
    // 23
    "sampler2D s0 : register(s0);\nsampler2D s1 : register(s1);\nfloat4 c0 : register(c0);\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n    float4 t = tex2D(s0, uv);\n"
    "    return lerp(t, tex2D(s1, float2(t.g, t.b)), c0.a);\n}\n",
    // 24
    "sampler2D s0 : register(s0);\nfloat4 c0 : register(c0);\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n    float4 t = tex2D(s0, uv);\n"
    "    return float4(t.rgb * c0.rgb + (t.rgb - c0.rgb), t.a);\n}\n",
    // 25
    "sampler2D s0 : register(s0);\nfloat4 c0 : register(c0);\nfloat4 c1 : register(c1);\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n    float4 t = tex2D(s0, uv);\n"
    "    return float4(t.rgb + 2 * (t.rgb * c0.rgb + c1.rgb), t.a);\n}\n",
    // 20
    "sampler2D s0 : register(s0);\nfloat4 c7 : register(c7);\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n    float4 t = tex2D(s0, uv);\n"
    "    return float4(2 * t.rgb * c7.rgb, t.a);\n}\n",
    // 40
    "sampler2D image : register(s0);\nfloat4 alphaScale : register(c7);\n"
    "float4 main(float4 diffuse : COLOR0, float2 uv : TEXCOORD0) : COLOR\n{\n"
    "    float4 sample = tex2D(image, uv);\n"
    "    return float4(2 * sample.rgb * diffuse.rgb, sample.a * alphaScale.a);\n}\n",
    // 39
    "sampler2D s0 : register(s0);\nfloat4 c7 : register(c7);\n"
    "float4 main(float2 uv : TEXCOORD0) : COLOR\n{\n    float4 t = tex2D(s0, uv);\n"
    "    return t * c7 + t;\n}\n",
};

// A slot missing from the map uses its built-in text. The mutex guards each access to the map.
struct SourceOverrides {
    std::mutex mutex;
    std::map<std::uint32_t, std::string> texts;
};

SourceOverrides& Overrides() {
    static SourceOverrides overrides;
    return overrides;
}

// Returns a copy, so the caller can compile it after the lock is gone, even if the replacement is
// changed or erased meanwhile.
std::string SourceOfSlot(std::uint32_t slot) {
    {
        SourceOverrides& overrides = Overrides();
        std::lock_guard lock(overrides.mutex);
        if (const auto found = overrides.texts.find(slot); found != overrides.texts.end())
            return found->second;
    }
    return std::string(PostFxProgramSource(slot));
}

// The blob's size can take in a closing null and line breaks, so "bad token\n\0" becomes "bad
// token". A null or empty blob gives an empty string. The blob stays the caller's to release.
std::string TrimmedMessage(ID3DBlob* errors) {
    std::string message;
    if (errors && errors->GetBufferSize() > 0) {
        message.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        while (!message.empty() && (message.back() == '\0' || message.back() == '\n'))
            message.pop_back();
    }
    return message;
}

// Profile 5 from its ps.1.1 text, then checked by the device with the fixed vertex format.
bool EnsureMotionBlurProfile(vur::render::PcRenderContext* context) {
    PixelShaderProfiles& profiles = context->pixelShaders;
    if (!profiles.shaders[5]) {
        if (!context->device)
            return false;
        const char* text = PixelProfileSource(5);
        if (!PixelShaderMgr::CreateProfile(context, 5, text, std::char_traits<char>::length(text),
                                           "PixelShaderMgr::MotionBlurProfile5"))
            return false;
        // A new shader has not been judged yet, so an older verdict must not let it skip the
        // validation below.
        profiles.valid[5] = 0;
    }
    // Only a pass is remembered; after a failed validation the next call asks the device again.
    if (profiles.valid[5])
        return true;
    if (!profiles.created[5] || !context->device)
        return false;
    IDirect3DDevice9* device = context->device;
    // ValidateDevice judges the state that is set at that moment, so the fixed vertex pipeline,
    // the vertex format and the shader are all set first.
    DeviceState::SetVertexShader(device, nullptr);
    DeviceState::SetFVF(device, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX4);
    DeviceState::SetPixelShader(device, profiles.shaders[5]);
    HRESULT result;
    {
        DeviceLock lock;
        // State still waiting to be sent has to reach the device before the check, and the lock
        // keeps both steps together.
        DeviceState::FlushPending(device);
        DWORD passes = 0;
        result = device->ValidateDevice(&passes);
    }
    profiles.valid[5] = SUCCEEDED(result) ? 1 : 0;
    // Only the pixel shader is unbound again; the null vertex shader and the vertex format stay
    // set after the check.
    DeviceState::SetPixelShader(device, nullptr);
    return SUCCEEDED(result);
}

} // namespace

std::string_view PostFxProgramSource(std::uint32_t slot) {
    // The search starts at 1 because slot 5 has no HLSL, which leaves the source table one place
    // behind the slot list. Slot 15 is at index 3 of the list and its text at index 2 of the
    // table. Both must keep the same order.
    for (std::size_t i = 1; i < PostFxProgramSlots.size(); ++i)
        if (PostFxProgramSlots[i] == slot)
            return SlotSources[i - 1];
    return {};
}

// The text is copied and takes effect at the slot's next compile; a slot that already holds a
// shader is not compiled again.
void ReplacePostFxProgramSourceForTesting(std::uint32_t slot, std::string_view text) {
    SourceOverrides& overrides = Overrides();
    std::lock_guard lock(overrides.mutex);
    if (text.empty())
        overrides.texts.erase(slot);
    else
        overrides.texts[slot] = std::string(text);
}

IDirect3DPixelShader9* CompilePixelProgram(IDirect3DDevice9* device, std::string_view source,
                                           const char* name, const char* entry, bool* compileFailed,
                                           std::string* compileError) {
    // Cleared before the first return, so a null result with this flag false means a missing
    // device or a failed shader creation, not a compile error.
    if (compileFailed)
        *compileFailed = false;
    if (!device)
        return nullptr;
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT compiled =
        D3DCompile(source.data(), source.size(), name, nullptr, nullptr, entry, "ps_2_0",
                   D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, compileError ? &errors : nullptr);
    if (FAILED(compiled) || !code) {
        // The message has to be read before the blob is released below. On success the caller's
        // string is left untouched.
        if (compileError)
            *compileError = TrimmedMessage(errors);
        if (compileFailed)
            *compileFailed = true;
        ReleaseAndClear(code);
        ReleaseAndClear(errors);
        return nullptr;
    }
    // A successful compile can still hand back a blob with warnings.
    ReleaseAndClear(errors);
    IDirect3DPixelShader9* shader = nullptr;
    if (FAILED(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader)))
        shader = nullptr;
    // The device keeps its own copy of the byte code, so the blob is not needed once the shader
    // exists.
    ReleaseAndClear(code);
    return shader;
}

} // namespace Engine::Render::DX9

namespace vur::render {

bool PcRenderContext::CreatePostFxPrograms(PcRenderContext* context) {
    using namespace Engine::Render::DX9;
    if (!context)
        return false;
    if (!EnsureMotionBlurProfile(context))
        return false;
    PixelShaderProfiles& profiles = context->pixelShaders;
    for (const std::uint32_t slot : PostFxProgramSlots) {
        // Slot 5 was settled above. A device is needed only once an empty slot turns up.
        if (slot == 5 || profiles.shaders[slot])
            continue;
        if (!context->device)
            return false;
        const bool deferredMask = slot == 40;
        const std::string source = SourceOfSlot(slot);
        bool compileFailed = false;
        std::string message;
        // Slot 40 is compiled under its own name and without asking for a message, so its failure
        // is not logged; it still ends the call with false through the null check below.
        IDirect3DPixelShader9* shader =
            CompilePixelProgram(context->device, source, deferredMask ? "DeferredMask" : "RetailPostFx",
                                "main", &compileFailed, deferredMask ? nullptr : &message);
        if (compileFailed && !deferredMask) {
            Engine::Log::Warn(
                Engine::Log::Format("render: post-FX shader compile failed: %s", message.c_str()));
            return false;
        }
        if (!shader)
            return false;
        profiles.shaders[slot] = shader;
        profiles.created[slot] = 1;
    }
    return true;
}

} // namespace vur::render
