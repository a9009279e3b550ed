// Reads pre-transformed vertices for the rasteriser: the position in pixels with its depth and
// reciprocal w, the diffuse and specular colours, and the texture coordinates that texture stages 0 to 3
// read, from a flexible vertex format with D3DFVF_XYZRHW or a declaration with POSITIONT, in user memory
// or in the bound vertex buffers. What the input lacks reads as the platform's defaults: white diffuse,
// black specular, coordinates (0, 0).
#pragma once

#include "render/dx9/d3d9/PipelineState.h"

#include <array>
#include <cstdint>

namespace Engine::Render::DX9::D3D9 {

inline constexpr int RasterStages = 4;

// Colour channels in the order the rasteriser keeps them.
enum Channel : int { Red = 0, Green = 1, Blue = 2, Alpha = 3 };

struct RasterVertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    std::array<float, 4> diffuse{}; // red, green, blue, alpha in 0..255
    std::array<float, 4> specular{};
    std::array<std::array<float, 4>, RasterStages> texture{}; // the set each stage reads: u, v, w, q
    float fog = 1.0f; // 1: no fog; the specular alpha of pre-transformed vertices
};

class VertexReader {
public:
    // Takes the vertex input of the state; false when it is not pre-transformed (the vertices then go
    // through vertex processing, which the rasteriser does not do). sets[s] is the coordinate set that
    // stage s reads (-1: none). user: the vertices of a draw from user memory (stream 0), else null.
    bool Prepare(const PipelineState& state, const std::array<int, RasterStages>& sets, const void* user,
                 UINT userStride);
    // Vertex number v (the base vertex already added); the draw's checks keep it inside the streams.
    void Read(std::uint32_t v, RasterVertex& out) const;

private:
    struct Element {
        int stream = -1; // -1: absent
        UINT offset = 0;
        BYTE type = 0;
    };
    struct Stream {
        const std::uint8_t* base = nullptr;
        UINT stride = 0;
    };
    void Describe(const D3DVERTEXELEMENT9& element, const std::array<int, RasterStages>& sets);

    Element position_;
    Element diffuse_;
    Element specular_;
    std::array<Element, RasterStages> texture_;
    std::array<Stream, StreamCount> streams_{};
};

// One element of the declaration type as four floats; the components it lacks read (0, 0, 0, 1).
// D3DCOLOR reads as red, green, blue, alpha in 0..1.
void DecodeElement(BYTE type, const std::uint8_t* bytes, float out[4]);

} // namespace Engine::Render::DX9::D3D9
