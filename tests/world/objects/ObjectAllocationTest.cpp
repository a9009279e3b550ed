/*
 * Checks how the flag word given at allocation decides which parts of a game object are prepared,
 * and how later calls create or free those parts. Allocation with flags does the whole setup at
 * once, while the object's own methods do a share of it on an object that already exists. Flag
 * word and prepared blocks have to agree, so the tests compare both after a change. A WorldBuilder
 * comes first in each test, and the game number passed to it can change the result.
 */
#include "render/ObjectVisual.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Objects = Engine::World::Objects;
namespace Dynamics = Engine::World::Dynamics;

TEST(ObjectAllocation, AVisualSetGetsTheGamesVisualFlags) {
    // Bits 0x1000 and 0x4000 are both needed for a visual record; with either one alone, as in the
    // last two rows, the pointer stays null. The flags of game 0 exceed those of games 1 and 2 by
    // 1024, which is the single bit 0x400.
    const struct {
        int game;
        std::uint32_t flags;
        std::uint32_t visualFlags; // 0: no visual record
    } cases[] = {
        {0, 0x1000 | 0x4000, 220354047},
        {1, 0x1000 | 0x4000, 220353023},
        {2, 0x1000 | 0x4000, 220353023},
        {1, 0x4000, 0},
        {1, 0x1000, 0},
    };
    for (const auto& c : cases) {
        WorldBuilder builder(c.game);
        GameObject* object = Objects::AllocateWithFlags(c.flags);
        EXPECT_EQ(object->flagWord, c.flags);
        if (c.visualFlags == 0) {
            EXPECT_EQ(object->visual, nullptr) << c.game << " " << std::hex << c.flags;
            continue;
        }
        ASSERT_NE(object->visual, nullptr);
        EXPECT_EQ(object->visual->visualFlags, c.visualFlags) << "game " << c.game;
        EXPECT_EQ(object->visual->enabled, 1);
        EXPECT_EQ(object->visual->shown, 1);
        EXPECT_EQ(object->hierarchyFlag, 1);
    }
}

TEST(ObjectAllocation, TheFlagWordPreparesItsMembers) {
    WorldBuilder builder;
    GameObject* children = Objects::AllocateWithFlags(0x1000 | 0x1000000);
    // Asking for 0x1000000 brings 0x200000 along, which gives 0x1200000.
    EXPECT_EQ(children->flagWord, 0x1000u | 0x1200000u);

    GameObject* attached = Objects::AllocateWithFlags(0x1000 | 0x400000);
    EXPECT_EQ(attached->localTransform.matrix.m[0][0], 1.0f) << "identity, not the zero default";
    EXPECT_EQ(attached->localTransform.matrix.m[3][3], 1.0f);

    GameObject* scripted = Objects::AllocateWithFlags(0x2000 | 0x20 | 0x8000);
    EXPECT_EQ(scripted->stateWord & 0x20, 0x20u);
    EXPECT_EQ(scripted->collisionResourceFlag, 1);
    // Looks at the reserved room, not the size: the first 100 contacts can be added without moving
    // the list.
    EXPECT_EQ(scripted->contacts.capacity(), 100u);
    EXPECT_EQ(scripted->behaviourPrepared, 1);
    EXPECT_NE(scripted->resourceSlots.inbox, nullptr);
    // A plain allocation leaves -1 in the index and both values, so the starting value of this
    // block depends on the flags. Code that reads -1 as unattached must not expect it here.
    EXPECT_EQ(scripted->attachment.index, 0) << "the behaviour reset leaves the attachment block zero";
    EXPECT_EQ(scripted->attachment.values[0], 0.0f);

    GameObject* collider = Objects::AllocateWithFlags(0x2000 | 0x400);
    EXPECT_EQ(collider->collisionResourceFlag, 1);

    GameObject* moving = Objects::AllocateWithFlags(0x1000 | 0x4);
    ASSERT_NE(moving->dynamics, nullptr);
    EXPECT_EQ(moving->dynamics->recordFlags, 0x80000041u);
    EXPECT_EQ(moving->dynamics->inverseMass, 1.0f);
    // Seven steps below the largest finite float, 0x7F7FFFFF, and so no limit in practice.
    // Comparing bits avoids writing it as a rounded decimal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(moving->dynamics->horizontalLimit), 0x7F7FFFF8u);
    EXPECT_FALSE(moving->dynamics->rotationState || moving->dynamics->auxiliaryFactors ||
                 moving->dynamics->path || moving->dynamics->forces);
}

TEST(ObjectAllocation, DynamicsFlagsMakeAndFreeTheirBlocks) {
    WorldBuilder builder;
    GameObject* object = Objects::AllocateWithFlags(0x1000 | 0x4);
    Dynamics::State& record = *object->dynamics;
    // The argument replaces the record's flags and is not added to them: nothing of the 0x80000041
    // from allocation is left. Bit 0x2 is a request that is used up when the forces block is made.
    object->SetDynamicsFlags(0x4 | 0x2);
    EXPECT_EQ(record.recordFlags, 0x4u) << "bit 0x1 dropped, bit 0x2 cleared with the forces block made";
    ASSERT_TRUE(record.forces);
    EXPECT_EQ(record.forces->drag.x, 1.0f);
    // The three bits add up to 0x230000, and the record also shows 0x1 again, which the call
    // before had dropped. The forces block is freed because this call does not ask for it.
    object->SetDynamicsFlags(0x10000 | 0x20000 | 0x200000);
    EXPECT_EQ(record.recordFlags, 0x230001u);
    EXPECT_FALSE(record.forces);
    ASSERT_TRUE(record.rotationState && record.auxiliaryFactors && record.path);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(record.rotationState->angularLimit), 0x7F7FFFF8u);
    EXPECT_EQ(record.auxiliaryFactors->factors[2], 1.0f);
    // Only the auxiliary factors belong to 0x20000. The other two blocks go, since each call names
    // the full set to keep.
    object->SetDynamicsFlags(0x20000);
    EXPECT_FALSE(record.rotationState);
    EXPECT_TRUE(record.auxiliaryFactors);
    EXPECT_FALSE(record.path);
    GameObject* none = Objects::Allocate();
    // An object without a dynamics record is left as it is; the call does not make one.
    none->SetDynamicsFlags(0x4);
    EXPECT_EQ(none->dynamics, nullptr);
}

TEST(ObjectAllocation, ChildTransformsAreSizedThroughTheFlagChange) {
    WorldBuilder builder;
    GameObject* object = Objects::Allocate();
    // The second argument picks the form: false gives transforms that start as identity, true
    // gives child objects with bone indices. Both forms set 0x200000, and the second also sets
    // 0x1000000. Changing the form frees the storage of the other.
    object->SetChildTransformCount(3, false);
    EXPECT_EQ(object->flagWord & 0x200000, 0x200000u);
    ASSERT_EQ(object->childTransforms.size(), 3u);
    EXPECT_EQ(object->childTransforms[2].matrix.m[1][1], 1.0f);
    // Marks the old storage. If it were reused after the change to child objects and back, this 5
    // would turn up where 0 is expected.
    object->childTransforms[0].matrix.m[3][0] = 5.0f;
    object->SetChildTransformCount(2, true);
    EXPECT_EQ(object->flagWord & 0x1200000, 0x1200000u);
    EXPECT_TRUE(object->childTransforms.empty());
    EXPECT_EQ(object->childObjects, (std::vector<GameObject*>{nullptr, nullptr}));
    EXPECT_EQ(object->childBoneIndices, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(object->childTransformCount, 2u);
    object->SetChildTransformCount(1, false);
    EXPECT_EQ(object->childTransforms.size(), 1u);
    EXPECT_EQ(object->childTransforms[0].matrix.m[3][0], 0.0f) << "the earlier transforms were freed";
    EXPECT_TRUE(object->childObjects.empty());
}

TEST(ObjectAllocation, ABehaviourResetDropsModifiersAndKeepsThePriorityDefault) {
    WorldBuilder builder;
    GameObject* object = Objects::AllocateWithFlags(0x2000);
    // The members are moved away from their defaults first, so the reset has something to undo.
    // The modifier is handed over to the object, which has to dispose of it.
    object->modifiers.push_back(new Engine::World::Components::Modifier());
    object->behaviour.priority = 3;
    object->behaviour.settings[5] = 1;
    object->scaleFactor = 2.0f;
    object->contacts.push_back(object);
    object->ResetBehaviour();
    EXPECT_TRUE(object->modifiers.empty());
    // Priority and scale return to 0x7F and 1.0, while the settings entry becomes 0: the reset
    // cannot simply clear everything.
    EXPECT_EQ(object->behaviour.priority, 0x7F);
    EXPECT_EQ(object->behaviour.settings[5], 0);
    EXPECT_EQ(object->scaleFactor, 1.0f);
    EXPECT_TRUE(object->contacts.empty());

    GameObject* plain = Objects::Allocate();
    // On an object without flags the call sets 0x2000 itself and prepares the behaviour part, so
    // the flag word matches what now exists.
    plain->PrepareContacts();
    EXPECT_EQ(plain->flagWord, 0x2000u);
    EXPECT_EQ(plain->behaviourPrepared, 1);
    EXPECT_EQ(plain->contacts.capacity(), 100u);
}

} // namespace
