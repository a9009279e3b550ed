// Water surfaces: the section, the patches built from a grid mesh, the wave step with its edge exchange,
// and the sampling of points.
#include "world/components/framework/Modifier.h"
#include "world/components/framework/TransformClassification.h"
#include "world/components/water/Water.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

namespace Engine::FX::Water {
namespace {

// Simulates rippling water on a mesh laid out as a grid and answers where points meet it.
// ReadSection fills the settings, then BuildSurface gives each usable mesh cell a Patch with its
// own heights and velocities; the other calls work on those patches. SimulateGrid steps the
// patches one by one and then reconciles their borders, and RefreshPatchMesh turns the new heights
// into drawable positions. SampleGrid queues disturbances on a patch, which its next full step
// consumes. The outermost line of points on each side of a patch is a ghost line holding the
// neighbour's values, so only the points inside it are integrated and drawn.
std::atomic<std::uint64_t>& SurfaceCounter() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

// Each thread runs its own sequence starting from 1, so SeedRandom affects only the calling thread
// and drops repeat only if the patches are stepped in the same order on that thread.
thread_local std::uint32_t randomState = 1;

// The lower limit of 4 leaves two interior points between the ghost lines, which keeps the N - 3
// and M - 3 divisors at 1 or more. The sign is dropped because a cell may run towards smaller
// coordinates: -20.7 gives 20 points. A NaN or infinite size falls back to the minimum, as
// converting it to an integer would be undefined.
std::uint32_t ClampPoints(float value) {
    if (!std::isfinite(value))
        return 4;
    value = std::fabs(value);
    return static_cast<std::uint32_t>(std::clamp(value, 4.0f, 255.0f));
}

// A null pointer counts as inactive, so an absent neighbour and a sleeping one take the same
// branch in ExchangeEdges.
bool Active(const Patch* p) {
    return p && !p->quiet;
}

// Adds the full value to each of four points, not a quarter of it. There is no bounds check: the
// caller has to ensure r + 1 < M and c + 1 < N, or the write lands in the next row or past the
// grid.
void AddAround(float* S, std::uint32_t N, std::uint32_t r, std::uint32_t c, float value) {
    S[r * N + c] += value;
    S[r * N + c + 1] += value;
    S[(r + 1) * N + c] += value;
    S[(r + 1) * N + c + 1] += value;
}

// Clears the ghost lines along with the interior, so a patch that is woken later starts flat and
// carries no old velocity.
void Silence(Patch& p) {
    p.quiet = 1;
    std::fill(p.heights.begin(), p.heights.end(), 0.0f);
    std::fill(p.velocities.begin(), p.velocities.end(), 0.0f);
}

void StepPatch(Surface& s, Patch& p, float dt, const World::TransformValue& owner, const Math::Vec3* camera,
               bool reversed) {
    const bool hasDrops = std::fabs(static_cast<float>(s.dropsPerPeriod) * s.dropAmplitude) >= 1e-4f;
    // A sleeping patch costs nothing unless drops or queued disturbances can wake it. Its drop
    // timer does not advance on this path.
    if (p.quiet && !hasDrops && p.disturbanceCount == 0)
        return;
    const std::uint32_t N = p.N, M = p.M;
    float d = 0.0f;
    // Without a camera, or with both distances at zero, d stays 0 and the patch is handled as
    // near. The distance runs from the camera to the middle of the cell in world space, with the
    // height taken as the mean of two opposite corners.
    if ((s.nearDistance > 0.0f || s.farDistance > 0.0f) && camera) {
        Math::Vec3 centre;
        Math::Transform::TransformPoint(centre, owner.matrix, owner.flags,
                                        {(p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, (p.h00 + p.h11) / 2});
        d = Math::Length3(centre - *camera);
    }
    // Past the far limit the patch is flattened at once, not faded out; the fading happens between
    // the near and far distances further down.
    if (s.farDistance > 0.0f && d > s.farDistance) {
        Silence(p);
        return;
    }
    const bool beyondNear = s.nearDistance > 0.0f && d > s.nearDistance;

    // The neighbour sum in one fixed scratch: every point gathers the differences to its up to eight
    // neighbours (each pair of neighbours adds the difference to one and takes it from the other).
    std::array<float, MaxGridPoints> S;
    // The scratch array starts uninitialised. The border loops and the interior loop below
    // together write all N * M entries, which must happen before AddAround adds to them.
    // BuildSurface keeps N * M within MaxGridPoints, so the grid fits.
    const float* h = p.heights.data();
    auto edgeSum = [&](std::uint32_t r, std::uint32_t c) {
        const float hp = h[r * N + c];
        float sum = 0.0f;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                // Signed 64-bit indices let row 0 look at row -1 and reject it; unsigned
                // arithmetic would wrap round instead.
                const std::int64_t rr = static_cast<std::int64_t>(r) + dr,
                                   cc = static_cast<std::int64_t>(c) + dc;
                if ((dr || dc) && rr >= 0 && cc >= 0 && rr < M && cc < N)
                    sum += h[rr * N + cc] - hp;
            }
        return sum;
    };
    for (std::uint32_t c = 0; c < N; ++c) {
        S[c] = edgeSum(0, c);
        S[(M - 1) * N + c] = edgeSum(M - 1, c);
    }
    // Interior points have all eight neighbours, so the bounds tests drop out and the sum of
    // differences becomes the neighbour sum minus eight times the point. A lone height of 1 gives
    // -8 at itself and 1 at each neighbour.
    for (std::uint32_t r = 1; r + 1 < M; ++r) {
        S[r * N] = edgeSum(r, 0);
        S[r * N + N - 1] = edgeSum(r, N - 1);
        const float* up = h + (r - 1) * N;
        const float* at = h + r * N;
        const float* down = h + (r + 1) * N;
        float* out = S.data() + r * N;
        for (std::uint32_t c = 1; c + 1 < N; ++c)
            out[c] = (up[c - 1] + up[c] + up[c + 1]) + (at[c - 1] + at[c + 1]) +
                     (down[c - 1] + down[c] + down[c + 1]) - 8.0f * at[c];
    }
    // Activity is the largest pull on an interior point, later raised by drops and disturbances.
    // It decides the damping and whether the patch goes to sleep.
    float activity = 0.0f;
    for (std::uint32_t r = 1; r + 1 < M; ++r)
        for (std::uint32_t c = 1; c + 1 < N; ++c)
            activity = std::max(activity, std::fabs(S[r * N + c]));

    p.dropTimer += dt;
    std::uint32_t periods = 0;
    // Whole periods are taken out and the remainder stays for the next step, so the drop rate does
    // not depend on the step length.
    while (p.dropTimer > DropPeriod) {
        p.dropTimer -= DropPeriod;
        ++periods;
    }
    // The timer has already been reduced here, so periods spent beyond the near distance are lost
    // and do not come back as a burst when the camera returns.
    if (!(s.dropsOnlyNear && beyondNear)) {
        const std::uint32_t drops = s.dropsPerPeriod * periods;
        for (std::uint32_t k = 0; k < drops; ++k) {
            const std::uint32_t r1 = NextRandom(), r2 = NextRandom();
            // Maps 0..32767 onto the interior columns 1..N - 2. With N = 10, a draw of 0 gives
            // column 1 and 16384 gives 5, while 32767 gives 9 and needs the cut back to 8.
            const auto c = std::min(static_cast<std::uint32_t>(r1 / 32767.0f * (N - 2) + 1), N - 2);
            const auto r = std::min(static_cast<std::uint32_t>(r2 / 32767.0f * (M - 2) + 1), M - 2);
            const float value = p.dropSign * s.dropAmplitude;
            // A drop on the last interior line reaches into the ghost line, which the exchange rewrites.
            AddAround(S.data(), N, std::min(r, M - 2), std::min(c, N - 2), value);
            activity = std::max(activity, std::fabs(value));
            // Successive drops alternate between pushing up and pulling down, so they do not
            // steadily raise or lower the water.
            p.dropSign = static_cast<std::int8_t>(-p.dropSign);
        }
    }
    for (std::uint32_t k = p.disturbanceCount; k-- > 0;) {
        const Disturbance& q = p.disturbances[k];
        if (q.strength == 0.0f)
            continue;
        // The cell's width spans the interior points 1..N - 2, the same mapping as in
        // BuildPatchMesh. With N = 10, the left edge gives 1, the middle gives 4.5 and so 4, and
        // the right edge gives 8, whose right-hand neighbour 9 is still inside the grid.
        const auto c =
            static_cast<std::int64_t>((q.x - p.x0) / (p.x1 - p.x0) * static_cast<float>(N - 3) + 1);
        const auto r =
            static_cast<std::int64_t>((q.y - p.y0) / (p.y1 - p.y0) * static_cast<float>(M - 3) + 1);
        float value = q.strength * s.impulseScale;
        if (reversed)
            value = -value;
        if (c >= 0 && r >= 0 && c + 1 < N && r + 1 < M)
            AddAround(S.data(), N, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), value);
        activity = std::max(activity, std::fabs(value));
    }
    // Each queued disturbance acts in one step only; when several steps follow each other, the
    // first one takes them all.
    p.disturbanceCount = 0;
    p.activity = activity;

    if (activity > 1e-5f) {
        float f = 0.0f, g = 1.0f;
        bool dampHeights = false;
        if (beyondNear) {
            // Velocity damping strengthens with distance. With a near distance of 10, a far
            // damping of 0.9 and d = 20, f is 10 / 20 * 0.9 = 0.45.
            f = s.nearDistance / d * s.farDamping;
            g = activity < 0.001f ? f : 1.0f;
            // Heights fade further towards the far limit, by a factor falling from 1 to 0.5: with
            // near 10, far 50 and d = 20 it is 1 - 10 / 40 * 0.5 = 0.875. The divisor is positive,
            // because reaching this point means near < d <= far.
            if (s.farDistance > 0.0f)
                g *= 1.0f - (d - s.nearDistance) / (s.farDistance - s.nearDistance) * 0.5f;
            dampHeights = g != 1.0f;
        } else {
            f = s.damping;
            // Nearly still water is pulled flat ever faster, so it reaches the sleep threshold
            // instead of trembling on. An activity of 5e-5 gives g = 1 - 5e-5 * 10000 = 0.5, and a
            // quarter of each height survives the step.
            if (activity < 1e-4f) {
                g = 1.0f - (1e-4f - activity) * 10000.0f;
                dampHeights = true;
            } else if (activity < 0.001f) {
                g = s.damping;
                dampHeights = true;
            }
        }
        const float rate = dt * s.waveSpeed;
        // Both factors are applied squared and once per step, whatever dt is, so a change of step
        // length also changes how quickly waves die. A damping of 0.97 keeps about 0.941 of the
        // velocity.
        const float f2 = f * f, g2 = g * g;
        for (std::uint32_t r = 1; r + 1 < M; ++r) {
            float* hr = &p.heights[r * N];
            float* vr = &p.velocities[r * N];
            const float* sr = &S[r * N];
            for (std::uint32_t c = 1; c + 1 < N; ++c) {
                // The height moves by the velocity just updated, and damping follows after. The
                // pull in S was gathered from the old heights before this loop, so the order in
                // which points are visited does not matter.
                vr[c] += rate * sr[c];
                hr[c] += rate * vr[c];
                vr[c] *= f2;
                if (dampHeights)
                    hr[c] *= g2;
            }
        }
        // Set again on each active step, because the patch may have been asleep until a drop or a
        // disturbance reached it.
        p.quiet = 0;
    } else {
        Silence(p);
    }
}

// The ghost exchange of one point pair: a is the value P shows its neighbour, b the neighbour's value.
// pActive/uActive say which side runs.
void ExchangeGhost(Patch& P, Patch& U, float& pInner, float& pGhost, float& uInner, float& uGhost) {
    // Read afresh for each point pair. Once one point wakes the neighbour, the remaining pairs of
    // that edge take the branch for two running patches.
    const bool pa = !P.quiet, ua = !U.quiet;
    if (pa && ua) {
        pGhost = uInner;
        uGhost = pInner;
    } else if (pa) {
        // A ripple of at most 0.001 is flattened at the border instead of waking the sleeping
        // side, which stops tiny motion from spreading over the whole surface. At 0.002 the
        // neighbour wakes and finds 0.002 in its ghost line, enough pull to keep it awake in its
        // next step.
        if (std::fabs(pInner) <= 0.001f) {
            pInner = 0.0f;
            pGhost = 0.0f;
        } else {
            U.quiet = 0;
            uGhost = pInner;
        }
    } else if (ua) {
        if (std::fabs(uInner) <= 0.001f) {
            uInner = 0.0f;
            uGhost = 0.0f;
        } else {
            P.quiet = 0;
            pGhost = uInner;
        }
    }
}

// Works in three passes whose order matters: shared lines are made equal, the outer rim is set to
// zero, and only then are ghost lines filled, so that they carry settled values. Adjoining patches
// overlap: row 1 of P lies on row M - 2 of U, so row 2 of P is what U needs in its ghost row M -
// 1.
void ExchangeEdges(Surface& s) {
    const std::uint32_t rows = s.rows, columns = s.columns;
    // Returns null for an index outside the grid and also for a cell that BuildSurface left
    // without a patch.
    auto at = [&](std::uint32_t r, std::uint32_t c) -> Patch* {
        return (r < rows && c < columns) ? s.patches[r * columns + c].get() : nullptr;
    };
    for (std::uint32_t r = rows; r-- > 0;) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            Patch* P = at(r, c);
            // Shared edge lines.
            if (r > 0) {
                Patch* U = at(r - 1, c);
                // Both patches integrate the shared line separately, so P's result overwrites U's
                // to keep the seam closed.
                if (Active(P) && Active(U)) {
                    for (std::uint32_t k = 1; k + 1 < std::min(P->N, U->N); ++k)
                        U->H(U->M - 2, k) = P->H(1, k);
                } else if (Active(P) != Active(U)) {
                    // Exactly one side is active, so this pointer is not null even if the other
                    // patch is absent. Its shared line is held at zero to meet the flat or missing
                    // neighbour without a step.
                    Patch* one = Active(P) ? P : U;
                    const std::uint32_t row = one == P ? 1 : U->M - 2;
                    for (std::uint32_t k = 1; k + 1 < one->N; ++k)
                        one->H(row, k) = 0.0f;
                }
            }
            if (c + 1 < columns) {
                Patch* R = at(r, c + 1);
                if (Active(P) && Active(R)) {
                    for (std::uint32_t k = 1; k + 1 < std::min(P->M, R->M); ++k)
                        R->H(k, 1) = P->H(k, P->N - 2);
                } else if (Active(P) != Active(R)) {
                    Patch* one = Active(P) ? P : R;
                    const std::uint32_t column = one == P ? P->N - 2 : 1;
                    for (std::uint32_t k = 1; k + 1 < one->M; ++k)
                        one->H(k, column) = 0.0f;
                }
            }
        }
    }
    // The ghost points on the rim of the whole surface have no neighbour to supply them. Holding
    // them at zero makes waves meet a fixed border there.
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            Patch* P = at(r, c);
            if (!Active(P))
                continue;
            if (r == 0)
                std::fill_n(&P->H(0, 0), P->N, 0.0f);
            if (r + 1 == rows)
                std::fill_n(&P->H(P->M - 1, 0), P->N, 0.0f);
            for (std::uint32_t k = 0; k < P->M; ++k) {
                if (c == 0)
                    P->H(k, 0) = 0.0f;
                if (c + 1 == columns)
                    P->H(k, P->N - 1) = 0.0f;
            }
        }
    }
    for (std::uint32_t r = rows; r-- > 0;) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            Patch* P = at(r, c);
            Patch* U = r > 0 ? at(r - 1, c) : nullptr;
            // Sleeping patches are passed on as well, since ExchangeGhost is where a wave crosses
            // over and wakes them. Two sleeping patches are left unchanged.
            if (P && U) {
                for (std::uint32_t k = 0; k < std::min(P->N, U->N); ++k)
                    ExchangeGhost(*P, *U, P->H(2, k), P->H(0, k), U->H(U->M - 3, k), U->H(U->M - 1, k));
            } else if (!P && Active(U)) {
                std::fill_n(&U->H(U->M - 1, 0), U->N, 0.0f);
            }
            Patch* R = c + 1 < columns ? at(r, c + 1) : nullptr;
            if (P && R) {
                for (std::uint32_t k = 0; k < std::min(P->M, R->M); ++k)
                    ExchangeGhost(*P, *R, P->H(k, P->N - 3), P->H(k, P->N - 1), R->H(k, 2), R->H(k, 0));
            } else if (!P && Active(R)) {
                for (std::uint32_t k = 0; k < R->M; ++k)
                    R->H(k, 0) = 0.0f;
            }
        }
    }
}

// Copied byte by byte because the cursor need not be aligned for a float. The caller checks the
// length beforehand.
float Word(const std::uint8_t* at, std::size_t offset) {
    float v = 0.0f;
    std::memcpy(&v, at + offset, 4);
    return v;
}

std::uint32_t U32(const std::uint8_t* at, std::size_t offset) {
    std::uint32_t v = 0;
    std::memcpy(&v, at + offset, 4);
    return v;
}

} // namespace

// A linear congruential step that relies on unsigned wrap-around. The upper bits are returned
// because the low bits of such a generator repeat quickly. From state 1 the next state is 2745024,
// which yields 41; results stay within 0..32767, the range StepPatch divides by.
std::uint32_t NextRandom() {
    randomState = randomState * 214013u + 2531011u;
    return (randomState >> 16) & 0x7FFFu;
}

void SeedRandom(std::uint32_t seed) {
    randomState = seed;
}

// Copies the settings and the transform but not the patches, the id or the build state. The copy
// needs its own BuildSurface call, which also gives it its own id.
Surface::Surface(const Surface& o)
    : damping(o.damping), waveSpeed(o.waveSpeed), impulseScale(o.impulseScale), pushScale(o.pushScale),
      dropAmplitude(o.dropAmplitude), dropsPerPeriod(o.dropsPerPeriod), nearDistance(o.nearDistance),
      farDamping(o.farDamping), dropsOnlyNear(o.dropsOnlyNear), farDistance(o.farDistance),
      cellDensity(o.cellDensity), transform(o.transform) {}

// Returns false with cursor and surface untouched when the data is too short. On success the
// cursor moves past the section and the old patches are gone, so BuildSurface has to run again
// before stepping or sampling.
bool ReadSection(Surface& s, const std::uint8_t*& cursor, const std::uint8_t* end) {
    // The comparison comes first so that a cursor past the end counts as zero bytes instead of
    // wrapping to a huge size.
    const std::size_t left = cursor < end ? static_cast<std::size_t>(end - cursor) : 0;
    if (left < 116)
        return false;
    const std::uint32_t version = U32(cursor, 0);
    // The first check guarantees that the version can be read; only then is the real size known,
    // and versions above 3 need four more bytes.
    const std::size_t size = version > 3 ? 120 : 116;
    if (left < size)
        return false;
    World::TransformValue transform;
    std::memcpy(transform.matrix.m, cursor + 4, 64);
    const std::uint32_t classification = U32(cursor, 68);
    World::Components::CheckTransformClassification(transform.flags, classification);
    transform.classification = static_cast<std::uint16_t>(classification);
    ClearPatches(s);
    s.transform = transform;
    s.damping = 0.97f;
    s.waveSpeed = 3.5f;
    s.dropAmplitude = -0.2f;
    s.cellDensity = 300;
    s.impulseScale = Word(cursor, 80);
    const bool ripple = U32(cursor, 92) != 0;
    s.pushScale = ripple ? 1.5f : 1.0f;
    s.dropsPerPeriod = ripple ? 8 : 0;
    if (version >= 3) {
        s.nearDistance = Word(cursor, 100);
        s.farDamping = Word(cursor, 104);
        s.dropsOnlyNear = U32(cursor, 108) != 0;
        s.farDistance = Word(cursor, 112);
    } else {
        // With the near distance at zero StepPatch never takes its distance branch, so the far
        // damping read here stays without effect on the step.
        s.nearDistance = 0.0f;
        s.farDamping = Word(cursor, 72);
        s.dropsOnlyNear = 0;
        s.farDistance = 0.0f;
    }
    cursor += size;
    return true;
}

// The id is kept, so a surface that is rebuilt holds its place in FindSurface's ordering.
void ClearPatches(Surface& s) {
    s.patches.clear();
    s.builtFrom = nullptr;
    s.built = 0;
    s.accumulator = 0.0;
    s.columns = 0;
    s.rows = 0;
}

// Expects vertices row by row, with x changing along a row. Returns false for a mesh that does not
// fit, and by then the former patches are already cleared.
bool BuildSurface(Surface& s, const GridGeometry& g, float sx, float sy) {
    // The same mesh identity means nothing is rebuilt, even if sx, sy or the density differ; call
    // ClearPatches first to force it. A mesh without an identity is rebuilt on each call.
    if (s.built && g.identity && s.builtFrom == g.identity)
        return true;
    ClearPatches(s);
    const std::uint32_t count = g.vertexCount;
    if (count < 4 || !g.positions || g.positionFloats / 3 < count)
        return false;
    const float* v = g.positions;
    if (v[3] == v[0])
        return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * 3; ++i)
        if (!std::isfinite(v[i]))
            return false;
    // The row length is found where the first vertex's x comes back, by exact comparison. With 12
    // vertices whose x repeats at index 4, L is 4, which makes 3 columns and 2 rows of cells.
    std::uint32_t L = 0;
    for (std::uint32_t i = 2; i < count; ++i) {
        if (v[i * 3] == v[0]) {
            L = i;
            break;
        }
    }
    // A row length that divides the count leaves at least two rows of vertices, because L is below
    // count; so there is at least one row of cells.
    if (L == 0 || count % L != 0)
        return false;
    const std::uint32_t columns = L - 1, rows = count / L - 1;
    s.patches.resize(static_cast<std::size_t>(columns) * rows);
    const bool coloured = g.colours && g.colourCount >= count;
    const float density = static_cast<float>(s.cellDensity) / 100.0f;
    for (std::uint32_t i = 0; i < rows; ++i) {
        for (std::uint32_t j = 0; j < columns; ++j) {
            const std::uint32_t D = i * L + j;
            // A zero top byte in the colour of the cell's first corner leaves that cell out. Its
            // slot stays null, which is why loops over the patches test for it.
            if (coloured && g.colours[D] < 0x01000000u)
                continue;
            auto p = std::make_unique<Patch>();
            p->x0 = v[D * 3];
            p->x1 = v[(D + 1) * 3];
            p->y0 = v[D * 3 + 1];
            p->y1 = v[(D + L) * 3 + 1];
            // In these names the first digit selects the x side and the second the y side: h10 is
            // the corner at x1, y0.
            p->h00 = v[D * 3 + 2];
            p->h01 = v[(D + L) * 3 + 2];
            p->h10 = v[(D + 1) * 3 + 2];
            p->h11 = v[(D + L + 1) * 3 + 2];
            // A cell without width or depth would cause divisions by zero when points are mapped
            // onto its grid.
            if (p->x0 == p->x1 || p->y0 == p->y1)
                continue;
            // A density of 300 means 3 points per unit, so a cell 10 units wide with sx = 1 gets
            // 30 points.
            std::uint32_t N = ClampPoints(density * (p->x1 - p->x0) * sx);
            std::uint32_t M = ClampPoints(density * (p->y1 - p->y0) * sy);
            // Shortens the longer side one point at a time, which keeps the proportions roughly
            // even until the grid fits StepPatch's scratch array.
            while (N * M > MaxGridPoints) {
                if (M >= N)
                    --M;
                else
                    --N;
            }
            p->N = N;
            p->M = M;
            s.patches[static_cast<std::size_t>(i) * columns + j] = std::move(p);
        }
    }
    // Neighbours along a column share N, along a row share M, so edges line up point for point.
    for (std::uint32_t j = 0; j < columns; ++j) {
        std::uint32_t smallest = 0xFFFFFFFFu;
        for (std::uint32_t i = 0; i < rows; ++i)
            if (const Patch* p = s.patches[static_cast<std::size_t>(i) * columns + j].get())
                smallest = std::min(smallest, p->N);
        for (std::uint32_t i = 0; i < rows; ++i)
            if (Patch* p = s.patches[static_cast<std::size_t>(i) * columns + j].get())
                p->N = smallest;
    }
    for (std::uint32_t i = 0; i < rows; ++i) {
        std::uint32_t smallest = 0xFFFFFFFFu;
        for (std::uint32_t j = 0; j < columns; ++j)
            if (const Patch* p = s.patches[static_cast<std::size_t>(i) * columns + j].get())
                smallest = std::min(smallest, p->M);
        for (std::uint32_t j = 0; j < columns; ++j)
            if (Patch* p = s.patches[static_cast<std::size_t>(i) * columns + j].get())
                p->M = smallest;
    }
    // Buffers are sized only now that N and M are final. Taking the smallest value can only shrink
    // a grid, so the MaxGridPoints limit still holds.
    for (auto& p : s.patches) {
        if (!p)
            continue;
        p->heights.assign(static_cast<std::size_t>(p->N) * p->M, 0.0f);
        p->velocities.assign(static_cast<std::size_t>(p->N) * p->M, 0.0f);
        BuildPatchMesh(*p);
        RefreshPatchMesh(*p);
    }
    s.columns = columns;
    s.rows = rows;
    s.builtFrom = g.identity;
    s.built = 1;
    // Ids start at 1, so 0 means the surface has never been built. The atomic counter keeps them
    // distinct when surfaces are built on several threads.
    if (s.id == 0)
        s.id = ++SurfaceCounter();
    return true;
}

// Lays out the parts that stay fixed while the water moves: x, y, texture coordinates and indices.
// Heights and normals are left at zero for RefreshPatchMesh, which must follow.
void BuildPatchMesh(Patch& p) {
    // Ghost lines are not drawn. With N = 10 there are 8 columns of vertices and a divisor of 7,
    // so the last one lands on x1 and meets the next patch.
    const std::uint32_t W = p.N - 2, Hh = p.M - 2;
    const std::size_t count = static_cast<std::size_t>(W) * Hh;
    p.positions.assign(count * 3, 0.0f);
    p.normals.assign(count * 3, 0.0f);
    p.texCoords.assign(count * 2, 0.0f);
    const auto columnDivisor = static_cast<float>(p.N - 3);
    const auto rowDivisor = static_cast<float>(p.M - 3);
    for (std::uint32_t i = 0; i < Hh; ++i) {
        for (std::uint32_t j = 0; j < W; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * W + j;
            p.positions[k * 3] = p.x0 + (p.x1 - p.x0) * static_cast<float>(j) / columnDivisor;
            p.positions[k * 3 + 1] = p.y0 + (p.y1 - p.y0) * static_cast<float>(i) / rowDivisor;
            p.texCoords[k * 2] = static_cast<float>(j) / columnDivisor;
            // The texture's v runs with the column count too, so texels stay square on long cells.
            p.texCoords[k * 2 + 1] = static_cast<float>(i) / columnDivisor;
        }
    }
    p.indices.clear();
    p.indices.reserve(static_cast<std::size_t>(W - 1) * (Hh - 1) * 6);
    for (std::uint32_t i = 0; i + 1 < Hh; ++i) {
        for (std::uint32_t j = 0; j + 1 < W; ++j) {
            // Sixteen bits are enough: with at most 255 points a side, 253 * 253 = 64009 vertices
            // is the upper limit. For W = 8 the first cell gives the triangles 0, 8, 9 and 0, 9,
            // 1.
            auto at = [&](std::uint32_t r, std::uint32_t c) { return static_cast<std::uint16_t>(r * W + c); };
            for (std::uint16_t index :
                 {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                p.indices.push_back(index);
        }
    }
}

// Run after the heights change; it relies on the array sizes set by BuildPatchMesh. The four
// corners are written even for a patch without heights.
void RefreshPatchMesh(Patch& p) {
    const float corners[12] = {p.x0, p.y0, p.h00, p.x0, p.y1, p.h01, p.x1, p.y0, p.h10, p.x1, p.y1, p.h11};
    std::memcpy(p.cornerPositions, corners, sizeof corners);
    if (p.heights.empty())
        return;
    const std::uint32_t W = p.N - 2, Hh = p.M - 2;
    for (std::uint32_t i = 0; i < Hh; ++i) {
        const float v = static_cast<float>(i) / static_cast<float>(p.M - 3);
        for (std::uint32_t j = 0; j < W; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(p.N - 3);
            // Mesh vertex (0, 0) is grid point (1, 1), so the ghost lines provide neighbours on
            // all sides for the differences below.
            const std::uint32_t r = i + 1, c = j + 1;
            const float near = p.h00 + (p.h10 - p.h00) * u;
            const float far = p.h01 + (p.h11 - p.h01) * u;
            const std::size_t k = static_cast<std::size_t>(i) * W + j;
            // The wave is added to the cell's resting height, interpolated between its corners.
            // With h00 = 0, h10 = 2, h01 = 4 and h11 = 6, the middle rests at 1 + (5 - 1) * 0.5 =
            // 3.
            p.positions[k * 3 + 2] = near + (far - near) * v + p.H(r, c);
            p.normals[k * 3] = 4.0f * (p.H(r + 1, c) - p.H(r - 1, c));
            p.normals[k * 3 + 1] = 4.0f * (p.H(r, c - 1) - p.H(r, c + 1));
            p.normals[k * 3 + 2] = 1.0f;
        }
    }
}

void SimulateGrid(Surface& s, float step, const World::TransformValue& owner, const Math::Vec3* camera,
                  bool reversed) {
    // Every patch steps against the ghost values of the previous exchange. Exchanging between two
    // patches' steps would make the result depend on their order.
    for (auto& p : s.patches)
        if (p)
            StepPatch(s, *p, step, owner, camera, reversed);
    ExchangeEdges(s);
}

void SampleGrid(Surface& s, const vur::ziz::GameObject& owner, float* points, float* pushes,
                std::uint32_t count, bool sample, float* boxMin, float* boxMax) {
    if (!s.built || !points || !pushes)
        return;
    const World::TransformValue& t = owner.worldTransform;
    for (std::uint32_t n = 0; n < count; ++n) {
        float* point = points + n * 3;
        Math::Vec3 local;
        // Cell limits are stored in the owner's local space, so the world point is converted once.
        // Later cells test this local copy, even after the point itself has been overwritten.
        Math::Transform::InverseTransformPoint(local, t.matrix, t.flags, {point[0], point[1], point[2]});
        for (std::uint32_t r = s.rows; r-- > 0;) {
            for (std::uint32_t c = 0; c < s.columns; ++c) {
                Patch* p = s.patches[static_cast<std::size_t>(r) * s.columns + c].get();
                // Strict comparisons mean that a point exactly on a line between two cells belongs
                // to neither.
                if (!p || !(local.x > p->x0 && local.x < p->x1) || !(local.y > p->y0 && local.y < p->y1))
                    continue;
                float height = local.z;
                if (sample) {
                    height = p->h00;
                    if (!p->heights.empty()) {
                        // Truncation picks the grid point at or below the position, with no
                        // blending. With N = 10, a point 40% across gives 0.4 * 7 + 1 = 3.8 and so
                        // column 3.
                        const auto gc =
                            static_cast<std::uint32_t>((local.x - p->x0) / (p->x1 - p->x0) * (p->N - 3) + 1);
                        const auto gr =
                            static_cast<std::uint32_t>((local.y - p->y0) / (p->y1 - p->y0) * (p->M - 3) + 1);
                        height = p->H(std::min(gr, p->M - 1), std::min(gc, p->N - 1));
                    }
                    Math::Vec3 world;
                    Math::Transform::TransformPoint(world, t.matrix, t.flags, {local.x, local.y, height});
                    point[0] = world.x;
                    point[1] = world.y;
                    point[2] = world.z;
                    const Math::Vec3 at = t.matrix.Translation();
                    const float position[3] = {at.x, at.y, at.z};
                    for (int k = 0; k < 3; ++k) {
                        // Either box pointer may be null. The box takes only the owner's
                        // translation, and it is written only when a point falls inside a cell.
                        if (boxMin)
                            boxMin[k] = owner.bounds.working[k] + position[k];
                        if (boxMax)
                            boxMax[k] = owner.bounds.working[k + 3] + position[k];
                    }
                }
                // A full queue turns the push away and leaves pushes[n] as it was.
                if (p->disturbanceCount < MaxDisturbances && p->h00 >= height) {
                    // G must be taken before 1000 is added, or the clamp would read nearly any
                    // push as 1. A push of -0.4 with a scale of 1.5 queues -0.6 and leaves 999.6
                    // in the array.
                    const float G = std::clamp(pushes[n], -1.0f, 1.0f) * s.pushScale;
                    pushes[n] += 1000.0f;
                    bool merged = false;
                    for (std::uint32_t k = p->disturbanceCount; k-- > 0;) {
                        Disturbance& q = p->disturbances[k];
                        // Only an exactly equal position merges. This saves a queue slot when the
                        // same point is pushed again before the next step.
                        if (q.x == local.x && q.y == local.y) {
                            q.strength = std::clamp(G + q.strength, -1.0f, 1.0f) * s.pushScale;
                            merged = true;
                            break;
                        }
                    }
                    if (!merged)
                        p->disturbances[p->disturbanceCount++] = {local.x, local.y, G};
                    p->quiet = 0;
                }
            }
        }
    }
}

// Picks the built surface with the highest id, meaning the one whose first build came last.
// Returns an empty pointer for an object that is not live or has no built surface.
std::shared_ptr<Surface> FindSurface(const vur::ziz::GameObject& object) {
    if (!World::Objects::IsLive(&object))
        return {};
    std::shared_ptr<Surface> best;
    for (const World::Components::Modifier* m : object.modifiers) {
        // The kind is checked before the cast below, since the payload carries no type of its own.
        if (!m || m->kind != SurfaceKind || !m->payload || (m->flags & World::Components::ModifierStateGroup))
            continue;
        auto* surface = static_cast<Surface*>(m->payload.get());
        if (surface->built && (!best || surface->id > best->id))
            best = std::shared_ptr<Surface>(m->payload, surface);
    }
    return best;
}

} // namespace Engine::FX::Water
