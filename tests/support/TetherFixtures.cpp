/*
 * Builds test data for two modifier kinds, 18 and 49, either as section bytes or as live modifiers
 * on an object. AddTether joins the two routes: it serialises the section for the current game,
 * runs the engine's own reader over the bytes and re-binds the result. AddEllipsoid skips the
 * bytes and writes the payload's values directly. A refused payload or section throws logic_error.
 */
#include "support/TetherFixtures.h"

#include "core/AppState.h"
#include "support/ByteWriter.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/payloads/Payloads.h"

#include <algorithm>
#include <stdexcept>

namespace Karnwick::Testing {

namespace C = Engine::World::Components;

namespace {
void Vec(ByteWriter& out, const Vec3& v) {
    out.F32(v.x).F32(v.y).F32(v.z);
}
} // namespace

std::vector<std::uint8_t> TetherSectionBytes(const TetherSection& s, bool full, int game) {
    ByteWriter out;
    if (full)
        out.U32(0);
    out.U32(s.version);
    // Version 0 ends here, whatever else the section holds: 8 bytes with the leading word, 4
    // without.
    if (s.version == 0)
        return out.Take();
    if (s.version > 2)
        out.U32(s.flags);
    out.U32(s.iterations).U32(s.linkPasses);
    // An override changes only the number written; the loops below still follow the real records,
    // so the two can disagree.
    out.U32(s.pointCount.value_or(static_cast<std::uint32_t>(s.points.size())));
    out.U32(s.linkCount.value_or(static_cast<std::uint32_t>(s.links.size())));
    out.U32(static_cast<std::uint32_t>(s.planes.size()));
    Vec(out, s.gravity);
    out.F32(s.stepSmoothing);
    Vec(out, s.windScale);
    Vec(out, s.forceHigh);
    for (float f : s.noise)
        out.F32(f);
    if (s.version >= 2)
        out.F32(s.contact[0]).F32(s.contact[1]);
    if (s.version >= 5)
        for (int i = 0; i < 6; ++i)
            out.U32(0x41000000u + i); // not read
    if (s.version >= 6)
        out.U32(s.anchorSlot).U32(s.anchorKey).F32(s.follow[0]).F32(s.follow[1]);
    // These fields exist for game 2 alone; for other games a version 9 section goes straight from
    // the follow pair to the points.
    if (game == 2) {
        if (s.version >= 7)
            out.U32(static_cast<std::uint32_t>(s.colliders.size()));
        if (s.version >= 8)
            out.F32(s.followSpeed[0]).F32(s.followSpeed[1]);
        if (s.version >= 9)
            out.F32(s.followSmoothing);
    }
    for (const TetherPointRecord& p : s.points) {
        out.U32(p.flags).U32(p.index).F32(p.u).F32(p.v);
        // Flags 2 or 3 have bit 1 set and add this word from version 4 on, making the record 20
        // bytes instead of 16; an unset partner is written as 0.
        if (s.version >= 4 && (p.flags & 2u))
            out.U32(p.partner.value_or(0));
    }
    for (const TetherLinkRecord& l : s.links)
        out.U32(l.first).U32(l.second).F32(l.rest);
    for (const auto& plane : s.planes)
        for (float f : plane)
            out.F32(f);
    // Must match the condition that wrote the collider count above, or the count and the slots
    // would part.
    if (game == 2 && s.version >= 7)
        for (std::uint32_t slot : s.colliders)
            out.U32(slot);
    return out.Take();
}

std::vector<std::uint8_t> EllipsoidSectionBytes(const Vec3& radii, const Vec3& centre) {
    ByteWriter out;
    out.U32(0);
    Vec(out, radii);
    Vec(out, centre);
    return out.Take();
}

void GiveBones(vur::ziz::GameObject& object, const std::vector<Vec3>& positions) {
    // The count and the list are kept in step, and assign discards earlier bones.
    object.childTransformCount = static_cast<std::uint32_t>(positions.size());
    object.childTransforms.assign(positions.size(), Engine::World::TransformValue::Identity());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        object.childTransforms[i].matrix.SetTranslation(positions[i]);
        object.childTransforms[i].flags.hasTranslation = 1;
    }
}

C::Tether& AddTether(vur::ziz::GameObject& owner, const TetherSection& section) {
    C::Modifier* m = C::NewModifier();
    // In the owner's list before the checks below, so a refused payload or section leaves the
    // modifier with its owner.
    owner.modifiers.push_back(m);
    m->kind = 18;
    m->owner = &owner;
    if (!C::CreatePayload(&owner, m))
        throw std::logic_error("tether payload refused");
    auto* tether = C::PayloadAs<C::Tether>(*m);
    const std::vector<std::uint8_t> bytes = TetherSectionBytes(section, true, Engine::Core::CurrentGame());
    const std::uint8_t* at = bytes.data();
    std::uint32_t key = 0;
    if (!C::ReadTetherSection(*tether, at, bytes.data() + bytes.size(), key, false))
        throw std::logic_error("tether section refused");
    C::RebindTether(*tether, *m);
    return *tether;
}

void AddEllipsoid(vur::ziz::GameObject& carrier, const Vec3& radii, const Vec3& centre) {
    C::Modifier* m = C::NewModifier();
    carrier.modifiers.push_back(m);
    m->kind = 49;
    m->owner = &carrier;
    if (!C::CreatePayload(&carrier, m))
        throw std::logic_error("ellipsoid payload refused");
    auto* e = C::PayloadAs<C::EllipsoidCollider>(*m);
    // Radii first, then centre, the order EllipsoidSectionBytes uses.
    const float values[6] = {radii.x, radii.y, radii.z, centre.x, centre.y, centre.z};
    std::copy(values, values + 6, e->values);
}

} // namespace Karnwick::Testing
