/*
 * Steps the viewfinder frame and turns the published output of an envelope into flat screen
 * meshes. For mode 4, StepFrameEnvelope does the timing that Step does for the other modes: it
 * places the rectangle, works out how far the frame has closed in and fills the out fields.
 * BuildEnvelopeGeometry reads those fields and never the parameters, so the output must be
 * published first, and changed must be set. Throughout, s is the screen as left, top, width and
 * height.
 */
#include "core/math/FastTrig.h"
#include "render/nodes/RenderManagerNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vur::ziz {
namespace {

using Mesh = RenderManagerNode::ScreenMesh;

bool FiniteValue(float v) {
    return std::isfinite(v);
}

// An infinite sum is capped at the largest float, while NaN is passed on, so that a fraction
// computed from it fails the finite test later.
float GrowElapsed(float elapsed, float dt) {
    const float grown = elapsed + dt;
    return std::isnan(grown) ? grown : std::min(grown, FLT_MAX);
}

// Places the script's rectangle on the screen once; false while the screen has no usable area.
bool LayOutFrame(NodeEnvelope& e, const float (&s)[4]) {
    // Mode 0 means that rect already holds screen coordinates. The conversion overwrites rect, so
    // the mode is set to 0 at the end; a second pass would scale the result again.
    if (e.rectMode == 0)
        return true;
    if (!std::all_of(std::begin(s), std::end(s), FiniteValue) || !(s[2] > 0.0f) || !(s[3] > 0.0f))
        return false;
    const float right = s[2] + s[0];
    const float bottom = s[3] + s[1];
    // Modes 1 and 3 read rect as fractions of the screen: on a 640 by 480 screen at the origin,
    // 0.25, 0.25, 0.75, 0.75 becomes 160, 120, 480, 360.
    if (e.rectMode == 1 || e.rectMode == 3) {
        const double w = static_cast<double>(right - s[0]);
        const double h = static_cast<double>(bottom - s[1]);
        e.rect[0] = static_cast<float>(e.rect[0] * w + s[0]);
        e.rect[1] = static_cast<float>(e.rect[1] * h + s[1]);
        e.rect[2] = static_cast<float>(e.rect[2] * w + s[0]);
        e.rect[3] = static_cast<float>(e.rect[3] * h + s[1]);
    }
    if (e.rectMode == 2 || e.rectMode == 3) {
        // Modes 2 and 3 take the first two values as width and height and centre them; for mode 3
        // they were scaled just above. A 320 by 240 frame on 640 by 480 spans 160 to 480 and 120
        // to 360. The copies are needed because rect[0] and rect[1] are overwritten first.
        const float w0 = e.rect[0];
        const float h0 = e.rect[1];
        e.rect[0] = (s[0] + right - w0) / 2.0f;
        e.rect[2] = (right + w0 + s[0]) / 2.0f;
        e.rect[1] = (s[1] + bottom - h0) / 2.0f;
        e.rect[3] = (s[1] + bottom + h0) / 2.0f;
    }
    e.rectMode = 0;
    return true;
}

// One coordinate that is not finite drops the whole mesh, while meshes already in the list stay.
void Append(std::vector<Mesh>& out, Mesh&& mesh) {
    if (std::all_of(mesh.positions.begin(), mesh.positions.end(), FiniteValue))
        out.push_back(std::move(mesh));
}

void PutPoint(Mesh& m, float x, float y) {
    m.positions.insert(m.positions.end(), {x, y, 0.0f});
}

} // namespace

// False means that the frame has finished or its values cannot be used. True does not promise new
// output: during the delay, or while the screen has no usable area, the function returns before
// publishing.
bool RenderManagerNode::StepFrameEnvelope(Envelope& e, float dt, const float (&s)[4]) {
    if (!std::all_of(std::begin(e.rect), std::end(e.rect), FiniteValue))
        return false;
    const bool laidOut = LayOutFrame(e, s);
    // Scaling finite values can still overflow, so the rectangle is tested again after it has been
    // placed.
    if (laidOut && !std::all_of(std::begin(e.rect), std::end(e.rect), FiniteValue))
        return false;
    float fraction = 1.0f;
    // The countdown takes precedence over the delay. With total 4 and elapsed 1 the fraction is 1
    // - 1 / 4 = 0.75, and the frame ends when elapsed reaches 4. A total of 0 ends it here, before
    // the division.
    if (e.countdown) {
        e.elapsed = GrowElapsed(e.elapsed, dt);
        if (!FiniteValue(e.total) || e.elapsed >= e.total)
            return false;
        fraction = 1.0f - e.elapsed / e.total;
    } else if (e.delayed) {
        e.elapsed = GrowElapsed(e.elapsed, dt);
        if (!FiniteValue(e.delay) || !FiniteValue(e.duration))
            return false;
        if (e.delay > e.elapsed)
            return true;
        // With delay 2 and duration 4, elapsed 3 gives (3 - 2) / 4 = 0.25.
        if (e.delay + e.duration > e.elapsed) {
            fraction = (e.elapsed - e.delay) / e.duration;
        } else {
            // The run-in is over: the fraction stays 1 and later steps take the plain branch
            // below.
            e.delayed = 0;
            e.elapsed = 0.0f;
        }
    } else {
        e.elapsed = 0.0f;
    }
    // Time has already moved on at this point, so a missing screen area delays the picture but not
    // the timing; the layout is tried again on the next step.
    if (!laidOut)
        return true;
    if (!FiniteValue(fraction))
        return false;
    if (e.useExtra && !std::all_of(std::begin(e.extraValues), std::end(e.extraValues), FiniteValue))
        return false;
    e.outHasExtra = e.useExtra;
    if (e.useExtra)
        std::copy(std::begin(e.extraValues), std::end(e.extraValues), std::begin(e.outExtra));
    e.changed = 1;
    e.outColour = e.colour;
    e.outFraction = 0.0f;
    std::copy(std::begin(e.rect), std::end(e.rect), std::begin(e.outRect));
    e.outRectFraction = fraction;
    e.outColour2 = e.colour2;
    e.outValid = 1;
    return true;
}

void RenderManagerNode::BuildEnvelopeGeometry(const Envelope& e, const float (&s)[4], std::vector<ScreenMesh>& out) {
    out.clear();
    if (!e.changed)
        return;
    if (e.mode == 1 || e.mode == 2) {
        Mesh quad;
        PutPoint(quad, s[0], s[1]);
        PutPoint(quad, s[0] + s[2], s[1]);
        PutPoint(quad, s[0] + s[2], s[1] + s[3]);
        PutPoint(quad, s[0], s[1] + s[3]);
        quad.indices = {0, 1, 2, 0, 2, 3};
        quad.colour = e.outColour;
        // The flag sets the fade's blending apart from that of the mode 1 colour, which uses the
        // same quad.
        quad.alternateBlend = e.mode == 2;
        Append(out, std::move(quad));
    } else if (e.mode == 3) {
        constexpr float QuarterTurn = 1.5707964f;
        const float cx = s[0] + s[2] / 2.0f;
        const float cy = s[1] + s[3] / 2.0f;
        // Half the screen's diagonal, so a circle of this radius around the centre encloses the
        // screen: 640 by 480 gives 800 / 2 = 400.
        const float g = std::sqrt(s[2] * s[2] + s[3] * s[3]) / 2.0f;
        const auto cosine = [](float t) { return Engine::Math::FastSin(t + QuarterTurn); };
        Mesh iris;
        iris.positions.reserve(32 * 3);
        iris.indices.reserve(48);
        // Eight squares of side g stand on the circle, 45 degrees apart, and each turns about its
        // corner on the circle. At fraction 0 they lie outside it and the iris is open. At
        // fraction 1 they have turned a quarter: for a = 0 the corner is (cx + g, cy), v is about
        // (-g, 0), and the fourth point lands on the centre.
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * 0.7853982f;
            const float l = a - e.outFraction * QuarterTurn;
            const float px = cx + g * cosine(a);
            const float py = cy + g * Engine::Math::FastSin(a);
            const float ux = g * cosine(l);
            const float uy = g * Engine::Math::FastSin(l);
            const float vx = g * Engine::Math::FastSin(l);
            const float vy = -g * cosine(l);
            PutPoint(iris, px, py);
            PutPoint(iris, px + ux, py + uy);
            PutPoint(iris, px + ux + vx, py + uy + vy);
            PutPoint(iris, px + vx, py + vy);
            const auto k = static_cast<std::uint16_t>(4 * i);
            iris.indices.insert(iris.indices.end(), {k, static_cast<std::uint16_t>(k + 1), static_cast<std::uint16_t>(k + 2),
                                                     static_cast<std::uint16_t>(k + 2), static_cast<std::uint16_t>(k + 3), k});
        }
        iris.colour = e.outColour;
        Append(out, std::move(iris));
    } else if (e.mode == 4 && e.outValid) {
        BuildFrameGeometry(s, e, out);
    }
}

void RenderManagerNode::BuildFrameGeometry(const float (&s)[4], const Envelope& e, std::vector<ScreenMesh>& out) {
    float a = e.outRect[0];
    float b = e.outRect[1];
    float c = e.outRect[2];
    float d = e.outRect[3];
    const float f = e.outRectFraction;
    const float right = s[0] + s[2];
    const float bottom = s[1] + s[3];
    // The opening grows from the full screen at fraction 0 to the given rectangle at 1. On a
    // screen 640 wide, sides at 160 and 480 stand at 80 and 560 for fraction 0.5.
    if (f != 1.0f) {
        a = (a - s[0]) * f + s[0];
        b = (b - s[1]) * f + s[1];
        c = (c - right) * f + right;
        d = (d - bottom) * f + bottom;
    }
    Mesh bars;
    // Points 0 to 3 are the screen's corners, 4 to 7 the opening's, and 8 to 11 the opening's
    // sides carried to the top and bottom edges.
    const float points[12][2] = {{s[0], s[1]}, {right, s[1]}, {right, bottom}, {s[0], bottom}, {a, b}, {c, b},
                                 {c, d},       {a, d},        {a, s[1]},      {c, s[1]},      {c, bottom}, {a, bottom}};
    for (const auto& p : points)
        PutPoint(bars, p[0], p[1]);
    // Two triangles each for the left strip, the bar above the opening, the right strip and the
    // bar below. The side strips run the full height, so the bars do not overlap at the corners.
    bars.indices = {0, 8, 11, 11, 3, 0, 8, 9, 5, 5, 4, 8, 9, 1, 2, 2, 10, 9, 7, 6, 10, 10, 11, 7};
    bars.colour = e.outColour;
    Append(out, std::move(bars));
    if (!e.outHasExtra)
        return;
    // The first two values inset the brackets from the opening, the next two are the arm lengths
    // along x and y, and the last is the thickness.
    const float* p = e.outExtra;
    const float u = a + p[0];
    const float v = b + p[1];
    const float cr = c - p[0];
    const float dr = d - p[1];
    Mesh brackets;
    brackets.positions.reserve(24 * 3);
    brackets.indices.reserve(48);
    // Each corner: its point, along x, the inner bend and back along y; the last two its directions.
    const float corners[4][4] = {{u, v, 1, 1}, {cr, v, -1, 1}, {cr, dr, -1, -1}, {u, dr, 1, -1}};
    for (int n = 0; n < 4; ++n) {
        const float x = corners[n][0];
        const float y = corners[n][1];
        const float sx = corners[n][2];
        const float sy = corners[n][3];
        PutPoint(brackets, x, y);
        PutPoint(brackets, x + sx * p[2], y);
        PutPoint(brackets, x + sx * p[2], y + sy * p[4]);
        PutPoint(brackets, x + sx * p[4], y + sy * p[4]);
        PutPoint(brackets, x + sx * p[4], y + sy * p[3]);
        PutPoint(brackets, x, y + sy * p[3]);
        const auto k = static_cast<std::uint16_t>(6 * n);
        // Six points make two arms that meet on the line from point 0 to point 3: the first two
        // triangles are the arm along x, the last two the arm along y.
        for (int i : {0, 1, 3, 1, 2, 3, 0, 3, 5, 3, 4, 5})
            brackets.indices.push_back(static_cast<std::uint16_t>(k + i));
    }
    brackets.colour = e.outColour2;
    Append(out, std::move(brackets));
}

} // namespace vur::ziz
