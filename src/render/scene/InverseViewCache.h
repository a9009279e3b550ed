// The inverse of the last view matrix seen and that inverse times the view-projection, computed again
// only when either matrix changes (byte for byte).
#pragma once

#include "core/math/Matrix4.h"

namespace Engine::Render {

struct InverseViewCache {
    struct Inverses {
        Math::Matrix4 inverseView;
        Math::Matrix4 inverseViewTimesViewProjection;
    };

    // Null when the view matrix is not invertible.
    static const Inverses* Get(const Math::Matrix4& view, const Math::Matrix4& viewProjection);
    // Forgets the matrices seen (the next Get computes again).
    static void Reset();
};

} // namespace Engine::Render
