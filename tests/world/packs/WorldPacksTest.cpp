// Direct world pack loads on the main thread: ".wol" packs and world-list entries, merging with world
// counts, the unload of worlds a new pack does not name, the missing-pack warning, the special-world
// modes, the object pass, and the script's world load native.
#include "world/packs/WorldPacks.h"

#include "ai/code/FunctionTable.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/Registers.h"
#include "ai/machine/StackAccess.h"
#include "ai/natives/Registration.h"
#include "ai/natives/gamestate/WorldSessionNatives.h"
#include "app/LoadingScreen.h"
#include "archive/ResourceKeys.h"
#include "core/AppState.h"
#include "support/AiResources.h"
#include "support/ScriptMachineState.h"
#include "world/containers/WorldSession.h"
#include "world/packs/PackFixture.h"
#include "world/packs/WorldRegistration.h"
#include "world/update/WorldAI.h"

#include <set>

namespace {

using namespace Karnwick::Testing;
namespace World = Engine::World;

using namespace PackKeys;
// The tests that use this key need an archive with nothing stored under it. Adding a pack with
// this key to the shared three-world setup would break both of them.
constexpr std::uint32_t MissingPack = 0x3A000900;

class WorldPacksTest : public PackTest {};

TEST_F(WorldPacksTest, ADirectLoadMergesThePacksWorldsAndTheNextKeepsOnlyWhatItNames) {
    WriteThreeWorlds();
    Mount();
    // The false argument marks a load that does not run on the loader thread. The load returns the
    // super world into which the pack's worlds are merged, not the last world of the pack.
    ASSERT_EQ(World::LoadWorldPack(FirstPack, false), &Super());
    EXPECT_EQ(World::DirectlyLoadedWorlds(), (std::set<std::uint32_t>{W1, W2}));
    ASSERT_NE(World::LoadedWorldOf(W2), nullptr);
    EXPECT_EQ(World::LastPackWorld(), World::LoadedWorldOf(W2));
    // The count says how many loaded worlds list an object. W1 and W2 both list Shared, so it
    // stands at 2, while an object that a single world lists stands at 1. When the second pack
    // drops W1, Shared goes from 2 to 1 and stays, but OnlyW1 goes from 1 to 0 and leaves.
    EXPECT_EQ(WorldCount(Shared), 2);
    EXPECT_EQ(WorldCount(OnlyW1), 1);
    EXPECT_EQ(WorldCount(OnlyW2), 1);
    for (const vur::ziz::ObjectEntry& entry : Super().objects) {
        ASSERT_TRUE(entry.IsValid());
        EXPECT_EQ(entry.object->state.active, 1) << "registered";
        EXPECT_EQ(entry.object->animation.aiEnabled, 1) << "reset by the object pass";
        EXPECT_EQ(entry.object->eventsEnabled, 1) << "the object pass lets it take events";
        EXPECT_EQ(entry.object->bytes.superWorld, 1);
    }
    EXPECT_EQ(World::Session().currentWorld, &Super());
    EXPECT_EQ(World::Session().viewWorld, &Super());

    // W1 goes: its own object leaves the super world, the shared one stays with one world.
    ASSERT_EQ(World::LoadWorldPack(SecondPack, false), &Super());
    EXPECT_EQ(World::DirectlyLoadedWorlds(), (std::set<std::uint32_t>{W2, W3}));
    EXPECT_EQ(World::LoadedWorldOf(W1), nullptr);
    EXPECT_EQ(InSuper(OnlyW1), nullptr);
    EXPECT_EQ(WorldCount(Shared), 1);
    EXPECT_EQ(WorldCount(OnlyW2), 1);
    EXPECT_EQ(WorldCount(OnlyW3), 1);
    EXPECT_EQ(World::LastPackWorld(), World::LoadedWorldOf(W3));
}

TEST_F(WorldPacksTest, AWorldListEntryNamesThePackAndItsLastKeyIsThePacksWorld) {
    WriteThreeWorlds();
    // The order of the keys matters here: W1 comes last, so it has to end up as the pack's world.
    // Swapping the two would leave the set of loaded worlds the same but make W3 the pack's world.
    archive.World(0x3A000700, {W3, W1});
    Mount();
    World::LoadWorldPack(0x3A000700, false);
    EXPECT_EQ(World::DirectlyLoadedWorlds(), (std::set<std::uint32_t>{W1, W3}));
    EXPECT_EQ(World::LastPackWorld(), World::LoadedWorldOf(W1));
    EXPECT_EQ(WorldCount(OnlyW3), 1);
}

TEST_F(WorldPacksTest, APackWithoutStorageIsWarnedAboutAndLoadsNothing) {
    WriteThreeWorlds();
    Mount();
    World::LoadWorldPack(FirstPack, false);
    // The size is taken between the two loads, since the second one shrinks the same list.
    const std::size_t objects = Super().objects.size();
    World::LoadWorldPack(MissingPack, false);
    Engine::Log::Close(); // warnings are flushed by the close
    // The text holds both the key that was asked for and the storage key derived from it, so a
    // change to MissingPack has to be made in both places of this string.
    EXPECT_NE(ReadLog().find("[warn] WOL 0x3A000900: no pack (storage 0xFF0A0900)\n"), std::string::npos);
    // A missing pack clears the pack's world instead of leaving W2 from the first load in place.
    EXPECT_EQ(World::LastPackWorld(), nullptr);
    EXPECT_TRUE(World::DirectlyLoadedWorlds().empty()) << "a pack that names nothing unloads every world";
    EXPECT_LT(Super().objects.size(), objects);
    EXPECT_EQ(InSuper(Shared), nullptr);
}

TEST_F(WorldPacksTest, ReferencesOfFeatureObjectsBecomeTokensInTheObjectPass) {
    WriteThreeWorlds();
    Mount();
    World::LoadWorldPack(FirstPack, false);
    vur::ziz::GameObject* object = InSuper(OnlyW1);
    ASSERT_NE(object, nullptr);
    // The load has already run the object pass over this object and left aiEnabled at 1. The pass
    // leaves such objects alone, so the field goes back to 0 to make the next call treat the
    // object as new.
    object->animation.aiEnabled = 0;
    object->flagWord |= 0x40;
    object->categoryWords[0] = Shared;     // loaded: its token
    object->categoryWords[1] = 0x3A00F00D; // resolves, nothing loaded
    World::RunPackObjectPass(&Super());
    EXPECT_EQ(object->categoryWords[0], World::Objects::TokenOf(InSuper(Shared)));
    // A reference whose object is not loaded does not keep its raw key: the word becomes all ones.
    EXPECT_EQ(object->categoryWords[1], 0xFFFFFFFFu);
    EXPECT_EQ(object->animation.aiEnabled, 1);

    // Spawned copies and objects already reset are left alone.
    object->categoryWords[0] = Shared;
    // The pass above set aiEnabled to 1, so this one must not touch the word, and the raw key
    // written just before it survives. Without that check a repeated pass would take tokens it had
    // already stored for resource keys.
    World::RunPackObjectPass(&Super());
    EXPECT_EQ(object->categoryWords[0], Shared);
}

TEST_F(WorldPacksTest, TheWorldLoadNativeLoadsThePackBehindTheLoadingScreen) {
    WriteThreeWorlds();
    Mount();
    Engine::AI::Node node{};
    Engine::AI::PushInt(static_cast<std::int32_t>(FirstPack));
    // The native takes the key from the script stack, pushes one result and returns the node after
    // its own, where the script goes on. The result is 0 for a missing pack too, so success shows
    // in the current world key, not in the value taken from the stack.
    EXPECT_EQ(Engine::AI::Natives::LoadWorld(&node), &node + 1);
    EXPECT_EQ(Engine::AI::TakeInt(), 0);
    EXPECT_EQ(World::DirectlyLoadedWorlds(), (std::set<std::uint32_t>{W1, W2}));
    EXPECT_EQ(World::CurrentWorldKey(), FirstPack);
    EXPECT_TRUE(World::Session().firstStepPending);
    EXPECT_FALSE(Engine::Core::App().loadingActive) << "the loading phase ended";
}

TEST_F(WorldPacksTest, AWorldLoadThatBringsNoWorldIsReportedNotPassedAsASuccess) {
    WriteThreeWorlds();
    Mount();
    Engine::AI::Node node{};
    Engine::AI::PushInt(static_cast<std::int32_t>(MissingPack));
    EXPECT_EQ(Engine::AI::Natives::LoadWorld(&node), &node + 1);
    EXPECT_EQ(Engine::AI::TakeInt(), 0);
    // This is where a failed load differs from a good one: the key ends at 0 instead of the
    // requested pack, although the stack result and the pending first step are the same.
    EXPECT_EQ(World::CurrentWorldKey(), 0u);
    EXPECT_TRUE(World::Session().firstStepPending) << "the first step still follows the load";
    EXPECT_FALSE(Engine::Core::App().loadingActive) << "the loading phase still ends";
    Engine::Log::Close();
    EXPECT_NE(ReadLog().find("world load: key 0x3A000900 brought no world\n"), std::string::npos);
}

TEST_F(WorldPacksTest, AWorldResourceThatYieldsNoWorldIsSkippedAndTheRestLoads) {
    WriteThreeWorlds();
    ZizWriter broken;
    // The unknown tag makes the world resource unusable, while the object in its pack is well
    // formed. That object must still not reach the super world, because no world is there to list
    // it.
    broken.tag = ".xyz";
    AddWorld(archive, 0x3A000009, {Object(0x3A001009)}, broken);
    // The broken world comes first, so W3 loads only if the load goes on after a failure.
    AddListPack(archive, 0x3A000400, WorldListWriter().World(0x3A000009).World(W3));
    Mount();
    World::LoadWorldPack(0x3A000400, false);
    EXPECT_EQ(World::LoadedWorldOf(0x3A000009), nullptr);
    EXPECT_EQ(InSuper(0x3A001009), nullptr);
    EXPECT_EQ(WorldCount(OnlyW3), 1);
    EXPECT_EQ(World::LastPackWorld(), World::LoadedWorldOf(W3));
}

TEST_F(WorldPacksTest, ACutLastItemOfAListPackIsNotRead) {
    WriteThreeWorlds();
    std::vector<std::uint8_t> cut = WorldListWriter().World(W3).World(W1).Bytes();
    // Taking three bytes off the end leaves the W3 item whole and the W1 item incomplete. W1 is
    // then neither loaded nor taken as the pack's world, which stays W3, the last item read in
    // full.
    cut.resize(cut.size() - 3);
    archive.Pack(Engine::Resource::NormalizeKey(0x3A000500), PackWriter().Record(0x3A000500, cut).Take());
    Mount();
    World::LoadWorldPack(0x3A000500, false);
    EXPECT_EQ(World::DirectlyLoadedWorlds(), (std::set<std::uint32_t>{W3}));
    EXPECT_EQ(World::LastPackWorld(), World::LoadedWorldOf(W3));
}

TEST_F(WorldPacksTest, TheObjectAScriptNamedIsLoadedWithTheNextWorld) {
    WriteThreeWorlds();
    const std::uint32_t named = 0x160020AA;
    // The object is not stored under its own key: its record lies in the pack of 0x160010DA and
    // carries the object's key inside.
    archive.Pack(Engine::Resource::NormalizeKey(0x160010DA),
                 PackWriter().Record(named, Object(named).bytes).Take());
    Mount();
    // The key has to be set before the native runs. The load uses it up and puts it back to 0, so
    // the object is not asked for again by a later load.
    World::PendingObjectKey() = named;
    Engine::AI::Node node{};
    Engine::AI::PushInt(static_cast<std::int32_t>(FirstPack));
    Engine::AI::Natives::LoadWorld(&node);
    EXPECT_EQ(Engine::AI::TakeInt(), 0);
    EXPECT_EQ(World::PendingObjectKey(), 0u);
    // W2 is the last world of the first pack, and the named object joins that world and takes it
    // as its home.
    vur::ziz::WorldContainer* packWorld = World::LoadedWorldOf(W2);
    ASSERT_NE(packWorld, nullptr);
    const auto listed = std::find_if(
        packWorld->objects.begin(), packWorld->objects.end(),
        [&](const vur::ziz::ObjectEntry& e) { return e.IsValid() && e.object->resourceKey == named; });
    ASSERT_NE(listed, packWorld->objects.end());
    EXPECT_EQ(listed->object->homeWorld, packWorld);
}

// Without a world-list entry, the object's key names a world list in a pack of its own: the object joins
// the world that list names, and the world the load ended with takes it in as well.
TEST_F(WorldPacksTest, TheNamedObjectJoinsTheWorldItsOwnListNames) {
    WriteThreeWorlds();
    const std::uint32_t named = 0x170020AA;
    archive.Pack(Engine::Resource::NormalizeKey(0x160010DA),
                 PackWriter().Record(named, Object(named).bytes).Take());
    // The same key is used twice: for the object's record in the pack above and for this list
    // pack. The list names W1 and not W2, the world the load ends with, so the two places the
    // object goes to can be told apart.
    AddListPack(archive, named, WorldListWriter().World(W1));
    Mount();
    World::PendingObjectKey() = named;
    Engine::AI::Node node{};
    Engine::AI::PushInt(static_cast<std::int32_t>(FirstPack));
    Engine::AI::Natives::LoadWorld(&node);
    EXPECT_EQ(Engine::AI::TakeInt(), 0);
    // Looks through one world's own list, not the super world's, and gives null when the object is
    // not there.
    const auto find = [&](const vur::ziz::WorldContainer* world) -> vur::ziz::GameObject* {
        for (const vur::ziz::ObjectEntry& e : world->objects)
            if (e.IsValid() && e.object->resourceKey == named)
                return e.object;
        return nullptr;
    };
    vur::ziz::WorldContainer* listed = World::LoadedWorldOf(W1);
    vur::ziz::WorldContainer* last = World::LoadedWorldOf(W2);
    ASSERT_TRUE(listed && last);
    vur::ziz::GameObject* object = find(listed);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->homeWorld, listed);
    // Comparing the pointers shows that both worlds list one and the same object and that no
    // second copy was loaded. Its home stays W1, the world from its own list.
    EXPECT_EQ(find(last), object);
}

TEST_F(WorldPacksTest, AWorldLoadedIntoASlotIsRegisteredOnce) {
    // The slot load reads the world and its objects by key, outside any pack.
    const std::uint32_t slotWorld = 0x3A000005, objectList = 0x3A000805, object = 0x3A001005;
    ZizWriter ziz;
    // The slot load follows keys from the world to its object list and from there to the object,
    // so the three entries must name each other correctly.
    ziz.objectListKey = objectList;
    archive.Chained(slotWorld, ziz.Bytes());
    archive.Chained(objectList, WordList({object}));
    archive.Chained(object, GaoWriter(true, Game).Bytes()); // the full layout outside packs
    Mount();
    // Runs the native for one key and hands back what it leaves on the stack: the slot of the
    // world, or -1 when it could not be loaded.
    const auto slotOf = [](std::uint32_t key) {
        Engine::AI::Node node{};
        Engine::AI::PushInt(static_cast<std::int32_t>(key));
        EXPECT_EQ(Engine::AI::Natives::LoadWorldPackSlot(&node), &node + 1);
        return Engine::AI::TakeInt();
    };
    // The builder's super world holds slot 0.
    EXPECT_EQ(slotOf(slotWorld), 1);
    vur::ziz::WorldContainer* loaded = World::LoadedWorldOf(slotWorld);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->objects.size(), 1u);
    EXPECT_NE(loaded->objects[0].object->headerFlags & 0x04, 0) << "initialised and added to its world";
    // A second request for a loaded world gives back its slot, 1, and takes no new one. The
    // session therefore still has two slots, the super world's and this one.
    EXPECT_EQ(slotOf(slotWorld), 1);
    EXPECT_EQ(World::Session().slots.size(), 2u);
    EXPECT_EQ(slotOf(0x3A00000F), -1) << "no such world, no free slot";
}

// W1's own object runs a script that loads the second pack, which unloads W1 with the object, its
// instance and its code. The run stops at the load: nothing after it runs.
TEST_F(WorldPacksTest, AScriptWhoseLoadUnloadsItsOwnObjectStopsAtTheLoad) {
    constexpr std::uint32_t Base = 0x3A002000; // AI resource, model, code, variables
    constexpr std::uint32_t Marker = 0x160020AB;
    GaoWriter scripted(false, Game);
    scripted.mask = 0x2000u | 0x20u;
    scripted.aiModelKey = Base;
    // W1's pack is built by hand because the script's resources have to be appended to it before
    // it goes into the archive.
    std::vector<std::uint8_t> pack = WorldPackBytes(W1, {Object(Shared), {OnlyW1, scripted.Bytes()}});
    // The script loads the second pack with function 8006 and then hands Marker to 8007, which
    // would make it the pending object key. A pending key that is still 0 after the run therefore
    // proves that the script stopped at the load.
    const std::string code = " int " + std::to_string(SecondPack) + "\n lib 8006\n int " +
                             std::to_string(Marker) + "\n lib 8007\n int 0\n int 1\n lib 8011\n";
    AppendScript(pack, {Base, VariableSetWriter().Track(0, Base + 3), {{Base + 3, code}}});
    archive.Pack(Engine::Resource::NormalizeKey(W1), pack);
    AddWorld(archive, W2, {Object(Shared), Object(OnlyW2)});
    AddWorld(archive, W3, {Object(OnlyW3)});
    AddListPack(archive, FirstPack, WorldListWriter().World(W1).World(W2));
    AddListPack(archive, SecondPack, WorldListWriter().World(W2).World(W3));
    Mount();
    PackScriptMachine machine;
    World::LoadWorldPack(FirstPack, false);
    vur::ziz::GameObject* object = InSuper(OnlyW1);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->aiInstance, nullptr);
    // The token is taken while the object is alive. The run below frees the object, so after it
    // the pointer must not be used, and the token is what can still be looked up.
    const std::uint32_t token = World::Objects::TokenOf(object);

    World::RunWorldAI(Super());
    EXPECT_EQ(World::Objects::FromToken(token), nullptr) << "the load unloaded the object";
    EXPECT_EQ(World::DirectlyLoadedWorlds(), (std::set<std::uint32_t>{W2, W3})) << "the load ran";
    EXPECT_EQ(World::PendingObjectKey(), 0u) << "nothing after the load ran";
    EXPECT_EQ(World::CurrentWorldKey(), SecondPack);
}

// PackTest already brings in the test base class, so the parameter comes from the bare interface.
// TestWithParam would add that base a second time.
class SpecialWorldModeTest : public PackTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpecialWorldModeTest, TheModeChoosesWhichSpecialWorldsADirectLoadLoads) {
    AddWorld(archive, World::SpecialWorldA, {Object(0x1F001001)});
    AddWorld(archive, World::SpecialWorldB, {Object(0x1F001002)});
    AddWorld(archive, W1, {Object(OnlyW1)});
    AddListPack(archive, FirstPack,
                WorldListWriter().World(World::SpecialWorldA).World(World::SpecialWorldB).World(W1));
    Mount();
    const int mode = GetParam();
    // The mode has to be set before the load, which uses it to choose the worlds.
    World::SpecialWorldMode() = mode;
    World::LoadWorldPack(FirstPack, false);
    // Mode 0 loads neither special world, 1 loads both, 2 only A and 3 only B. In mode 2, for
    // example, the first object is present and the second is null. W1 is an ordinary world, so its
    // object is there in all four modes.
    EXPECT_EQ(InSuper(0x1F001001) != nullptr, mode == 1 || mode == 2);
    EXPECT_EQ(InSuper(0x1F001002) != nullptr, mode == 1 || mode == 3);
    EXPECT_NE(InSuper(OnlyW1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpecialWorldModeTest, ::testing::Values(0, 1, 2, 3));

} // namespace
