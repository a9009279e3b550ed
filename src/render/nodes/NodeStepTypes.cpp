/*
 * Moves the state of effect nodes forward by dt: beams, flares, sprites, segments, streaks, a cell
 * grid, ray bursts, glyphs and slot flashes. The steps don't call one another; each works on the
 * parameters it is given, and what it leaves there is where its next call starts. Projection,
 * emission and random draws sit in local helpers, while part of the integration and refresh is
 * handed to RenderManagerNode. A returned bool tells the caller whether the node stays, except for
 * Flare, where true means it must go.
 */
#include "render/nodes/NodeStepTypes.h"

#include "core/Random.h"
#include "core/math/FastTrig.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vur::ziz::NodeSteps {
namespace {

using Engine::Math::Vec3;

constexpr float FullTurn = 6.2831855f;
// One sixtieth, matching the 60 in Sprites. Both must change together, or age and motion drift
// from the time taken out of stepCarry.
constexpr float SpriteSubstep = 0.016666668f;

float Fraction() {
    return static_cast<float>(Engine::Core::Random() / 32767.0);
}

bool FiniteVec(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool FrameFinite(const ViewInput& view) {
    for (const auto& row : view.frame.m)
        for (float f : row)
            if (!std::isfinite(f))
                return false;
    return true;
}

Vec3 InView(const ViewInput& view, const Vec3& p) {
    Vec3 out;
    Engine::Math::Transform::InverseTransformPoint(out, view.frame, view.flags, p);
    return out;
}

// A beam control point by index: -1 the start, n the end.
Vec3 BeamPoint(const std::vector<Vec3>& points, std::int64_t index) {
    if (index < 0)
        return {0.0f, 0.0f, 0.0f};
    if (index >= static_cast<std::int64_t>(points.size()))
        return {0.0f, 0.0f, 1.0f};
    return points[static_cast<std::size_t>(index)];
}

// Writes the rounded count back, so JaggedBeam finds count and size equal on the next step. An
// empty list is filled with evenly spaced points: for 3 points, z is 0.25, 0.5 and 0.75.
void ResizeBeam(Type2Params& beam) {
    const std::int32_t f = RoundPointCount(beam.pointCount);
    beam.pointCount = f;
    const std::size_t m = beam.points.size();
    const std::size_t target = static_cast<std::size_t>(f);
    if (f == 0) {
        beam.points = {};
    } else if (m == 0) {
        beam.points.resize(target);
        for (std::size_t i = 0; i < target; ++i)
            beam.points[i] = {0.0f, 0.0f, static_cast<float>(i + 1) / static_cast<float>(target + 1)};
    } else if (target < m) {
        // From 7 points to 3, s is 8 / 4 = 2 and points 1, 3 and 5 survive. The source index is
        // never below i, so the in-place copy reads no point already overwritten.
        const std::size_t s = (m + 1) / (target + 1);
        for (std::size_t i = 0; i < target; ++i)
            beam.points[i] = beam.points[(i + 1) * s - 1];
        beam.points.resize(target);
    } else {
        beam.points.assign(target, Vec3{});
    }
}

// Midpoint displacement from coarse to fine between the fixed ends. With 7 points k is 3: level 0
// sets point 3, level 1 points 1 and 5, level 2 points 0, 2, 4 and 6. Each level reads points that
// earlier levels have just moved, so the order matters.
void Subdivide(Type2Params& beam) {
    std::vector<Vec3>& points = beam.points;
    const std::int64_t n = static_cast<std::int64_t>(points.size());
    int k = 0;
    while ((std::int64_t{1} << k) <= n)
        ++k;
    for (int level = 0; level < k; ++level) {
        const int s = k - 1 - level;
        const std::int64_t segments = std::int64_t{1} << level;
        // The share of the new x and y taken this step: 0.25, 0.5 and 1 for the three levels when
        // k is 3. Coarse points keep part of their old place and move smoothly, while the finest
        // are redrawn entirely.
        const float g = 1.0f / static_cast<float>(std::int64_t{1} << s);
        for (std::int64_t j = 0; j < segments; ++j) {
            const std::int64_t mid = ((2 * j + 1) << s) - 1;
            const Vec3 left = BeamPoint(points, (2 * j << s) - 1);
            const Vec3 right = BeamPoint(points, ((2 * j + 2) << s) - 1);
            const float r1 = Fraction();
            const float r2 = Fraction();
            if (mid >= n)
                continue;
            Vec3& p = points[static_cast<std::size_t>(mid)];
            const float m = static_cast<float>(segments);
            p.z = (left.z + right.z) * 0.5f;
            p.x = (1.0f - g) * p.x + g * ((left.x + right.x) * 0.5f + (2.0f * r1 - 1.0f) * FullTurn / m);
            p.y = (1.0f - g) * p.y + g * ((left.y + right.y) * 0.5f + r2 * beam.jitter / m);
        }
    }
}

// Projects to a 0..1 screen, edges included. With a fov of 90 degrees f is 0.5, so x equal to z
// lands on the edge, sx = 1. At z = 0 the quotient is infinite or NaN and the point counts as off
// screen.
bool OnScreen(float x, float y, float z, float f) {
    const float sx = 0.5f + x * f / z;
    const float sy = 0.5f - y * f / z;
    return sx >= 0.0f && sx <= 1.0f && sy >= 0.0f && sy <= 1.0f;
}

bool ScreenTest(const FlareCommon& flare, const Vec3& p, float fov) {
    const float f = 0.5f / std::tan(fov * 0.5f);
    const float t = flare.testSize;
    if (flare.testMode == 0)
        return p.z > 0.0f && OnScreen(p.x, p.y, p.z, f);
    if (flare.testMode == 1) {
        for (const float dx : {-0.5f, 0.5f})
            for (const float dy : {-0.5f, 0.5f})
                if (OnScreen(p.x + dx * t, p.y + dy * t, p.z, f))
                    return true;
        return false;
    }
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (OnScreen(p.x + static_cast<float>(i) * t, p.y + static_cast<float>(j) * t, p.z, f))
                return true;
    return false;
}

// The fade of a flare off screen; true when its requested fade-out has ended.
bool FadeFlare(FlareCommon& flare, float dt) {
    if (flare.fadeTime > 0.0f && std::isfinite(flare.fadeTime)) {
        // The first call only starts the fade at full visibility; later calls subtract dt /
        // fadeTime, so 0.2 each for dt 0.1 and fadeTime 0.5.
        if (!flare.hiding) {
            flare.hiding = 1;
            flare.visibility = 1.0f;
            flare.shown = 1;
            return false;
        }
        flare.visibility = std::max(flare.visibility - dt / flare.fadeTime, 0.0f);
    } else {
        flare.hiding = 1;
        flare.visibility = 0.0f;
    }
    flare.shown = flare.visibility > 0.0f ? 1 : 0;
    return flare.visibility == 0.0f && flare.fadeOutRequested;
}

void EmitStreaks(Type9Params& s) {
    const Vec3 d = s.direction;
    // When d lies along z, {d.y, -d.x, 0} would be zero, so a vector along x takes its place. u
    // and v must span the plane across d for the cone to open around it.
    Vec3 u = (d.x == 0.0f && d.y == 0.0f) ? Vec3{-d.z, 0.0f, 0.0f} : Vec3{d.y, -d.x, 0.0f};
    Vec3 v = Engine::Math::Cross(u, d);
    u = RenderManagerNode::NormalizeOrZero(u);
    v = RenderManagerNode::NormalizeOrZero(v);
    // Emits one streak per interval owed: from -0.25 with interval 0.1 the timer goes to -0.15,
    // -0.05 and 0.05, which makes three. With interval 0 the loop ends only when the list is full.
    while (s.particles.size() < s.appliedCount) {
        s.emitTimer += s.interval;
        const float r1 = Fraction();
        const float r2 = Fraction();
        const float r3 = Fraction();
        const float r4 = Fraction();
        const float theta = -s.coneAngle + r1 * 2.0f * s.coneAngle;
        const float phi = r2 * FullTurn;
        const float speed = s.speedMin + r3 * (s.speedMax - s.speedMin);
        const float life = s.lifeMin + r4 * (s.lifeMax - s.lifeMin);
        const float sinTheta = Engine::Math::FastSin(theta);
        NodeItems::Streak p;
        p.position = s.emitterPosition;
        p.velocity = u * (Engine::Math::FastCos(phi) * sinTheta * speed) +
                     v * (Engine::Math::FastSin(phi) * sinTheta * speed) +
                     d * (Engine::Math::FastCos(theta) * speed);
        p.life = life;
        s.particles.push_back(p);
        if (!(s.emitTimer < 0.0))
            break;
    }
}

// The midpoint of the row's first and last cells, not a mean over all of them. It needs itemCount
// above 0 and cells that cover the row, which Grid checks through cellsFit.
Vec3 RowMean(const Type12Params& g, std::uint64_t row) {
    const NodeItems::GridCell& first = g.cells[row * g.itemCount];
    const NodeItems::GridCell& last = g.cells[row * g.itemCount + g.itemCount - 1];
    return (first.position + last.position) * 0.5f;
}

} // namespace

bool Usable(float dt) {
    return dt > 0.0f && std::isfinite(dt);
}

// b climbs through 1, 3, 7 and so on until it reaches v, and a is the value before it. For 4 the
// choice is 3; for 5 both are 2 away and 7 is taken. The upper bound is itself 2^14 - 1, so
// rounding up can't pass it.
std::int32_t RoundPointCount(std::int32_t count) {
    const std::int32_t v = std::clamp(count, 0, 16383);
    if (v == 0)
        return 0;
    std::int32_t b = 1;
    while (b < v)
        b = b * 2 + 1;
    const std::int32_t a = (b - 1) / 2;
    return (v - a) < (b - v) ? a : b;
}

bool JaggedBeam(Type2Params& beam, float dt) {
    if (!Usable(dt))
        return true;
    beam.age += dt;
    if (beam.age > beam.duration)
        return false;
    // A negative count compares as 0 and would match an empty list, so it has its own test, which
    // gets it written back as 0.
    if (static_cast<std::size_t>(std::max(beam.pointCount, 0)) != beam.points.size() || beam.pointCount < 0)
        ResizeBeam(beam);
    if (beam.points.empty())
        return true;
    Subdivide(beam);
    beam.age += dt;
    return true;
}

bool Flare(FlareCommon& flare, const GameObject& owner, bool followsOwner, float dt, const ViewInput& view) {
    if (!Usable(dt))
        return false;
    if (owner.bytes.projectedSize == 0) {
        flare.hiding = 1;
        flare.visibility = 0.0f;
        flare.shown = 0;
        return false;
    }
    Vec3 base = flare.position;
    if (followsOwner) {
        const auto& m = owner.worldTransform.matrix.m;
        base = base + Vec3{m[3][0], m[3][1], m[3][2]};
    }
    flare.worldPosition = base + flare.offset;
    // Between 0 and pi the tangent of half the fov, by which ScreenTest divides, is positive. On
    // bad input only shown is cleared; hiding and visibility stay, so a fade in progress can
    // resume.
    if (!FrameFinite(view) || !FiniteVec(base) || !FiniteVec(flare.worldPosition) || !std::isfinite(view.fov) ||
        !(view.fov > 0.0f && view.fov < 3.1415927f)) {
        flare.shown = 0;
        return false;
    }
    if (!flare.screenTest) {
        flare.hiding = 0;
        flare.visibility = 1.0f;
        flare.shown = 1;
        return false;
    }
    // A squared move above 0.2, about 0.45 units in one step, counts as a jump. lastPosition is
    // updated before the verdict, so a flare that then stays put passes next time.
    if (!flare.noJumpTest) {
        const Vec3 d = base - flare.lastPosition;
        flare.lastPosition = base;
        if (Engine::Math::Dot(d, d) > 0.2f) {
            // With hiding set and visibility at 0, FadeFlare skips its start at full visibility,
            // so the flare vanishes at once instead of fading.
            flare.hiding = 1;
            flare.visibility = 0.0f;
            return FadeFlare(flare, dt);
        }
    }
    const Vec3 p = InView(view, flare.worldPosition);
    if (std::signbit(p.z)) {
        flare.hiding = 1;
        flare.visibility = 0.0f;
        return FadeFlare(flare, dt);
    }
    const Vec3 q = InView(view, base);
    if (!(q.z <= 0.0f) || !ScreenTest(flare, p, view.fov))
        return FadeFlare(flare, dt);
    flare.hiding = 0;
    flare.visibility = 1.0f;
    flare.shown = 1;
    return false;
}

void Sprites(Type6Params& b, float dt) {
    if (!Usable(dt))
        return;
    // Motion runs in whole sixtieths and the rest waits in stepCarry. A carry of 0.01 plus dt 0.03
    // makes 2.4 sixtieths: two run and about 0.0067 is kept.
    const double acc = b.stepCarry + static_cast<double>(dt);
    const double steps = std::floor(acc * 60.0);
    if (steps > 2147483647.0)
        return;
    b.stepCarry = acc - steps / 60.0;
    const int n = static_cast<int>(steps);
    if (n == 0)
        return;
    const float aged = static_cast<float>(n) * SpriteSubstep;
    std::size_t i = 0;
    while (i < b.items.size()) {
        NodeItems::Billboard& item = b.items[i];
        item.age += aged;
        if (item.age >= b.maxAge) {
            // The last item fills the gap and i stays, so the moved item is still aged in this
            // pass. The order of items isn't kept.
            item = b.items.back();
            b.items.pop_back();
            continue;
        }
        for (int k = 0; k < n; ++k) {
            item.position = item.position + item.velocity * SpriteSubstep;
            item.velocity = item.velocity * b.damping;
        }
        ++i;
    }
    RenderManagerNode::RefreshBillboards(b);
}

// Spans the shift that camera movement gives a fixed world point. viewPoint holds its place in
// view space from an earlier step; carried through the present frame it becomes pointB, while
// pointA is the world point itself. The first capture has nothing to compare with, so it leaves
// enabled at 0.
bool Segment(Type8Params& s, float dt, const ViewInput& view) {
    if (!Usable(dt))
        return true;
    s.timeLeft -= dt;
    s.enabled = 0;
    if (s.timeLeft < 0.0f)
        return false;
    if (s.captured && s.viewPoint.z < 0.0f)
        return false;
    if (!FrameFinite(view))
        return true;
    if (s.captured) {
        s.pointA = s.worldPoint;
        Engine::Math::Transform::TransformPoint(s.pointB, view.frame, view.flags, s.viewPoint);
        s.enabled = 1;
    }
    // Must come after pointB has used the old value; otherwise pointB would fall onto worldPoint
    // and the segment would have no length.
    s.viewPoint = InView(view, s.worldPoint);
    s.captured = 1;
    return true;
}

bool Streaks(Type9Params& s, float dt) {
    if (!Usable(dt))
        return true;
    s.segments.clear();
    if (s.count != s.appliedCount) {
        if (s.count == 0) {
            s.particles = {};
        } else {
            if (s.particles.capacity() < s.count) {
                std::vector<NodeItems::Streak> grown;
                grown.reserve(s.count);
                grown.assign(s.particles.begin(), s.particles.end());
                s.particles.swap(grown);
            }
            if (s.particles.size() > s.count)
                s.particles.resize(s.count);
        }
        s.appliedCount = s.count;
    }
    if (s.appliedCount == 0)
        return true;
    // Read before emission, so the step that sets ended still returns true and the node can go
    // from the next step on.
    const bool wasEnded = s.ended != 0;
    if (!s.ended) {
        s.emitTimer -= dt;
        if (s.emitTimer < 0.0 && s.particles.size() < s.appliedCount)
            EmitStreaks(s);
        if (s.oneShot && s.particles.size() == s.appliedCount)
            s.ended = 1;
    }
    if (s.segments.capacity() < s.particles.size())
        s.segments.reserve(s.particles.size());
    RenderManagerNode::StepStreaks(s, dt);
    return !(wasEnded && s.particles.empty());
}

void Grid(Type12Params& g, float dt) {
    const std::uint64_t rows = g.rows.size();
    // For a very large dt, taking off 0.02 changes nothing in float and the loop below would never
    // end.
    if (rows == 0 || !Usable(dt) || dt - 0.02f == dt)
        return;
    float left = dt;
    while (left > 0.02f) {
        RenderManagerNode::StepGridCells(g, 0.02f);
        left -= 0.02f;
    }
    RenderManagerNode::StepGridCells(g, left);
    const std::uint64_t items = g.itemCount;
    // When the arrays are too small for the grid, the row flags still change but no cell is
    // written.
    const bool cellsFit = items > 0 && g.cells.size() >= rows * items && g.templates.size() >= items;
    // Rows form a ring. Normally the next row becomes current and is seeded; with hold set the
    // same row is seeded again, until its midpoint lies at least advanceDistance from the row
    // before.
    if (g.currentRow < rows && g.rows[g.currentRow].valid) {
        const std::uint64_t next = (g.currentRow + 1) % rows;
        g.rows[next].valid = 1;
        if (!g.hold)
            g.currentRow = next;
        for (std::uint64_t i = 0; cellsFit && i < items; ++i) {
            const NodeItems::GridTemplate& t = g.templates[i];
            Vec3 a;
            Vec3 b;
            a.x = t.base.x + Fraction() * t.extent.x;
            a.y = t.base.y + Fraction() * t.extent.y;
            a.z = t.base.z + Fraction() * t.extent.z;
            b.x = t.base2.x + Fraction() * t.extent2.x;
            b.y = t.base2.y + Fraction() * t.extent2.y;
            b.z = t.base2.z + Fraction() * t.extent2.z;
            NodeItems::GridCell& cell = g.cells[g.currentRow * items + i];
            cell.position = RenderManagerNode::MapGridPoint(g, g.mappingOffset, a);
            cell.velocity = RenderManagerNode::MapGridPoint(g, Vec3{}, b);
            cell.values[0] = 0.0f;
            cell.values[1] = 0.0f;
            cell.values[2] = 1.0f;
            cell.colour = t.colour;
            cell.counter = t.counter;
            cell.floor = t.value;
        }
        g.hold = 0;
        if (cellsFit && g.currentRow != 0 && g.rows[g.currentRow - 1].valid) {
            const Vec3 d = RowMean(g, g.currentRow) - RowMean(g, g.currentRow - 1);
            if (Engine::Math::Length3(d) >= g.advanceDistance) {
                for (std::uint64_t r = 1; r <= 9; ++r) {
                    const std::uint64_t row = (g.currentRow + r) % rows;
                    for (std::uint64_t i = 0; i < items; ++i) {
                        std::uint8_t& counter = g.cells[row * items + i].counter;
                        if (counter != 0)
                            --counter;
                    }
                }
            } else {
                g.hold = 1;
            }
        }
        // Leaves the row after the current one invalid, as a gap in the ring. When hold kept
        // currentRow in place, this also undoes the flag set above.
        g.rows[(g.currentRow + 1) % rows].valid = 0;
    }
    RenderManagerNode::RecountGrid(g);
}

void RayBurst(Type18Params& r, float dt, const ViewInput& view) {
    if (!(dt > 0.0f))
        return;
    if (r.behind) {
        // The older sample moves into the high 16 bits. With the low eight bits all set, every
        // sector's target is 0.
        r.sampleMask = (r.sampleMask << 16) | 0x1FFu;
    } else if (r.facingTest) {
        const Vec3 axis{view.frame.m[2][0], view.frame.m[2][1], view.frame.m[2][2]};
        r.hidden = std::signbit(Engine::Math::Dot(r.position - view.frame.Translation(), axis)) ? 1 : 0;
        r.sampleMask = (r.sampleMask << 16) | 0x1FFu;
    }
    if (r.hidden)
        return;
    const std::uint32_t mask = r.sampleMask;
    const float o = (mask & 0x100u) ? 0.5f : 1.0f;
    const auto clear = [mask](int bit) { return (mask >> ((bit + 8) % 8)) & 1u ? 0.0f : 1.0f; };
    const Vec3 moved = r.lastPosition - r.position;
    const float speed = Engine::Math::Length3(moved);
    r.lastPosition = r.position;
    const std::uint32_t low = mask & 0xFFu;
    // The number of steps that sets the pace: transitionTime 0.5 with dt 0.1 gives 5, so each step
    // closes a fifth of the remaining gap. A partly covered, moving burst goes by distance
    // instead, with speed measured per step.
    const float d = (speed != 0.0f && low != 0 && low != 255) ? r.transitionDistance / speed : r.transitionTime / dt;
    const float k = d > 0.0f ? std::min(1.0f / d, 1.0f) : 1.0f;
    for (int i = 0; i < 8; ++i) {
        // Neighbours are weighted 1, 2, 1 and wrap from 7 to 0. If only bit 0 is set, sector 0
        // aims for 0.5 and sectors 1 and 7 for 0.75; bit 8 halves every target.
        const float target = (clear(i - 1) + 2.0f * clear(i) + clear(i + 1)) * 0.25f * o;
        r.sectors[i] = std::clamp(r.sectors[i] + (target - r.sectors[i]) * k, 0.0f, 1.0f);
    }
}

bool Glyphs(Type19Params& q, float dt) {
    if (!q.glyphs.empty() && Usable(dt))
        q.time = static_cast<float>(static_cast<double>(q.time) - static_cast<double>(dt));
    return !(q.time < 0.0f);
}

void SlotFlashes(NodeSlotPanel& panel, float dt, int game) {
    const double step = dt;
    if (!(step > 0.0) || !std::isfinite(step))
        return;
    const int limit = std::min(SlotLimit(game), SlotRoom);
    for (int i = 0; i < limit; ++i) {
        NodeSlot* slot = panel.slots[i].get();
        if (!slot)
            continue;
        if (!slot->flashActive) {
            RenderManagerNode::ResetSlotFlash(*slot);
            continue;
        }
        // The level rises in the first half and falls in the second: at 0.25 it is 127.5 plus
        // flashBase, at 0.75 it is 127.5. A whole flash takes one unit of dt.
        slot->flashProgress = std::min(slot->flashProgress + step, 1.0);
        if (slot->flashProgress >= 0.9999999) {
            RenderManagerNode::ResetSlotFlash(*slot);
        } else if (slot->flashProgress < 0.4999999) {
            slot->level = std::min(slot->flashProgress * 510.0 + slot->flashBase, 255.0);
        } else {
            slot->level = std::min((1.0 - slot->flashProgress) * 510.0, 255.0);
            if (game != 0) {
                slot->flagBit1 = 0;
                slot->levelMultiply = 1;
            }
        }
    }
}

} // namespace vur::ziz::NodeSteps
