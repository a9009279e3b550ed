// Vertex declarations and the shader objects made from the built-in assembler's and compiler's blobs;
// a shader knows its model and the highest constant register its program names.
#pragma once

#include "render/dx9/d3d9/Resource.h"
#include "render/dx9/d3d9/ShaderProgram.h"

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

private:
    ~IDirect3DVertexShader9() override = default;
    Engine::Render::DX9::D3D9::DeviceChild child_;
    Engine::Render::DX9::D3D9::ShaderProgram program_;
};

struct IDirect3DPixelShader9 : IUnknown {
    HRESULT GetDevice(IDirect3DDevice9** device);

    // Layer side.
    IDirect3DPixelShader9(IDirect3DDevice9* device, Engine::Render::DX9::D3D9::ShaderProgram program);
    const Engine::Render::DX9::D3D9::ShaderProgram& Program() const { return program_; }

private:
    ~IDirect3DPixelShader9() override = default;
    Engine::Render::DX9::D3D9::DeviceChild child_;
    Engine::Render::DX9::D3D9::ShaderProgram program_;
};
