/*
 * Builds vertex declarations and shader objects, and hands their device and elements back to
 * callers. A shader's constructor keeps the program and at once tries to decode it for the
 * device's machine, so the outcome is settled before the shader is used. A failed decode does not
 * fail the construction: the shader exists with a null machine and a reason in text.
 */
#include "render/dx9/d3d9/Shaders.h"

#include "render/dx9/d3d9/Device.h"

using namespace Engine::Render::DX9::D3D9;

namespace {

// The caller gets a counted reference and must release it; on a null pointer no count changes.
HRESULT ShareDevice(const DeviceChild& child, IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = child.Device();
    (*device)->AddRef();
    return D3D_OK;
}

} // namespace

IDirect3DVertexDeclaration9::IDirect3DVertexDeclaration9(IDirect3DDevice9* device,
                                                         std::vector<D3DVERTEXELEMENT9> elements)
    : child_(device, false), elements_(std::move(elements)) {}

HRESULT IDirect3DVertexDeclaration9::GetDevice(IDirect3DDevice9** device) {
    return ShareDevice(child_, device);
}

HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    if (!count)
        return D3DERR_INVALIDCALL;
    // One more than the stored elements, for the end marker: 3 elements give a count of 4. The
    // incoming value of count is not read, so the caller's array must already have room for that
    // many.
    const auto total = static_cast<UINT>(elements_.size() + 1);
    if (elements) {
        for (std::size_t i = 0; i < elements_.size(); ++i)
            elements[i] = elements_[i];
        elements[elements_.size()] = D3DDECL_END;
    }
    *count = total;
    return D3D_OK;
}

namespace {

// The program's text decoded by `decode`, or the reason it is not run.
template <class Program, class Decode>
void DecodeForMachine(const ShaderProgram& program, const char* compiledReason, Decode decode,
                      std::unique_ptr<const Program>& machine, std::string& problem) {
    // Tested before the text is read, because a compiled program carries HLSL source, which is not
    // for the assembler text reader.
    if (program.compiled) {
        problem = compiledReason;
        return;
    }
    auto text = ReadProgramText(program.text);
    if (auto* reason = std::get_if<std::string>(&text)) {
        problem = "the program's text cannot be read: " + *reason;
        return;
    }
    auto decoded = decode(std::get<ProgramText>(text));
    if (auto* reason = std::get_if<std::string>(&decoded)) {
        problem = *reason;
        return;
    }
    machine = std::make_unique<const Program>(std::move(std::get<Program>(decoded)));
}

} // namespace

IDirect3DVertexShader9::IDirect3DVertexShader9(IDirect3DDevice9* device, ShaderProgram program)
    : child_(device, false), program_(std::move(program)) {
    // Reads the member program_, since the parameter has been moved from by now.
    DecodeForMachine<VertexProgram>(program_,
                                    "the vertex program was compiled from HLSL, which the device does not run",
                                    DecodeVertexProgram, machine_, problem_);
}

HRESULT IDirect3DVertexShader9::GetDevice(IDirect3DDevice9** device) {
    return ShareDevice(child_, device);
}

IDirect3DPixelShader9::IDirect3DPixelShader9(IDirect3DDevice9* device, ShaderProgram program)
    : child_(device, false), program_(std::move(program)) {
    DecodeForMachine<PixelProgram>(program_,
                                   "the pixel program was compiled from HLSL, which the device does not run",
                                   DecodePixelProgram, machine_, problem_);
}

HRESULT IDirect3DPixelShader9::GetDevice(IDirect3DDevice9** device) {
    return ShareDevice(child_, device);
}
