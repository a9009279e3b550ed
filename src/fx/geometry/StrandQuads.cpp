/*
 * Turns strands into two quad lists: ribbons that face the camera and optional square caps. Build
 * is the entry point: it has BuildStrands refresh the strands, reserves both lists and lets
 * BuildQuads fill them. BuildQuads brings the camera into the effect's space and passes each
 * strand to AddStrandQuad, which adds that strand's cap through AddCapQuad unless a single cap is
 * chosen. Strands, triangle frame and lists are all shared through the controller's state.
 */
#include "core/math/Noise.h"
#include "fx/Colors.h"
#include "fx/EffectGeometry.h"
#include "fx/geometry/Strands.h"
#include "fx/particles/DrawInterface.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Engine::FX::EffectGeometry {
namespace {

using Math::Vec3;

bool Option(const StrandParameters& p, StrandOption option) {
    return p.optionFlags[option] != 0;
}

bool AppendTo(QuadList& list, const Vec3 (&corners)[4], const std::uint32_t (&colours)[4]) {
    return AppendQuad(corners, colours, list.positions, list.uvs, list.indices, list.colours);
}

// An additive colour keeps its alpha times a and halves its colour bytes.
std::uint32_t HalvedAdditive(std::uint32_t c, float a) {
    const auto alpha = static_cast<std::uint32_t>(static_cast<float>(c >> 24) * a) & 0xFFu;
    // The mask removes the bit that the shift carries into the next byte. With a = 0.5, 0x80FF4020
    // becomes 0x407F2010.
    return ((c >> 1) & 0x007F7F7Fu) | (alpha << 24);
}

// The strand quads reserved for n strands, and the cap quads.
std::size_t CapCount(const StrandParameters& p, std::size_t strands) {
    if (!Option(p, Caps))
        return 0;
    // This must match the number of AddCapQuad calls in a pass, because the cap list is reserved
    // from it.
    return Option(p, SingleCap) ? 1 : strands;
}

} // namespace

void AddCapQuad(StrandParameters& p, const Vec3& viewVector, const Vec3& axis1, const Vec3& axis2,
                float noise, const Vec3& start) {
    // This is half the side of the square, as the corners lie one s to either side of the start.
    const float s = p.shape[1] + (Option(p, CapWithoutWidthNoise) ? 0.0f : noise);
    const Vec3 x = (axis1 * s);
    const Vec3 y = (axis2 * s);
    const Vec3 corners[4] = {((start - x) - y), ((start + x) - y), ((start - x) + y), ((start + x) + y)};
    std::uint32_t colour = ScaleColor(p.colours[2], p.baseAlpha);
    if (Option(p, CapFacesView))
        colour = ScaleColor(colour, Math::Dot(Math::Normalize3(viewVector), p.strands.frame.normal));
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    AppendTo(p.strands.capQuads, corners, colours);
}

void AddStrandQuad(StrandParameters& p, const Strand& strand, const Vec3& view, const Vec3& axis1,
                   const Vec3& axis2, float time) {
    const Vec3& start = strand.start;
    const Vec3& d = strand.direction;
    const Vec3 end = (start + (d * strand.reach));
    float a = p.baseAlpha;
    if (const float b = p.noise[6]; b != 0.0f) {
        const float f = p.noise[7] * (Option(p, AnimatedAlpha) ? time : 1.0f);
        a += b * Math::Noise2D(f * start.x, f * start.y);
    }
    if (Option(p, ViewFade)) {
        const float c = Math::Dot(d, Math::Normalize3((view - start)));
        if (Option(p, AdditiveColour)) {
            // For a unit direction the fade starts at c = 0.5 on either side and leaves a quarter
            // of the alpha at c = 1.
            if (c * c > 0.25f)
                a *= 1.0f - (c * c - 0.25f);
        } else if (c > 0.998f) {
            // Only a nearly end-on strand fades here: c = 0.999 halves the alpha and c = 1 brings
            // it to about 0.
            a *= 1.0f - (c - 0.998f) * 499.99997f;
        }
    }
    // Noise can push alpha outside 0 to 1. HalvedAdditive keeps only eight bits, so an unclamped
    // 1.1 on alpha 255 would wrap from 280 to 24.
    a = std::clamp(a, 0.0f, 1.0f);
    float m = 0.0f;
    if (const float amplitude = p.shape[2]; amplitude != 0.0f) {
        const float g = p.widthNoiseFrequency * (Option(p, AnimatedWidth) ? time : 1.0f);
        m = amplitude * Math::Noise2D(g * start.x, g * start.y);
    }
    const float h = p.shape[1] + m;
    // The side vector is perpendicular to both the strand and the ray to the camera, which turns
    // the ribbon's face to the viewer. Each end uses its own ray, and h is half the width.
    const Vec3 s0 = (Math::Normalize3(Math::Cross((view - start), d)) * h);
    const Vec3 s1 = (Math::Normalize3(Math::Cross((view - end), d)) * h);
    const Vec3 corners[4] = {(start - s0), (start + s0), (end - s1), (end + s1)};
    const bool additive = Option(p, AdditiveColour);
    const std::uint32_t first = additive ? HalvedAdditive(p.colours[0], a) : ScaleColor(p.colours[0], a);
    const std::uint32_t last = additive ? HalvedAdditive(p.colours[1], a) : ScaleColor(p.colours[1], a);
    const std::uint32_t colours[4] = {first, first, last, last};
    AppendTo(p.strands.strandQuads, corners, colours);
    // The cap gets the same width noise m as its strand, so the two sizes vary together.
    if (Option(p, Caps) && !Option(p, SingleCap))
        AddCapQuad(p, (view - start), axis1, axis2, m, start);
}

void BuildQuads(const vur::ziz::GameObject& object, StrandParameters& p, const World::TransformValue& camera,
                float time, const vur::ziz::GameObject* second) {
    vur::ziz::NodeGeometry::Clear(p.strands.strandQuads);
    vur::ziz::NodeGeometry::Clear(p.strands.capQuads);
    const World::TransformValue identity = World::TransformValue::Identity();
    const World::TransformValue& base =
        Option(p, FollowObject) ? (second ? second : &object)->worldTransform : identity;
    const Frame view = RelativeFrame(base, base.flags.hasScale != 0, &camera, camera.flags.hasScale != 0);
    // Both lists were emptied above, so a frame that is not valid leaves nothing to draw.
    if (!view.valid)
        return;
    const bool viewAxes = Option(p, Caps) && Option(p, CapOnViewAxes);
    const Vec3 axis1 = viewAxes ? view.axisX : p.strands.frame.edge1;
    const Vec3 axis2 = viewAxes ? view.axisY : p.strands.frame.edge2;
    for (const Strand& strand : p.strands.strands)
        AddStrandQuad(p, strand, view.position, axis1, axis2, time);
    // The single cap sits at the origin of the effect's space without width noise, so the camera
    // position itself serves as its view vector.
    if (Option(p, Caps) && Option(p, SingleCap))
        AddCapQuad(p, view.position, axis1, axis2, 0.0f, Vec3{});
}

bool Build(const vur::ziz::GameObject& object, StrandParameters& p, std::span<const Vec3> shape,
           const StrandSkin* skin, const World::TransformValue& camera, const vur::ziz::GameObject* second) {
    QuadList& strandQuads = p.strands.strandQuads;
    QuadList& capQuads = p.strands.capQuads;
    // Clearing the indices before the first return keeps a failed build from showing the previous
    // quads.
    strandQuads.indices.clear();
    capQuads.indices.clear();
    if (p.shape[0] <= 1e-4f)
        return false;
    if (!BuildStrands(object, p, shape, skin, p.effectTime, second))
        return false;
    const std::size_t n = std::min(p.strands.strands.size(), MaxStrands);
    const std::size_t caps = CapCount(p, n);
    // A quad takes four vertices and six indices, so 100 strands reserve 400 and 600.
    strandQuads.Reserve(4 * n, 6 * n);
    capQuads.Reserve(4 * caps, 6 * caps);
    strandQuads.flag = 0;
    capQuads.flag = 0;
    BuildQuads(object, p, camera, p.effectTime, second);
    // Reached only after strands were built, so a disc that failed stays marked for rebuilding.
    p.strands.discRebuild = 0;
    return !strandQuads.indices.empty() || !capQuads.indices.empty();
}

} // namespace Engine::FX::EffectGeometry
