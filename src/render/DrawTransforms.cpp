/*
 * Works out where objects are drawn, starting from interpolated or owner-composed transforms and
 * letting kind 5 and kind 7 modifiers turn them towards the camera. An object that follows others
 * is resolved from the top of its owner chain downwards, each link being oriented before the next
 * is composed on it. Bone objects are instead composed on the transform their owner is drawn with
 * and handed to a callback. Orientation steps work on a copy, so a degenerate case leaves the last
 * good transform in place.
 */
#include "render/DrawTransforms.h"

#include "animation/objects/Skinning.h"
#include "core/AppState.h"
#include "render/VisualState.h"
#include "world/components/framework/Modifier.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewFrustum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace Engine::Render::VisualState {

namespace {

using Math::Vec3;
using vur::ziz::GameObject;
using World::Components::Modifier;
using World::Components::ObjectLink;

constexpr int Caldreth = 2;
constexpr std::uint32_t FirstPass = 0x1000000;
constexpr std::uint32_t FirstPassOwnerRelative = 0x8000000;
constexpr std::uint32_t NeverApplies = 0x2000000;
// Covers the three flags above and 0x4000000. A kind 5 modifier with any of these bits stays out
// of the second pass, so none is applied in both passes.
constexpr std::uint32_t KeepsOutOfSecondPass = 0x0F000000;
// The longest owner chain composed; a longer one is cut there.
constexpr std::size_t OwnerChainLimit = 64;

bool FiniteTransform(const World::TransformValue& value) {
    for (const auto& row : value.matrix.m)
        for (float x : row)
            if (!std::isfinite(x))
                return false;
    return true;
}

// NaN fails the first comparison, so this one test refuses zero, NaN and infinity before a
// division or a square root.
bool FiniteSquare(double squared) {
    return squared > 0.0 && std::isfinite(squared);
}

Vec3 Scaled(const Vec3& v, double s) {
    return {static_cast<float>(v.x * s), static_cast<float>(v.y * s), static_cast<float>(v.z * s)};
}

// Each product is widened before it is multiplied: 1e20 squared overflows a float but not a
// double.
double SquaredLength(const Vec3& v) {
    return static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z;
}

// Kind 5 or kind 7 among the object's modifiers, on an object with flag 0x2000.
bool HasViewModifiers(const GameObject& object) {
    if (!(object.flagWord & vur::ziz::ObjectFlags::Behaviour))
        return false;
    for (const Modifier* m : object.modifiers)
        if (m && (m->kind == 5 || m->kind == 7))
            return true;
    return false;
}

// The axial billboard: row 2 stays, row 0 turns square to it and to the view direction.
bool Billboard(World::TransformValue& r, const DrawCamera& camera) {
    const Vec3 axis = r.matrix.Axis(2);
    const Vec3 v = r.matrix.Translation() - camera.transform.matrix.Translation();
    // With row 2 at (0, 0, 1) and the object 10 units along y from the camera, the cross product
    // is (10, 0, 0). Row 0 becomes (1, 0, 0) and row 1 (0, 1, 0), pointing away from the camera.
    // Looking straight along the axis gives a zero length and no change.
    const Vec3 n = Math::Cross(v, axis);
    const double length = std::sqrt(SquaredLength(n));
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    const Vec3 row0 = Scaled(n, 1.0 / length);
    r.matrix.SetAxis(0, row0);
    r.matrix.SetAxis(1, Math::Cross(axis, row0));
    r.flags.hasRotation = 1;
    return true;
}

// The object a mode-1 or mode-2 link orients by; null when there is none or the index is past its list.
const GameObject* LinkTarget(const GameObject& object, const Modifier& modifier, const ObjectLink& link) {
    const GameObject* target = nullptr;
    if (link.linkId == -1) {
        target = link.linked ? link.linked : static_cast<const GameObject*>(modifier.resourceSlot);
    } else {
        // As unsigned, any negative id other than -1 becomes a huge index (-2 gives 4294967294)
        // and fails the range checks below.
        const auto index = static_cast<std::uint32_t>(link.linkId);
        if (modifier.context) {
            // A context that is no longer live ends the search; the object's own links are used
            // only when there is no context at all.
            if (!World::Objects::LivePointer(modifier.context))
                return nullptr;
            const auto& children = modifier.context->animation.partList.parts;
            target = index < children.size() ? children[index] : nullptr;
        } else {
            const auto& links = object.resourceSlots.objects;
            target = index < std::size(links) ? links[index] : nullptr;
        }
    }
    return World::Objects::LivePointer(target);
}

// An owner's draw-bones byte: its bone objects of a single bone are drawn too.
bool OwnerDrawsBones(const GameObject& owner) {
    return owner.bytes.drawBones != 0;
}

} // namespace

// Orients r by the link's mode: 0 fixes it in front of the camera, 1 sets it on the outline of a
// sphere round the target, 2 points it away from the target. On false r may already be partly
// changed, since mode 1 writes position and scale before the last checks, so callers must pass a
// copy.
bool ApplyLinkOrientation(World::TransformValue& r, const GameObject& object, const Modifier& modifier,
                          const DrawCamera& camera, const World::TransformValue* parentTransform) {
    const ObjectLink* link = World::Components::PayloadAs<ObjectLink>(modifier);
    if (!link)
        return false;
    const float d = std::bit_cast<float>(link->value);
    const std::uint32_t mode = link->mode & 0xFF;
    if (!std::isfinite(d) || mode > 2)
        return false;
    const Math::Transform::Value& cam = camera.transform.matrix;
    if (mode == 0) {
        const float* box = object.bounds.working;
        const float extentX = box[3] - box[0];
        const float extentZ = box[5] - box[2];
        // Both extents are divisors below, so a flat box cannot be scaled to the view.
        if (extentX == 0.0f || extentZ == 0.0f)
            return false;
        r.matrix.SetTranslation(cam.Translation() + cam.Axis(2) * d);
        r.matrix.SetAxis(0, cam.Axis(0));
        r.matrix.SetAxis(1, -cam.Axis(2));
        r.matrix.SetAxis(2, -cam.Axis(1));
        // Column 3 holds the scale of each row. The box becomes d * camera.extentX wide, so it
        // grows with its distance: with d 10, a camera extent of 1 and a box 20 wide, the scale is
        // 0.5.
        r.matrix.m[0][3] = d * camera.extentX / extentX;
        r.matrix.m[1][3] = 1.0f;
        r.matrix.m[2][3] = -(d * camera.extentY) / extentZ;
        r.flags = {1, 1, 1};
        return true;
    }
    const GameObject* target = LinkTarget(object, modifier, *link);
    if (!target)
        return false;
    // An object that is its own target is measured from r, which carries the changes of earlier
    // modifiers. In mode 2 this gives a zero axis and so no change.
    const World::TransformValue g = target == &object ? r : InterpolatedTransform(*target);
    const Vec3 at = g.matrix.Translation();
    Vec3 axis;
    if (mode == 1) {
        const Vec3 v = cam.Translation() - at;
        const double distance = SquaredLength(v);
        if (!FiniteSquare(distance))
            return false;
        // The circle where sight lines from the camera touch a sphere of radius d. With d 3 and
        // the camera 5 away, the factor is 9 / 25, the centre lies 1.8 towards the camera, the
        // squared radius is 9 - 3.24 = 5.76, the radius 2.4 and the scale 0.024. A camera inside
        // the sphere makes the squared radius negative and is refused.
        const double dd = static_cast<double>(d) * d;
        const Vec3 centre = at + Scaled(v, dd / distance);
        const double radius2 = dd - SquaredLength(centre - at);
        if (!(radius2 >= 0.0) || !std::isfinite(radius2))
            return false;
        r.matrix.SetTranslation(centre);
        const auto scale = static_cast<float>(std::sqrt(radius2) / 100.0);
        r.matrix.m[0][3] = scale;
        r.matrix.m[1][3] = 1.0f;
        r.matrix.m[2][3] = scale;
        r.flags.hasTranslation = 1;
        r.flags.hasScale = 1;
        axis = -v;
    } else {
        axis = r.matrix.Translation() - at;
    }
    const double axisLength = SquaredLength(axis);
    if (!FiniteSquare(axisLength))
        return false;
    axis = Scaled(axis, 1.0 / std::sqrt(axisLength));
    // Fails when the camera's row 0 runs along the axis, as no normal is defined then. Otherwise
    // axis and normal are unit length and at right angles, so their cross product needs no
    // scaling.
    const Vec3 n = Math::Cross(cam.Axis(0), axis);
    const double nLength = SquaredLength(n);
    if (!FiniteSquare(nLength))
        return false;
    const Vec3 normal = Scaled(n, 1.0 / std::sqrt(nLength));
    r.matrix.SetAxis(0, Math::Cross(axis, normal));
    r.matrix.SetAxis(1, axis);
    r.matrix.SetAxis(2, normal);
    // Moves the object onto its attach parent only after the axis has been taken from its former
    // position. The caller's parent transform is preferred, so that the object meets the parent
    // where it is drawn.
    if (mode == 2 && Core::App().gameIndex == Caldreth && object.extraLinks &&
        (object.flagWord & vur::ziz::ObjectFlags::Attached) &&
        World::Objects::LivePointer(object.attachParent)) {
        r.matrix.SetTranslation(parentTransform
                                    ? parentTransform->matrix.Translation()
                                    : InterpolatedTransform(*object.attachParent).matrix.Translation());
        r.flags.hasTranslation = 1;
    }
    r.flags.hasRotation = 1;
    return true;
}

// Runs the modifiers in list order, flagged ones in the first pass and plain kind 5 ones in the
// second, each building on the result of those before it. ownerRelative says that t was derived
// from an owner, which admits the modifiers flagged for that case; parentTransform is only handed
// on to the links.
World::TransformValue ApplyViewOrientation(const GameObject& object, const DrawCamera& camera,
                                           const World::TransformValue& t, bool ownerRelative,
                                           const World::TransformValue* parentTransform,
                                           bool screenAlignedOnly) {
    if (!HasViewModifiers(object))
        return t;
    const int game = Core::App().gameIndex;
    World::TransformValue r = t;
    for (int pass = 0; pass < 2; ++pass) {
        // Outside the first game, a listed object that is not owner-relative gets the second pass
        // only.
        if (pass == 0 && !ownerRelative && object.state.listed && game != 0)
            continue;
        for (const Modifier* m : object.modifiers) {
            if (!m || (m->flags & NeverApplies))
                continue;
            const bool takesPart =
                pass == 0 ? (m->flags & FirstPass) || (ownerRelative && (m->flags & FirstPassOwnerRelative))
                          : m->kind == 5 && !(m->flags & KeepsOutOfSecondPass);
            if (!takesPart)
                continue;
            const ObjectLink* link = m->kind == 7 ? World::Components::PayloadAs<ObjectLink>(*m) : nullptr;
            // Leaves kind 5 and, in game 2, links of mode 2.
            if (screenAlignedOnly &&
                !(m->kind == 5 || (game == Caldreth && link && (link->mode & 0xFF) == 2)))
                continue;
            // Kept only when the step succeeds and every number is finite, so a failed modifier
            // neither spoils r nor stops the ones after it.
            World::TransformValue candidate = r;
            bool changed = false;
            if (m->kind == 5)
                changed = Billboard(candidate, camera);
            else if (link)
                changed = ApplyLinkOrientation(candidate, object, *m, camera, parentTransform);
            if (changed && FiniteTransform(candidate))
                r = candidate;
        }
    }
    return r;
}

// Collects the owners upwards, with chain[0] the direct one, then composes back down to the
// object. Only the object itself is rebased on its interpolated state.
World::TransformValue WorldTransform(const GameObject& object, const DrawCamera& camera) {
    if (object.follow.token == 0)
        return ApplyViewOrientation(object, camera, InterpolatedTransform(object), false, nullptr, false);
    std::array<const GameObject*, OwnerChainLimit> chain{};
    std::size_t length = 0;
    const GameObject* current = &object;
    while (current->follow.token != 0 && length < chain.size()) {
        const GameObject* owner = World::Objects::LiveFromToken(current->follow.token);
        // Ends the chain at a dead owner or at one already met, so owners that follow each other
        // in a ring cannot loop.
        if (!owner || owner == &object ||
            std::find(chain.begin(), chain.begin() + length, owner) != chain.begin() + length)
            break;
        chain[length++] = owner;
        current = owner;
    }
    // The object names an owner that cannot be used; its own transform is taken but still treated
    // as owner-relative.
    if (length == 0)
        return ApplyViewOrientation(object, camera, InterpolatedTransform(object), true, nullptr, false);
    const GameObject* top = chain[length - 1];
    // A token left on the top owner means the chain was cut there, so it too counts as
    // owner-relative.
    World::TransformValue r =
        ApplyViewOrientation(*top, camera, top->worldTransform, top->follow.token != 0, nullptr, false);
    // With two owners, the first round composes chain[0] on chain[1] and the second the object on
    // chain[0].
    for (std::size_t i = length; i-- > 0;) {
        const GameObject* s = chain[i];
        const GameObject* c = i > 0 ? chain[i - 1] : &object;
        World::TransformValue t = c->ComposeTransformWith(s, r);
        if (c == &object)
            t = RebaseOnInterpolated(object, t);
        const World::TransformValue ownerR = r;
        // The owner's transform is passed only if the object is also attached to that owner;
        // otherwise a link that needs the parent looks up its interpolated transform.
        r = ApplyViewOrientation(*c, camera, t, true, c->attachParent == s ? &ownerR : nullptr, false);
    }
    return r;
}

// Finishes a transform the caller has already composed. Without an owner only the view orientation
// is applied; an object with more than one bone keeps t as it is when it has an owner.
World::TransformValue DrawTransform(const GameObject& object, const DrawCamera& camera,
                                    const World::TransformValue& t, const GameObject* owner,
                                    const World::TransformValue* ownerTransform) {
    if (!owner)
        return ApplyViewOrientation(object, camera, t, false, nullptr, false);
    if (BoneCount(object) > 1)
        return t;
    const GameObject* parent = object.attachParent;
    bool screenAligned = false;
    if ((object.flagWord & vur::ziz::ObjectFlags::Attached) && !object.state.ownTransform && parent) {
        // Only children present in both lists count. The parent is merely compared here, not read,
        // so its live check can wait until below.
        const std::size_t n = std::min(owner->childTransforms.size(), owner->childObjects.size());
        screenAligned = parent == owner ||
                        std::find(owner->childObjects.begin(), owner->childObjects.begin() + n, parent) !=
                            owner->childObjects.begin() + n;
    }
    // Declared outside the block because given points to it until the final call.
    World::TransformValue parentTransform;
    const World::TransformValue* given = nullptr;
    if (World::Objects::LivePointer(parent) && ownerTransform) {
        parentTransform =
            parent == owner
                ? *ownerTransform
                : RebaseOnInterpolated(*parent, parent->ComposeTransformWith(owner, *ownerTransform));
        given = &parentTransform;
    }
    return ApplyViewOrientation(object, camera, t, true, given, screenAligned);
}

// Keeps only the position and scale of t; its rotation is replaced by one that looks from the
// camera towards it.
World::TransformValue FaceCameraPosition(const DrawCamera& camera, const World::TransformValue& t) {
    World::TransformValue out = World::TransformValue::Identity();
    const Vec3 up = -camera.transform.matrix.Axis(1);
    Math::Transform::LookAlong(out.matrix, t.matrix.Translation() - camera.transform.matrix.Translation(),
                               &up);
    // A quarter turn about row 0: row 1 takes the old row 2, and row 2 the old row 1 negated,
    // which keeps the handedness. Row 1 is saved first because it is overwritten before it is
    // needed.
    const Vec3 row1 = out.matrix.Axis(1);
    out.matrix.SetAxis(1, out.matrix.Axis(2));
    out.matrix.SetAxis(2, -row1);
    out.matrix.SetTranslation(t.matrix.Translation());
    out.flags = {1, 1, 0};
    Math::Transform::SetScale(out.matrix, out.flags, t.flags.hasScale ? t.matrix.Scale() : Vec3{1, 1, 1});
    return out;
}

// Reads t as relative to the camera. The scale flag is cleared and the scale set anew, so numbers
// left in an unflagged scale give way to 1.
World::TransformValue AttachToCamera(const DrawCamera& camera, const World::TransformValue& t) {
    World::TransformValue a = t;
    a.flags.hasScale = 0;
    Math::Transform::SetScale(a.matrix, a.flags, t.flags.hasScale ? t.matrix.Scale() : Vec3{1, 1, 1});
    return World::Compose(a, camera.transform);
}

World::TransformValue ApplyFacingMode(int mode, const DrawCamera& camera, const World::TransformValue& t) {
    if (mode == 1)
        return FaceCameraPosition(camera, t);
    if (mode == 2)
        return AttachToCamera(camera, t);
    return t;
}

// Visits the owner's live bone objects and calls draw for those that are to be shown. The count is
// taken once, but the list's size is checked each round, so a list that shrinks while drawing ends
// the loop early.
void ForEachBoneObject(const GameObject& owner, const World::TransformValue& ownerTransform,
                       const World::ViewFrustum& view, const BoneObjectDraw& draw) {
    if (!(owner.flagWord & vur::ziz::ObjectFlags::Animated) || !draw)
        return;
    const bool firstGame = Core::App().gameIndex == 0;
    const auto& parts = owner.animation.partList.parts;
    const std::uint32_t n = owner.ActiveBoneCount();
    // The list is read again each time round: drawing may change it.
    for (std::uint32_t i = 0; i < n && i < parts.size(); ++i) {
        GameObject* bone = World::Objects::LivePointer(parts[i]);
        if (!bone)
            continue;
        const bool manyBones = BoneCount(*bone) > 1;
        World::TransformValue transform;
        // Written for each live bone object, even one not drawn below; outside the first game it
        // stays 255.
        bone->bytes.projectedSize = 255;
        if (firstGame) {
            transform = manyBones ? ownerTransform : bone->worldTransform;
            const Vec3 d = transform.matrix.Translation() - view.eye;
            bone->bytes.projectedSize = view.DetailLevel(
                &bone->bounds, (bone->flagWord & vur::ziz::ObjectFlags::ExtraBounds) != 0, Math::Dot(d, d));
        } else {
            transform = bone->ComposeTransformWith(&owner, ownerTransform);
        }
        // A bone object with several bones is drawn whatever the owner's byte says. Listed ones
        // are left out here.
        if ((manyBones || OwnerDrawsBones(owner)) && !bone->state.listed &&
            (bone->flagWord & vur::ziz::ObjectFlags::Visual))
            draw(*bone, transform);
    }
}

// Takes a ready palette entry if there is one, otherwise looks the bone up on the object. The
// matrix is copied into the entry, as the lookup gives only a pointer. A bone that is not found
// yields the identity, without filled being set here.
Interpolation::PaletteEntry PaletteBoneOrLive(std::uint32_t index,
                                              const std::vector<Interpolation::PaletteEntry>& palette,
                                              const GameObject& object) {
    if (index < palette.size())
        return palette[index];
    World::TransformValue scratch = World::TransformValue::Identity();
    const Animation::Skinning::BoneLookup lookup = Animation::Skinning::BoneMatrix(&object, index, scratch);
    Interpolation::PaletteEntry entry;
    if (lookup.transform) {
        entry.transform = *lookup.transform;
        entry.filled = 1;
    } else {
        entry.transform = World::TransformValue::Identity();
    }
    return entry;
}

} // namespace Engine::Render::VisualState
