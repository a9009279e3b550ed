/*
 * Checks how an object's contacts are thinned out and then turned into movement. ReduceContacts
 * ranks the records and marks the losers as superseded with 0x1000, leaving them in the list so
 * that slots stay valid; MirrorContactToBody hands a contact over to the other body;
 * ApplyContactPushes moves the object. The tests build the records by hand, run one of these steps
 * and read back the flags, the pushes, the resolve queue or the position.
 */
#include "collision/contacts/CollisionStep.h"

#include "collision/shapes/ShapeSet.h"
#include "support/ContactBuilders.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/objects/DynamicsState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Engine::Collision::Contact;
using Engine::Collision::Vec3;
using Karnwick::Testing::DynamicBody;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace C = Engine::Collision;

struct Entry {
    std::uint32_t flags;
    Vec3 push;
    Vec3 normal;
};

// An object's contacts against a static object, reduced once.
struct Reduced {
    WorldBuilder world;
    GameObject& a = DynamicBody(world, {0, 0, 1}, 0.5f);
    GameObject& b = world.Object().Get();

    explicit Reduced(const std::vector<Entry>& entries) {
        // Numbers the contact points 0, 1, 2 along x, so that a point found later tells which
        // record it came from.
        float point = 0.0f;
        for (const Entry& e : entries) {
            Contact contact;
            contact.objectA = &a;
            contact.objectB = &b;
            contact.flags = e.flags;
            contact.push = e.push;
            contact.normal = e.normal;
            contact.point = {point, 0, 0};
            point += 1.0f;
            C::PushContact(world.World(), contact, true);
        }
        C::ReduceContacts(world.World(), 0, false);
    }
    const Contact& At(std::size_t i) { return world.World().contacts[i]; }
    // Tells whether the reduction put A on the world's resolve list.
    bool Queued() {
        const auto& list = world.World().resolveList;
        return std::find(list.begin(), list.end(), &a) != list.end();
    }
};

TEST(CollisionContactSolving, AFloorSupersedesTheWallsOutsideTheContactGroups) {
    // In order: a floor (0x40), a wall (0x80), a ceiling (0x100000) and a wall that also has the
    // group bit 0x10000. That bit alone separates the last wall from the second entry, and it
    // keeps the wall alive beside the floor.
    Reduced r({{0x61, {0, 0, 0.1f}, {0, 0, 1}},
               {0xA1, {0.2f, 0, 0}, {1, 0, 0}},
               {0x100021, {0, 0, -0.1f}, {0, 0, -1}},
               {0x100A1, {0.2f, 0, 0}, {1, 0, 0}}});
    EXPECT_FALSE(r.At(0).flags & 0x1000);
    EXPECT_TRUE(r.At(1).flags & 0x1000) << "a wall";
    EXPECT_TRUE(r.At(2).flags & 0x1000) << "a ceiling";
    EXPECT_FALSE(r.At(3).flags & 0x1000) << "a wall with a group bit";
    EXPECT_TRUE(r.Queued());
}

TEST(CollisionContactSolving, OfTwoFloorsTheGreaterUpwardPushSurvivesAtTheFirstPlace) {
    // The upward parts of the pushes are 0.1 and 0.3, so the second floor wins, but its data is
    // copied into slot 0 and slot 1 is the one marked as superseded.
    Reduced r({{0x61, {0, 0, 0.1f}, {0, 0, 1}}, {0x63, {0, 0.05f, 0.3f}, {0, 0.6f, 0.8f}}});
    EXPECT_FALSE(r.At(0).flags & 0x1000);
    EXPECT_EQ(r.At(0).flags, 0x63u) << "takes the other's flags";
    ExpectNear(r.At(0).push, {0, 0.05f, 0.3f}, "its push");
    ExpectNear(r.At(0).normal, {0, 0.6f, 0.8f}, "its normal");
    // The second record's point was (1, 0, 0), so a zero here proves that the point is not copied
    // with the rest.
    ExpectNear(r.At(0).point, {0, 0, 0}, "but keeps its own point");
    EXPECT_TRUE(r.At(1).flags & 0x1000);
    EXPECT_FALSE(r.Queued()) << "a static floor without wall mark is not queued";
}

TEST(CollisionContactSolving, WallRankingKeepsTheLongerSweptOrTheShorterStaticPush) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        float first;
        float second;
        float kept;
    };
    // 0x10 beside the wall bit marks a swept wall, 0x20 a static one. Whichever record wins, its
    // push ends up in slot 0, so the surviving contact is found in the same place for either order
    // of arrival.
    const std::vector<Case> cases = {
        {"swept walls: the longer", 0x90, 0.1f, 0.3f, 0.3f},
        {"swept walls, longer first: it stays", 0x90, 0.3f, 0.1f, 0.3f},
        {"static walls: the shorter", 0xA0, 0.1f, 0.3f, 0.1f},
        {"static walls, shorter last: it takes the place", 0xA0, 0.3f, 0.1f, 0.1f},
    };
    for (const Case& c : cases) {
        Reduced r({{c.flags, {c.first, 0, 0}, {1, 0, 0}}, {c.flags, {c.second, 0, 0}, {1, 0, 0}}});
        EXPECT_FALSE(r.At(0).flags & 0x1000) << c.name;
        EXPECT_FLOAT_EQ(r.At(0).push.x, c.kept) << c.name;
        EXPECT_TRUE(r.At(1).flags & 0x1000) << c.name;
        EXPECT_TRUE(r.Queued()) << c.name;
        EXPECT_EQ(r.a.shapeSet->wallMark, 1) << c.name;
    }
    // The two kinds meet here: the swept wall arrives second and still takes slot 0 from the
    // static one.
    Reduced mixed({{0xA0, {0.1f, 0, 0}, {1, 0, 0}}, {0x90, {0.05f, 0, 0}, {1, 0, 0}}});
    EXPECT_FLOAT_EQ(mixed.At(0).push.x, 0.05f) << "a swept wall outranks a static one";
}

TEST(CollisionContactSolving, ALighterBodyPushesAnotherOnlyWithItsActiveAndPushBytes) {
    WorldBuilder world;
    GameObject& a = DynamicBody(world, {0, 0, 1}, 0.5f);
    GameObject& b = DynamicBody(world, {0.9f, 0, 1}, 0.5f);
    // Puts B in a higher weight class than A, which is what stops A from passing the contact on in
    // the first attempt.
    b.shapeSet->weightClass = 1;
    // Empties the contact list and the resolve list each time, so that the second attempt does not
    // see what the first one left behind.
    const auto wallContact = [&] {
        C::ClearContactVector(world.World());
        world.World().resolveList.clear();
        Contact contact;
        contact.objectA = &a;
        contact.objectB = &b;
        contact.flags = 0xA0;
        // B stands at x 0.9, so a negative x push moves A away from it; the mirrored record has to
        // move B the other way.
        contact.push = {-0.1f, 0, 0};
        contact.normal = {-1, 0, 0};
        C::PushContact(world.World(), contact, true);
        return C::MirrorContactToBody(world.World(), 0, 0, false);
    };
    EXPECT_FALSE(wallContact()) << "lighter";
    a.collisionBytes.push = 1;
    ASSERT_TRUE(wallContact()) << "active and push bytes";
    ASSERT_EQ(world.World().contacts.size(), 2u);
    // A reference into the contact vector, usable as long as nothing is pushed or cleared after
    // it.
    const Contact& mirrored = world.World().contacts[1];
    EXPECT_EQ(mirrored.objectA, &b);
    EXPECT_EQ(mirrored.objectB, &a);
    ExpectNear(mirrored.push, {0.1f, 0, 0}, "the push turned round");
    ExpectNear(mirrored.normal, {1, 0, 0}, "the normal too");
    // The original is superseded once its mirror exists, so the pair is left with one live
    // contact, now owned by B.
    EXPECT_TRUE(world.World().contacts[0].flags & 0x1000);
}

TEST(CollisionContactSolving, TheNudgeMovesAlongTheNegativeHorizontalNormalOnly) {
    WorldBuilder world;
    GameObject& a = DynamicBody(world, {0, 0, 1}, 0.5f);
    GameObject& b = world.Object().Get();
    a.shapeSet->nudgeEnabled = 1;
    Contact contact;
    contact.objectA = &a;
    contact.objectB = &b;
    contact.flags = 0xA0;
    // Only x counts for the nudge: 0.005 * 0.6 = 0.003 against the normal. The 0.8 along z is
    // ignored, so the height stays 1.
    contact.normal = {0.6f, 0, 0.8f};
    C::PushContact(world.World(), contact, true);
    C::ApplyContactPushes(world.World(), 0, false, true);
    ExpectNear(a.worldTransform.matrix.Translation(), {-0.003f, 0, 1},
               "0.005 x the normal's horizontal part");
    // The lock works for one call: the object returns from x -0.003 to x 0, where it was before
    // the nudge, and the lock is cleared.
    a.shapeSet->restLock = 1;
    C::ApplyContactPushes(world.World(), 0, false, true);
    ExpectNear(a.worldTransform.matrix.Translation(), {0, 0, 1},
               "locked: not nudged, but rested where it was");
    EXPECT_EQ(a.shapeSet->restLock, 0);
}

} // namespace
