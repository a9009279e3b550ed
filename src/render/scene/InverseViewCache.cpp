/*
 * Holds one inversion result in function-local state shared by every caller, so repeated calls
 * with the same matrices skip the inversion and the multiply. A Get with other matrices overwrites
 * what an earlier returned pointer shows.
 */
#include "render/scene/InverseViewCache.h"

#include <cstring>

namespace Engine::Render {

namespace {

struct InverseViewState {
    bool seen = false;
    bool invertible = false;
    Math::Matrix4 view;
    Math::Matrix4 viewProjection;
    InverseViewCache::Inverses inverses;
};

InverseViewState& InverseViews() {
    static InverseViewState state;
    return state;
}

bool SameBytes(const Math::Matrix4& a, const Math::Matrix4& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

} // namespace

const InverseViewCache::Inverses* InverseViewCache::Get(const Math::Matrix4& view,
                                                        const Math::Matrix4& viewProjection) {
    InverseViewState& s = InverseViews();
    if (!s.seen || !SameBytes(view, s.view) || !SameBytes(viewProjection, s.viewProjection)) {
        s.seen = true;
        s.view = view;
        s.viewProjection = viewProjection;
        // Failure is remembered too, so the same singular view returns null without another
        // attempt.
        s.invertible = Math::TryInvertMatrix4(s.inverses.inverseView, view);
        if (s.invertible)
            Math::Multiply4x4(s.inverses.inverseViewTimesViewProjection, s.inverses.inverseView,
                              viewProjection);
    }
    return s.invertible ? &s.inverses : nullptr;
}

void InverseViewCache::Reset() {
    InverseViews() = {};
}

} // namespace Engine::Render
