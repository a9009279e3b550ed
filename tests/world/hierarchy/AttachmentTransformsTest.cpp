/*
 * Checks the transform arithmetic of attached objects: composing a world transform up a chain of
 * parents, deriving a local transform back from it, and refusing chains that are broken or loop.
 * Expected values are built with Compose, lower transform first. Flag bit 0x1 decides the route in
 * several tests: a parent that has it is composed through by its local transform, while one
 * without it lends its world transform as it stands. GlobalMatrix goes by local transforms up to
 * the first unattached object instead.
 */
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Engine::World::Compose;
using Engine::World::TransformValue;
using Karnwick::Testing::ExpectSamePlacement;
using Karnwick::Testing::Placement;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

using vur::ziz::ObjectFlags::Attached;

// Compares the matrix bytes, so 0 and -0 count as different and rounding is not forgiven. It
// serves checks that a transform was left alone or copied exactly.
bool SameBits(const TransformValue& a, const TransformValue& b) {
    return std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix) == 0 && a.flags == b.flags;
}

// A chain top <- middle <- child, each placed with a local transform below the one above.
struct Chain {
    WorldBuilder builder;
    GameObject& top = builder.Object(0x1000).Get();
    GameObject& middle = builder.Object(0x1000).Parent(top).Get();
    GameObject& child = builder.Object(0x1000).Parent(middle).Get();

    Chain() {
        top.worldTransform = Placement({0, 0, 1}, 0.5f, {10, 0, 0});
        // The scale of 2 has to pass into what hangs below, and be taken out again when a local
        // transform is derived.
        middle.localTransform = Placement({1, 0, 0}, 0.3f, {0, 2, 0}, 2.0f);
        middle.worldTransform = Placement({0, 1, 0}, 1.0f, {-50, 7, 3}); // stale
        child.localTransform = Placement({0, 1, 0}, -0.7f, {1, 1, 0});
    }
};

TEST(AttachmentTransforms, AChildOfAPartObjectIsComposedThroughItsWholeChain) {
    Chain c;
    // With the bit set on middle, its stale world transform must be ignored and the climb goes on
    // to top.
    c.middle.flagWord |= 0x1;
    c.child.UpdateAttachedTransform();
    ExpectSamePlacement(
        c.child.worldTransform,
        Compose(Compose(c.child.localTransform, c.middle.localTransform), c.top.worldTransform));
    EXPECT_EQ(c.middle.worldTransform.matrix.m[3][0], -50.0f) << "only the object itself is written";

    c.middle.flagWord &= ~0x1u;
    c.child.UpdateAttachedTransform();
    ExpectSamePlacement(c.child.worldTransform, Compose(c.child.localTransform, c.middle.worldTransform));
}

TEST(AttachmentTransforms, ABrokenChainIsRefusedAndChangesNothing) {
    const struct {
        std::string name;
        void (*breakChain)(Chain&);
    } cases[] = {
        {"two-object cycle",
         [](Chain& c) {
             c.middle.attachParent = &c.child;
             c.middle.flagWord |= 0x1;
         }},
        {"cycle above the object",
         [](Chain& c) {
             // The loop is top and middle, and child is not in it, so a walk that compared each
             // link just with its starting object would never end.
             c.top.flagWord |= Attached;
             c.top.hierarchyFlag = 1;
             c.top.attachParent = &c.middle;
         }},
        {"link without the hierarchy byte", [](Chain& c) { c.middle.hierarchyFlag = 0; }},
        {"dead link", [](Chain& c) { Engine::World::Objects::Unregister(&c.top); }},
    };
    for (const auto& test : cases) {
        Chain c;
        Engine::World::Objects::BeginDeferral(); // keeps an unregistered object readable
        test.breakChain(c);
        // Taken after the chain is broken, so a difference can come from the update alone.
        const TransformValue before = c.child.worldTransform;
        EXPECT_FALSE(c.child.UpdateAttachmentChain()) << test.name;
        EXPECT_TRUE(SameBits(c.child.worldTransform, before)) << test.name;
        // Comes after the last check, because the update may still read the unregistered top.
        Engine::World::Objects::EndDeferral();
    }
}

// Chains around the length where the walk stops looking its chain through and keeps a set instead.
TEST(AttachmentTransforms, LongChainsAreComposedAndTheirCyclesRefused) {
    for (int length : {2, 15, 16, 17, 40}) {
        SCOPED_TRACE(length);
        WorldBuilder builder;
        GameObject& top = builder.Object(0x1000).Get();
        top.worldTransform = Placement({0, 0, 1}, 0.2f, {1, 2, 3});
        std::vector<GameObject*> links; // from the top down
        TransformValue expected = top.worldTransform;
        for (int i = 0; i < length; ++i) {
            // Each link hangs below the previous one and has bit 0x1, so the bottom is composed
            // through the full length up to top.
            GameObject& link = builder.Object(0x1000 | 0x1).Parent(links.empty() ? top : *links.back()).Get();
            link.localTransform = Placement({1, 0, 1}, 0.05f * static_cast<float>(i + 1), {0, 0.5f, 0});
            expected = Compose(link.localTransform, expected);
            links.push_back(&link);
        }
        GameObject& bottom = *links.back();
        ASSERT_TRUE(bottom.UpdateAttachmentChain());
        // The tolerance leaves room for rounding, which builds up over as many as 40 products.
        ExpectSamePlacement(bottom.worldTransform, expected, 1e-3f);

        // The top now hangs below the bottom: every link is met again.
        top.flagWord |= Attached | 0x1;
        top.hierarchyFlag = 1;
        top.attachParent = &bottom;
        // Replaces the composed result with a known value, so a write by the refused call would
        // show.
        bottom.worldTransform = TransformValue::Identity();
        EXPECT_FALSE(bottom.UpdateAttachmentChain());
        EXPECT_TRUE(SameBits(bottom.worldTransform, TransformValue::Identity()));
    }
}

TEST(AttachmentTransforms, TheLocalTransformIsDerivedFromTheWorldTransform) {
    const struct {
        float scale;
        // Scales 0.0005 away from 1 must be dropped and those 0.002 or more away kept, so the
        // limit lies somewhere between.
        bool kept;
    } cases[] = {{1.0005f, false}, {0.9995f, false}, {1.002f, true}, {0.5f, true}};
    for (const auto& test : cases) {
        Chain c;
        const TransformValue wanted = Placement({1, 1, 0}, 0.4f, {3, -2, 5}, test.scale);
        // Composes the wanted local transform with the parent's global matrix, so deriving the
        // local has to give it back. middle's worldTransform is stale and would not do.
        c.child.worldTransform = Compose(wanted, c.middle.GlobalMatrix());
        c.child.UpdateLocalFromWorld();
        EXPECT_EQ(c.child.localTransform.flags.hasScale, test.kept ? 1 : 0) << test.scale;
        // A dropped scale leaves 0 in its slot, not 1: that is how an unscaled transform is
        // stored.
        if (test.kept)
            EXPECT_NEAR(c.child.localTransform.matrix.m[1][3], test.scale, 1e-3f);
        else
            EXPECT_EQ(c.child.localTransform.matrix.m[1][3], 0.0f) << test.scale;
        const TransformValue expected = Placement({1, 1, 0}, 0.4f, {3, -2, 5}, test.kept ? test.scale : 1.0f);
        ExpectSamePlacement(c.child.localTransform, expected, 2e-3f);
    }
}

TEST(AttachmentTransforms, GlobalMatricesMultiplyLocalsUpToTheFirstUnattachedObject) {
    Chain c;
    ExpectSamePlacement(
        c.child.GlobalMatrix(),
        Compose(c.child.localTransform, Compose(c.middle.localTransform, c.top.worldTransform)));
    ExpectSamePlacement(c.top.GlobalMatrix(), c.top.worldTransform);

    // A cycle ends the walk: the object before the one met again counts as the top.
    c.top.flagWord |= Attached;
    // Closes the loop child, middle, top, child. top is the last object before child is met again,
    // so its world transform ends the product as before.
    c.top.attachParent = &c.child;
    ExpectSamePlacement(
        c.child.GlobalMatrix(),
        Compose(c.child.localTransform, Compose(c.middle.localTransform, c.top.worldTransform)));
}

TEST(AttachmentTransforms, ChainTransformsAnchorAtTheFirstAncestorThatIsNoPart) {
    Chain c;
    const auto composed = [](const GameObject& o) {
        TransformValue out;
        o.ComposeChainTransform(out.matrix, out.flags);
        return out;
    };
    // child and middle have the bit and top does not, so top is the anchor and lends its world
    // transform.
    c.child.flagWord |= 0x1;
    c.middle.flagWord |= 0x1;
    ExpectSamePlacement(composed(c.child), Compose(Compose(c.child.localTransform, c.middle.localTransform),
                                                   c.top.worldTransform));
    // A chain of parts that never reaches an ordinary object, here a cycle of parts, gives the object's
    // own world transform.
    c.top.flagWord |= Attached | 0x1;
    c.top.hierarchyFlag = 1;
    c.top.attachParent = &c.child;
    ExpectSamePlacement(composed(c.child), c.child.worldTransform);
    // An object without the bit gets its own world transform at once, even though the parents
    // above it still form a loop.
    c.child.flagWord &= ~0x1u;
    ExpectSamePlacement(composed(c.child), c.child.worldTransform);
}

TEST(AttachmentTransforms, FollowingTheParentAppliesTheInitialTransform) {
    WorldBuilder builder;
    GameObject& parent = builder.Object(0x1000).Get();
    parent.worldTransform = Placement({0, 0, 1}, 1.0f, {4, 0, 0});
    const TransformValue initial = Placement({1, 0, 0}, 0.2f, {0, 0, 3});

    // Built with 0x2 but without 0x4000000, so finding that bit set below is the work of
    // FollowParent.
    GameObject& attached = builder.Object(0x1000 | 0x10000 | 0x2).Parent(parent).Get();
    attached.initialTransform = initial;
    attached.FollowParent();
    ExpectSamePlacement(attached.localTransform, initial);
    ExpectSamePlacement(attached.worldTransform, Compose(initial, parent.worldTransform));
    EXPECT_TRUE(attached.flagWord & 0x4000000) << "an animated object keeps its offset";
    ExpectSamePlacement(attached.attachmentOffset, initial);

    GameObject& loose = builder.Object(0x1000 | 0x10000).Get();
    loose.initialTransform = initial;
    loose.FollowParent();
    ExpectSamePlacement(loose.worldTransform, initial);
    EXPECT_FALSE(loose.flagWord & 0x4000000);

    GameObject& unhooked = builder.Object(0x1000 | 0x10000).Parent(parent).Get();
    // Clears just this byte and leaves the links to the parent in place, so the byte alone must
    // stop the call.
    unhooked.hierarchyFlag = 0;
    unhooked.initialTransform = initial;
    const TransformValue before = unhooked.worldTransform;
    unhooked.FollowParent();
    EXPECT_TRUE(SameBits(unhooked.worldTransform, before)) << "without the hierarchy byte nothing happens";
}

TEST(AttachmentTransforms, AnAppliedLocalTransformIsClassifiedAndFollowed) {
    WorldBuilder builder;
    GameObject& parent = builder.Object(0x1000).Get();
    parent.worldTransform = Placement({0, 0, 1}, 0.0f, {0, 5, 0});
    GameObject& child = builder.Object(0x1000 | 0x4000000).Parent(parent).Get();
    child.localTransform = TransformValue::Identity();
    // Writes the matrix but not the flags, which still say identity, so the call has to work out
    // that there is a translation.
    child.localTransform.matrix.SetTranslation({1, 0, 0});
    child.localTransform.matrix.m[0][3] = child.localTransform.matrix.m[1][3] = 1.00001f; // no real scale
    child.localTransform.matrix.m[2][3] = 1.0f;
    child.ApplyLocalTransform();
    EXPECT_EQ(child.localTransform.flags, (Engine::Math::Transform::Flags{1, 0, 0}));
    EXPECT_EQ(child.localTransform.matrix.m[0][3], 0.0f) << "the scale slots of an unscaled transform are 0";
    EXPECT_EQ(child.worldTransform.matrix.m[3][0], 1.0f);
    EXPECT_EQ(child.worldTransform.matrix.m[3][1], 5.0f);
    // The offset must match the local transform as it is after classifying, with flags and scale
    // slots settled, and not as it was set up.
    EXPECT_TRUE(SameBits(child.attachmentOffset, child.localTransform));
}

} // namespace
