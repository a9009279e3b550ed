// Vertex sizes of flexible vertex format codes and declaration elements.
#pragma once

#include "render/dx9/d3d9/Types.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

// Bytes of one vertex of the FVF code; 0 when the code is not a valid one.
UINT FvfVertexSize(DWORD fvf);
// The declaration elements an FVF code describes, all in stream 0 in the code's order (XYZRHW as
// POSITIONT); their count.
std::size_t FvfDeclaration(DWORD fvf, std::array<D3DVERTEXELEMENT9, 16>& out);
// Bytes of one element of the declaration type; 0 for an unknown type.
UINT DeclTypeSize(BYTE type);
// The capability bit a declaration type needs (0: always there).
DWORD DeclTypeCapability(BYTE type);
// The bytes of a vertex that the elements of one stream reach (offset + size of the farthest).
UINT StreamExtent(const std::vector<D3DVERTEXELEMENT9>& elements, WORD stream);
// Indices a primitive list of the type uses for count primitives; 0 for an unknown type.
UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count);

} // namespace Engine::Render::DX9::D3D9
