/*
 * Decides which objects one view cannot see and writes the answer into per-object hidden bytes.
 * QueryObjectsInView finds the room or portal holding the eye, makes objects visible, sorts
 * flagged ones into rooms, then walks the portals recursively with a pyramid rebuilt at each.
 * Rooms without a visible portal are hidden next, and a last pass hides boxes covered by occluder
 * quads. The steps share hidden bytes, header flags, visited marks and room lists, so their order
 * matters, and static scratch vectors mean that calls must not overlap.
 */
#include "world/view/ViewVisibility.h"

#include "core/AppState.h"
#include "core/math/FastTrig.h"
#include "render/VisualState.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/KindPayload.h"
#include "world/components/payloads/RoomPortalPayload.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/Portals.h"
#include "world/view/ViewFrustum.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Engine::World {
namespace {

constexpr int SideOrder[4] = {3, 2, 0, 1};
// Objects with one of these bits are sorted into rooms by each full query; the others only get a
// new boundary flag, and only after the rooms changed.
constexpr std::uint32_t RoomSortedFlags = 0x20606;

Math::Vec3 ObjectPosition(const vur::ziz::GameObject& object) {
    return object.worldTransform.matrix.Translation();
}

// For directions only, as no eye is added. Dot(ToWorld(n), p - eye) equals Dot(n, ToCamera(p)), so
// a normal built in camera space keeps its sign against world points.
Math::Vec3 ToWorld(const Math::Transform::Value& view, const Math::Vec3& n) {
    return view.Axis(0) * n.x + view.Axis(1) * n.y + view.Axis(2) * n.z;
}

Math::Vec3 ToCamera(const Math::Transform::Value& view, const Math::Vec3& p) {
    const Math::Vec3 d = p - view.Translation();
    return {Math::Dot(d, view.Axis(0)), Math::Dot(d, view.Axis(1)), Math::Dot(d, view.Axis(2))};
}

// Picks the box corner furthest along n when far is true, else the least far, so one dot product
// settles the whole box. For n = (1, -1, 0) and far true it is (hi.x, lo.y, hi.z).
Math::Vec3 Corner(const Math::Vec3& lo, const Math::Vec3& hi, const Math::Vec3& n, bool far) {
    return {(n.x >= 0.0f) == far ? hi.x : lo.x, (n.y >= 0.0f) == far ? hi.y : lo.y,
            (n.z >= 0.0f) == far ? hi.z : lo.z};
}

// The limits are inclusive, so an eye on a face shared by two rooms lies in both, which
// QueryObjectsInView treats as ambiguous.
bool ContainsPoint(const vur::ziz::GameObject& owner, const Math::Vec3& p) {
    const Math::Vec3 at = ObjectPosition(owner);
    const float* b = owner.bounds.working;
    return at.x + b[0] <= p.x && p.x <= at.x + b[3] && at.y + b[1] <= p.y && p.y <= at.y + b[4] &&
           at.z + b[2] <= p.z && p.z <= at.z + b[5];
}

bool HasBoxVolume(const vur::ziz::GameObject& object) {
    const float* b = object.bounds.working;
    return FormOf(object.bounds) == VolumeForm::Box && !(b[3] == 0.0f && b[4] == 0.0f && b[5] == 0.0f);
}

// Animated is checked first, so an object with both flags uses slot 0. On null the box test skips
// its crossing checks.
std::uint8_t* ClipBitsOf(vur::ziz::GameObject& object) {
    if (!object.hierarchyFlag || !object.visual)
        return nullptr;
    if (object.flagWord & vur::ziz::ObjectFlags::Animated)
        return &object.clipBits[0];
    if (object.flagWord & vur::ziz::ObjectFlags::Visual)
        return &object.clipBits[1];
    return nullptr;
}

// World-space boxes of the room owners and of an object's volume, grown a little so that a room whose
// box misses the object's can only answer -1 (outside and not overlapping) to RoomContainsObject.
struct Extent {
    float lo[3];
    float hi[3];

    bool Touches(const Extent& other) const {
        for (int i = 0; i < 3; ++i)
            if (hi[i] < other.lo[i] || other.hi[i] < lo[i])
                return false;
        return true;
    }
};

// Both extents grow by this, so boxes up to 0.5 apart still touch: faces at 10 and 10.4 become
// 10.25 and 10.15.
constexpr float ExtentMargin = 0.25f;

Extent ExtentOf(const vur::ziz::GameObject& object) {
    const Math::Vec3 p = ObjectPosition(object);
    const float at[3] = {p.x, p.y, p.z};
    const float* b = object.bounds.working;
    Extent extent;
    if (FormOf(object.bounds) == VolumeForm::Box) {
        for (int i = 0; i < 3; ++i) {
            extent.lo[i] = at[i] + std::min(b[i], b[3 + i]) - ExtentMargin;
            extent.hi[i] = at[i] + std::max(b[i], b[3 + i]) + ExtentMargin;
        }
        return extent;
    }
    // Other volumes get a cube around the object's position. Offset (1, -2, 0) and radius 3 give a
    // reach of 3 + 2 + 0.25 = 5.25; a capsule adds |b[4]|.
    const float reach =
        std::fabs(b[3]) + (FormOf(object.bounds) == VolumeForm::Capsule ? std::fabs(b[4]) : 0.0f) +
        std::fmax(std::fabs(b[0]), std::fmax(std::fabs(b[1]), std::fabs(b[2]))) + ExtentMargin;
    for (int i = 0; i < 3; ++i) {
        extent.lo[i] = at[i] - reach;
        extent.hi[i] = at[i] + reach;
    }
    return extent;
}

bool ValidRoom(std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < Rooms().size();
}

struct Query {
    const Math::Transform::Value& view;
    int pass;
    std::int32_t cameraRoom;
    std::int32_t cameraPortal;
    bool outside;
};

// A room can be entered through several portals, and each entry marks its lists again.
// SeenThroughPortal makes a sighting stick: an object inside the first pyramid stays visible even
// if the second misses it.
void MarkList(const std::vector<vur::ziz::GameObject*>& list, const ViewPyramid& pyramid, int pass) {
    for (vur::ziz::GameObject* object : list) {
        if (!object)
            continue;
        if (TestObjectAgainstPyramid(pyramid, *object) && !(object->headerFlags & SeenThroughPortal)) {
            HiddenByte(*object, pass) = 1;
        } else {
            HiddenByte(*object, pass) = 0;
            object->headerFlags |= SeenThroughPortal;
        }
    }
}

// An invalid index such as -1 stands for the outside, whose candidates are the portals lacking a
// room on some side, nearest first. The camera's own room is walked without marking its lists.
void TraversePortals(std::int32_t room, const Query& query, const ViewPyramid& pyramid) {
    std::vector<Portal>& portals = Portals();
    std::vector<std::uint64_t> candidates;
    if (ValidRoom(room)) {
        Room& here = Rooms()[room];
        if (here.items && room != query.cameraRoom) {
            MarkList(*here.items, pyramid, query.pass);
            if (!query.outside)
                MarkList(here.objects, pyramid, query.pass);
        }
        candidates = Rooms()[room].portals;
    } else {
        for (std::size_t j = 0; j < portals.size(); ++j) {
            Portal& portal = portals[j];
            if (portal.roomA >= 0 && portal.roomB >= 0)
                continue;
            if (portal.owner) {
                const Math::Vec3 d = ObjectPosition(*portal.owner) - pyramid.eye;
                portal.squaredDistance = Math::Dot(d, d);
            }
            candidates.push_back(j);
        }
        std::stable_sort(candidates.begin(), candidates.end(), [&](std::uint64_t a, std::uint64_t b) {
            return portals[a].squaredDistance < portals[b].squaredDistance;
        });
    }
    for (const std::uint64_t index : candidates) {
        if (index >= portals.size())
            continue;
        Portal& portal = portals[index];
        if (portal.visited || !portal.owner)
            continue;
        vur::ziz::GameObject& owner = *portal.owner;
        // The portal whose bounds hold the camera passes whatever the pyramid test says. A
        // rejected portal is not marked visited, so the walk can still try it from its other room.
        if (TestObjectAgainstPyramid(pyramid, owner) &&
            static_cast<std::int64_t>(index) != query.cameraPortal) {
            HiddenByte(owner, query.pass) = 1;
            continue;
        }
        HiddenByte(owner, query.pass) = 0;
        owner.headerFlags |= SeenThroughPortal;
        std::int32_t far;
        if (room == portal.roomA)
            far = portal.roomB;
        else if (room == portal.roomB)
            far = portal.roomA;
        else
            continue;
        if (!ValidRoom(room) && !ValidRoom(far))
            continue;
        // The walk goes on only if the eye is on the side that the current room's normal points
        // to, or exactly in the plane. A portal facing away keeps its visible byte but is not
        // entered.
        const Math::Vec3& normal = room == portal.roomA ? portal.normalA : portal.normalB;
        if (Math::Dot(normal, query.view.Translation() - ObjectPosition(owner)) < 0.0f)
            continue;
        // Marked before the recursion, so a ring of rooms comes to an end: a portal is entered at
        // most once per query.
        portal.visited = 1;
        TraversePortals(far, query, NarrowPyramidThroughPortal(pyramid, portal, query.view));
    }
}

struct OccluderCandidate {
    vur::ziz::GameObject* object;
    Math::Vec3 lo;
    Math::Vec3 hi;
};

// The object whose visual decides whether a part object can be occluded: the first animated owner up
// the chain of part objects; null when the chain ends otherwise.
vur::ziz::GameObject* DecidingObject(vur::ziz::GameObject* object, std::size_t liveCount) {
    if (!(object->flagWord & vur::ziz::ObjectFlags::PartObject))
        return object;
    vur::ziz::GameObject* at = object;
    // The step limit ends the walk with null even if the attachments form a cycle.
    for (std::size_t step = 0; step < liveCount; ++step) {
        if (!at->hierarchyFlag)
            return nullptr;
        vur::ziz::GameObject* next = at->attachParent;
        if (!next || !Objects::IsLive(next))
            return nullptr;
        if (next->flagWord & vur::ziz::ObjectFlags::Animated)
            return next;
        if (!(next->flagWord & vur::ziz::ObjectFlags::PartObject))
            return nullptr;
        at = next;
    }
    return nullptr;
}

TransformValue PassTransform(const vur::ziz::GameObject& object, int pass) {
    return pass == 1 ? Render::VisualState::InterpolatedTransform(object) : object.worldTransform;
}

bool Finite(float v) {
    return std::isfinite(v);
}

// Hides objects whose box lies wholly behind one quad as seen from the eye. After the optional
// reset, bytes only go from 0 to 1, so the order of quads does not matter; two quads that each
// cover half an object do not hide it.
void RunOccluderPass(vur::ziz::WorldContainer& world, const Math::Transform::Value& view, float fov, int pass,
                     bool reset) {
    if (Core::App().gameIndex != 2)
        return;
    const ViewFrustum frustum = BuildViewFrustum(view, fov);
    const float t = 0.0f;
    if (reset) {
        for (const vur::ziz::ObjectEntry& entry : world.objects)
            if (entry.IsValid() && Objects::IsLive(entry.object))
                HiddenByte(*entry.object, pass) = 0;
    }
    static std::vector<OccluderCandidate> candidates;
    candidates.clear();
    bool built = false;
    const std::vector<Objects::LiveEntry>& live = Objects::LiveList();
    for (std::size_t k = 0; k < live.size(); ++k) {
        vur::ziz::GameObject* owner = live[k].object;
        if (!owner || !Objects::IsLive(owner))
            continue;
        for (Components::Modifier* modifier : owner->modifiers) {
            if (!modifier)
                continue;
            const auto* payload =
                static_cast<const Components::RoomPortalPayload*>(Components::KindPayload(*modifier, 36));
            if (!payload || !payload->quadValid)
                continue;
            const Math::Vec3 at = PassTransform(*owner, pass).matrix.Translation();
            const float* q = payload->quad.normal;
            Math::Vec3 n{q[0], q[1], q[2]};
            if (Math::Dot(n, n) == 0.0f)
                continue;
            // Turned to point along the view, so that a positive distance along n means beyond the
            // quad.
            if (Math::Dot(n, frustum.direction) < 0.0f)
                n = -n;
            Math::Vec3 c[4];
            for (int i = 0; i < 4; ++i) {
                const float* corner = payload->quad.corners[i];
                c[i] = Math::Vec3{corner[0], corner[1], corner[2]} + at - frustum.eye;
            }
            // The sign gives the corners' winding as seen from the eye, which is the origin here.
            // At zero the eye lies in the corners' plane or the corners are degenerate, leaving no
            // cone to test.
            const float orientation = Math::Dot(Math::Cross(c[1] - c[0], c[2] - c[1]), c[1]);
            if (orientation == 0.0f || !Finite(orientation))
                continue;
            // Each plane holds the eye and two neighbouring corners, turned so that inside is
            // positive. Corners (-1,-1,1), (1,-1,1), (1,1,1), (-1,1,1) give orientation 4 and a
            // first normal of (0, 2, 2).
            Math::Vec3 edges[4];
            for (int i = 0; i < 4; ++i) {
                edges[i] = Math::Cross(c[i], c[(i + 1) % 4]);
                if (orientation < 0.0f)
                    edges[i] = -edges[i];
            }
            // Gathered only once a usable quad turns up, so a world without one skips the work;
            // later quads reuse the list.
            if (!built) {
                built = true;
                for (const vur::ziz::ObjectEntry& entry : world.objects) {
                    if (!entry.IsValid() || !Objects::IsLive(entry.object))
                        continue;
                    vur::ziz::GameObject* object = entry.object;
                    if (HiddenByte(*object, pass) || (object->stateWord & vur::ziz::StateBits::AlwaysInView))
                        continue;
                    const vur::ziz::GameObject* deciding = DecidingObject(object, live.size());
                    if (!deciding || !deciding->hierarchyFlag || !deciding->visual ||
                        !(deciding->flagWord & 0x4002) || !HasBoxVolume(*object))
                        continue;
                    const Math::Vec3 p = PassTransform(*object, pass).matrix.Translation();
                    const float* b = object->bounds.working;
                    candidates.push_back(
                        {object, p + Math::Vec3{b[0], b[1], b[2]}, p + Math::Vec3{b[3], b[4], b[5]}});
                }
            }
            for (OccluderCandidate& candidate : candidates) {
                std::uint8_t& hidden = HiddenByte(*candidate.object, pass);
                if (hidden)
                    continue;
                // The least corner along n decides, so a box straddling the plane stays visible.
                // With n = (0, 0, 1) and the quad at z = 1, a box starting at z = 3 gives 2 and
                // passes; one starting at 0.5 gives -0.5.
                const float behind = Math::Dot(n, Corner(candidate.lo, candidate.hi, n, false) - at);
                if (!Finite(behind) || behind < t)
                    continue;
                bool covered = true;
                for (const Math::Vec3& e : edges) {
                    // The least corner has to be inside each edge plane. For normal (0, 2, 2) and
                    // the eye at the origin, a box with lowest y -1 and lowest z 3 gives 4; with
                    // lowest y -4 it gives -2 and is not covered.
                    const float v = Math::Dot(e, Corner(candidate.lo, candidate.hi, e, false) - frustum.eye);
                    if (!Finite(v) || v < t) {
                        covered = false;
                        break;
                    }
                }
                if (covered)
                    hidden = 1;
            }
        }
    }
}

} // namespace

std::uint8_t& HiddenByte(vur::ziz::GameObject& object, int pass) {
    return pass == 0 ? object.state.hiddenPass0 : object.bytes.forcedHidden;
}

ViewPyramid FirstViewPyramid(const Math::Transform::Value& view, float fov) {
    ViewPyramid pyramid;
    const float h = fov / 2.0f;
    // The normals point inward. For fov 1.5707964 both values are about 0.707: against plane 1, a
    // point 2 ahead and 1 up gives about 0.707 and is inside, while 3 up gives about -0.707.
    const float c = Math::FastCos(h), s = Math::FastSin(h);
    // Normals in (right, up, ahead) coordinates: the camera looks along its negated second row with its
    // third row up, where the renderers look.
    const Math::Vec3 local[4] = {{0, c, s}, {0, -c, s}, {-c, 0, s}, {c, 0, s}};
    const Math::Vec3 ahead = -view.Axis(1);
    for (int i = 0; i < 4; ++i)
        pyramid.planes[i] = view.Axis(0) * local[i].x + view.Axis(2) * local[i].y + ahead * local[i].z;
    pyramid.eye = view.Translation();
    pyramid.forward = ahead;
    return pyramid;
}

// Note that max comes before min. Bits are only added, so the caller clears them first. A box
// beyond a corner of the pyramid may lie wholly behind no single plane and then counts as not
// outside.
bool TestBoxAgainstPyramid(const ViewPyramid& pyramid, const Math::Vec3& max, const Math::Vec3& min,
                           std::uint8_t* clipBits) {
    auto test = [&](const Math::Vec3& n, std::uint8_t bit) {
        // The furthest corner decides rejection, the least far one crossing. With forward (0, 0,
        // 1) and the eye at the origin, a box from z = -1 to 2 is kept because of 2 and gets
        // ClipEyePlane because of -1.
        if (Math::Dot(n, Corner(min, max, n, true) - pyramid.eye) < pyramid.threshold)
            return true;
        if (clipBits && Math::Dot(n, Corner(min, max, n, false) - pyramid.eye) < pyramid.threshold)
            *clipBits |= bit;
        return false;
    };
    if (test(pyramid.forward, ClipEyePlane))
        return true;
    for (int index : SideOrder)
        if (test(pyramid.planes[index], ClipSidePlane))
            return true;
    return false;
}

bool TestObjectAgainstPyramid(const ViewPyramid& pyramid, vur::ziz::GameObject& object) {
    const float* b = object.bounds.working;
    const Math::Vec3 at = ObjectPosition(object);
    if (FormOf(object.bounds) == VolumeForm::Box) {
        if (b[3] == 0.0f && b[4] == 0.0f && b[5] == 0.0f)
            return false;
        std::uint8_t* clip = ClipBitsOf(object);
        if (clip)
            *clip = 0;
        return TestBoxAgainstPyramid(pyramid, at + Math::Vec3{b[3], b[4], b[5]},
                                     at + Math::Vec3{b[0], b[1], b[2]}, clip);
    }
    // Other volumes are tested as a cube of half-size radius, against the side planes alone and
    // without touching clip bits. The cube encloses the sphere, so it never rejects a sphere that
    // reaches inside.
    const float radius = b[3];
    if (radius == 0.0f)
        return false;
    Math::Vec3 offset{b[0], b[1], b[2]};
    const Math::Transform::Flags& flags = object.worldTransform.flags;
    if (flags.hasRotation || flags.hasScale) {
        Math::Vec3 turned;
        Math::Transform::RotateScaleVector(turned, object.worldTransform.matrix, flags, offset);
        offset = turned;
    }
    const Math::Vec3 centre = at + offset;
    const Math::Vec3 lo{centre.x - radius, centre.y - radius, centre.z - radius};
    const Math::Vec3 hi{centre.x + radius, centre.y + radius, centre.z + radius};
    for (int index : SideOrder) {
        const Math::Vec3& n = pyramid.planes[index];
        if (Math::Dot(n, Corner(lo, hi, n, true) - pyramid.eye) < pyramid.threshold)
            return true;
    }
    return false;
}

// Replaces the side planes without intersecting them with the incoming ones, so only the latest
// portal bounds the sides. The normals keep their raw length, which is harmless while the
// threshold is 0.
ViewPyramid NarrowPyramidThroughPortal(const ViewPyramid& pyramid, const Portal& portal,
                                       const Math::Transform::Value& view) {
    ViewPyramid narrowed = pyramid;
    const Math::Vec3 at = portal.owner ? ObjectPosition(*portal.owner) : Math::Vec3{};
    Math::Vec3 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = ToCamera(view, at + portal.corners[i]);
    // Makes the normals point inward whichever way the corners run. Winding and normals are both
    // worked out in camera space, so the handedness of the view's axes does not matter.
    const bool flip = Math::Dot(Math::Cross(c[1] - c[0], c[2] - c[1]), c[1]) < 0.0f;
    for (int i = 0; i < 4; ++i) {
        Math::Vec3 n = Math::Cross(c[i], c[(i + 1) % 4]);
        if (flip)
            n = -n;
        narrowed.planes[i] = ToWorld(view, n);
    }
    return narrowed;
}

void QueryObjectsInView(vur::ziz::WorldContainer* world, const Math::Transform::Value* view, float fov,
                        int pass) {
    if (!world || !view)
        return;
    std::vector<Room>& rooms = Rooms();
    std::vector<Portal>& portals = Portals();
    // No other step clears the bytes on this path, so the occluder pass is asked to. It does so
    // for game index 2 only and otherwise returns with the bytes untouched.
    if (rooms.empty()) {
        RunOccluderPass(*world, *view, fov, pass, true);
        return;
    }
    const ViewPyramid first = FirstViewPyramid(*view, fov);
    const Math::Vec3 eye = view->Translation();

    std::int32_t cameraRoom = -1;
    int roomsHolding = 0;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        if (rooms[i].owner && ContainsPoint(*rooms[i].owner, eye)) {
            if (roomsHolding++ == 0)
                cameraRoom = static_cast<std::int32_t>(i);
        }
    }
    const bool ambiguous = roomsHolding > 1;
    if (ambiguous)
        cameraRoom = -1;
    std::int32_t cameraPortal = -1;
    bool roomFromPortal = false;
    for (std::size_t j = 0; j < portals.size(); ++j) {
        if (!portals[j].owner || !ContainsPoint(*portals[j].owner, eye))
            continue;
        // The last portal holding the eye becomes cameraPortal, but the room comes from the first
        // one, and only when no room holds the eye. With roomA -1 and roomB 4 the walk starts in
        // room 4.
        cameraPortal = static_cast<std::int32_t>(j);
        if (roomsHolding == 0 && !roomFromPortal) {
            roomFromPortal = true;
            cameraRoom = portals[j].roomA >= 0 ? portals[j].roomA : portals[j].roomB;
        }
    }
    const bool outside = cameraRoom < 0 && cameraPortal < 0;

    if (ambiguous || (Core::App().gameIndex == 0 && outside)) {
        // All objects become visible and the walk is skipped. Room lists and visited marks stay as
        // they were, and so does RoomsChanged, so the next full query still updates the boundary
        // flags.
        for (const vur::ziz::ObjectEntry& entry : world->objects) {
            if (!entry.IsValid())
                continue;
            HiddenByte(*entry.object, pass) = 0;
            entry.object->headerFlags &= static_cast<std::uint8_t>(~SeenThroughPortal);
        }
        RunOccluderPass(*world, *view, fov, pass, false);
        return;
    }

    static std::vector<Extent> roomExtents;
    roomExtents.clear();
    for (Room& room : rooms) {
        room.objects.clear();
        roomExtents.push_back(room.owner ? ExtentOf(*room.owner) : Extent{});
    }
    // An extent with a NaN touches every room, which then answers in full.
    auto answer = [&](std::size_t i, const vur::ziz::GameObject& object, const Extent& extent) {
        if (!rooms[i].owner || !roomExtents[i].Touches(extent))
            return -1;
        return RoomContainsObject(*rooms[i].owner, object);
    };
    const bool changed = RoomsChanged();
    for (const vur::ziz::ObjectEntry& entry : world->objects) {
        if (!entry.IsValid())
            continue;
        vur::ziz::GameObject& object = *entry.object;
        // Visible is the starting answer. An object on a boundary or in no room joins no list
        // below, so the room steps leave it visible unless it is a room item or a portal owner.
        HiddenByte(object, pass) = 0;
        object.headerFlags &= static_cast<std::uint8_t>(~SeenThroughPortal);
        if (object.flagWord & RoomSortedFlags) {
            const Extent extent = ExtentOf(object);
            for (std::size_t i = 0; i < rooms.size(); ++i) {
                const int result = answer(i, object, extent);
                if (result == 1) {
                    rooms[i].objects.push_back(&object);
                    object.state.inRoom = 1;
                    break;
                }
                if (result == 0) {
                    object.headerFlags |= OnRoomBoundary;
                    break;
                }
            }
        } else if (changed) {
            object.headerFlags &= static_cast<std::uint8_t>(~(OnRoomBoundary | SeenThroughPortal));
            const Extent extent = ExtentOf(object);
            for (std::size_t i = 0; i < rooms.size(); ++i) {
                if (answer(i, object, extent) == 0) {
                    object.headerFlags |= OnRoomBoundary;
                    break;
                }
            }
        }
    }
    // Lowered only on this full path, after the boundary flags of the unsorted objects were
    // brought up to date.
    RoomsChanged() = false;
    // Has to follow the object loop, which cleared these bytes. Portal owners start hidden, so
    // that after the walk a 0 marks a portal that was seen.
    for (Portal& portal : portals) {
        if (portal.owner) {
            HiddenByte(*portal.owner, pass) = 1;
            portal.owner->headerFlags &= static_cast<std::uint8_t>(~OnRoomBoundary);
        }
        portal.visited = 0;
    }

    const Query query{*view, pass, cameraRoom, cameraPortal, outside};
    TraversePortals(cameraRoom, query, first);

    for (std::size_t i = 0; i < rooms.size(); ++i) {
        Room& room = rooms[i];
        if (!room.items || static_cast<std::int32_t>(i) == cameraRoom)
            continue;
        bool reached = false;
        for (const std::uint64_t index : room.portals) {
            if (index < portals.size() && portals[index].owner &&
                HiddenByte(*portals[index].owner, pass) == 0) {
                // One seen portal is enough, even if it faced away and was not entered; the room's
                // items then keep the bytes they have.
                reached = true;
                break;
            }
        }
        if (reached)
            continue;
        for (vur::ziz::GameObject* object : *room.items)
            if (object)
                HiddenByte(*object, pass) = 1;
        // For an outside camera the walk did not mark these lists either, so sorted objects stay
        // visible.
        if (!outside)
            for (vur::ziz::GameObject* object : room.objects)
                HiddenByte(*object, pass) = 1;
    }
    // Runs last because it skips what is already hidden, and the steps above would overwrite its
    // answers.
    RunOccluderPass(*world, *view, fov, pass, false);
}

} // namespace Engine::World
