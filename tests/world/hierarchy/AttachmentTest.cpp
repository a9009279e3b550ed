/*
 * Checks how a game object is tied to a parent, let go, and placed from it. Attaching enters it in
 * the world's attached list; ending the attachment takes it out, and what was stored relative to
 * the parent may be composed with the transforms above. Compose takes the lower transform first
 * and the parent's second, and the expected values rely on that order. Links live in two fields,
 * parent and attachParent, and some tests bend one or the other into a cycle to check that the
 * walk ends.
 */
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldContainer.h"
#include "world/hierarchy/AttachedObjectPass.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Engine::World::Compose;
using Engine::World::TransformValue;
using Karnwick::Testing::ExpectSamePlacement;
using Karnwick::Testing::Placement;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

using vur::ziz::ObjectFlags::Attached;

TEST(Attachment, PreparingListsTheObjectAsAttached) {
    WorldBuilder builder;
    GameObject& fresh = builder.Object(0x1000).Enter().Get();
    fresh.localTransform.matrix.m[3][0] = 9.0f;
    // 0xFFFFFFFF is -1 as an unsigned value. It adds 0x400000 to the flag word, 0x1000 becoming
    // 0x401000, and the list entry must hold the word after that change.
    fresh.PrepareAttachment(0xFFFFFFFF);
    EXPECT_EQ(fresh.flagWord, 0x401000u);
    EXPECT_EQ(fresh.localTransform.matrix.m[3][0], 0.0f);
    EXPECT_EQ(fresh.hierarchyFlag, 1);
    ASSERT_EQ(builder.World().attachedList.size(), 1u);
    EXPECT_EQ(builder.World().attachedList[0].value, 0x401000u) << "listed with its new flag word";

    GameObject& other = builder.Object(0x1000).Enter().Get();
    // With another value the object is still listed, but the entry carries the value passed in and
    // the flag word stays as it was.
    other.PrepareAttachment(0x1234);
    EXPECT_EQ(other.flagWord, 0x1000u) << "only -1 sets the flags";
    EXPECT_EQ(builder.World().attachedList.back().value, 0x1234u);

    GameObject& parent = builder.Object(0x1000).Get();
    // Parent has already linked this object, so preparing it again must not drop the link.
    GameObject& attached = builder.Object(0x1000).Parent(parent).Get();
    attached.PrepareAttachment(0xFFFFFFFF);
    EXPECT_EQ(attached.attachParent, &parent) << "an attached object is left as it is";
}

// The three modes differ in whether the Attached flag survives; the links, the local transform and
// both list entries are reset in each of them.
TEST(Attachment, EndingAnAttachmentClearsTheParentsAndLeavesTheLists) {
    const struct {
        int mode;
        bool keepsFlag;
    } cases[] = {{0, true}, {1, true}, {-1, false}};
    for (const auto& test : cases) {
        WorldBuilder builder;
        GameObject& parent = builder.Object(0x1000).Enter().Get();
        // Set before the child is entered, since the asserts below expect the child in the part
        // list as well as the attached list.
        parent.flagWord |= 0x1;
        GameObject& child = builder.Object(0x1000).Parent(parent).Enter().Get();
        // Without these asserts the final checks would also pass for a child that was never
        // listed.
        ASSERT_TRUE(Engine::World::ListHolds(builder.World().attachedList, &child));
        ASSERT_TRUE(Engine::World::ListHolds(builder.World().partAttachedList, &child));
        child.SetAttachmentState(test.mode);
        EXPECT_EQ((child.flagWord & Attached) != 0, test.keepsFlag) << test.mode;
        EXPECT_EQ(child.parent, nullptr);
        EXPECT_EQ(child.attachParent, nullptr);
        EXPECT_EQ(child.localTransform.matrix.m[0][0], 1.0f);
        EXPECT_FALSE(Engine::World::ListHolds(builder.World().attachedList, &child)) << test.mode;
        EXPECT_FALSE(Engine::World::ListHolds(builder.World().partAttachedList, &child)) << test.mode;
    }
}

TEST(Attachment, TheInitialTransformIsBakedDownTheFirstParents) {
    WorldBuilder builder;
    const TransformValue a = Placement({0, 0, 1}, 0.5f, {1, 0, 0});
    const TransformValue b = Placement({1, 0, 0}, 0.25f, {0, 2, 0});
    const TransformValue c = Placement({0, 1, 0}, 0.75f, {0, 0, 3});
    GameObject& root = builder.Object(0x1000 | 0x10000).Get();
    root.initialTransform = c;
    GameObject& middle = builder.Object(0x1000 | 0x10000).Parent(root).Get();
    middle.initialTransform = b;
    GameObject& child = builder.Object(0x1000 | 0x10000).Parent(middle).Get();
    child.initialTransform = a;
    // Baking replaces the child's own initial transform by its product with those above, nearest
    // parent first: a, then b, then c.
    child.SetAttachmentState(1);
    ExpectSamePlacement(child.initialTransform, Compose(Compose(a, b), c));

    // Parents whose first parents form a cycle: the walk ends at the object met again.
    GameObject& p = builder.Object(0x1000 | 0x10000).Get();
    GameObject& q = builder.Object(0x1000 | 0x10000).Parent(p).Get();
    p.flagWord |= Attached;
    // q already hangs below p, so this closes the loop. The walk from looped takes b from p and c
    // from q, meets p again and stops, which gives the same product as the straight chain.
    p.parent = &q;
    p.initialTransform = b;
    q.initialTransform = c;
    GameObject& looped = builder.Object(0x1000 | 0x10000).Parent(p).Get();
    looped.initialTransform = a;
    // Mode -1 bakes as well, although it also clears the Attached flag.
    looped.SetAttachmentState(-1);
    ExpectSamePlacement(looped.initialTransform, Compose(Compose(a, b), c));

    GameObject& unbaked = builder.Object(0x1000).Parent(root).Get();
    unbaked.initialTransform = a;
    unbaked.SetAttachmentState(-1);
    // Without flag 0x10000 a detach bakes nothing.
    ExpectSamePlacement(unbaked.initialTransform, a);
}

// An animated object that kept its offset and root motion relative to its parent.
struct PosedChild {
    WorldBuilder builder;
    GameObject& parent = builder.Object(0x1000).Enter().Get();
    GameObject& child = builder.Object(0x1000 | 0x2 | 0x4000000).Parent(parent).Enter().Get();
    const TransformValue offset = Placement({0, 0, 1}, 0.3f, {1, 0, 0});
    const TransformValue root = Placement({0, 1, 0}, 0.6f, {0, 1, 0});
    // Supplies a non-null address for rootRecord and trackState; the pose is carried over just
    // when trackState is set.
    int track = 0;

    PosedChild() {
        parent.worldTransform = Placement({1, 0, 0}, 1.1f, {5, 5, 5});
        child.attachmentOffset = offset;
        child.animation.rootTransform = root;
        child.animation.rootFlags = 0x2;
        child.animation.rootRecord = &track;
        child.animation.trackState = reinterpret_cast<Engine::Animation::TrackState*>(&track);
    }
    // trackState points at an int inside this struct, so it is cleared before the builder and its
    // objects are destroyed.
    ~PosedChild() { child.animation.trackState = nullptr; }
};

TEST(Attachment, DetachingCarriesTheKeptPoseIntoWorldTerms) {
    {
        PosedChild p;
        p.child.Detach();
        ExpectSamePlacement(p.child.attachmentOffset, Compose(p.offset, p.parent.worldTransform));
        ExpectSamePlacement(p.child.animation.rootTransform, Compose(p.root, p.parent.worldTransform));
        EXPECT_FALSE(p.child.flagWord & Attached);
        EXPECT_FALSE(Engine::World::ListHolds(p.builder.World().attachedList, &p.child));
    }
    {
        PosedChild p;
        p.child.animation.trackState = nullptr; // no track playing: nothing to carry
        p.child.Detach();
        ExpectSamePlacement(p.child.attachmentOffset, p.offset);
    }
    {
        // The parent leaving the world detaches its children the same way.
        PosedChild p;
        p.parent.stateWord |= 0x40;
        // Detach is not called on the child here: removing the parent has to reach it and carry
        // the pose over.
        p.builder.World().RemoveObject(&p.parent);
        EXPECT_EQ(p.child.attachParent, nullptr);
        ExpectSamePlacement(p.child.attachmentOffset, Compose(p.offset, p.parent.worldTransform));
    }
}

// A parent-first pass: the list holds children before their parents, and every object's new world
// transform must come from its parent's new one.
TEST(Attachment, ThePassUpdatesAncestorsFirstAndEachObjectOnce) {
    WorldBuilder builder;
    GameObject& top = builder.Object(0x1000).Enter().Get();
    top.worldTransform = Placement({0, 0, 1}, 0.5f, {3, 0, 0});
    GameObject* chain[3];
    chain[0] = &builder.Object(0x1000).Parent(top).Get();
    chain[1] = &builder.Object(0x1000).Parent(*chain[0]).Get();
    chain[2] = &builder.Object(0x1000).Parent(*chain[1]).Get();
    // Enters the deepest object first. The locals differ by level: at i = 2 the angle is 0.6 and
    // the y offset 3.
    for (int i = 2; i >= 0; --i) {
        chain[i]->localTransform = Placement({1, 0, 0}, 0.2f * (i + 1), {0, 1.0f + i, 0});
        builder.World().AddObject(chain[i], true);
        chain[i]->state.active = 1;
    }
    ASSERT_EQ(builder.World().attachedList[0].object, chain[2]);
    // The second pass shows that the mark left by the first does not make an object look done
    // already. top has moved by 10 in z by then, so a skipped object would be in its old place.
    for (int pass = 0; pass < 2; ++pass) {
        top.worldTransform.matrix.m[3][2] = 10.0f * pass;
        Engine::World::UpdateAttachedObjects(builder.World());
        TransformValue expected = top.worldTransform;
        for (GameObject* o : chain) {
            expected = Compose(o->localTransform, expected);
            ExpectSamePlacement(o->worldTransform, expected);
            EXPECT_EQ(o->bytes.toggle, builder.World().attachedToggle) << "done once, in step with the world";
        }
    }
}

TEST(Attachment, ThePassEndsAtAParentCycle) {
    WorldBuilder builder;
    GameObject& a = builder.Object(0x1000).Get();
    GameObject& b = builder.Object(0x1000).Parent(a).Get();
    // a was built without a parent, so its flag, hierarchy byte and link are set by hand to hang
    // it below b, which already hangs below a.
    a.flagWord |= Attached;
    a.hierarchyFlag = 1;
    a.attachParent = &b;
    a.localTransform = Placement({0, 0, 1}, 0.0f, {1, 0, 0});
    b.localTransform = Placement({0, 0, 1}, 0.0f, {0, 1, 0});
    for (GameObject* o : {&a, &b}) {
        builder.World().AddObject(o, true);
        o->state.active = 1;
    }
    // Reaching the checks at all shows that the climb ends. No placement is compared, since a loop
    // has no top to measure from, but both objects must be marked done.
    Engine::World::UpdateAttachedObjects(builder.World());
    EXPECT_EQ(a.bytes.toggle, 1);
    EXPECT_EQ(b.bytes.toggle, 1);
    EXPECT_EQ(builder.World().attachedToggle, 1);
}

TEST(Attachment, TheRefreshAfterLoadingPlacesParentsFirst) {
    WorldBuilder builder;
    const TransformValue a = Placement({0, 0, 1}, 0.5f, {1, 0, 0});
    const TransformValue b = Placement({1, 0, 0}, 0.25f, {0, 2, 0});
    GameObject& root = builder.Object(0x1000).Get();
    root.worldTransform = Placement({0, 1, 0}, 0.75f, {0, 0, 3});
    GameObject& middle = builder.Object(0x1000 | 0x10000).Parent(root).Get();
    middle.initialTransform = b;
    GameObject& child = builder.Object(0x1000 | 0x10000).Parent(middle).Get();
    child.initialTransform = a;
    // Called on the child alone, yet middle must be placed too, and before it: the child's world
    // transform is built from middle's new one.
    child.RebindAfterLoad();
    ExpectSamePlacement(middle.worldTransform, Compose(b, root.worldTransform));
    ExpectSamePlacement(child.worldTransform, Compose(a, Compose(b, root.worldTransform)));

    // First parents that form a cycle are each refreshed once.
    root.flagWord |= Attached | 0x10000;
    root.hierarchyFlag = 1;
    root.parent = &child;
    root.initialTransform = TransformValue::Identity();
    child.RebindAfterLoad();
    // That the call returned is the main check; root must also still count as attached.
    EXPECT_TRUE(root.flagWord & Attached);
}

TEST(Attachment, MovingOntoAnotherObjectTakesWhatTheGameAndModeSay) {
    const TransformValue target = Placement({0, 0, 1}, 0.8f, {7, 8, 9}, 3.0f);
    const struct {
        std::string name;
        int game;
        int mode;
        bool rotation;
        float scale; // the mover's scale slot afterwards
    } cases[] = {
        {"mode 0 moves only", 1, 0, false, 2.0f},
        {"mode 1 in the first game copies everything", 0, 1, true, 3.0f},
        {"mode 1 in the later games keeps the scale", 1, 1, true, 2.0f},
        {"mode 1 in the third game", 2, 1, true, 2.0f},
    };
    for (const auto& test : cases) {
        WorldBuilder builder(test.game);
        GameObject& other = builder.Object(0x1000).Get();
        other.worldTransform = target;
        GameObject& mover = builder.Object(0x1000 | 0x4).Get();
        mover.worldTransform = Placement({1, 0, 0}, 0.0f, {0, 0, 0}, 2.0f);
        mover.MoveToObject(&other, test.mode);
        const auto& m = mover.worldTransform.matrix.m;
        EXPECT_EQ(m[3][0], 7.0f) << test.name;
        EXPECT_EQ(m[3][2], 9.0f) << test.name;
        EXPECT_EQ(mover.worldTransform.flags.hasTranslation, 1) << test.name;
        // m[0][1] shows the rotation about z: the target's angle of 0.8 makes it non-zero, while
        // the mover starts at angle 0 with 0 there. Equality is exact because a copy is expected.
        EXPECT_EQ(m[0][1] == target.matrix.m[0][1], test.rotation) << test.name;
        EXPECT_EQ(m[0][3], test.scale) << test.name;
        // Bit 0x800000 follows the mode and not the game: it is set in the three mode 1 cases.
        EXPECT_EQ((mover.dynamics->recordFlags & 0x800000) != 0, test.mode == 1) << test.name;
    }
}

TEST(Attachment, AnAttachedMoverKeepsItsNewPlaceThroughItsLocalTransform) {
    WorldBuilder builder;
    GameObject& parent = builder.Object(0x1000).Get();
    // With the parent turned by 1.2, subtracting its translation would not give the right local
    // transform; the rotation has to be undone as well.
    parent.worldTransform = Placement({0, 0, 1}, 1.2f, {2, 0, 0});
    GameObject& other = builder.Object(0x1000).Get();
    other.worldTransform = Placement({0, 0, 1}, 0.0f, {4, 4, 4});
    GameObject& mover = builder.Object(0x1000).Parent(parent).Get();
    mover.localTransform = TransformValue::Identity();
    mover.MoveToObject(&other, 0);
    ExpectSamePlacement(Compose(mover.localTransform, parent.worldTransform), mover.worldTransform);
    // The check above says that local and world agree; this one shows that the mover went to the
    // other object.
    EXPECT_EQ(mover.worldTransform.matrix.m[3][1], 4.0f);
}

} // namespace
