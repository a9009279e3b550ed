/*
 * Checks how ApplyFlagChange turns a wanted flag word into the word an object really gets, and
 * which members and world list entries come and go with the bits. A table drives the single cases:
 * for each row a loop builds a world and an object, lets the row prepare them, applies the change,
 * compares the word and runs the row's checks. Two separate tests cover an AI instance handed back
 * to its loader and the purge of a world list. Shape sets and light nodes sit in lists shared by
 * the rows, so rows that expect those lists empty rely on earlier ones leaving nothing behind.
 */
#include "world/objects/FlagChanges.h"

#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "animation/objects/ObjectAnimation.h"
#include "collision/shapes/ShapeSet.h"
#include "navigation/NetworkResources.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/containers/ObjectLists.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"
#include "world/spatial/CollisionRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Engine::World::ListHolds;
using Engine::World::TransformValue;
using Karnwick::Testing::Placement;
using Karnwick::Testing::SameMatrix;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

// What a row's two callbacks work on. It refers to locals of the test's loop, so it is good for
// one row and must not be kept.
struct Scene {
    WorldBuilder& builder;
    GameObject& object;
    vur::ziz::WorldContainer& world() { return builder.World(); }
};

// One case of the table. The word asked for and the word expected are separate because a change
// can refuse bits and add others: asking for 0x1200 on 0x1000 gives 0x3000, with 0x200 refused and
// 0x2000 added.
struct Row {
    std::string name;
    std::uint32_t flags;  // the object's flag word at allocation
    std::uint32_t asked;  // the new word asked for
    std::uint32_t result; // the flag word afterwards
    // Runs before the change, while the object is still in no world; a row that needs the world's
    // lists calls Enter here.
    std::function<void(Scene&)> arrange;
    std::function<void(Scene&)> check;
    // Goes to the WorldBuilder. The rows use 0 for the first game and 1 for the later ones; as the
    // last member with a default it can be left out.
    int game = 1;
};

// Fills the place of a callback with nothing to do, as calling an empty std::function would throw.
void Nothing(Scene&) {}

// Carries a count from one row's arrange to its check, since those lambdas capture nothing. The
// check compares with this count rather than 0 because the link sets are not tied to the row's
// world.
std::size_t LinkSetsBefore = 0;

// The world lists the object by the flag word it has at this moment, so a row has to set its bits
// before calling this.
void Enter(Scene& s) {
    s.world().AddObject(&s.object, true);
}

// Each row asks one object for a new flag word and checks the members made or released.
const Row Rows[] = {
    {"a bit that only data can give is dropped", 0x1000, 0x1200, 0x3000, Nothing,
     [](Scene& s) { EXPECT_EQ(s.object.behaviourPrepared, 1) << "0x200 asks for the behaviour block"; }},
    {"0x20 prepares the contacts list but stays clear", 0x1000, 0x1020, 0x3000, Nothing,
     [](Scene& s) {
         // The contacts show in stateWord, not in the flag word: bit 0x20 is set here although the
         // resulting word 0x3000 lacks it. Capacity is checked because room is reserved before
         // there is any contact.
         EXPECT_EQ(s.object.stateWord & 0x20, 0x20u);
         EXPECT_EQ(s.object.contacts.capacity(), 100u);
     }},
    {"0x70 brings the behaviour block; 0x40's block is zeroed", 0x1000, 0x1040, 0x3040,
     [](Scene& s) { s.object.featureBlock[59] = 7; },
     [](Scene& s) { EXPECT_EQ(s.object.featureBlock[59], 0); }},
    {"0x1000000 brings 0x200000 and the hierarchy block", 0, 0x1000000, 0x1201000, Nothing,
     [](Scene& s) { EXPECT_EQ(s.object.hierarchyFlag, 1); }},
    {"0x800000, 0x8000000 and 0x400 cannot be gained", 0x1000, 0x8801400, 0x1000 | 0x2000, Nothing, Nothing},
    {"setting 0x1 unlists from drawing", 0x1000 | 0x4000, 0x5001, 0x5001, Enter,
     [](Scene& s) {
         // The object entered with 0x5000, so 0x1 is new. The drawn mark and the list entry must
         // go together, or the two would disagree.
         EXPECT_EQ(s.object.state.drawn, 0);
         EXPECT_FALSE(ListHolds(s.world().drawList, &s.object));
     }},
    {"clearing 0x1 lists for drawing by the new word", 0x1000 | 0x4000 | 0x1, 0x5000, 0x5000, Enter,
     [](Scene& s) { EXPECT_TRUE(ListHolds(s.world().drawList, &s.object)); }},
    {"0x4000 makes a visual with the first game's flags", 0x1000, 0x5000, 0x5000, Nothing,
     [](Scene& s) {
         ASSERT_NE(s.object.visual, nullptr);
         // Differs from the later games' 0x0D2251FF in the single bit 0x400.
         EXPECT_EQ(s.object.visual->visualFlags, 0x0D2255FFu);
     },
     0},
    {"0x4000 makes a visual with the later games' flags", 0x1000, 0x5000, 0x5000, Nothing,
     [](Scene& s) { EXPECT_EQ(s.object.visual->visualFlags, 0x0D2251FFu); }},
    {"losing 0x4000 frees the visual", 0x5000, 0x1000, 0x1000, Nothing,
     [](Scene& s) { EXPECT_EQ(s.object.visual, nullptr); }},
    {"0x4 makes a dynamics record in step with the world", 0x1000, 0x1004, 0x1004,
     [](Scene& s) { s.world().dynamicsParity = 1; },
     [](Scene& s) {
         ASSERT_NE(s.object.dynamics, nullptr);
         EXPECT_EQ(s.object.dynamics->recordFlags, 0x80000041u);
         EXPECT_EQ(s.object.dynamics->inverseMass, 1.0f);
         EXPECT_EQ(s.object.bytes.worldFlag, 1);
     }},
    {"losing 0x4 frees the record; the purge catches changed entries, not the object's own", 0x1004, 0x1000,
     0x1000,
     [](Scene& s) {
         Enter(s);
         GameObject& other = s.builder.Object(0x1004).Enter().Get();
         // The word changes without the world's knowledge, so the dynamics list keeps an entry for
         // an object that lacks 0x4. The purge run for s.object has to find it.
         other.flagWord = 0x1000; // lost 0x4 earlier without a purge
     },
     [](Scene& s) {
         EXPECT_EQ(s.object.dynamics, nullptr);
         // Both objects had an entry. The other one's goes because its word lacks 0x4; s.object's
         // stays because its word is still 0x1004 while the purge runs, and 0x1000 is written
         // afterwards.
         ASSERT_EQ(s.world().dynamicsList.size(), 1u);
         EXPECT_EQ(s.world().dynamicsList[0].object, &s.object) << "still carried the old word";
         EXPECT_EQ(s.world().listedObjects[0].value, 0x1004u) << "the new word is written last";
     }},
    {"0x400000 starts an attachment and lists it with the new word", 0x1000, 0x401000, 0x401000, Enter,
     [](Scene& s) {
         ASSERT_EQ(s.world().attachedList.size(), 1u);
         // The entry must carry the new word although the object's own word is written last;
         // copying the object's word at this point would store 0x1000.
         EXPECT_EQ(s.world().attachedList[0].value, 0x401000u);
         EXPECT_EQ(s.object.localTransform.matrix.m[2][2], 1.0f);
     }},
    {"losing 0x400000 ends it and bakes with 0x10000 in the new word", 0x11000, 0x11000, 0x11000,
     [](Scene& s) {
         GameObject& parent = s.builder.Object(0x11000).Get();
         parent.initialTransform = Placement({0, 0, 1}, 0.0f, {0, 3, 0});
         // Set by hand, so the word is 0x411000 when the change starts and asking for 0x11000
         // takes 0x400000 away.
         s.object.flagWord |= 0x400000;
         s.object.hierarchyFlag = 1;
         s.object.parent = s.object.attachParent = &parent;
         s.object.initialTransform = Placement({0, 0, 1}, 0.0f, {1, 0, 0});
         Enter(s);
     },
     [](Scene& s) {
         EXPECT_EQ(s.object.attachParent, nullptr);
         EXPECT_TRUE(s.world().attachedList.empty());
         // This is the y of the translation. The object's own y is 0, the parent's is 3 and
         // neither is rotated, so 3 shows that the parent's placement went into the baked
         // transform.
         EXPECT_EQ(s.object.initialTransform.matrix.m[3][1], 3.0f);
     }},
    {"0x200000 comes with an empty child list", 0x1000, 0x201000, 0x201000,
     [](Scene& s) { s.object.childTransformCount = 4; },
     [](Scene& s) { EXPECT_EQ(s.object.childTransformCount, 0u); }},
    {"losing 0x200000 clears the children's owner", 0x1000, 0x1000, 0x1000,
     [](Scene& s) {
         // The row allocates with 0x1000 and asks for 0x1000 again, so the loss rests on what this
         // call sets up on the object.
         s.object.SetChildTransformCount(2, false);
         s.object.childrenOwner = &s.object;
     },
     [](Scene& s) {
         EXPECT_TRUE(s.object.childTransforms.empty());
         EXPECT_EQ(s.object.childrenOwner, nullptr);
     }},
    {"0x1000000 turns child transforms into child objects", 0x1000, 0x1201000, 0x1201000,
     [](Scene& s) { s.object.SetChildTransformCount(2, false); },
     [](Scene& s) {
         EXPECT_TRUE(s.object.childTransforms.empty());
         // The number of children survives, their placement does not: two transforms become two
         // null objects, each with bone index 0.
         EXPECT_EQ(s.object.childObjects, (std::vector<GameObject*>{nullptr, nullptr}));
         EXPECT_EQ(s.object.childBoneIndices, (std::vector<std::uint32_t>{0, 0}));
     }},
    {"losing 0x1000000 turns child objects into identity child transforms", 0x1000, 0x201000, 0x201000,
     [](Scene& s) { s.object.SetChildTransformCount(2, true); },
     [](Scene& s) {
         EXPECT_TRUE(s.object.childObjects.empty());
         ASSERT_EQ(s.object.childTransforms.size(), 2u);
         EXPECT_EQ(s.object.childTransforms[1].matrix.m[1][1], 1.0f);
     }},
    {"0x8000 makes a message record", 0x1000, 0x9000, 0xB000, Nothing,
     [](Scene& s) { EXPECT_NE(s.object.resourceSlots.inbox, nullptr); }},
    {"losing 0x8000 frees it", 0x3000 | 0x8000, 0x3000, 0x3000, Nothing,
     [](Scene& s) { EXPECT_EQ(s.object.resourceSlots.inbox, nullptr); }},
    {"0x100 with a visual makes triangle sets and a broad-phase volume", 0x5000, 0x5100, 0x7100, Enter,
     [](Scene& s) {
         EXPECT_NE(s.object.collisionSet, nullptr);
         EXPECT_EQ(s.object.stateWord & 0x80, 0x80u);
         EXPECT_NE(s.object.headerId, 0xFFFF);
     }},
    {"0x100 without a visual is dropped", 0x1000, 0x1100, 0x3000, [](Scene& s) { s.object.stateWord = 0x80; },
     [](Scene& s) {
         EXPECT_EQ(s.object.collisionSet, nullptr);
         // The row plants 0x80 beforehand, so the change has to clear the bit and not merely
         // refrain from setting it.
         EXPECT_EQ(s.object.stateWord & 0x80, 0u);
     }},
    {"losing 0x100 releases the triangle sets", 0x7100, 0x7000, 0x7000,
     [](Scene& s) { Engine::World::NewTriangleSetList(&s.object); },
     [](Scene& s) { EXPECT_EQ(s.object.collisionSet, nullptr); }},
    {"losing 0x400 releases the shape set and drops 0x200 too", 0x3600, 0x3200, 0x3000,
     [](Scene& s) {
         // The shared list owns the shape set and the object holds a bare pointer, so the release
         // has to clear the pointer and remove the list's entry as well.
         s.object.shapeSet = Engine::Collision::ShapeSets::All()
                                 .emplace_back(std::make_unique<Engine::Collision::ShapeSet>())
                                 .get();
     },
     [](Scene& s) {
         EXPECT_EQ(s.object.shapeSet, nullptr);
         EXPECT_TRUE(Engine::Collision::ShapeSets::All().empty());
     }},
    {"losing 0x20 frees the contacts and drops the AI instance", 0x3020, 0x3000, 0x3000,
     [](Scene& s) {
         // Static because the object keeps the address after this lambda returns. The instance is
         // not on the heap, so the change may drop the pointer but must not delete it.
         static Engine::AI::Instance instance;
         s.object.aiInstance = &instance;
         s.object.contacts.push_back(&s.object);
     },
     [](Scene& s) {
         EXPECT_EQ(s.object.aiInstance, nullptr);
         EXPECT_EQ(s.object.contacts.capacity(), 0u);
         EXPECT_EQ(s.object.stateWord & 0x20, 0u);
     }},
    {"losing 0x20 with 0x100000 keeps the contacts but drops the AI instance", 0x3020, 0x3000, 0x3000,
     [](Scene& s) {
         static Engine::AI::Instance instance;
         s.object.aiInstance = &instance;
         // This bit is in stateWord, not in the flag word, so the row asks for and expects the
         // same words as the one above. Here the contacts and state bit 0x20 stay, while the AI
         // instance still goes.
         s.object.stateWord |= 0x100000;
         s.object.contacts.push_back(&s.object);
     },
     [](Scene& s) {
         EXPECT_EQ(s.object.aiInstance, nullptr);
         EXPECT_EQ(s.object.contacts.size(), 1u);
         EXPECT_EQ(s.object.stateWord & 0x20, 0x20u);
     }},
    {"0x20000000 sets the attachment block up", 0x3000, 0x20003000, 0x20003000, Nothing,
     [](Scene& s) {
         EXPECT_EQ(s.object.attachment.index, -1);
         EXPECT_EQ(s.object.attachment.values[1], -1.0f);
     }},
    {"losing 0x20000000 clears the block's last value", 0x20003000, 0x3000, 0x3000,
     [](Scene& s) { s.object.attachment.value = 5; },
     [](Scene& s) { EXPECT_EQ(s.object.attachment.value, 0u); }},
    {"0x40000 makes an empty link set", 0x1000, 0x41000, 0x43000, Nothing,
     [](Scene& s) {
         ASSERT_NE(s.object.resourceSlots.navigation, nullptr);
         EXPECT_EQ(Engine::Navigation::LinkSets.back().get(), s.object.resourceSlots.navigation);
         // The link set would outlive the row's world, so the row gives it back itself.
         Engine::Navigation::ReleaseLinks(&s.object.resourceSlots.navigation);
     }},
    {"losing 0x40000 releases the link set", 0x43000, 0x3000, 0x3000,
     [](Scene& s) {
         LinkSetsBefore = Engine::Navigation::LinkSets.size();
         s.object.resourceSlots.navigation = Engine::Navigation::AddEmptyLinkSet();
     },
     [](Scene& s) {
         EXPECT_EQ(s.object.resourceSlots.navigation, nullptr);
         EXPECT_EQ(Engine::Navigation::LinkSets.size(), LinkSetsBefore);
     }},
    {"0x10 makes a light node with one use", 0x5000, 0x5010, 0x7010, Nothing,
     [](Scene& s) {
         ASSERT_NE(s.object.resourceSlots.graphicTree, nullptr);
         EXPECT_EQ(s.object.resourceSlots.graphicTree->useCount, 1);
     }},
    {"losing 0x10 releases it and leaves the light list", 0x7010, 0x7000, 0x7000,
     [](Scene& s) {
         s.object.resourceSlots.graphicTree = Engine::World::NewLightNode();
         Enter(s); // takes the object's use of its light node
         // Makes sure the object was listed, or its absence afterwards would prove nothing.
         ASSERT_TRUE(ListHolds(s.world().lightList, &s.object));
     },
     [](Scene& s) {
         EXPECT_EQ(s.object.resourceSlots.graphicTree, nullptr);
         EXPECT_TRUE(Engine::Resource::GraphicObjects().lights.empty());
         EXPECT_FALSE(ListHolds(s.world().lightList, &s.object));
     }},
    {"0x10000 with an offset takes the offset as its initial transform", 0x4001000, 0x4011000, 0x4011000,
     [](Scene& s) {
         s.object.attachmentOffset = Placement({0, 0, 1}, 0.5f, {1, 2, 3});
     },
     [](Scene& s) { EXPECT_TRUE(SameMatrix(s.object.initialTransform, s.object.attachmentOffset)); }},
    {"0x4000000 starts an identity offset", 0x1002, 0x4001002, 0x4001002,
     [](Scene& s) { s.object.attachmentOffset.matrix.m[3][0] = 5.0f; },
     [](Scene& s) { EXPECT_EQ(s.object.attachmentOffset.matrix.m[3][0], 0.0f); }},
    {"losing 0x800 in the later games clears the blend bit", 0x1802, 0x1002, 0x1002,
     [](Scene& s) { s.object.animation.animationFlags = 0x11; },
     [](Scene& s) { EXPECT_EQ(s.object.animation.animationFlags, 0x01); }},
    {"losing 0x800 in the first game without a blend state keeps it", 0x1802, 0x1002, 0x1002,
     [](Scene& s) {
         // In the row above, losing 0x800 turns 0x11 into 0x01. The first game keeps 0x11 if there
         // is no blend state, so the existing one has to go before the change.
         Engine::Animation::DestroyObjectBlendState(&s.object); // the one the allocation made
         s.object.animation.animationFlags = 0x11;
     },
     [](Scene& s) { EXPECT_EQ(s.object.animation.animationFlags, 0x11); }, 0},
    {"losing 0x2 releases the animation with its blend state", 0x1802, 0x1000, 0x1000,
     [](Scene& s) { s.object.animation.animationFlags = 0x11; },
     [](Scene& s) {
         EXPECT_EQ(s.object.animation.animationFlags, 0x00);
         EXPECT_EQ(s.object.animation.blendState, nullptr);
         EXPECT_EQ(s.object.animation.playback.currentAnimation, 0xFFFF);
     }},
    {"losing 0x2000000 purges the model list", 0x2003000, 0x3000, 0x3000,
     [](Scene& s) {
         Enter(s);
         GameObject& other = s.builder.Object(0x2003000).Enter().Get();
         other.flagWord = 0x3000;
     },
     [](Scene& s) { EXPECT_EQ(s.world().modelList.size(), 1u); }},
};

TEST(FlagChanges, GainedBitsMakeTheirMembersAndLostBitsReleaseThem) {
    for (const Row& row : Rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row, so the world's lists start empty and entry 0 belongs to the
        // first object the row enters.
        WorldBuilder builder(row.game);
        GameObject& object = builder.Object(row.flags).Get();
        Scene scene{builder, object};
        row.arrange(scene);
        object.ApplyFlagChange(row.asked, 0xFFFFFFFF);
        EXPECT_EQ(object.flagWord, row.result) << std::hex << object.flagWord;
        row.check(scene);
    }
}

TEST(FlagChanges, LosingScriptingGivesTheAIInstanceBackToItsLoader) {
    Engine::Resource::GameResourceLoader loader(nullptr);
    Engine::AI::Model* model = loader.Adopt(std::make_unique<Engine::AI::Model>());
    model->useCount = 2; // another instance still uses the model
    Engine::AI::Instance* instance = loader.Adopt(Engine::AI::NewInstance());
    // The instance is given back through this pointer, which the table's rows do not set.
    instance->loader = &loader;
    instance->model = model;
    WorldBuilder builder;
    GameObject& object = builder.Object(0x3020).Get();
    object.aiInstance = instance;
    object.ApplyFlagChange(0x3000, 0xFFFFFFFF);
    EXPECT_EQ(object.aiInstance, nullptr);
    EXPECT_TRUE(loader.Owned<Engine::AI::Instance>().empty());
    // Asked before the count is read, because a model that had been freed could not be read. One
    // of its 2 uses goes with the instance.
    ASSERT_TRUE(loader.Owns(model));
    EXPECT_EQ(model->useCount, 1);
}

TEST(FlagChanges, ThePurgeDropsTheLastEntryAndEmptiesOthersInPlace) {
    WorldBuilder builder;
    GameObject& a = builder.Object(0x1004).Enter().Get();
    GameObject& b = builder.Object(0x1004).Enter().Get();
    GameObject& c = builder.Object(0x1004).Enter().Get();
    a.flagWord = c.flagWord = 0x1000;
    // Brings the saved words up to the objects' present ones, so entry 0 goes from 0x1004 to
    // 0x1000.
    Engine::World::RefreshSavedFlags(builder.World().listedObjects);
    EXPECT_EQ(builder.World().listedObjects[0].value, 0x1000u);
    Engine::World::PurgeChangedEntries(builder.World().dynamicsList, 0x4);
    // The list was a, b, c. The last entry, c, is removed, which leaves 2; a is set to null in
    // place, so b keeps index 1. Code that walks such a list has to expect null objects.
    ASSERT_EQ(builder.World().dynamicsList.size(), 2u);
    EXPECT_EQ(builder.World().dynamicsList[0].object, nullptr);
    EXPECT_EQ(builder.World().dynamicsList[1].object, &b);
}

} // namespace
