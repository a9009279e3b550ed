/*
 * Makes the vertex programs on demand and brings the device's program and constant registers in
 * line with the pending state before a draw. LoadAssembler must succeed first: it shuts down the
 * previous session, sets the device and then lets LoadCache make the remembered programs through
 * CreateVariant. Bind takes the pending key to CreateVariant, sets the program and uploads the
 * register groups whose dirty flags are set. The flags are cleared only when each upload
 * succeeded, so a failed Bind can be repeated. SetTransformConstants goes past the register copy
 * straight to the device and leaves a dirty flag behind so that the next Bind restores c0-c11.
 */
#include "render/dx9/shaders/VertexShaderGenerator.h"

#include "core/Log.h"
#include "render/dx9/device/DeviceState.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace Engine::Render::DX9 {
namespace {

// Accepts null, since the assembler may return only one of its two blobs, or neither.
void ReleaseBlob(ID3DBlob*& blob) {
    if (blob)
        blob->Release();
    blob = nullptr;
}

// c0-c3 = (a x b) transposed, c4-c7 = a transposed, c8-c11 = the rows of inverse.
void WriteTransformRegisters(Float4* registers, const Engine::Math::Matrix4& a,
                             const Engine::Math::Matrix4& b, const Engine::Math::Matrix4* inverse) {
    // The programs form each output component as one dp4 with one register, so a register must
    // hold a matrix column: a.m[3][0], for instance, lands in c4.w. The inverse keeps its rows,
    // which makes the dp3 with c8-c10 a product with its transpose, as normals need. The caller
    // provides 12 registers when an inverse is passed, otherwise 8.
    Engine::Math::Matrix4 product;
    Engine::Math::Multiply4x4(product, a, b);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            registers[row][static_cast<std::size_t>(column)] = product.m[column][row];
            registers[4 + row][static_cast<std::size_t>(column)] = a.m[column][row];
            if (inverse)
                registers[8 + row][static_cast<std::size_t>(column)] = inverse->m[row][column];
        }
}

} // namespace

VertexShaderGenerator::VertexShaderGenerator() {
    pendingKey.transform = 1;
    pendingKey.texcoordCount = 1;
}

VertexShaderGenerator::~VertexShaderGenerator() {
    SaveCache();
}

// Lists each flag of VertexProgramUploadState; a new flag has to be added here and in ClearDirty.
void VertexShaderGenerator::SetAllDirty() {
    keyDirty = bonesDirty = textureMatricesDirty = transformsDirty = projectionDirty = lightsDirty =
        fogDirty = chromeDirty = extrudeDirty = materialDirty = shadowFadeDirty = true;
}

void VertexShaderGenerator::ClearDirty() {
    keyDirty = bonesDirty = textureMatricesDirty = transformsDirty = projectionDirty = lightsDirty =
        fogDirty = chromeDirty = extrudeDirty = materialDirty = shadowFadeDirty = false;
}

bool VertexShaderGenerator::LoadAssembler(IDirect3DDevice9* newDevice) {
    // Releases the programs and the module of an earlier device before either is replaced.
    SaveCache();
    if (!newDevice)
        return false;
    // Searches only the system directory, so a library of the same name beside the program is not
    // picked up.
    assemblerModule = LoadLibraryExW(L"d3dcompiler_47.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (assemblerModule)
        assemble = reinterpret_cast<pD3DAssemble>(GetProcAddress(assemblerModule, "D3DAssemble"));
    if (!assemblerModule || !assemble) {
        // Read at once, because the logging and the clean-up below may change the thread's last
        // error.
        const unsigned long error = GetLastError();
        Engine::Log::ErrorFormattedU32("render: cannot initialize vertex shader assembler (Win32 %lu)",
                                       error);
        // Unloads the module again if it was found but lacks the entry point.
        SaveCache();
        return false;
    }
    device = newDevice;
    // Nothing has been bound on the new device yet, so the first Bind must not skip the program
    // because the keys match.
    boundKeyValid = false;
    SetAllDirty();
    // Comes last because CreateVariant returns null without the device and the assembler.
    LoadCache();
    return true;
}

// The map owns the one reference to each program, so callers must not release the result. A
// failure is not remembered: the next call with the same key tries again.
IDirect3DVertexShader9* VertexShaderGenerator::CreateVariant(const VertexShaderVariantKey& key) {
    if (const auto found = variants.find(key); found != variants.end())
        return found->second;
    if (!device || !assemble)
        return nullptr;
    std::string text;
    try {
        text = GenerateSource(key);
    } catch (const std::out_of_range&) {
        // Tangent-space lights past the fourth slot (a cache file can name such a key): no program.
        return nullptr;
    }
    if (text.empty())
        return nullptr;
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    IDirect3DVertexShader9* shader = nullptr;
    const HRESULT assembled =
        assemble(text.data(), text.size(), nullptr, nullptr, nullptr, 0, &code, &errors);
    if (FAILED(assembled) || !code) {
        const char* diagnostic =
            errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no diagnostic";
        Engine::Log::Error(Engine::Log::Format(
            "render: vertex shader assembly failed (normal=%d lighting=%d texcoordMode=%u HRESULT=%08lX): %s",
            key.normal, key.lighting, key.texcoordMode, HresultBits(assembled), diagnostic));
    } else if (const HRESULT created =
                   device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader);
               FAILED(created) || !shader) {
        Engine::Log::ErrorFormattedU32("render: vertex shader creation failed (HRESULT=%08lX)",
                                       HresultBits(created));
        shader = nullptr;
    } else {
        cacheDirty = true;
        variants.emplace(key, shader);
    }
    ReleaseBlob(code);
    ReleaseBlob(errors);
    return shader;
}

bool VertexShaderGenerator::Bind(IDirect3DVertexShader9* externalProgram, std::uint32_t boneLimit) {
    if (!device)
        return false;
    // A key that was touched but came back to the bound value costs no program change.
    if (keyDirty && !(boundKeyValid && VertexShaderVariantKey::Equals(pendingKey, boundKey))) {
        IDirect3DVertexShader9* program = nullptr;
        if (pendingKey.externalProgram) {
            if (!externalProgram || FAILED(DeviceState::SetVertexShader(device, externalProgram)))
                return false;
        } else {
            program = CreateVariant(pendingKey);
            if (!program)
                return false;
            if (const HRESULT result = DeviceState::SetVertexShader(device, program); FAILED(result)) {
                Engine::Log::ErrorFormattedU32("render: vertex shader binding failed (HRESULT=%08lX)",
                                               HresultBits(result));
                return false;
            }
        }
        // Recorded before the constants are loaded: if an upload below fails, the retry finds the
        // keys equal and repeats only the uploads.
        boundKey = pendingKey;
        boundKeyValid = true;
    }

    HRESULT first = S_OK;
    // Keeps the first failure but lets the remaining uploads run.
    auto note = [&first](HRESULT result) {
        if (FAILED(result) && SUCCEEDED(first))
            first = result;
    };
    DeviceLock lock;
    if (!textureMatricesDirty) {
        if (FAILED(
                DeviceState::SetTextureStageState(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE)))
            return false;
    } else
        note(DeviceState::SetVertexShaderConstantF(device, 12, constants[12].data(), 8));
    if (transformsDirty) {
        note(DeviceState::SetVertexShaderConstantF(device, 0, constants[0].data(), 12));
        // The camera registers go up only together with the transforms, so a change of camera has
        // to set both flags.
        if (projectionDirty)
            note(DeviceState::SetVertexShaderConstantF(device, 25, constants[25].data(), 4));
    }
    // Three registers per bone: 20 bones fill c47-c106. A count of zero or above the limit uploads
    // nothing.
    if (bonesDirty && boneCount != 0 && boneCount <= boneLimit)
        note(DeviceState::SetVertexShaderConstantF(device, 47, bonePalette[0].data(), 3 * boneCount));
    // Block 0 lies inside the register copy at c30-c46, one ambient register plus four slots of
    // four, and ends exactly at ConstantCount; block 1 has its own array.
    const Float4* lightBlock = lightBlockSelector == 0 ? &constants[30] : lightBlock1.data();
    if (lightsDirty || materialDirty)
        note(DeviceState::SetVertexShaderConstantF(device, 30, lightBlock->data(), LightBlockRegisters));
    if (materialDirty) {
        // A first light past the four slots (possible in a key without tangent lights) takes slot 0's colour.
        const std::size_t slot = pendingKey.firstLight <= 3 ? pendingKey.firstLight : 0;
        const Float4 specular = {lightColors[slot][0] * lightColors[4][0],
                                 lightColors[slot][1] * lightColors[4][1],
                                 lightColors[slot][2] * lightColors[4][2], 0.0f};
        note(DeviceState::SetVertexShaderConstantF(device, 23, specular.data(), 1));
        note(DeviceState::SetPixelShaderConstantF(device, 7, lightBlock->data(), 1));
    }
    if (fogDirty)
        note(DeviceState::SetVertexShaderConstantF(device, 24, constants[24].data(), 1));
    if (chromeDirty)
        note(DeviceState::SetVertexShaderConstantF(device, 21, constants[21].data(), 2));
    if (extrudeDirty)
        note(DeviceState::SetVertexShaderConstantF(device, 29, constants[29].data(), 1));
    // Shares c23 with the specular colour above. When both flags are set this later upload is the
    // one that stays.
    if (shadowFadeDirty)
        note(DeviceState::SetVertexShaderConstantF(device, 23, constants[23].data(), 1));
    if (FAILED(first))
        return false;
    ClearDirty();
    return true;
}

bool VertexShaderGenerator::SetTransformConstants(const Engine::Math::Matrix4& a,
                                                  const Engine::Math::Matrix4& b) {
    if (!device)
        return false;
    Engine::Math::Matrix4 inverse;
    if (!Engine::Math::TryInvertMatrix4(inverse, a))
        return false;
    // An almost singular matrix can pass the inversion and still give infinities or NaN, which
    // must not reach the registers.
    for (const auto& row : inverse.m)
        for (float value : row)
            if (!std::isfinite(value))
                return false;
    Float4 registers[12];
    WriteTransformRegisters(registers, a, b, &inverse);
    // Set before the upload, so the next Bind reloads c0-c11 from the copy whether or not this
    // call succeeds.
    transformsDirty = true;
    return SUCCEEDED(DeviceState::SetVertexShaderConstantF(device, 0, registers[0].data(), 12));
}

} // namespace Engine::Render::DX9
