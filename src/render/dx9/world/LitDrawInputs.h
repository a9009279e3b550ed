// The inputs of one lit draw, in the order the draw reads them. The caller owns every array.
#pragma once

#include "core/math/Transform.h"
#include "render/FogRecord.h"
#include "render/dx9/d3d9/D3D9.h"
#include "render/scene/LightsInterface.h"

#include <cstdint>

namespace Engine::Render::DX9 {

struct SecondLayer {
    IDirect3DBaseTexture9* texture = nullptr;
    std::uint32_t word = 0;
    std::uint32_t colour = 0;
};

struct IndexGroup;
struct PerPixelDraw;

// A range of a cached device mesh over the streams bound for it.
struct CachedMeshDraw {
    const IndexGroup* range = nullptr;
    std::uint32_t vertexCount = 0;
    std::int32_t baseVertex = 0;
};

struct LitDrawInputs {
    Math::Transform::Value world = Math::Transform::Value::Identity();
    Math::Transform::Flags worldFlags;
    const float* positions = nullptr;
    std::uint32_t vertexCount = 0;
    const std::uint16_t* positionIndices = nullptr;
    const std::uint16_t* uvIndices = nullptr;
    const float* uvs = nullptr;
    std::uint32_t uvCount = 0;
    std::uint64_t firstIndex = 0;
    std::uint64_t indexCount = 0;
    IDirect3DBaseTexture9* texture = nullptr;
    std::uint32_t materialColour = 0; // red in the low byte
    Math::Transform::Value camera = Math::Transform::Value::Identity();
    float fov = 1.5707964f;
    std::uint32_t objectFlags = 0;
    std::uint32_t word = 0;      // render-mode word
    std::uint32_t drawFlags = 0; // handed to the texture-stage apply
    std::uint8_t alphaReference = 0;
    std::uint8_t alpha = 0xFF;
    const float* uvTransform = nullptr; // rows (a, b), (c, d), (e, f)
    const std::uint32_t* colours = nullptr;
    std::uint32_t colourCount = 0;
    const float* normals = nullptr;
    const LightSet* lightSet = nullptr;
    const LightSet* litObject = nullptr; // the per-pixel lights
    // The per-pixel light passes drawn before the base pass (with litObject's lights), or null.
    const PerPixelDraw* perPixel = nullptr;
    const FogRecord* fog = nullptr;
    std::uint8_t colourOrder = 0; // 1: colours already in device order
    // The layer's vertices carry no colours of their own (an object without baked colours): colour
    // sources 0 and 0xC000 then default to the neutral grey 0xFF808080 (the texture unchanged under
    // MODULATE2X), as a mesh without prelit colours is drawn on Vulkan, not to black.
    bool neutralColour = false;
    const SecondLayer* secondLayer = nullptr;
    const CachedMeshDraw* cachedMesh = nullptr;
    std::int32_t textureSelector = -1;
    float scalar = 0.0f;
    bool uvsShareIndices = false;
};

} // namespace Engine::Render::DX9
