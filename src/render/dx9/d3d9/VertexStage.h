// The vertex stage of our device: the vertices a draw uses, each processed once, by the bound vertex
// program (VertexProgram.h) or, without one, by the fixed-function transform (world, view and projection
// from SetTransform; vertex colours and coordinates passed through, lighting off), from the bound
// declaration or FVF code over the streams (offsets, strides, the base vertex) or user memory. The
// results are clip-space vertices with their colours, fog and coordinates, for the clipper (Clipper.h).
#pragma once

#include "render/dx9/d3d9/PipelineState.h"
#include "render/dx9/d3d9/VertexProgram.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Render::DX9::D3D9 {

struct ClipVertex {
    std::array<float, 4> position{0, 0, 0, 1}; // clip space
    std::array<float, 4> diffuse{1, 1, 1, 1};  // 0..1
    std::array<float, 4> specular{};
    float fog = 1.0f; // 1: no fog
    float pointSize = 1.0f;
    std::array<std::array<float, 4>, 8> texture{};
};

class VertexStage {
public:
    // Takes the draw's vertex input and program from the state (user: the vertices of a draw from user
    // memory, else null); null when the stage can process the draw, else why not. Only the coordinate
    // sets in setMask (bit n: set n) reach Output(); the others keep what they held.
    const char* Prepare(const PipelineState& state, const void* user, UINT userStride,
                        std::uint32_t setMask = 0xFF);
    // Processes the vertices numbered in `numbers` (the base vertex already added) into Output(),
    // in that order.
    void Process(const std::uint32_t* numbers, std::size_t count);
    // Processes the count vertices from `first` on.
    void ProcessRange(std::uint32_t first, std::size_t count);
    const std::vector<ClipVertex>& Output() const { return output_; }

private:
    struct Binding {
        std::uint8_t row = 0;
        BYTE type = 0; // 0xFF: absent, the row keeps (0, 0, 0, 1)
        const std::uint8_t* base = nullptr;
        UINT stride = 0;
    };
    void Block(const std::uint32_t* numbers, std::uint32_t first, int n, ClipVertex* out);
    void Fetch(const std::uint32_t* numbers, std::uint32_t first, int n);
    void FixedFunction();
    const VertexProgram* program_ = nullptr;
    const std::array<float, 4>* constants_ = nullptr;
    std::array<Binding, 16> bindings_{};
    std::size_t bindingCount_ = 0;
    std::array<float, 16> transform_{}; // world x view x projection, rows first
    float pointSize_ = 1.0f;
    bool fogFromSpecular_ = true;
    std::uint32_t setMask_ = 0xFF;
    VertexMachine machine_;
    std::vector<ClipVertex> output_;
};

} // namespace Engine::Render::DX9::D3D9
