/*
 * Describes the vertex layouts as constant element tables and turns them into device declarations.
 * CreateVertexDeclarations walks the formats through VertexFormatElements, adds the end marker and
 * stores the results in the context by format number, where FlushVertexBinding picks them up.
 * VertexFormatTexcoordSets feeds the vertex-program key, so the counts and the tables have to
 * agree. Both lookups accept an out-of-range format and return an empty span or 0.
 */
#include "render/dx9/resources/VertexDeclarations.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"

#include <array>
#include <vector>

namespace Engine::Render::DX9 {
namespace {

constexpr D3DVERTEXELEMENT9 E(WORD stream, WORD offset, D3DDECLTYPE type, D3DDECLUSAGE usage,
                              BYTE index = 0) {
    return {stream, offset, static_cast<BYTE>(type), D3DDECLMETHOD_DEFAULT, static_cast<BYTE>(usage), index};
}

// Offsets are in bytes and follow from the sizes before them: position fills 0 to 11, normal 12 to
// 23 and the texture coordinate 24 to 31, a vertex of 32 bytes.
constexpr D3DVERTEXELEMENT9 Position = E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
constexpr D3DVERTEXELEMENT9 Normal = E(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL);
constexpr D3DVERTEXELEMENT9 Texcoord24 = E(0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD);
// The colour comes from the second vertex buffer and takes 4 bytes, which is why the second
// coordinate set of Format0 starts at offset 4 of stream 1.
constexpr D3DVERTEXELEMENT9 StreamColour = E(1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR);

constexpr D3DVERTEXELEMENT9 Format0[] = {Position, E(0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                         StreamColour, E(1, 4, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1)};
constexpr D3DVERTEXELEMENT9 Format2[] = {Position, Normal, Texcoord24};
// Four short indices fill bytes 24 to 31 and three float weights 32 to 43, so the coordinate moves
// to 44 and the vertex ends at 52. Format7 appends its second set exactly there.
constexpr D3DVERTEXELEMENT9 Format3[] = {Position, Normal,
                                         E(0, 24, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_BLENDINDICES),
                                         E(0, 32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BLENDWEIGHT),
                                         E(0, 44, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD)};
constexpr D3DVERTEXELEMENT9 Format4[] = {Position, Normal, Texcoord24, StreamColour};
constexpr D3DVERTEXELEMENT9 Format6[] = {Position, Normal, Texcoord24,
                                         E(0, 32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1)};
constexpr D3DVERTEXELEMENT9 Format7[] = {Format3[0], Format3[1],
                                         Format3[2], Format3[3],
                                         Format3[4], E(0, 52, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1)};
constexpr D3DVERTEXELEMENT9 Format8[] = {Format6[0], Format6[1], Format6[2], Format6[3], StreamColour};
constexpr D3DVERTEXELEMENT9 Format9[] = {Position, Normal, E(0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
                                         E(0, 28, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD)};
constexpr D3DVERTEXELEMENT9 Format10[] = {Position, E(0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
                                          E(0, 16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD)};
// The order matters because shorter formats are prefixes of this table: two elements end at byte
// 20, three at 28, four at 36 and all six at 52.
constexpr D3DVERTEXELEMENT9 Format14[] = {E(0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT),
                                          E(0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
                                          E(0, 20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                          E(0, 28, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1),
                                          E(0, 36, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2),
                                          E(0, 44, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 3)};
constexpr D3DVERTEXELEMENT9 Format15[] = {Position, E(0, 12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE),
                                          E(0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR)};

// Formats 11 to 13 are the first 2, 3 and 4 elements of format 14.
const std::array<std::span<const D3DVERTEXELEMENT9>, VertexFormatCount> Formats = {
    Format0,
    Format0,
    Format2,
    Format3,
    Format4,
    Format4,
    Format6,
    Format7,
    Format8,
    Format9,
    Format10,
    std::span(Format14, 2),
    std::span(Format14, 3),
    std::span(Format14, 4),
    Format14,
    Format15,
    Format6,
};

// Must equal the number of TEXCOORD elements in each format's table: format 14 has four, formats
// 11 and 15 have none.
constexpr std::uint32_t TexcoordSets[VertexFormatCount] = {2, 2, 1, 1, 1, 1, 2, 2, 2, 1, 1, 0, 1, 2, 4, 0, 2};

} // namespace

std::span<const D3DVERTEXELEMENT9> VertexFormatElements(std::uint32_t format) {
    return format < VertexFormatCount ? Formats[format] : std::span<const D3DVERTEXELEMENT9>();
}

std::uint32_t VertexFormatTexcoordSets(std::uint32_t format) {
    return format < VertexFormatCount ? TexcoordSets[format] : 0;
}

} // namespace Engine::Render::DX9

namespace vur::render {

using namespace Engine::Render::DX9;

// A format whose declaration the device refuses leaves its slot as it was, and the loop goes on
// with the next one.
bool PcRenderContext::CreateVertexDeclarations(PcRenderContext* context) {
    std::vector<D3DVERTEXELEMENT9> elements;
    for (std::uint32_t format = 0; format < VertexFormatCount; ++format) {
        const auto table = VertexFormatElements(format);
        elements.assign(table.begin(), table.end());
        elements.push_back(D3DDECL_END);
        IDirect3DVertexDeclaration9* declaration = nullptr;
        if (SUCCEEDED(context->device->CreateVertexDeclaration(elements.data(), &declaration)))
            context->declarations[format] = declaration;
    }
    // Slot 18 borrows the declaration of format 10 without adding a reference.
    context->declarations[18] = context->declarations[10];
    DeviceState::SetVertexDeclaration(context->device, context->declarations[10]);
    return true;
}

// The loop stops before slot 18, which is just cleared: releasing the borrowed pointer too would
// release format 10's declaration twice.
void PcRenderContext::ReleaseVertexDeclarations(PcRenderContext* context) {
    for (std::uint32_t slot = 0; slot < 18; ++slot)
        if (IDirect3DVertexDeclaration9*& declaration = context->declarations[slot]) {
            declaration->Release();
            declaration = nullptr;
        }
    context->declarations[18] = nullptr;
}

} // namespace vur::render
