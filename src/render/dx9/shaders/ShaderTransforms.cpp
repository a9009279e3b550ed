/*
 * Builds the view, projection and combined matrices and writes them into the vertex-program
 * generator's constants. Inputs are compared bit for bit with the stored ones, so the costly work
 * is done only after a change. SetModelView and SetProjection share one product: a change in
 * either clears productCurrent, and RefreshProduct then rebuilds it from both.
 */
#include "render/dx9/shaders/ShaderTransforms.h"

#include "render/dx9/shaders/VertexShaderGenerator.h"

#include <cmath>
#include <cstring>

namespace Engine::Render::DX9 {
namespace {

using Engine::Math::Matrix4;

// Points are row vectors here, with the translation in row 3. After transposing, each register
// holds one column, so one dot product yields one output component.
Matrix4 Transposed(const Matrix4& m) {
    Matrix4 out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.m[row][column] = m.m[column][row];
    return out;
}

// A byte comparison treats 0.0 and -0.0 as different, which costs only a rebuild, while an
// unchanged NaN counts as equal.
bool SameBytes(const Matrix4& x, const Matrix4& y) {
    return std::memcmp(x.m, y.m, sizeof x.m) == 0;
}

bool SameBits(float x, float y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}

void CopyRows(VertexShaderGenerator& generator, std::size_t first, const Matrix4& m) {
    for (std::size_t row = 0; row < 4; ++row)
        std::memcpy(generator.constants[first + row].data(), m.m[row], sizeof m.m[row]);
}

float Dot3(const float* x, const float* y) {
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
}

} // namespace

// The returned pointer refers to the cache itself, so its contents change with the next different
// camera.
const Matrix4* ProjectionCache::UpdateView(ProjectionCache& cache, const Matrix4& camera) {
    if (cache.viewValid && SameBytes(cache.camera, camera))
        return &cache.view;
    cache.camera = camera;
    cache.viewValid = true;
    const float* a = camera.m[0];
    const float* b = camera.m[1];
    const float* c = camera.m[2];
    const float* t = camera.m[3];
    Matrix4& v = cache.view;
    for (int i = 0; i < 3; ++i) {
        v.m[i][0] = -a[i];
        v.m[i][1] = -c[i];
        v.m[i][2] = -b[i];
        v.m[i][3] = 0.0f;
    }
    // The positive dot products cancel the negated axes, putting the camera at the origin. With b
    // = (0,0,1) and position (0,0,5), a point at z = 2 gets depth -2 + 5 = 3.
    v.m[3][0] = Dot3(t, a);
    v.m[3][1] = Dot3(t, c);
    v.m[3][2] = Dot3(t, b);
    v.m[3][3] = 1.0f;
    return &cache.view;
}

// The angle is horizontal and in radians. The two distances must differ, as their difference is a
// divisor.
const Matrix4* ProjectionCache::Perspective(ProjectionCache& cache, float fieldOfView, std::uint32_t width,
                                            std::uint32_t height, float nearDistance, float farDistance) {
    if (cache.projectionValid && cache.width == width && cache.height == height &&
        SameBits(cache.fieldOfView, fieldOfView) && SameBits(cache.nearDistance, nearDistance) &&
        SameBits(cache.farDistance, farDistance))
        return &cache.projection;
    cache.fieldOfView = fieldOfView;
    cache.width = width;
    cache.height = height;
    cache.nearDistance = nearDistance;
    cache.farDistance = farDistance;
    cache.projectionValid = true;
    // A zero height falls back to 4:3 instead of dividing by zero.
    const float aspect = height == 0 ? 4.0f / 3.0f : static_cast<float>(width) / static_cast<float>(height);
    const float f = 1.0f / std::tan(fieldOfView / 2.0f);
    Matrix4& p = cache.projection;
    p = Matrix4{};
    p.m[0][0] = f;
    // At 90 degrees f is 1, so a 1280x720 target gets a y scale of about -1.78.
    p.m[1][1] = -f * aspect;
    p.m[2][2] = (nearDistance + farDistance) / (farDistance - nearDistance);
    p.m[2][3] = 1.0f;
    p.m[3][2] = -0.05f;
    return &cache.projection;
}

void ShaderTransforms::RefreshProduct(ShaderTransforms& t) {
    if (t.productCurrent)
        return;
    Matrix4 product;
    // A comes first because row vectors go from object to eye space and then through the
    // projection.
    Engine::Math::Multiply4x4(product, t.a, t.b);
    t.productTransposed = Transposed(product);
    t.productCurrent = true;
}

void ShaderTransforms::SetModelView(ShaderTransforms& t, VertexShaderGenerator& generator, const Matrix4& a) {
    if (!t.aSet || !SameBytes(t.a, a)) {
        t.a = a;
        t.aTransposed = Transposed(a);
        t.aInvertible = Engine::Math::TryInvertMatrix4(t.aInverse, a);
        ++t.inversions;
        t.aSet = true;
        t.productCurrent = false;
    }
    RefreshProduct(t);
    CopyRows(generator, 4, t.aTransposed);
    // The inverse is copied untransposed, which suits normals: they need the inverse transpose. If
    // A has no inverse, c8-c11 keep their earlier rows.
    if (t.aInvertible)
        CopyRows(generator, 8, t.aInverse);
    CopyRows(generator, 0, t.productTransposed);
    generator.transformsDirty = true;
}

void ShaderTransforms::SetProjection(ShaderTransforms& t, VertexShaderGenerator& generator,
                                     const Matrix4& b) {
    if (!t.bSet || !SameBytes(t.b, b)) {
        t.b = b;
        t.bTransposed = Transposed(b);
        t.bSet = true;
        t.productCurrent = false;
    }
    RefreshProduct(t);
    CopyRows(generator, 25, t.bTransposed);
    // The product depends on B too, so c0-c3 must be rewritten along with c25-c28.
    CopyRows(generator, 0, t.productTransposed);
    generator.transformsDirty = true;
    generator.projectionDirty = true;
}

} // namespace Engine::Render::DX9
