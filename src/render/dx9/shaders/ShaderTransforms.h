// The matrices the generated vertex programs read: the camera's view and the perspective projection,
// each rebuilt only when its input changed, and the object-to-eye matrix A with the projection B, whose
// transposes, inverse and product are computed once per change and copied into the generator's
// constant registers (c0-c3 the product, c4-c7 A, c8-c11 A's inverse, c25-c28 B).
#pragma once

#include "core/math/Matrix4.h"

#include <cstdint>

namespace Engine::Render::DX9 {

class VertexShaderGenerator;

struct ProjectionCache {
    Engine::Math::Matrix4 camera;
    float fieldOfView = 0;
    float nearDistance = 0;
    float farDistance = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Engine::Math::Matrix4 view;
    Engine::Math::Matrix4 projection;
    bool viewValid = false;
    bool projectionValid = false;

    // Rows 0-2 of the camera are its axes, row 3 its position.
    static const Engine::Math::Matrix4* UpdateView(ProjectionCache& cache,
                                                   const Engine::Math::Matrix4& camera);
    static const Engine::Math::Matrix4* Perspective(ProjectionCache& cache, float fieldOfView,
                                                    std::uint32_t width, std::uint32_t height,
                                                    float nearDistance, float farDistance);
};

// The view half of the cache under its own name.
struct ViewMatrixCache {
    static const Engine::Math::Matrix4* Update(ProjectionCache& cache, const Engine::Math::Matrix4& camera) {
        return ProjectionCache::UpdateView(cache, camera);
    }
};

struct ShaderTransforms {
    Engine::Math::Matrix4 a;
    Engine::Math::Matrix4 b;
    Engine::Math::Matrix4 aTransposed;
    Engine::Math::Matrix4 aInverse;
    Engine::Math::Matrix4 bTransposed;
    Engine::Math::Matrix4 productTransposed;
    bool aSet = false;
    bool bSet = false;
    bool productCurrent = false;
    bool aInvertible = false;
    // Inversions made so far (each change of A makes one).
    std::uint32_t inversions = 0;

    static void SetModelView(ShaderTransforms& transforms, VertexShaderGenerator& generator,
                             const Engine::Math::Matrix4& a);
    static void SetProjection(ShaderTransforms& transforms, VertexShaderGenerator& generator,
                              const Engine::Math::Matrix4& b);
    static void RefreshProduct(ShaderTransforms& transforms);
};

} // namespace Engine::Render::DX9
