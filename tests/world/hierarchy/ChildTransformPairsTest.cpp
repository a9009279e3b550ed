// Two parts settled together must come out bit for bit as two parts settled one at a time by
// ComputeChildTransform (the oracle here: it runs the scalar product), and pairs of any other kind must be
// left alone for the one-at-a-time path.
#include "world/hierarchy/ChildTransformPairs.h"

#include "core/platform/ProcessorFeatures.h"
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Engine::World::TransformValue;
using Karnwick::Testing::Placement;
using Karnwick::Testing::SameMatrix;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
using vur::ziz::PartOwner;
namespace Flags = vur::ziz::ObjectFlags;

bool SameValueBits(const TransformValue& a, const TransformValue& b) {
    return SameMatrix(a, b) && a.flags == b.flags && a.classification == b.classification;
}

bool HasNaN(const TransformValue& value) {
    for (const auto& row : value.matrix.m)
        for (float f : row)
            if (std::isnan(f))
                return true;
    return false;
}

// The widths the program can settle pairs with on this processor: every one of them must give the bits of
// one part at a time.
std::vector<unsigned> PairWidths() {
    std::vector<unsigned> widths;
    for (unsigned bits : {256u, 512u})
        if (bits <= vur::ziz::WidestPairBits())
            widths.push_back(bits);
    return widths;
}

// A placement drawn from the edge cases the product meets: no rotation (rows that the flags say to
// ignore hold other values), rotations, zero and negative-zero translations, a NaN, values in the scale
// slots that the flags say to ignore.
TransformValue Drawn(std::mt19937& random) {
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    std::uniform_int_distribution<int> kind(0, 7);
    const float zero = kind(random) < 4 ? 0.0f : -0.0f;
    Engine::Math::Vec3 t{value(random), value(random), value(random)};
    switch (kind(random)) {
    case 0:
        t = {zero, zero, zero};
        break;
    case 1:
        t.y = zero;
        break;
    case 2:
        t.z = std::numeric_limits<float>::quiet_NaN();
        break;
    default:
        break;
    }
    TransformValue out = Placement({value(random), value(random), value(random)}, value(random), t);
    if (kind(random) == 0)
        out.flags.hasRotation = 0; // the rows now stand for the identity
    if (kind(random) == 1)
        out.matrix.m[1][3] = value(random); // a stray scale slot, not flagged
    if (kind(random) == 2)
        out.matrix.m[3][3] = -0.0f;
    out.classification = static_cast<std::uint16_t>(kind(random));
    return out;
}

struct Scene {
    WorldBuilder builder;
    GameObject& owner = builder.Object(Flags::Animated).Get();
    GameObject& first = builder.Object().Get();
    GameObject& second = builder.Object().Get();
    GameObject& firstTwin = builder.Object().Get();
    GameObject& secondTwin = builder.Object().Get();
    TransformValue firstOut = TransformValue::Zero();
    TransformValue secondOut = TransformValue::Zero();

    void Place(const TransformValue& ownerWorld, const TransformValue& a, const TransformValue& b) {
        owner.worldTransform = ownerWorld;
        first.worldTransform = firstTwin.worldTransform = a;
        second.worldTransform = secondTwin.worldTransform = b;
    }
};

TEST(ChildTransformPairs, APairGivesTheBitsOfTwoPartsSettledOneAtATime) {
    if (!Engine::Platform::Processor().avx)
        GTEST_SKIP() << "no 256-bit vectors: pairs are never taken";
    for (unsigned bits : PairWidths()) {
        SCOPED_TRACE(bits);
        std::mt19937 random(20261217);
        int refused = 0;
        for (int round = 0; round < 400; ++round) {
            Scene s;
            s.Place(Drawn(random), Drawn(random), Drawn(random));
            PartOwner pairOwner(s.owner);
            const bool nan = HasNaN(s.owner.worldTransform) || HasNaN(s.first.worldTransform) ||
                             HasNaN(s.second.worldTransform);
            // With a NaN in the inputs, which of two NaNs a sum keeps depends on the order of its operands,
            // which only the one-at-a-time path fixes: such pairs go that way.
            ASSERT_EQ(vur::ziz::ComputeChildTransformPairAt(bits, pairOwner, s.first, s.second, s.firstOut,
                                                            s.secondOut),
                      !nan)
                << round;
            if (nan) {
                ++refused;
                EXPECT_TRUE(SameValueBits(s.first.worldTransform, s.firstTwin.worldTransform)) << round;
                continue;
            }
            PartOwner oneOwner(s.owner);
            TransformValue firstExpected = TransformValue::Zero();
            TransformValue secondExpected = TransformValue::Zero();
            ASSERT_TRUE(s.firstTwin.ComputeChildTransform(oneOwner, firstExpected));
            ASSERT_TRUE(s.secondTwin.ComputeChildTransform(oneOwner, secondExpected));
            EXPECT_TRUE(SameValueBits(s.firstOut, firstExpected)) << round;
            EXPECT_TRUE(SameValueBits(s.secondOut, secondExpected)) << round;
            EXPECT_TRUE(SameValueBits(s.first.worldTransform, s.firstTwin.worldTransform)) << round;
            EXPECT_TRUE(SameValueBits(s.second.worldTransform, s.secondTwin.worldTransform)) << round;
            for (const auto& [part, twin] :
                 {std::pair{&s.first, &s.firstTwin}, std::pair{&s.second, &s.secondTwin}}) {
                EXPECT_EQ(part->follow.token, twin->follow.token) << round;
                EXPECT_NE(part->follow.token, 0u) << round;
                EXPECT_TRUE(SameMatrix(part->follow.transform, twin->follow.transform)) << round;
                EXPECT_EQ(part->follow.transform.flags, twin->follow.transform.flags) << round;
            }
        }
        EXPECT_GT(refused, 20);
        EXPECT_LT(refused, 200);
    }
}

// Places both parts (and their twins) anew, settles the pair on the given owner record and the twins one at
// a time on a record of their own, and compares every bit.
void ExpectPairAsOneAtATime(unsigned bits, Scene& s, PartOwner& pairOwner, const TransformValue& a,
                            const TransformValue& b, const char* what) {
    s.first.worldTransform = s.firstTwin.worldTransform = a;
    s.second.worldTransform = s.secondTwin.worldTransform = b;
    ASSERT_TRUE(
        vur::ziz::ComputeChildTransformPairAt(bits, pairOwner, s.first, s.second, s.firstOut, s.secondOut))
        << what;
    PartOwner oneOwner(s.owner);
    TransformValue firstExpected = TransformValue::Zero();
    TransformValue secondExpected = TransformValue::Zero();
    ASSERT_TRUE(s.firstTwin.ComputeChildTransform(oneOwner, firstExpected)) << what;
    ASSERT_TRUE(s.secondTwin.ComputeChildTransform(oneOwner, secondExpected)) << what;
    EXPECT_TRUE(SameValueBits(s.firstOut, firstExpected)) << what;
    EXPECT_TRUE(SameValueBits(s.secondOut, secondExpected)) << what;
    EXPECT_TRUE(SameValueBits(s.first.worldTransform, s.firstTwin.worldTransform)) << what;
    EXPECT_TRUE(SameValueBits(s.second.worldTransform, s.secondTwin.worldTransform)) << what;
    EXPECT_TRUE(SameMatrix(s.first.follow.transform, s.owner.worldTransform)) << what;
}

// The owner's rows are read once for all pairs of an owner record; a record told that its owner moved reads
// them again, and an owner refused for a NaN is taken once it is mended.
TEST(ChildTransformPairs, PairsReadTheOwnersPlaceAgainOnceTheRecordIsToldItMoved) {
    if (!Engine::Platform::Processor().avx)
        GTEST_SKIP() << "no 256-bit vectors: pairs are never taken";
    for (unsigned bits : PairWidths()) {
        SCOPED_TRACE(bits);
        Scene s;
        s.Place(Placement({0, 0, 1}, 0.6f, {1, 2, 3}), Placement({0, 1, 0}, 0.3f, {4, 4, 4}),
                Placement({1, 1, 0}, -0.7f, {0, 0, 1}));
        PartOwner owner(s.owner);
        ExpectPairAsOneAtATime(bits, s, owner, Placement({0, 1, 0}, 0.3f, {4, 4, 4}),
                               Placement({1, 1, 0}, -0.7f, {0, 0, 1}), "first pair");
        ExpectPairAsOneAtATime(bits, s, owner, Placement({1, 0, 1}, 1.2f, {-2, 0, 5}),
                               Placement({0, 0, 1}, 0.0f, {0, 3, 0}), "second pair, same owner place");

        s.owner.worldTransform = Placement({1, 0, 0}, -1.1f, {-5, 0.5f, 2});
        owner.Forget();
        ExpectPairAsOneAtATime(bits, s, owner, Placement({0, 1, 1}, 0.4f, {1, 1, 1}),
                               Placement({1, 2, 3}, 2.0f, {0, 0, -1}), "after the owner moved");

        s.owner.worldTransform.matrix.m[3][1] = std::numeric_limits<float>::quiet_NaN();
        owner.Forget();
        const TransformValue firstBefore = s.first.worldTransform;
        EXPECT_FALSE(
            vur::ziz::ComputeChildTransformPairAt(bits, owner, s.first, s.second, s.firstOut, s.secondOut))
            << "an owner with a NaN";
        EXPECT_TRUE(SameValueBits(s.first.worldTransform, firstBefore));

        s.owner.worldTransform = Placement({0, 0, 1}, 2.5f, {7, -1, 0});
        owner.Forget();
        ExpectPairAsOneAtATime(bits, s, owner, Placement({0, 1, 0}, -0.2f, {2, 2, 0}),
                               Placement({1, 0, 0}, 0.9f, {0, 1, 1}), "after the owner was mended");
    }
}

TEST(ChildTransformPairs, PairsOfAnyOtherKindAreLeftToTheOneAtATimePath) {
    const struct {
        std::string name;
        void (*arrange)(Scene&);
    } cases[] = {
        {"the same part twice", [](Scene&) {}},
        {"an attached part", [](Scene& s) { s.second.flagWord |= Flags::Attached; }},
        {"a part the owner holds as parent", [](Scene& s) { s.first.attachParent = &s.owner; }},
        {"a part that keeps its own world transform", [](Scene& s) { s.second.state.ownTransform = 1; }},
        {"a part with modifiers", [](Scene& s) { s.first.flagWord |= Flags::Behaviour; }},
        {"parts that follow their owner", [](Scene& s) { s.owner.bytes.partsFollow = 1; }},
        {"a scaled owner",
         [](Scene& s) {
             s.owner.worldTransform = Placement({0, 0, 1}, 0.5f, {1, 2, 3}, 2.0f);
         }},
        {"a scaled part",
         [](Scene& s) {
             s.second.worldTransform = Placement({1, 0, 0}, 0.2f, {0, 1, 0}, 0.5f);
         }},
    };
    for (const auto& test : cases) {
        Scene s;
        s.Place(Placement({0, 0, 1}, 0.6f, {1, 2, 3}), Placement({0, 1, 0}, 0.3f, {4, 4, 4}),
                Placement({1, 1, 0}, -0.7f, {0, 0, 1}));
        test.arrange(s);
        GameObject& second = test.name == "the same part twice" ? s.first : s.second;
        const TransformValue firstBefore = s.first.worldTransform;
        const TransformValue secondBefore = second.worldTransform;
        PartOwner owner(s.owner);
        EXPECT_FALSE(vur::ziz::ComputeChildTransformPair(owner, s.first, second, s.firstOut, s.secondOut))
            << test.name;
        EXPECT_TRUE(SameValueBits(s.first.worldTransform, firstBefore)) << test.name;
        EXPECT_TRUE(SameValueBits(second.worldTransform, secondBefore)) << test.name;
        EXPECT_TRUE(SameValueBits(s.firstOut, TransformValue::Zero())) << test.name;
        EXPECT_EQ(s.first.follow.token, 0u) << test.name;
    }
    Scene s;
    s.Place(Placement({0, 0, 1}, 0.6f, {1, 2, 3}), Placement({0, 1, 0}, 0.3f, {4, 4, 4}),
            Placement({1, 1, 0}, -0.7f, {0, 0, 1}));
    PartOwner owner(s.owner);
    EXPECT_FALSE(vur::ziz::ComputeChildTransformPair(owner, s.owner, s.second, s.firstOut, s.secondOut))
        << "the owner as its own part";
}

// The width taken is the widest the processor has; a width that is not one of the pairs' own, or that the
// processor lacks, takes no pair and changes nothing.
TEST(ChildTransformPairs, PairsAreTakenOnlyAtAWidthTheProcessorHas) {
    const Engine::Platform::ProcessorFeatures& processor = Engine::Platform::Processor();
    const unsigned widest = processor.avx512f && processor.avx512vl ? 512u : processor.avx ? 256u : 0u;
    EXPECT_EQ(vur::ziz::WidestPairBits(), widest);
    for (unsigned bits : {0u, 128u, 255u, 384u, 1024u, 256u, 512u}) {
        if (bits == widest || (bits == 256 && widest == 512))
            continue;
        Scene s;
        s.Place(Placement({0, 0, 1}, 0.6f, {1, 2, 3}), Placement({0, 1, 0}, 0.3f, {4, 4, 4}),
                Placement({1, 1, 0}, -0.7f, {0, 0, 1}));
        const TransformValue firstBefore = s.first.worldTransform;
        PartOwner owner(s.owner);
        EXPECT_FALSE(
            vur::ziz::ComputeChildTransformPairAt(bits, owner, s.first, s.second, s.firstOut, s.secondOut))
            << bits;
        EXPECT_TRUE(SameValueBits(s.first.worldTransform, firstBefore)) << bits;
        EXPECT_TRUE(SameValueBits(s.firstOut, TransformValue::Zero())) << bits;
        EXPECT_EQ(s.first.follow.token, 0u) << bits;
    }
}

} // namespace
