// A unit quad of two triangles as lit-draw inputs (positions, normals, uvs sharing the indices, depth
// test on) for tests of the Direct3D 9 lit draw and what it records.
#pragma once

#include "render/dx9/shaders/RenderModeState.h"
#include "render/dx9/world/LitDrawInputs.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

struct LitDrawQuad {
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
    Engine::Render::DX9::LitDrawInputs Inputs() const {
        Engine::Render::DX9::LitDrawInputs d;
        d.positions = positions.data();
        d.vertexCount = 4;
        d.positionIndices = indices.data();
        d.uvs = uvs.data();
        d.uvCount = 4;
        d.uvsShareIndices = true;
        d.indexCount = indices.size();
        d.drawFlags = Engine::Render::DX9::DrawFlag::DepthTest;
        return d;
    }
};

} // namespace Karnwick::Testing
