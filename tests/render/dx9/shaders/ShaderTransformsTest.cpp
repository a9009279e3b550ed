/*
 * Checks the matrix arithmetic behind the shader constants without a device. The view and
 * projection builders keep their results in a ProjectionCache, while ShaderTransforms holds the
 * matrices A and B and copies them, their product and the inverse of A into the generator's
 * constant registers. Points are row vectors, so translations sit in the fourth row.
 */
#include "render/dx9/shaders/ShaderTransforms.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace Engine::Render::DX9;
using Engine::Math::Matrix4;

TEST(ShaderTransformsTest, ViewMatrixOfACamera) {
    ProjectionCache cache;
    Matrix4 camera = Matrix4::Identity();
    camera.m[3][0] = 1, camera.m[3][1] = 2, camera.m[3][2] = 3;
    const Matrix4* view = ViewMatrixCache::Update(cache, camera);
    // World x, z and y, each negated, become view x, y and z. The last row moves the camera to the
    // origin: for its position (1, 2, 3) view x is -1 + 1, view y is -3 + 3 and view z is -2 + 2.
    const Matrix4 expected = {{{-1, 0, 0, 0}, {0, 0, -1, 0}, {0, -1, 0, 0}, {1, 3, 2, 1}}};
    EXPECT_TRUE(Engine::Math::MatricesEqual(view->m, expected.m));
    EXPECT_EQ(ViewMatrixCache::Update(cache, camera), view);
}

TEST(ShaderTransformsTest, PerspectiveMatrices) {
    struct Case {
        float fov;
        std::uint32_t width, height;
        float nearDistance, farDistance;
        float m00, m11, m22;
    };
    const float quarter = std::numbers::pi_v<float> / 2;
    const Case cases[] = {
        {quarter, 1280, 720, 1, 3, 1.0f, -1.7777778f, 2.0f},
        {quarter, 1280, 0, 1, 3, 1.0f, -1.3333334f, 2.0f},
    };
    for (const Case& c : cases) {
        ProjectionCache cache;
        const Matrix4* p =
            ProjectionCache::Perspective(cache, c.fov, c.width, c.height, c.nearDistance, c.farDistance);
        EXPECT_FLOAT_EQ(p->m[0][0], c.m00);
        EXPECT_FLOAT_EQ(p->m[1][1], c.m11);
        EXPECT_FLOAT_EQ(p->m[2][2], c.m22);
        // This element copies the view depth into w, for the perspective divide.
        EXPECT_EQ(p->m[2][3], 1.0f);
        EXPECT_EQ(p->m[3][2], -0.05f);
        EXPECT_EQ(p->m[3][3], 0.0f);
    }
}

// One inversion per change of A, the registers marked on every call; a singular A keeps c8-c11.
TEST(ShaderTransformsTest, ModelViewAndProjectionRegisters) {
    ShaderTransforms transforms;
    VertexShaderGenerator generator;
    Matrix4 a = Matrix4::Identity();
    a.m[0][0] = 2;
    a.m[3][0] = 5;
    ShaderTransforms::SetModelView(transforms, generator, a);
    // Cleared by hand, so the second call with the same matrix must set it again while the count
    // of inversions stays at one.
    generator.transformsDirty = false;
    ShaderTransforms::SetModelView(transforms, generator, a);
    EXPECT_EQ(transforms.inversions, 1u);
    EXPECT_TRUE(generator.transformsDirty);
    EXPECT_EQ(generator.constants[4][0], 2.0f);
    EXPECT_EQ(generator.constants[4][3], 5.0f) << "c4 is the first column of A";
    // A maps x to 2x + 5, so its inverse maps x to 0.5x - 2.5; the scale is in c8 and the
    // translation in c11.
    EXPECT_EQ(generator.constants[8][0], 0.5f) << "c8 is the first row of A's inverse";
    EXPECT_EQ(generator.constants[11][0], -2.5f);

    Matrix4 b = Matrix4::Identity();
    b.m[1][1] = 3;
    ShaderTransforms::SetProjection(transforms, generator, b);
    EXPECT_TRUE(generator.projectionDirty);
    EXPECT_EQ(generator.constants[26][1], 3.0f);
    EXPECT_EQ(generator.constants[0][3], 5.0f) << "c0 is the first column of A x B";
    EXPECT_EQ(generator.constants[1][1], 3.0f);

    // An all-zero matrix has no inverse. The attempt is still counted, and c4 takes the new zero
    // while c8 keeps the old 0.5.
    const Matrix4 singular{};
    ShaderTransforms::SetModelView(transforms, generator, singular);
    EXPECT_EQ(transforms.inversions, 2u);
    EXPECT_FALSE(transforms.aInvertible);
    EXPECT_EQ(generator.constants[8][0], 0.5f);
    EXPECT_EQ(generator.constants[4][0], 0.0f);
}

} // namespace
