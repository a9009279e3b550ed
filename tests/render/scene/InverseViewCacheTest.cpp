// The cached inverse view of the halo pass.
#include "render/scene/InverseViewCache.h"

#include <gtest/gtest.h>

namespace {

using Engine::Math::Matrix4;
using Engine::Render::InverseViewCache;

// The offset goes into the fourth row, so x is read back at m[3][0]. Inverting Translation(1, 2,
// 3) gives -1 there, the value the cases expect.
Matrix4 Translation(float x, float y, float z) {
    return Engine::Math::Expand4x3ToMatrix({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}});
}

TEST(InverseViewCacheTest, InvertsChangedViewsAndRefusesSingularOnes) {
    InverseViewCache::Reset();
    Matrix4 scale = Matrix4::Identity();
    scale.m[0][0] = 2.0f;
    const Matrix4 singular{}; // all zero
    // The order of the cases matters, because each one meets whatever the cache kept from the one
    // before. "new projection" changes only the second matrix: row 3 of the inverse is (-1, -2,
    // -3, 1), and the doubled x column turns its first entry into -2.
    const struct Case {
        const char* name;
        Matrix4 view;
        Matrix4 viewProjection;
        bool invertible;
        float inverseX, productX; // row 3, column 0 of the inverse and of inverse x view-projection
    } cases[] = {
        {"translation", Translation(1, 2, 3), Matrix4::Identity(), true, -1.0f, -1.0f},
        {"same again", Translation(1, 2, 3), Matrix4::Identity(), true, -1.0f, -1.0f},
        {"new projection", Translation(1, 2, 3), scale, true, -1.0f, -2.0f},
        {"singular view", singular, scale, false, 0, 0},
        {"singular view again", singular, scale, false, 0, 0},
        {"invertible after a singular one", Translation(4, 0, 0), scale, true, -4.0f, -8.0f},
    };
    for (const Case& c : cases) {
        const InverseViewCache::Inverses* inverses = InverseViewCache::Get(c.view, c.viewProjection);
        // A singular view must give null on the repeated call too, so a remembered failure may not
        // come back as an inverse.
        ASSERT_EQ(inverses != nullptr, c.invertible) << c.name;
        if (!inverses)
            continue;
        EXPECT_FLOAT_EQ(inverses->inverseView.m[3][0], c.inverseX) << c.name;
        EXPECT_FLOAT_EQ(inverses->inverseViewTimesViewProjection.m[3][0], c.productX) << c.name;
    }
    InverseViewCache::Reset();
}

} // namespace
