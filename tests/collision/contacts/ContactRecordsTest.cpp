/*
 * Exercises the contact records a world keeps: how a flag query selects them, how lookups read
 * them for either object of a pair, and how the list is filled, cleared, swapped and thinned. The
 * list has a companion, keptContacts, that holds a time of impact and a flag by slot; it outlives
 * a clear, so operations that move a record have to move its slot there as well. Records are made
 * by hand with Make and pushed in a chosen order, because several lookups depend on which record
 * comes first or last.
 */
#include "collision/contacts/Contact.h"

#include "collision/shapes/ShapeSet.h"
#include "support/CollisionBuilders.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Engine::Collision::Contact;
using Engine::Collision::Vec3;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace C = Engine::Collision;

// Fields not named here keep their defaults, among them the anchor, so a contact made this way has
// no captured support until a test adds one.
Contact Make(GameObject* a, GameObject* b, std::uint32_t flags, const Vec3& normal = {0, 0, 1}) {
    Contact contact;
    contact.objectA = a;
    contact.objectB = b;
    contact.flags = flags;
    contact.normal = normal;
    return contact;
}

TEST(CollisionContactRecords, MatchesKeepsBlockingBitsApartAndAsksForAllOrAny) {
    WorldBuilder world;
    GameObject& a = world.Object();
    GameObject& b = world.Object();
    GameObject& other = world.Object();
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t query;
        bool any;
        bool matches;
    };
    // A bit that blocks, such as 0x1000, 0x80000000, 0x40000 or 0x800, has to be in the query too,
    // or the contact is refused before the other bits are compared. Then 0x40 against 0xC0 fails
    // for "all", since 0x80 is lacking, and passes for "any". No row asks for exactly 0x40 with
    // "all", the floor query that re-tests anchors and has its own test below.
    const std::vector<Case> cases = {
        {"superseded never matches a query without 0x1000", 0x1080, 0x80, false, false},
        {"but matches one that carries it", 0x1080, 0x1080, false, true},
        {"disabled likewise", 0x80000080, 0x80, true, false},
        {"a selectable part of 0 asks for nothing (all)", 0x40, 0, false, true},
        {"a selectable part of 0 asks for nothing (any)", 0x40, 0, true, true},
        {"no blocking bit passes a zero query only when the contact has none", 0x40040, 0, true, false},
        {"all: every asked bit", 0x40, 0xC0, false, false},
        {"any: one asked bit", 0x40, 0xC0, true, true},
        {"any: no asked bit", 0x100000, 0xC0, true, false},
        {"bit 30 is asked for by nobody", 0x40, 0x40000000, false, true},
        {"the ranking mark blocks", 0x880, 0x80, true, false},
    };
    for (const Case& c : cases) {
        const Contact contact = Make(&a, &b, c.flags);
        // The answer does not depend on the side: an object matches whether it is A or B, and one
        // that is neither gets false whatever the flags say.
        EXPECT_EQ(Contact::Matches(contact, &a, c.query, c.any), c.matches) << c.name << " (as A)";
        EXPECT_EQ(Contact::Matches(contact, &b, c.query, c.any), c.matches) << c.name << " (as B)";
        EXPECT_FALSE(Contact::Matches(contact, &other, c.query, c.any)) << c.name << " (not in the contact)";
        EXPECT_FALSE(Contact::Matches(contact, nullptr, c.query, c.any)) << c.name << " (null)";
    }
}

// A floor contact of a ball of radius 0.5 resting on an upward triangle at the origin.
struct RestingContact {
    // The world comes first because the two references below are bound to objects it creates.
    WorldBuilder world;
    GameObject& ground = world.Object().State(0x3).Get();
    GameObject& ball = world.Object().At(0.5f, 0.5f, 0.5f).State(0x3).Get();
    Contact contact;

    explicit RestingContact(std::uint32_t flags) {
        contact = Make(&ball, &ground, flags);
        // Capture follows the assignment from Make, which would otherwise overwrite the anchor
        // with a default one. The ball's centre is 0.5 above the triangle's plane, equal to the
        // captured distance, so the contact re-tests as touching until something moves.
        C::ContactAnchor::Capture(contact.anchor, &ball, &ground, {0.5f, 0.5f, 0.5f}, 0.5f, {0, 0, 1}, 0.5f,
                                  C::TriangleDescriptor{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    }
};

TEST(CollisionContactRecords, FloorQueryReTestsRestingContactsLive) {
    RestingContact resting(0x40 | 0x40000);
    EXPECT_EQ(resting.contact.anchor.valid, 1);
    // 64 is 0x40, the floor bit. Asked for alone and with "all", it makes an anchored contact
    // answer from the live positions, and a passed re-test outweighs the blocking 0x40000.
    EXPECT_TRUE(Contact::Matches(resting.contact, &resting.ball, 64, false)) << "the re-test clears 0x40000";
    // Still refused after the successful floor query, so the re-test lifts the mark for that one
    // answer and does not remove it from the record.
    EXPECT_FALSE(Contact::Matches(resting.contact, &resting.ball, 0xC0, true)) << "other queries are blocked";
    EXPECT_TRUE(Contact::Matches(resting.contact, &resting.ball, 0x400C0, true))
        << "unless they carry 0x40000";

    // The centre is now 0.6 from the plane against 0.5 at capture.
    resting.ball.worldTransform.matrix.SetTranslation({0.5f, 0.5f, 0.6f});
    EXPECT_FALSE(Contact::Matches(resting.contact, &resting.ball, 64, false))
        << "lifted off: the re-test fails";

    RestingContact shapeless(0x40 | 0x40000);
    shapeless.contact.anchor.shape = C::NoShape{};
    EXPECT_FALSE(Contact::Matches(shapeless.contact, &shapeless.ball, 64, false))
        << "a resting contact without a shape never re-tests";

    // This contact carries no blocking bit, and its flags alone would satisfy the query; it is
    // refused because the support is no longer registered. The floor query thus re-tests anchored
    // contacts even without the 0x40000 mark.
    RestingContact gone(0x40);
    Engine::World::Objects::Unregister(&gone.ground);
    EXPECT_FALSE(Contact::Matches(gone.contact, &gone.ball, 64, false)) << "an anchored object that is gone";
}

TEST(CollisionContactRecords, FindContactDataBySlotOrByMatch) {
    WorldBuilder world;
    vur::ziz::WorldContainer& w = world.World();
    GameObject& a = world.Object();
    GameObject& b = world.Object();
    C::PushContact(w, Make(&a, &b, 0x80, {1, 0, 0}), true);
    C::PushContact(w, Make(&a, &b, 0x40, {0, 0.6f, 0.8f}), true);
    C::PushContact(w, Make(&b, &a, 0x40, {0, 0, 1}), true);
    // Filled with 9 so that a zero result proves the function wrote it: a failed lookup clears the
    // output and does not leave it alone.
    float out[3] = {9, 9, 9};
    // The top bit turns the query into a slot number held in the low bits. Slot 5 does not exist
    // among three records and gives zero.
    C::FindContactData(&a, &w, 0x80000005u, out);
    Karnwick::Testing::ExpectNear({out[0], out[1], out[2]}, {0, 0, 0}, "slot 5 of three");
    // By slot the stored normal comes back as it is, although the asking object is B of that
    // record.
    C::FindContactData(&b, &w, 0x80000001u, out);
    Karnwick::Testing::ExpectNear({out[0], out[1], out[2]}, {0, 0.6f, 0.8f}, "by slot, unchanged");
    // Slot 0 has 0x80 and is passed over; slot 1 is the first with 0x40. The asker is its B, so
    // the normal (0, 0.6, 0.8) is turned round.
    C::FindContactData(&b, &w, 0x40, out);
    Karnwick::Testing::ExpectNear({out[0], out[1], out[2]}, {0, -0.6f, -0.8f},
                                  "the first match, seen from B");
    C::FindContactData(&a, &w, 0x100000, out);
    Karnwick::Testing::ExpectNear({out[0], out[1], out[2]}, {0, 0, 0}, "no match");
    C::FindContactData(&a, nullptr, 0x40, out);
    Karnwick::Testing::ExpectNear({out[0], out[1], out[2]}, {0, 0, 0}, "no world");
    // Nothing to compare here: the call only has to return without writing through the null
    // output.
    C::FindContactData(&a, &w, 0x40, nullptr);
}

TEST(CollisionContactRecords, FindSupportingObjectPrefersTheFirstFloorOverTheLastWall) {
    WorldBuilder world;
    vur::ziz::WorldContainer& w = world.World();
    GameObject& self = world.Object();
    GameObject& wall1 = world.Object();
    GameObject& wall2 = world.Object();
    GameObject& floor = world.Object();
    GameObject& skipped = world.Object();
    C::PushContact(w, Make(&self, &wall1, 0x80), true);
    C::PushContact(w, Make(&self, &skipped, 0x40 | 0x1000), true);
    C::PushContact(w, Make(&wall2, &self, 0x80), true);
    EXPECT_EQ(C::FindSupportingObject(&w, &self), &wall2) << "the later wall replaces the earlier";
    // Two floors follow the walls. The search returns the earlier of them, so for floors the first
    // record wins, while for walls the last one does.
    C::PushContact(w, Make(&self, &floor, 0x40), true);
    C::PushContact(w, Make(&self, &wall1, 0x40), true);
    EXPECT_EQ(C::FindSupportingObject(&w, &self), &floor);
    EXPECT_EQ(C::FindSupportingObject(&w, &skipped), nullptr) << "only superseded contacts";
    EXPECT_EQ(C::FindSupportingObject(nullptr, &self), nullptr);
}

TEST(CollisionContactRecords, ContactStateAnswersMatchesOrTheRevertedMark) {
    WorldBuilder world;
    vur::ziz::WorldContainer& w = world.World();
    GameObject& a = world.Object().State(0x40000);
    GameObject& b = world.Object();
    // The reverted mark lives in the shape set, so the object needs shapes before the mark can be
    // set.
    Karnwick::Testing::GiveShapes(a, {Karnwick::Testing::SphereShape({0, 0, 0}, 0.5f)});
    C::PushContact(w, Make(&a, &b, 0x80), true);
    EXPECT_EQ(C::ContactState(&a, &w, 0x80), 1);
    EXPECT_EQ(C::ContactState(&a, &w, 0x40), 0);
    EXPECT_EQ(C::ContactState(&a, &w, 0x10000), 0) << "not reverted";
    a.shapeSet->revertedMark = 1;
    EXPECT_EQ(C::ContactState(&a, &w, 0x10000), 0) << "without the query byte";
    a.collisionBytes.query = 1;
    // 2 instead of 1 tells the caller that the answer comes from the reverted mark and not from a
    // matching contact. It takes the mark, the query byte and an active object together; the
    // checks around this one leave out one of them at a time.
    EXPECT_EQ(C::ContactState(&a, &w, 0x10000), 2);
    a.state.active = 0;
    EXPECT_EQ(C::ContactState(&a, &w, 0x10000), 0) << "inactive";
    EXPECT_EQ(C::ContactState(nullptr, &w, 0x10000), 0);
}

TEST(CollisionContactRecords, KeptValuesOutliveTheStepAndTravelWithTheirRecords) {
    WorldBuilder world;
    vur::ziz::WorldContainer& w = world.World();
    GameObject& a = world.Object();
    GameObject& b = world.Object();
    Contact first = Make(&a, &b, 0x40);
    first.timeOfImpact = 0.3f;
    // The last argument true stores the contact's time of impact as the kept value of its slot.
    // With false, as below, a value already kept for the slot replaces the contact's own; if there
    // is none, the contact's own stays and nothing is kept.
    C::PushContact(w, first, true);
    C::ClearContactVector(w);
    EXPECT_EQ(w.contacts.capacity(), 1000u);
    Contact later = Make(&a, &b, 0x80);
    later.timeOfImpact = 0.9f;
    C::PushContact(w, later, false);
    C::PushContact(w, later, false);
    EXPECT_FLOAT_EQ(w.contacts[0].timeOfImpact, 0.3f) << "slot 0 kept its value";
    EXPECT_FLOAT_EQ(w.contacts[1].timeOfImpact, 0.9f) << "slot 1 has none";
    // The kept value and its flag move with the record: slot 1 now holds 0.3 and slot 0 is marked
    // empty.
    C::SwapContacts(w, 0, 1);
    EXPECT_FLOAT_EQ(w.keptContacts.values[1], 0.3f);
    EXPECT_EQ(w.keptContacts.flags[1], 1);
    EXPECT_EQ(w.keptContacts.flags[0], 0);

    C::ClearContactVector(w);
    // The flags carry the push index, so the last record's 999 shows that the surplus contact was
    // dropped and did not overwrite an older one.
    for (int i = 0; i < 1001; ++i)
        C::PushContact(w, Make(&a, &b, static_cast<std::uint32_t>(i)), true);
    ASSERT_EQ(w.contacts.size(), 1000u) << "the 1001st contact is dropped";
    EXPECT_EQ(w.contacts.back().flags, 999u);
    EXPECT_EQ(w.contacts.capacity(), 1000u);
}

TEST(CollisionContactRecords, RemovingAnObjectMovesTheLastRecordsIntoItsPlaces) {
    WorldBuilder world;
    vur::ziz::WorldContainer& w = world.World();
    GameObject* o[7];
    for (GameObject*& object : o)
        object = &world.Object().Get();
    // Object 1 is in records 0 and 2. Removing record 0 brings record 3 into its place; record 2
    // is then the last and simply goes, which leaves flags 3 and 1. The order of the list is
    // therefore not preserved, and slot numbers taken before a removal may point to another record
    // afterwards.
    const std::vector<std::pair<int, int>> pairs = {{0, 1}, {2, 3}, {1, 4}, {5, 6}};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        Contact contact = Make(o[pairs[i].first], o[pairs[i].second], static_cast<std::uint32_t>(i));
        contact.anchor.objectA = Engine::World::Objects::SharedFromPointer(o[pairs[i].first]);
        contact.timeOfImpact = static_cast<float>(i);
        C::PushContact(w, contact, true);
    }
    C::RemoveObjectContacts(w, o[1]);
    ASSERT_EQ(w.contacts.size(), 2u);
    EXPECT_EQ(w.contacts[0].flags, 3u) << "the last record took the first place";
    EXPECT_EQ(w.contacts[0].anchor.objectA.get(), o[5]);
    EXPECT_FLOAT_EQ(w.keptContacts.values[0], 3.0f) << "with its kept value";
    EXPECT_EQ(w.contacts[1].flags, 1u);
    C::RemoveObjectContacts(w, nullptr);
    EXPECT_EQ(w.contacts.size(), 2u);
}

} // namespace
