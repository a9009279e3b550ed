// Bone trails: the section, making and copying, the 30 Hz sampling with its refills, the edges of each
// mode, the draw items and switching trails on and off.
#include "world/components/trails/Trail.h"

#include "core/math/Transform.h"
#include "resources/Requests.h"
#include "support/WaveTrailKit.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
using Engine::Math::Vec3;

// Compares each component with an absolute tolerance of 1e-5, which leaves room for float rounding
// on coordinates of a few units. The text in what tells apart several checks made in one test.
void ExpectVec(const Vec3& v, const Vec3& e, const char* what) {
    EXPECT_NEAR(v.x, e.x, 1e-5f) << what;
    EXPECT_NEAR(v.y, e.y, 1e-5f) << what;
    EXPECT_NEAR(v.z, e.z, 1e-5f) << what;
}

// Reads one section from the start of bytes. The reader moves the pointer it is given, so its
// distance from the start afterwards is the number of bytes consumed, and a test can check the
// length along with the fields.
bool ReadBytes(C::Trail& trail, const std::vector<std::uint8_t>& bytes, std::uint32_t& key,
               std::size_t& used) {
    const std::uint8_t* at = bytes.data();
    const bool ok = C::ReadTrailSection(trail, at, bytes.data() + bytes.size(), key);
    used = static_cast<std::size_t>(at - bytes.data());
    return ok;
}

// The same spec is written for five versions, and a version holds only the fields it knows. The
// size grows by 4 bytes for the mode (32 to 36), 4 for the interval, 4 for the id and 12 for the
// three floats of the offset (44 to 56).
TEST(TrailSection, FieldsFollowTheVersion) {
    struct Case {
        std::uint32_t version;
        std::size_t size;
        std::int32_t mode, id;
        float interval, offsetY;
    } cases[] = {{0, 32, 0, 0, 0.0f, 0.0f},
                 {1, 36, 5, 0, 0.0f, 0.0f},
                 {2, 40, 5, 0, 0.25f, 0.0f},
                 {3, 44, 5, 9, 0.25f, 0.0f},
                 {4, 56, 5, 9, 0.25f, 2.0f}};
    for (const Case& c : cases) {
        TrailSectionSpec spec;
        spec.version = c.version;
        spec.flags = 0x3;
        spec.bones = {{2, 0.5f}, {4, 1.5f}};
        spec.graphicKey = 0x1234;
        spec.mode = 5;
        spec.segmentInterval = 0.25f;
        spec.trailId = 9;
        spec.pointOffset = {1, 2, 3};
        C::Trail trail;
        // The id starts at a value that is not in the section. Below version 3 it must still come
        // back as 0, so the reader has to reset absent fields and may not leave what the trail
        // held before.
        trail.trailId = 77;
        std::uint32_t key = 0;
        std::size_t used = 0;
        ASSERT_TRUE(ReadBytes(trail, TrailSection(spec), key, used)) << c.version;
        EXPECT_EQ(used, c.size) << c.version;
        EXPECT_EQ(key, 0x1234u);
        ASSERT_EQ(trail.bones.size(), 2u);
        EXPECT_EQ(trail.bones[1].boneIndex, 4);
        EXPECT_EQ(trail.bones[1].width, 1.5f);
        EXPECT_EQ(trail.smooth, 1);
        EXPECT_EQ(trail.ownSpace, 0);
        EXPECT_EQ(trail.mode, c.mode) << c.version;
        EXPECT_EQ(trail.trailId, c.id) << c.version;
        EXPECT_EQ(trail.segmentInterval, c.interval) << c.version;
        EXPECT_EQ(trail.pointOffset.y, c.offsetY) << c.version;
    }
}

TEST(TrailSection, BadSectionsFailAndKeepTheTrail) {
    TrailSectionSpec modeSeven;
    // Version 0 carries no mode, so the section needs at least version 1 for the bad mode to reach
    // the reader at all.
    modeSeven.version = 1;
    modeSeven.mode = 7;
    TrailSectionSpec tooManyBones;
    tooManyBones.bones = {{0, 1.0f}};
    std::vector<std::uint8_t> lying = TrailSection(tooManyBones);
    lying[8] = 3; // three bones announced, one written
    TrailSectionSpec infinite;
    infinite.bones = {{0, INFINITY}};
    const std::vector<std::uint8_t> whole = TrailSection(TrailSectionSpec{});
    // The last two cases are one whole section cut short, first after 11 bytes, among the fields
    // at its head, and then by just its final byte. A length check that covers only the head would
    // let the second one through.
    const std::vector<std::vector<std::uint8_t>> cases{TrailSection(modeSeven),
                                                       lying,
                                                       TrailSection(infinite),
                                                       {whole.begin(), whole.begin() + 11},
                                                       {whole.begin(), whole.end() - 1}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The trail and the key start with recognisable values. A reader that stored fields as it
        // went and found the error later would change them, so a failed read has to be all or
        // nothing: one bone, mode 3 and key 0xAA must remain.
        C::Trail trail;
        trail.bones = {{5, 2.0f}};
        trail.mode = 3;
        std::uint32_t key = 0xAA;
        std::size_t used = 0;
        EXPECT_FALSE(ReadBytes(trail, cases[i], key, used)) << i;
        EXPECT_EQ(trail.bones.size(), 1u) << i;
        EXPECT_EQ(trail.mode, 3) << i;
        EXPECT_EQ(key, 0xAAu) << i;
    }
}

class Trails : public ::testing::Test {
protected:
    // The request queue is shared by the whole process and not held by the fixture, so it is
    // emptied after each test to keep requests from one test out of the next.
    void TearDown() override { Engine::Resource::Requests::Clear(); }

    WorldBuilder world{1};

    // An owner at the origin with bones along Y, and a trail on them.
    std::pair<vur::ziz::GameObject*, C::Trail*> TrailOn(std::vector<C::TrailBone> bones,
                                                        std::int32_t mode = 0, float interval = 0.0f) {
        // A new object is made on each call, so a test can call this twice and get two independent
        // owners. Bone i lies at (0, i + 1, 0), which lets the y of a sampled point tell which
        // bone it came from.
        vur::ziz::GameObject& o = world.Object().Get();
        GiveBones(o, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
        C::Modifier& m = AddKindModifier(o, C::TrailKind);
        auto* trail = C::PayloadAs<C::Trail>(m);
        trail->bones = std::move(bones);
        trail->mode = mode;
        trail->segmentInterval = interval;
        trail->ownSpace = 0; // points in the world, where these tests follow them
        return {&o, trail};
    }
    // Places an owner: at a translation, turned by a quarter turn about Z when asked.
    static void Place(vur::ziz::GameObject& o, const Vec3& at, bool turned) {
        // The rows of the matrix are the owner's axes. Turned, X points along world Y and Y along
        // world -X, while Z stays. Bone 0 at (0, 1, 0) of an owner at (10, 0, 0) then lies at (10
        // - 1, 0, 0) = (9, 0, 0).
        Engine::Math::Transform::Value& m = o.worldTransform.matrix;
        m = Engine::Math::Transform::Value::Identity();
        if (turned) {
            m.SetAxis(0, {0, 1, 0});
            m.SetAxis(1, {-1, 0, 0});
        }
        m.SetTranslation(at);
        // The flags describe the form of the matrix and are passed along with it to
        // TransformPoint, so they are worked out again after the last change to the matrix.
        Engine::Math::Transform::Classify(o.worldTransform.flags, m);
    }
    // A strip point of an item (vertex v) through the item's transform.
    static Vec3 Drawn(const C::TrailGeometry& item, std::size_t v) {
        // Vertices come in pairs, one pair per strip point: vertex 2p is edge A of point p and
        // vertex 2p + 1 is its edge B, three floats each.
        Vec3 out;
        const Vec3 p{item.positions[3 * v], item.positions[3 * v + 1], item.positions[3 * v + 2]};
        Engine::Math::Transform::TransformPoint(out, item.transform.matrix, item.transform.flags, p);
        return out;
    }
    // Replaces the whole translation, so y and z go back to 0. The axes are not touched.
    static void Move(vur::ziz::GameObject& o, float x) { o.worldTransform.matrix.SetTranslation({x, 0, 0}); }
};

TEST_F(Trails, TheSectionReaderSkipsTheLeadingWordAndKeepsNoBytes) {
    auto [o, trail] = TrailOn({});
    C::Modifier& m = *o->modifiers.front();
    // The chain puts one word before the trail's own section. The reader has to step over these
    // four bytes, or every field after them would be read from the wrong place; the cursor must
    // end exactly at the end of the buffer.
    std::vector<std::uint8_t> bytes{0, 0, 0, 0};
    TrailSectionSpec spec;
    spec.graphicKey = 0x0A000777u;
    spec.trailId = 4;
    const std::vector<std::uint8_t> section = TrailSection(spec);
    bytes.insert(bytes.end(), section.begin(), section.end());
    C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
    C::SectionContext context{true, false, 1, o, bytes.data() + bytes.size()};
    EXPECT_EQ(C::ReadSection(in, m, context), 0);
    EXPECT_EQ(in.At(), bytes.data() + bytes.size());
    EXPECT_TRUE(m.rawBytes.empty());
    EXPECT_EQ(trail->trailId, 4);
    EXPECT_EQ(m.flags & C::ModifierActive, C::ModifierActive);
    EXPECT_TRUE(C::HasTrail(o));
}

TEST_F(Trails, CreatingCopiesTheTemplateEmptiedAndTakesAUseOfItsGraphicObject) {
    auto [o, source] = TrailOn({{0, 1.0f}}, 2, 0.5f);
    Engine::Resource::GraphicObject graphic(Engine::Resource::GraphicMesh);
    graphic.useCount = 5;
    source->graphicObject = &graphic;
    source->trailId = 6;
    // One step gives the source filled rings, so that the empty rings of the copy show that
    // samples are dropped and not merely absent from the start.
    C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
    ASSERT_TRUE(source->valid);
    vur::ziz::GameObject& copyOwner = world.Object().Get();
    C::Modifier* m = C::NewModifier();
    m->kind = C::TrailKind;
    C::Trail* copy = C::CreateTrail(&copyOwner, m, source);
    ASSERT_NE(copy, nullptr);
    // The copy holds a use of its own, 5 to 6, and destroying its modifier gives that use back, 6
    // to 5. The source's pointer was set by hand without counting, so it plays no part in these
    // numbers.
    EXPECT_EQ(graphic.useCount, 6);
    EXPECT_EQ(copy->owner, &copyOwner);
    EXPECT_EQ(copy->mode, 2);
    EXPECT_EQ(copy->trailId, 6);
    EXPECT_EQ(copy->bones.size(), 1u);
    EXPECT_TRUE(copy->rings.empty());
    EXPECT_FALSE(copy->valid);
    EXPECT_EQ(m->flags, 0u); // a template copy keeps the modifier's flags
    C::DestroyModifierRecord(m);
    EXPECT_EQ(graphic.useCount, 5);
    C::Modifier* fresh = C::NewModifier();
    fresh->kind = C::TrailKind;
    EXPECT_NE(C::CreateTrail(&copyOwner, fresh, nullptr), nullptr);
    // Without a template the modifier is switched on by the call itself, whereas a copy leaves the
    // flags to its caller.
    EXPECT_EQ(fresh->flags, C::ModifierActive);
    C::DestroyModifierRecord(fresh);
    // The graphic object is a local and dies before the fixture's world does. The source trail
    // must let go of it here, or tearing down the trail would give back a use on a dead object.
    source->graphicObject = nullptr;
}

TEST_F(Trails, SpawnedCopiesTakeTheirOwnEmptiedTrailAndWave) {
    auto [source, trail] = TrailOn({{0, 1.0f}}, 1);
    C::Modifier& wave = AddKindModifier(*source, Engine::FX::WaveDeformation::Kind);
    C::PayloadAs<Engine::FX::WaveDeformation::Deformer>(wave)->phase = 1.5f;
    C::UpdateTrails(source, 1.0 / 30.0, 1.0, false);
    ASSERT_TRUE(trail->valid);
    vur::ziz::GameObject& copy = world.Object().Get();
    // Copies the whole list of modifiers in order, so index 0 is the trail and index 1 the wave on
    // both objects. Settings such as the mode come along, but the sampled state does not.
    C::CopyModifiers(&copy, source, 0.0f);
    ASSERT_EQ(copy.modifiers.size(), 2u);
    const auto* copied = C::PayloadAs<C::Trail>(*copy.modifiers[0]);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, trail);
    EXPECT_EQ(copied->owner, &copy);
    EXPECT_EQ(copied->mode, 1);
    EXPECT_FALSE(copied->valid);
    EXPECT_NE(copy.modifiers[0]->flags & C::ModifierActive, 0u);
    auto* deformer = C::PayloadAs<Engine::FX::WaveDeformation::Deformer>(*copy.modifiers[1]);
    ASSERT_NE(deformer, nullptr);
    EXPECT_EQ(deformer->phase, 1.5f);
    // Writing to the copy must leave the source at 1.5, which shows that the two objects do not
    // share one payload.
    deformer->phase = 0.0f;
    EXPECT_EQ(C::PayloadAs<Engine::FX::WaveDeformation::Deformer>(wave)->phase, 1.5f);
}

TEST_F(Trails, TheFirstStepFillsEverySlotWithTheCurrentEdges) {
    auto [o, trail] = TrailOn({{0, 1.0f}, {2, 0.5f}});
    Move(*o, 4.0f);
    C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
    ASSERT_TRUE(trail->valid);
    ASSERT_EQ(trail->rings.size(), 2u);
    // A trail without samples is filled before it ticks, so no slot is left at the origin and no
    // streak is drawn from there. Ring 1 belongs to the second entry, bone 2 with width 0.5: edge
    // A is (4, 3, 0) and edge B lies 0.5 further along Z.
    for (const C::TrailEdge& e : trail->rings[1]) {
        ExpectVec(e.a, {4, 3, 0}, "bone 2 edge A");
        ExpectVec(e.b, {4, 3, 0.5f}, "bone 2 edge B, along the Z row");
    }
    EXPECT_EQ(trail->head, 1u); // one tick taken a new slot
}

TEST_F(Trails, TicksInterpolateWithinTheStepAndTheNewestSlotFollowsUntilTheInterval) {
    auto [o, trail] = TrailOn({{0, 1.0f}}, 0, 0.1f);
    // The interval of 0.1 s is three ticks long, so several ticks have to share one slot before
    // the ring moves on.
    C::UpdateTrails(o, 1.0 / 30.0, 1.0, false); // filled at x = 0
    const std::uint32_t head = trail->head;
    Move(*o, 3.0f);
    C::UpdateTrails(o, 0.05, 1.05, false);
    // One tick, two thirds of the way, written into the newest slot again.
    EXPECT_EQ(trail->head, head);
    // The head is the slot to be written next, so the newest sample lies one before it, and the
    // mask wraps the index within the eight slots. The tick falls 1/30 s into a step of 0.05 s,
    // which is 2/3 of the way from x = 0 to 3, so x = 2.
    ExpectVec(trail->rings[0][(head - 1) & 7].a, {2, 1, 0}, "newest slot");
    EXPECT_NEAR(trail->accumulator, 0.05 - 1.0 / 30.0, 1e-9);
    // Once the interval has passed a new slot is taken.
    C::UpdateTrails(o, 0.05, 1.1, false);
    // By now 0.15 s have passed since the fill, more than one interval and less than two, so the
    // head has moved by exactly one slot.
    C::UpdateTrails(o, 0.05, 1.15, false);
    EXPECT_EQ(trail->head, (head + 1) & 7);
}

TEST_F(Trails, JumpsInTimeAndBackwardStepsRefillTheRings) {
    auto [o, trail] = TrailOn({{0, 1.0f}});
    // The second step starts where the first one ended, so these two are continuous and build up
    // an ordinary history for the jump to discard.
    C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
    C::UpdateTrails(o, 1.0 / 30.0, 1.0 + 1.0 / 30.0, false);
    Move(*o, 5.0f);
    C::UpdateTrails(o, 1.0 / 30.0, 3.0, false); // started 2 s after the last step's end
    for (const C::TrailEdge& e : trail->rings[0])
        ExpectVec(e.a, {5, 1, 0}, "refilled slot");
    Move(*o, 6.0f);
    // A negative step cannot extend a history that runs forward in time. The rings are filled with
    // the current edges and no tick follows, so the head and the accumulator are exactly 0, unlike
    // the first forward step, which leaves the head at 1.
    C::UpdateTrails(o, -1.0 / 30.0, 3.0 - 1.0 / 30.0, false);
    for (const C::TrailEdge& e : trail->rings[0])
        ExpectVec(e.a, {6, 1, 0}, "refilled backwards");
    EXPECT_EQ(trail->head, 0u);
    EXPECT_EQ(trail->accumulator, 0.0);
}

TEST_F(Trails, StepsThatMustNotSampleLeaveOrResetTheTrail) {
    auto [o, trail] = TrailOn({{0, 1.0f}});
    C::Modifier& m = *o->modifiers.front();
    C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
    // A step with no length, or one that is not a finite number, is passed over without touching
    // the rings. Let into the accumulator, a NaN would stay there for good.
    for (double dt : {0.0, double(NAN), double(INFINITY)}) {
        C::UpdateTrails(o, dt, 1.0, false);
        EXPECT_TRUE(trail->valid) << dt;
    }
    // An excluded owner is skipped, which differs from an inactive modifier further down: its
    // samples stay as they are.
    o->state.excluded = 1;
    C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
    EXPECT_TRUE(trail->valid);
    o->state.excluded = 0;
    // Inactive: reset, unless the alternate pass runs and the modifier takes part in it.
    m.flags = C::ModifierAlternatePass;
    C::UpdateTrails(o, 1.0 / 30.0, 1.0 + 1.0 / 30.0, true);
    EXPECT_TRUE(trail->valid);
    C::UpdateTrails(o, 1.0 / 30.0, 1.0 + 2.0 / 30.0, false);
    EXPECT_FALSE(trail->valid);
    EXPECT_TRUE(trail->rings.empty());
    m.flags = C::ModifierActive;
}

TEST(TrailEdges, EachModeFindsItsSide) {
    C::Trail trail;
    // The sample is a point and an axis of length 2. The length matters: mode 0 uses the axis as
    // it is, while mode 4 normalises its cross product, so the width of 1 gives an edge 2 long in
    // one and 1 long in the other.
    const C::TrailSample sample{{1, 1, 1}, {0, 0, 2}};
    const C::TrailEdge before{{0, 1, 1}, {0, 3, 1}};
    struct Case {
        std::int32_t mode;
        std::uint8_t centred;
        Vec3 a, b;
    } cases[] = {
        {0, 0, {1, 1, 1}, {1, 1, 3}},       // the axis itself, unscaled: width x axis
        {0, 1, {1, 1, 0}, {1, 1, 2}},       // centred on the point
        {4, 0, {1, 1, 1}, {1, 2, 1}},       // axis x motion from edge A: (0,0,2) x (1,0,0)
        {4, 1, {1, 1.5f, 1}, {1, 0.5f, 1}}, // from the pair's midpoint (0,2,1): (0,0,2) x (1,-1,0)
    };
    for (const Case& c : cases) {
        trail.mode = c.mode;
        trail.centred = c.centred;
        const C::TrailEdge e = C::ComputeTrailEdge(trail, sample, before, 1.0f);
        if (c.mode == 4 && c.centred) {
            // The motion from the midpoint (0, 2, 1) to the point (1, 1, 1) is (1, -1, 0). Crossed
            // with the axis it gives (2, 2, 0), or (s, s, 0) at unit length, and half the width of
            // 1 goes to either side of the point.
            const float s = 1.0f / std::sqrt(2.0f);
            ExpectVec(e.a, {1 - 0.5f * s, 1 - 0.5f * s, 1}, "centred mode 4 A");
            ExpectVec(e.b, {1 + 0.5f * s, 1 + 0.5f * s, 1}, "centred mode 4 B");
            continue;
        }
        ExpectVec(e.a, c.a, "edge A");
        ExpectVec(e.b, c.b, "edge B");
    }
    // No motion gives no side.
    trail.mode = 5;
    trail.centred = 0;
    // The point has not moved from the previous edges, so the cross product is zero and cannot be
    // normalised. Both edges then fall on the point and the strip has no width there, instead of
    // holding NaN coordinates.
    const C::TrailEdge still = C::ComputeTrailEdge(trail, sample, {{1, 1, 1}, {1, 1, 1}}, 1.0f);
    ExpectVec(still.b, {1, 1, 1}, "still");
}

TEST_F(Trails, DrawItemsHoldEightOrThirtyTwoPointsPerBoneFromTheLastBone) {
    for (const std::uint8_t smooth : {0, 1}) {
        auto [o, trail] = TrailOn({{0, 1.0f}, {1, 2.0f}});
        trail->ownSpace = 1;
        trail->smooth = smooth;
        Move(*o, 1.0f);
        C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
        Move(*o, 2.0f);
        C::UpdateTrails(o, 1.0 / 30.0, 1.0 + 1.0 / 30.0, false);
        std::vector<C::TrailGeometry> items;
        const C::TrailView view{{0, 0, 1}};
        C::BuildTrailGeometry(*trail, &view, items);
        ASSERT_EQ(items.size(), 2u);
        // Eight samples make 16 vertices and 7 quads of 6 indices, 42 in all. Smoothing spaces the
        // samples four points apart in a buffer of 32, so 64 vertices are stored, but the last
        // sample is point 28: 28 quads give 168 indices, and none goes past vertex 57.
        const std::size_t vertices = smooth ? 64 : 16;
        const std::size_t indices = smooth ? 168 : 42;
        for (const C::TrailGeometry& item : items) {
            EXPECT_EQ(item.positions.size(), vertices * 3) << int(smooth);
            EXPECT_EQ(item.textureCoordinates.size(), vertices * 2) << int(smooth);
            EXPECT_EQ(item.indices.size(), indices) << int(smooth);
            EXPECT_LT(*std::max_element(item.indices.begin(), item.indices.end()), smooth ? 58 : 16);
            EXPECT_EQ(item.transform.matrix.m[3][0], 2.0f); // own space: the owner's transform
        }
        // The last bone comes first: its edge B lies its width (2) along Z from edge A.
        EXPECT_NEAR(items[0].positions[5] - items[0].positions[2], 2.0f, 1e-5f);
        EXPECT_NEAR(items[1].positions[5] - items[1].positions[2], 1.0f, 1e-5f);
        // The strip runs oldest first, its last used point the newest sample.
        const std::size_t last = (smooth ? 28 : 7) * 6;
        EXPECT_NEAR(items[1].positions[last + 1], 1.0f, 1e-5f);
        // Each quad is split into A0 B0 A1 and B0 B1 A1, which gives both triangles the same
        // winding.
        EXPECT_EQ(std::vector<std::uint16_t>(items[1].indices.begin(), items[1].indices.begin() + 6),
                  (std::vector<std::uint16_t>{0, 1, 2, 1, 3, 2}));
        // The second texture coordinate runs along the strip from 0 to 1 over the quads, so point
        // 1 is at 1/7, or at 1/28 when smoothed. The first one tells edge A, at 0, from edge B.
        const float du = smooth ? 1.0f / 28.0f : 1.0f / 7.0f;
        EXPECT_EQ(items[1].textureCoordinates[4], 0.0f);
        EXPECT_NEAR(items[1].textureCoordinates[5], du, 1e-6f);
    }
}

// Drawn through its item's transform, every strip point lies at the bone's place in the world, half the
// width to either side along the bone's Z row: an own-space trail samples in the owner's space and its item
// places it, a world-space trail samples in the world and its item is the identity.
TEST_F(Trails, StripPointsLieAtTheBoneThroughTheItemsTransform) {
    struct Case {
        std::uint8_t ownSpace;
        Vec3 at;
        bool turned;
        Vec3 bone; // bone 0 at (0, 1, 0) of the owner, in the world
    } cases[] = {
        {1, {0, 0, 0}, false, {0, 1, 0}},
        {1, {10, 0, 0}, true, {9, 0, 0}},
        {0, {0, 0, 0}, false, {0, 1, 0}},
        {0, {10, 0, 0}, true, {9, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "own space " << int(c.ownSpace) << ", turned " << c.turned);
        auto [o, trail] = TrailOn({{0, 1.0f}});
        trail->ownSpace = c.ownSpace;
        // Centred, the width of 1 is split into 0.5 on either side of the bone. The owner stands
        // still for both steps, so all eight points can be checked against one place.
        trail->centred = 1;
        Place(*o, c.at, c.turned);
        C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
        C::UpdateTrails(o, 1.0 / 30.0, 1.0 + 1.0 / 30.0, false);
        std::vector<C::TrailGeometry> items;
        const C::TrailView view{{0, 0, 1}};
        C::BuildTrailGeometry(*trail, &view, items);
        ASSERT_EQ(items.size(), 1u);
        for (std::size_t p = 0; p < 8; ++p) {
            ExpectVec(Drawn(items[0], 2 * p), c.bone - Vec3{0, 0, 0.5f}, "edge A");
            ExpectVec(Drawn(items[0], 2 * p + 1), c.bone + Vec3{0, 0, 0.5f}, "edge B");
        }
    }
}

// An owner moved 5 units between two steps: an own-space trail moves with it and keeps its shape, a
// world-space trail draws a streak from the old place to the new one.
TEST_F(Trails, AnOwnSpaceTrailMovesWithItsOwner) {
    for (const std::uint8_t ownSpace : {1, 0}) {
        SCOPED_TRACE(int(ownSpace));
        auto [o, trail] = TrailOn({{0, 1.0f}});
        trail->ownSpace = ownSpace;
        Place(*o, {0, 0, 0}, false);
        C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
        Place(*o, {5, 0, 0}, false);
        C::UpdateTrails(o, 1.0 / 30.0, 1.0 + 1.0 / 30.0, false);
        std::vector<C::TrailGeometry> items;
        const C::TrailView view{{0, 0, 1}};
        C::BuildTrailGeometry(*trail, &view, items);
        ASSERT_EQ(items.size(), 1u);
        // Vertex 0 is edge A of the oldest point and vertex 14 that of point 7, the newest. In own
        // space both samples are (0, 1, 0), and the owner's current transform takes them both to
        // (5, 1, 0); in the world the oldest keeps the place where it was taken.
        const Vec3 oldest = Drawn(items[0], 0);
        const Vec3 newest = Drawn(items[0], 14);
        ExpectVec(newest, {5, 1, 0}, "the newest point at the bone's new place");
        ExpectVec(oldest, ownSpace ? Vec3{5, 1, 0} : Vec3{0, 1, 0}, "the oldest point");
    }
}

TEST_F(Trails, NothingIsBuiltWithoutAViewOrBeforeTheFirstSample) {
    auto [o, trail] = TrailOn({{0, 1.0f}});
    std::vector<C::TrailGeometry> items;
    const C::TrailView view{{0, 0, 1}};
    // The first call has a view but no samples, the second has samples but no view. Neither may
    // add an item, so one check after both is enough.
    C::BuildTrailGeometry(*trail, &view, items);
    C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
    C::BuildTrailGeometry(*trail, nullptr, items);
    EXPECT_TRUE(items.empty());
    trail->ownSpace = 0;
    // Swapping moves the coordinate that runs along the strip into the first place, so edge A of
    // point 1 reads (1/7, 0) where an unswapped trail has (0, 1/7).
    trail->swappedTexture = 1;
    C::BuildTrailGeometry(*trail, &view, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].style, 1);
    EXPECT_EQ(items[0].transform.matrix.m[3][0], 0.0f);
    EXPECT_NEAR(items[0].textureCoordinates[4], 1.0f / 7.0f, 1e-6f); // (u, 0, u, 1)
    EXPECT_EQ(items[0].textureCoordinates[5], 0.0f);
}

TEST_F(Trails, ViewFacingTrailsTurnTheirSideAcrossTheView) {
    auto [o, trail] = TrailOn({{0, 1.0f}}, 3);
    C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
    // Eight moving ticks replace all eight slots written by the first fill. A slot left over from
    // the fill would have no motion, and so no direction to turn its side from.
    for (int i = 1; i <= 8; ++i) {
        Move(*o, static_cast<float>(i));
        C::UpdateTrails(o, 1.0 / 30.0, 1.0 + i / 30.0, false);
    }
    std::vector<C::TrailGeometry> items;
    const C::TrailView view{{0, 0, 1}};
    C::BuildTrailGeometry(*trail, &view, items);
    ASSERT_EQ(items.size(), 1u);
    // Moving along X seen along Z: the side is X x Z = -Y.
    for (std::size_t p = 0; p < 8; ++p)
        EXPECT_NEAR(items[0].positions[6 * p + 4] - items[0].positions[6 * p + 1], -1.0f, 1e-5f) << p;
}

TEST(TrailSmoothing, APassPutsMidpointsBetweenItsStepAndEvensOutTheRest) {
    std::array<C::TrailEdge, 32> e{};
    for (std::uint32_t k = 0; k < 32; k += 4)
        e[k] = {{2, 2, 2}, {4, 4, 4}};
    // Samples stand at every fourth slot, and the pass writes the slots halfway between them, so
    // the even slots are filled afterwards. A constant strip must stay constant up to slot 30,
    // which has no sample after it.
    C::SmoothTrailPass(e.data(), 4);
    for (std::uint32_t k = 0; k < 32; k += 2) {
        ExpectVec(e[k].a, {2, 2, 2}, "constant A");
        ExpectVec(e[k].b, {4, 4, 4}, "constant B");
    }
    e = {};
    e[4] = {{8, 0, 0}, {8, 0, 0}};
    C::SmoothTrailPass(e.data(), 4);
    ExpectVec(e[2].a, {4, 0, 0}, "midpoint before");
    ExpectVec(e[6].a, {4, 0, 0}, "midpoint after");
    // The new midpoints on either side are both 4. The sample moves from 8 halfway toward that
    // mean, to 6, which rounds off the corner.
    ExpectVec(e[4].a, {6, 0, 0}, "pulled halfway toward its neighbours' mean");
}

TEST_F(Trails, SwitchingResetsOnlyTrailsThatChangeState) {
    auto [o, trail] = TrailOn({{0, 1.0f}});
    trail->trailId = 3;
    C::Modifier& m = *o->modifiers.front();
    C::UpdateTrails(o, 1.0 / 30.0, 1.0, false);
    // Switching on a trail that is already on must not empty its rings, or a script repeating the
    // call would keep cutting the trail short.
    C::SetTrailEnabled(o, 3, true); // already on
    EXPECT_TRUE(trail->valid);
    C::SetTrailEnabled(o, 4, false); // another id
    EXPECT_TRUE(trail->valid);
    EXPECT_EQ(m.flags & C::ModifierSuspended, 0u);
    // An id of -1 stands for every trail of the object. Switching off both suspends the modifier
    // and drops the samples, so when it comes back on the strip starts at the current place and
    // does not reach back to where it stopped.
    C::SetTrailEnabled(o, -1, false);
    EXPECT_FALSE(trail->valid);
    EXPECT_EQ(m.flags & C::ModifierSuspended, C::ModifierSuspended);
    C::UpdateTrails(o, 1.0 / 30.0, 1.0 + 1.0 / 30.0, false);
    EXPECT_FALSE(trail->valid);
    C::SetTrailEnabled(o, 3, true);
    EXPECT_EQ(m.flags & C::ModifierSuspended, 0u);
    C::UpdateTrails(o, 1.0 / 30.0, 1.0 + 2.0 / 30.0, false);
    EXPECT_TRUE(trail->valid);
}

TEST_F(Trails, StyleAndGraphicObjectFollowTheScriptRequests) {
    auto [o, trail] = TrailOn({{0, 1.0f}});
    auto [source, sourceTrail] = TrailOn({{0, 1.0f}});
    trail->trailId = 2;
    C::SetTrailStyle(o, 3, 1);
    EXPECT_EQ(trail->centred, 0);
    // Style 1 sets two things at once, the centred edges and the swapped texture. The call before
    // it named id 3 and so left this trail, with id 2, alone.
    C::SetTrailStyle(o, -1, 1);
    EXPECT_EQ(trail->centred, 1);
    EXPECT_EQ(trail->swappedTexture, 1);
    Engine::Resource::GraphicObject oldGraphic(Engine::Resource::GraphicMesh);
    Engine::Resource::GraphicObject newGraphic(Engine::Resource::GraphicMesh);
    oldGraphic.useCount = newGraphic.useCount = 5;
    trail->graphicObject = &oldGraphic;
    sourceTrail->graphicObject = &newGraphic;
    C::CopyTrailGraphic(o, source); // the object's only trail is not id 0
    EXPECT_EQ(trail->graphicObject, &oldGraphic);
    trail->trailId = 0;
    C::CopyTrailGraphic(o, source);
    // The new object gains a use (5 to 6) and the replaced one loses its own (5 to 4), so the
    // counts stay in step with the trails that point at them.
    EXPECT_EQ(trail->graphicObject, &newGraphic);
    EXPECT_EQ(newGraphic.useCount, 6);
    EXPECT_EQ(oldGraphic.useCount, 4);
    // Both graphic objects are locals that die before the fixture's world, so the trails drop
    // their pointers first.
    trail->graphicObject = nullptr;
    sourceTrail->graphicObject = nullptr;
}

} // namespace
