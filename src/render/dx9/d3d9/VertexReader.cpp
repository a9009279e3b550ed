/*
 * Turns raw vertex memory into RasterVertex values in two phases. Prepare walks the declaration or
 * the expanded vertex format, and Describe notes the stream, offset and type of what the
 * rasteriser needs. Read then computes addresses from those notes and decodes through
 * DecodeElement, so it relies on a Prepare that returned true. A negative stream number marks an
 * absent element. The streams are held as raw pointers, so the vertex memory must stay in place
 * until the last Read.
 */
#include "render/dx9/d3d9/VertexReader.h"

#include "render/dx9/d3d9/Buffers.h"
#include "render/dx9/d3d9/Formats.h"
#include "render/dx9/d3d9/Shaders.h"
#include "render/dx9/d3d9/VertexFormats.h"

#include <cstring>

namespace Engine::Render::DX9::D3D9 {
namespace {

// Copies the bytes because an element's offset and stride need not align it for T; reading through
// a cast pointer would be undefined.
template <class T> T LoadValue(const std::uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

float Signed16(const std::uint8_t* bytes, int i, float scale) {
    // A scale above 1 marks a normalised type. There -32768 / 32767 falls just below -1 and is
    // clamped, while a plain SHORT of -5 with scale 1 stays -5.
    const float value = static_cast<float>(LoadValue<std::int16_t>(bytes + 2 * i)) / scale;
    return value < -1.0f && scale > 1.0f ? -1.0f : value;
}

// The colour of a D3DCOLOR element in 0..255 (red, green, blue, alpha).
void ReadColourElement(BYTE type, const std::uint8_t* bytes, std::array<float, 4>& out) {
    // The decoder's 0..1 goes back to 0..255, so a D3DCOLOR byte of 128 returns as about 128. A
    // FLOAT3 colour gets alpha 255 from the decoder's default of 1.
    float value[4];
    DecodeElement(type, bytes, value);
    for (int c = 0; c < 4; ++c)
        out[static_cast<std::size_t>(c)] = value[c] * 255.0f;
}

} // namespace

void DecodeElement(BYTE type, const std::uint8_t* b, float out[4]) {
    // The defaults come first and the cases overwrite what their type holds, so a type not listed
    // reads (0, 0, 0, 1).
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    switch (type) {
    // Runs from the widest type to the narrowest: FLOAT2 enters at y, falls through to x, and
    // leaves z at 0 and w at 1.
    case D3DDECLTYPE_FLOAT4:
        out[3] = LoadValue<float>(b + 12);
        [[fallthrough]];
    case D3DDECLTYPE_FLOAT3:
        out[2] = LoadValue<float>(b + 8);
        [[fallthrough]];
    case D3DDECLTYPE_FLOAT2:
        out[1] = LoadValue<float>(b + 4);
        [[fallthrough]];
    case D3DDECLTYPE_FLOAT1:
        out[0] = LoadValue<float>(b);
        break;
    case D3DDECLTYPE_D3DCOLOR: {
        // 0xFF804020 gives red 0x80, green 0x40, blue 0x20 and alpha 0xFF.
        const std::uint32_t colour = LoadValue<std::uint32_t>(b);
        out[0] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
        out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
        out[2] = static_cast<float>(colour & 0xFF) / 255.0f;
        out[3] = static_cast<float>(colour >> 24) / 255.0f;
        break;
    }
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N: {
        const float scale = type == D3DDECLTYPE_UBYTE4N ? 255.0f : 1.0f;
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<float>(b[i]) / scale;
        break;
    }
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_SHORT4N: {
        const bool four = type == D3DDECLTYPE_SHORT4 || type == D3DDECLTYPE_SHORT4N;
        const float scale = type == D3DDECLTYPE_SHORT2N || type == D3DDECLTYPE_SHORT4N ? 32767.0f : 1.0f;
        for (int i = 0; i < (four ? 4 : 2); ++i)
            out[i] = Signed16(b, i, scale);
        break;
    }
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_USHORT4N:
        for (int i = 0; i < (type == D3DDECLTYPE_USHORT4N ? 4 : 2); ++i)
            out[i] = static_cast<float>(LoadValue<std::uint16_t>(b + 2 * i)) / 65535.0f;
        break;
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N: {
        // Three 10-bit fields from the lowest bit up; the top two bits are ignored.
        const std::uint32_t packed = LoadValue<std::uint32_t>(b);
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t field = (packed >> (10 * i)) & 0x3FF;
            if (type == D3DDECLTYPE_UDEC3)
                out[i] = static_cast<float>(field);
            else {
                // Sign-extends 10 bits: 0x3FF becomes 1023 - 1024 = -1. The lowest value, 0x200,
                // becomes -512, which would pass -1 when divided by 511 and is therefore clamped.
                const int value = field & 0x200 ? static_cast<int>(field) - 1024 : static_cast<int>(field);
                out[i] = value < -511 ? -1.0f : static_cast<float>(value) / 511.0f;
            }
        }
        break;
    }
    case D3DDECLTYPE_FLOAT16_4:
        out[3] = HalfToFloat(LoadValue<std::uint16_t>(b + 6));
        out[2] = HalfToFloat(LoadValue<std::uint16_t>(b + 4));
        [[fallthrough]];
    case D3DDECLTYPE_FLOAT16_2:
        out[1] = HalfToFloat(LoadValue<std::uint16_t>(b + 2));
        out[0] = HalfToFloat(LoadValue<std::uint16_t>(b));
        break;
    default:
        break;
    }
}

// One coordinate set may serve several stages: with sets {0, 0, 1, -1}, set 0 fills stages 0 and
// 1, set 1 fills stage 2, and stage 3 stays absent.
void VertexReader::Describe(const D3DVERTEXELEMENT9& e, const std::array<int, RasterStages>& sets) {
    const Element element{e.Stream, e.Offset, e.Type};
    if (e.Usage == D3DDECLUSAGE_POSITIONT && e.UsageIndex == 0)
        position_ = element;
    else if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0)
        diffuse_ = element;
    else if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 1)
        specular_ = element;
    else if (e.Usage == D3DDECLUSAGE_TEXCOORD)
        for (int s = 0; s < RasterStages; ++s)
            if (sets[static_cast<std::size_t>(s)] == e.UsageIndex)
                texture_[static_cast<std::size_t>(s)] = element;
}

bool VertexReader::Prepare(const PipelineState& state, const std::array<int, RasterStages>& sets,
                           const void* user, UINT userStride) {
    *this = VertexReader{};
    if (state.declaration) {
        for (const D3DVERTEXELEMENT9& element : state.declaration->Elements())
            Describe(element, sets);
    } else if ((state.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) {
        std::array<D3DVERTEXELEMENT9, 16> elements;
        const std::size_t count = FvfDeclaration(state.fvf, elements);
        for (std::size_t e = 0; e < count; ++e)
            Describe(elements[e], sets);
    }
    // Position is the one mandatory element. It is still absent here when the declaration has no
    // POSITIONT or the format is not XYZRHW.
    if (position_.stream < 0)
        return false;
    // User memory stands in for stream 0 and the bound buffers are not consulted, so the elements
    // must name stream 0.
    if (user) {
        streams_[0] = {static_cast<const std::uint8_t*>(user), userStride};
        return true;
    }
    for (std::size_t s = 0; s < StreamCount; ++s) {
        const StreamSlot& slot = state.streams[s];
        // The slot's offset is folded into the base here, so Read adds just the vertex and element
        // offsets.
        if (slot.buffer)
            streams_[s] = {slot.buffer->Memory().Bytes().data() + slot.offset, slot.stride};
    }
    return true;
}

void VertexReader::Read(std::uint32_t v, RasterVertex& out) const {
    auto at = [&](const Element& element) {
        const Stream& stream = streams_[static_cast<std::size_t>(element.stream)];
        // With stride 28 and element offset 16, vertex 3 lies 3 * 28 + 16 = 100 bytes past the
        // base.
        return stream.base + std::size_t{v} * stream.stride + element.offset;
    };
    float position[4];
    DecodeElement(position_.type, at(position_), position);
    out.x = position[0];
    out.y = position[1];
    out.z = position[2];
    out.rhw = position[3];
    if (diffuse_.stream >= 0)
        ReadColourElement(diffuse_.type, at(diffuse_), out.diffuse);
    else
        out.diffuse = {255.0f, 255.0f, 255.0f, 255.0f};
    if (specular_.stream >= 0)
        ReadColourElement(specular_.type, at(specular_), out.specular);
    else
        out.specular = {};
    // Tests for the element, not the alpha: an absent specular was just set to zero, which would
    // read as full fog.
    out.fog = specular_.stream >= 0 ? out.specular[3] * (1.0f / 255.0f) : 1.0f;
    for (std::size_t s = 0; s < RasterStages; ++s) {
        // An absent set is zero in all four components, q included, whereas a short set that is
        // present gets q = 1 from the decoder.
        if (texture_[s].stream < 0) {
            out.texture[s] = {};
            continue;
        }
        float coordinates[4];
        DecodeElement(texture_[s].type, at(texture_[s]), coordinates);
        out.texture[s] = {coordinates[0], coordinates[1], coordinates[2], coordinates[3]};
    }
}

} // namespace Engine::Render::DX9::D3D9
