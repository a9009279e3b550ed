// Vertex declarations and the shader objects made from the built-in assembler's and compiler's blobs;
// a shader knows its model and the highest constant register its program names.
#pragma once

#include "render/dx9/d3d9/Resource.h"
#include "render/dx9/d3d9/PixelProgram.h"
#include "render/dx9/d3d9/ShaderProgram.h"
#include "render/dx9/d3d9/VertexProgram.h"

#include <memory>
#include <string>

#include <vector>

struct IDirect3DVertexDeclaration9 : IUnknown {
    HRESULT GetDevice(IDirect3DDevice9** device);
    // Elements with the closing D3DDECL_END; a null array asks for the count alone.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);

    // Layer side: the elements without the end marker.
    IDirect3DVertexDeclaration9(IDirect3DDevice9* device, std::vector<D3DVERTEXELEMENT9> elements);
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }

private:
    ~IDirect3DVertexDeclaration9() override = default;
    Engine::Render::DX9::D3D9::DeviceChild child_;
    std::vector<D3DVERTEXELEMENT9> elements_;
};

struct IDirect3DVertexShader9 : IUnknown {
    HRESULT GetDevice(IDirect3DDevice9** device);

    // Layer side.
    IDirect3DVertexShader9(IDirect3DDevice9* device, Engine::Render::DX9::D3D9::ShaderProgram program);
    const Engine::Render::DX9::D3D9::ShaderProgram& Program() const { return program_; }
    // The program decoded for the device's vertex machine when the shader was made; null when the
    // device cannot run it, and then MachineProblem() says why.
    const Engine::Render::DX9::D3D9::VertexProgram* Machine() const { return machine_.get(); }
    const char* MachineProblem() const { return problem_.c_str(); }

private:
    ~IDirect3DVertexShader9() override = default;
    Engine::Render::DX9::D3D9::DeviceChild child_;
    Engine::Render::DX9::D3D9::ShaderProgram program_;
    std::unique_ptr<const Engine::Render::DX9::D3D9::VertexProgram> machine_;
    std::string problem_;
};

struct IDirect3DPixelShader9 : IUnknown {
    HRESULT GetDevice(IDirect3DDevice9** device);

    // Layer side.
    IDirect3DPixelShader9(IDirect3DDevice9* device, Engine::Render::DX9::D3D9::ShaderProgram program);
    const Engine::Render::DX9::D3D9::ShaderProgram& Program() const { return program_; }
    // The ps.1.x program decoded for the device's pixel machine; null when the device cannot run it
    // (programs compiled from HLSL among them), and then MachineProblem() says why.
    const Engine::Render::DX9::D3D9::PixelProgram* Machine() const { return machine_.get(); }
    const char* MachineProblem() const { return problem_.c_str(); }

private:
    ~IDirect3DPixelShader9() override = default;
    Engine::Render::DX9::D3D9::DeviceChild child_;
    Engine::Render::DX9::D3D9::ShaderProgram program_;
    std::unique_ptr<const Engine::Render::DX9::D3D9::PixelProgram> machine_;
    std::string problem_;
};
