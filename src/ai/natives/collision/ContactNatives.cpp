// The contacts the collision step recorded, as scripts read them for the selected object: normals,
// points, partners and surface values by handle or by kind, the contact facing a direction, whether a
// contact of a kind exists; the tests of the object's volume and hit shapes against another object's;
// the objects whose hit shapes touch one of its own; the world's last cast hit.
#include "ai/natives/collision/CollisionNativeRows.h"
#include "ai/natives/collision/CollisionTarget.h"

#include "collision/contacts/Contact.h"
#include "collision/queries/ObjectQueries.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/Overlap.h"
#include "world/spatial/Broadphase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

namespace Engine::AI::Natives {
namespace {

using Collision::Contact;
using Math::Vec3;
using vur::ziz::WorldContainer;
using namespace CollisionTarget;

// Set on a list index to turn it into a contact handle, so contact 3 reaches the script as
// 0x80000003, a negative number.
constexpr std::uint32_t HandleBit = 0x80000000u;
constexpr std::uint32_t QueryTypeSet = 254;
constexpr std::uint32_t MostQueryTokens = 255;
// FindFacingContact takes wall contacts that no blocking flag of these marks.
constexpr std::uint32_t FacingRefused = 0x80053800u;

// The comparison is exact, without tolerance: a tiny component makes the vector count as set,
// while negative zero still counts as zero.
bool IsZero(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}
// Keeps the bit pattern, so a kind with its top bit set arrives as negative and turns back into
// the same flags.
std::uint32_t Kind(std::int32_t argument) {
    return static_cast<std::uint32_t>(argument);
}
// The other object of a contact (B when the object is A, else A).
const GameObject* PartnerOf(const Contact& contact, const GameObject* object) {
    // An object on neither side gets objectA, so the answer means something only for a contact
    // already matched to the object.
    return contact.objectA == object ? contact.objectB : contact.objectA;
}

// The contact a script argument names for the object: a handle's, else the first matching one that
// accepts (all-bits matching).
template <class Accept>
const Contact* ChooseContact(const WorldContainer& world, const GameObject* object, std::int32_t argument,
                             Accept accept) {
    // A handle skips both the match with the object and accept, so its contact may fail the test
    // the caller passed, or be null. Callers have to cope with both.
    if (Collision::IsContactHandle(argument))
        return Collision::ContactAtHandle(world, argument);
    for (const Contact& contact : world.contacts)
        if (Contact::Matches(contact, object, Kind(argument), false) && accept(contact))
            return &contact;
    return nullptr;
}

std::int32_t FindContactBySurface(std::int32_t kind, std::int32_t surfaceMask, Selected selected) {
    const WorldContainer* world = CurrentWorld();
    const GameObject* object = Live(selected);
    if (!world || !object)
        return -1;
    for (std::size_t i = 0; i < world->contacts.size(); ++i) {
        const Contact& contact = world->contacts[i];
        // The surface test comes before the match and guards the flags read, as a contact may have
        // no surface. One shared bit with surfaceMask is enough, so a mask of 0 finds nothing.
        if (contact.surface && (contact.surface->flags & Kind(surfaceMask)) &&
            Contact::Matches(contact, object, Kind(kind), false))
            return static_cast<std::int32_t>(i | HandleBit);
    }
    return -1;
}

// Walks the selected object's contacts (any-bit matching of the kind) in list order while fewer than
// max, and than room, have been written; write(contact, written) returns whether it wrote one.
template <class Write>
std::int32_t CollectMatching(const Selected& selected, std::int32_t max, std::uint32_t room, std::int32_t kind,
                             Write write) {
    const WorldContainer* world = CurrentWorld();
    const GameObject* object = Live(selected);
    if (!world || !object)
        return 0;
    std::uint32_t written = 0;
    for (const Contact& contact : world->contacts) {
        // The comparison is signed and 64 bits wide, so a negative max stops the walk before the
        // first write. As unsigned, -1 would become 4294967295 and lift the limit.
        if (static_cast<std::int64_t>(written) >= max || written >= room)
            break;
        // The count moves only when write reports success, so a contact it refuses takes no slot
        // and the output stays without gaps.
        if (Contact::Matches(contact, object, Kind(kind), true) && write(contact, object, written))
            ++written;
    }
    return static_cast<std::int32_t>(written);
}

std::int32_t CollectContactObjects(RefArray<std::uint32_t> out, std::int32_t max, std::int32_t kind,
                                   Selected selected) {
    // Only the slots filled so far are searched for a repeat, so partners X, Y, X give two tokens
    // in the order first met. A contact without a partner is not filtered out here, unlike in
    // GetContactPartner.
    return CollectMatching(selected, max, out.count, kind,
                           [&](const Contact& contact, const GameObject* object, std::uint32_t written) {
                               const std::uint32_t token = RefOf(PartnerOf(contact, object)).token;
                               for (std::uint32_t i = 0; i < written; ++i)
                                   if (out.Get(i) == token)
                                       return false;
                               out.Set(written, token);
                               return true;
                           });
}

std::int32_t CollectContactPoints(RefArray<std::uint32_t> out, std::int32_t max, std::int32_t kind,
                                  Selected selected) {
    // The array counts 32-bit words and a point takes three, so an array of 10 words has room for
    // 3 points. Both max and the result count points, not words.
    return CollectMatching(selected, max, out.count / 3, kind,
                           [&](const Contact& contact, const GameObject*, std::uint32_t written) {
                               std::memcpy(out.at + written * 12, &contact.point, 12);
                               return true;
                           });
}

std::int32_t GetContactNormalAlong(std::int32_t argument, Vec3 axis, float minDot, Ref<Vec3> out,
                                   Selected selected) {
    // Cleared before any test, so each path that returns 0 leaves a zero vector instead of the
    // script's old value.
    out.Set(Vec3{});
    const WorldContainer* world = CurrentWorld();
    const GameObject* object = Live(selected);
    if (!world || !object)
        return 0;
    // A handle returns the stored normal as it is: neither minDot nor the turn for the object's
    // side applies, which is why this path does not go through ChooseContact.
    if (Collision::IsContactHandle(argument)) {
        const Contact* contact = Collision::ContactAtHandle(*world, argument);
        if (!contact)
            return 0;
        out.Set(contact->normal);
        return 1;
    }
    const Contact* found = ChooseContact(*world, object, argument, [&](const Contact& contact) {
        // The absolute value accepts normals pointing either way along the axis: normal (0,-1,0)
        // with axis (0,1,0) and minDot 0.7 passes with 1. The axis is not normalised, so its
        // length scales the value compared with minDot.
        return std::fabs(Math::Dot(contact.normal, axis)) > minDot;
    });
    if (!found)
        return 0;
    // The sign follows the side the object is on: a stored (0,1,0) is returned unchanged when the
    // object is A and as (0,-1,0) when it is B.
    out.Set(found->objectB == object ? found->normal * -1.0f : found->normal);
    return 1;
}

Vec3 ContactData(const GameObject* object, std::uint32_t query) {
    float data[3];
    Collision::FindContactData(object, CurrentWorld(), query, data);
    return {data[0], data[1], data[2]};
}

Vec3 GetContactNormal(std::int32_t argument, Selected selected) {
    const GameObject* object = Live(selected);
    // The argument is passed on unchanged, so FindContactData decides how to read it and the rules
    // of ChooseContact do not apply.
    return object ? ContactData(object, Kind(argument)) : Vec3{};
}

Vec3 GetAverageContactNormal(std::int32_t kind, Selected selected) {
    const WorldContainer* world = CurrentWorld();
    const GameObject* object = Live(selected);
    if (!world || !object)
        return {};
    // Adds the matching normals as stored and scales the sum to length 1 instead of dividing by
    // their number: (1,0,0) and (0,1,0) give about (0.707,0.707,0).
    Vec3 sum;
    for (const Contact& contact : world->contacts)
        if (Contact::Matches(contact, object, Kind(kind), false))
            sum = sum + contact.normal;
    const float length = std::sqrt(Math::Dot(sum, sum));
    // The sum is zero when nothing matched or when opposite normals cancel out, and it cannot be
    // normalised then. The fallback asks for a single contact's normal, with the kind cut down to
    // its Selectable bits.
    if (length > 0.0f)
        return sum * (1.0f / length);
    return ContactData(object, Kind(kind) & Collision::ContactFlags::Selectable);
}

ObjectRef GetContactPartner(std::int32_t argument, Selected selected) {
    const WorldContainer* world = CurrentWorld();
    const GameObject* object = Live(selected);
    if (!world || !object)
        return {};
    // A search by kind passes over contacts with no second object and goes on to the next. A
    // handle is not filtered, so its partner may still be null below.
    const Contact* contact = ChooseContact(*world, object, argument, [&](const Contact& c) {
        return PartnerOf(c, object) != nullptr;
    });
    if (!contact)
        return {};
    // Tests the B side first, unlike PartnerOf. The two differ only for a handle whose contact
    // does not involve the object: this gives objectB, PartnerOf would give objectA.
    return RefOf(contact->objectB == object ? contact->objectA : contact->objectB);
}

Vec3 GetContactPoint(std::int32_t argument, Selected selected) {
    const WorldContainer* world = CurrentWorld();
    const GameObject* object = Live(selected);
    if (!world || !object)
        return {};
    // A point of exactly zero counts as unset, so the search by kind moves on to a later contact.
    // A handle returns its point even when it is zero.
    const Contact* contact =
        ChooseContact(*world, object, argument, [](const Contact& c) { return !IsZero(c.point); });
    return contact ? contact->point : Vec3{};
}

std::int32_t GetContactSurfaceByteA(std::int32_t argument, Selected selected) {
    return Collision::SurfaceByteOfContact(Live(selected), CurrentWorld(), argument);
}

std::int32_t GetContactSurfaceByteB(std::int32_t argument, Selected selected) {
    const Collision::SurfaceRecord* surface = Collision::SurfaceOfContact(Live(selected), CurrentWorld(), argument);
    // A result of 0 can mean either that no surface was found or that the surface holds the value
    // 0.
    return surface ? surface->ValueB() : 0;
}

std::int32_t GetContactSurfaceWord(std::int32_t argument, Selected selected) {
    const Collision::SurfaceRecord* surface = Collision::SurfaceOfContact(Live(selected), CurrentWorld(), argument);
    // 0xFFFF is the word's empty mark. It is returned as -1, the same as a missing surface, so a
    // script has one value to test for.
    if (!surface || surface->ValueC() == 0xFFFF)
        return -1;
    return surface->ValueC();
}

std::int32_t GetContactSurface(std::int32_t selector, Selected selected) {
    const Collision::SurfaceRecord* surface = Collision::SurfaceOfContact(Live(selected), CurrentWorld(), selector);
    return surface ? static_cast<std::int32_t>(surface->flags) : 0;
}

ObjectRef FindFacingContact(Vec3 dir, float bias, Ref<std::int32_t> contactIndex, Selected selected) {
    // The index is optional, hence the test of at before each write. It stays 0 when nothing is
    // found, which is also the index of the first contact, so only the returned object tells the
    // two apart.
    if (contactIndex.at)
        contactIndex.Set(0);
    const WorldContainer* world = CurrentWorld();
    const GameObject* object = Live(selected);
    if (!world || !object)
        return {};
    // The dot product must fall below this value, so a larger bias asks for a normal more opposed
    // to dir. A bias of 0.5 gives -0.499, and the 0.001 lets a dot product of exactly -0.5 pass
    // the strict comparison.
    float threshold = bias == 0.0f ? 0.0f : 0.001f - bias;
    const GameObject* facing = nullptr;
    for (std::size_t i = 0; i < world->contacts.size(); ++i) {
        const Contact& contact = world->contacts[i];
        // Only contacts that hold the object as A are considered, so the normal is used without
        // turning its sign.
        if (contact.objectA != object || !(contact.flags & Collision::ContactFlags::Wall) ||
            (contact.flags & FacingRefused) || !contact.objectB)
            continue;
        const float d = Math::Dot(contact.normal, dir);
        // Each accepted contact tightens the threshold, so the most opposed one wins and a tie
        // keeps the earlier: dot products of -0.6, -0.9 and -0.9 select the second contact.
        if (d < threshold) {
            if (contactIndex.at)
                contactIndex.Set(static_cast<std::int32_t>(i));
            facing = contact.objectB;
            threshold = d;
        }
    }
    return RefOf(facing);
}

std::int32_t HasContactOfKind(std::int32_t kind, Selected selected) {
    const GameObject* object = Live(selected);
    // The number from ContactState is passed on as it is, not reduced to 0 or 1 as in the overlap
    // tests below.
    return object ? Collision::ContactState(object, CurrentWorld(), Kind(kind)) : 0;
}

Vec3 GetLastCastHitPoint() {
    // The last hit belongs to the world and not to an object, so the selection plays no part.
    // Without a world the result is the zero vector.
    const WorldContainer* world = CurrentWorld();
    return world ? world->lastHit.point : Vec3{};
}

Vec3 GetLastCastHitNormal() {
    const WorldContainer* world = CurrentWorld();
    return world ? world->lastHit.normal : Vec3{};
}

std::int32_t TestOverlapWithObject(ObjectArg other, Selected selected) {
    const GameObject* object = Live(selected);
    const GameObject* with = Live(other);
    return object && with && Collision::TestObjectOverlap(*object, *with, false) ? 1 : 0;
}

std::int32_t TestVolumesOverlap(ObjectArg other, Selected selected) {
    const GameObject* object = Live(selected);
    const GameObject* with = Live(other);
    return object && with && Collision::VolumesOverlap(*object, *with, true) ? 1 : 0;
}

std::int32_t TestHitShapesOverlap(ObjectArg other, std::int32_t shapeSelected, std::int32_t shapeOther,
                                  Selected selected) {
    const GameObject* object = Live(selected);
    const GameObject* with = Live(other);
    // Each shape number goes with its own object, so the pairs must stay together. Both objects
    // are tested for null first because they are passed by reference.
    return object && with &&
                   Collision::ShapeEntriesOverlap(*object, Kind(shapeSelected), *with, Kind(shapeOther))
               ? 1
               : 0;
}

std::int32_t TestHitShapeAgainstVolume(ObjectArg other, std::int32_t shape, Selected selected) {
    const GameObject* object = Live(selected);
    const GameObject* with = Live(other);
    return object && with && Collision::EntryOverlapsVolume(*object, Kind(shape), *with, false) ? 1 : 0;
}

// Whether the hit shape reaches the other object's position.
std::int32_t TestHitShapeTouchesVolume(ObjectArg other, std::int32_t shape, Selected selected) {
    const GameObject* object = Live(selected);
    const GameObject* with = Live(other);
    return object && with && Collision::EntryContainsPoint(*object, Kind(shape), *with, false, false) ? 1 : 0;
}

std::int32_t QueryContacts(RefArray<std::uint32_t> out, std::int32_t type, std::uint32_t typeSet,
                           std::int32_t a, std::int32_t b, std::int32_t c, const Selected& selected) {
    WorldContainer* world = CurrentWorld();
    GameObject* object = Live(selected);
    if (!world || !object)
        return 0;
    // The query fills a local buffer, and the tokens are then copied through Set. The span ends at
    // the smaller of the two sizes: a script array of 300 gets at most 255 tokens, one of 10 at
    // most 10.
    std::array<std::uint32_t, MostQueryTokens> tokens{};
    const std::uint32_t room = std::min<std::uint32_t>(out.count, MostQueryTokens);
    // The type set is cut to its low byte, so a script's 256 has the same effect as 0.
    const std::uint32_t written = Collision::QueryContactsByType(
        *world, *object, Kind(type), static_cast<std::uint8_t>(typeSet), Kind(a), Kind(b), Kind(c),
        std::span<std::uint32_t>(tokens.data(), room));
    // Only the elements found are written; the rest of the script's array keeps its old contents,
    // so the script must go by the returned count.
    for (std::uint32_t i = 0; i < written; ++i)
        out.Set(i, tokens[i]);
    return static_cast<std::int32_t>(written);
}

std::int32_t QueryContactsOfType(RefArray<std::uint32_t> out, std::int32_t type, std::int32_t a, std::int32_t b,
                                 std::int32_t c, Selected selected) {
    // Differs from QueryContactsByTypeSet only in the fixed type set.
    return QueryContacts(out, type, QueryTypeSet, a, b, c, selected);
}

std::int32_t QueryContactsByTypeSet(RefArray<std::uint32_t> out, std::int32_t type, std::int32_t typeSet,
                                    std::int32_t a, std::int32_t b, std::int32_t c, Selected selected) {
    return QueryContacts(out, type, Kind(typeSet), a, b, c, selected);
}

void UpdateBroadphase() {
    if (WorldContainer* world = CurrentWorld())
        World::Broadphase::Update(world);
}

constexpr NativeRow ContactTable[] = {
    Row<FindContactBySurface, Selection::Reset>(11041),
    Row<CollectContactObjects, Selection::Reset>(11048),
    Row<CollectContactPoints, Selection::Reset>(11051),
    Row<GetContactNormalAlong, Selection::Reset>(11040),
    Row<GetContactNormal, Selection::Reset>(11008),
    Row<GetAverageContactNormal, Selection::Reset>(11135),
    Row<GetContactPartner, Selection::Reset>(11013),
    Row<GetContactPoint, Selection::Reset>(11029),
    Row<GetContactSurfaceByteA, Selection::Reset>(11017, LaterGames),
    Row<GetContactSurfaceByteB, Selection::Reset>(11045),
    Row<GetContactSurfaceWord, Selection::Reset>(11038),
    Row<GetContactSurface, Selection::Reset>(11014),
    Row<FindFacingContact, Selection::Reset>(11133),
    Row<HasContactOfKind, Selection::Reset>(11007),
    Row<GetLastCastHitPoint, Selection::Reset>(11011),
    Row<GetLastCastHitNormal, Selection::Reset>(11012),
    Row<TestOverlapWithObject, Selection::Reset>(11053),
    Row<TestVolumesOverlap, Selection::Reset>(11100),
    Row<TestHitShapesOverlap, Selection::Reset>(11102),
    Row<TestHitShapeAgainstVolume, Selection::Reset>(11103),
    Row<TestHitShapeTouchesVolume, Selection::Reset>(11104),
    Row<QueryContactsOfType, Selection::Reset>(11111),
    Row<QueryContactsByTypeSet, Selection::Reset>(11107),
    Row<UpdateBroadphase, Selection::Reset>(11136, Game2),
};

} // namespace

NativeRows ContactRows() {
    // The table has static storage, so its rows outlive this call.
    return ContactTable;
}

} // namespace Engine::AI::Natives
