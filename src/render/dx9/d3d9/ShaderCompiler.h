// The built-in stand-in of the platform's HLSL compiler: it checks the profile, that the entry function
// is defined and that braces and parentheses balance, and gives a program blob of the profile's model
// that carries the source. Errors name their line. It holds no state of its own (the blob registry is
// locked), so the compile task runs it on a worker thread without the device lock.
#pragma once

#include "render/dx9/d3d9/Blob.h"
#include "render/dx9/d3d9/Types.h"

#include <cstddef>

HRESULT D3DCompile(const void* source, std::size_t length, LPCSTR sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, LPCSTR entryPoint, LPCSTR target, UINT flags1, UINT flags2,
                   ID3DBlob** code, ID3DBlob** errors);
using pD3DCompile = HRESULT (*)(const void*, std::size_t, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*,
                                LPCSTR, LPCSTR, UINT, UINT, ID3DBlob**, ID3DBlob**);
