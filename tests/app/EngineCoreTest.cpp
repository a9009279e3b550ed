/*
 * Checks what InitializeEngineCore leaves behind and how script references are resolved once it
 * has run. The fixture mounts a small archive with three entries, and each test then calls the
 * set-up itself. The results are read from program-wide state: the script machine's tables and
 * hooks, the resource loader, the decoder registry and the rewind recorder. The fixture therefore
 * saves or clears that state around each test. The later tests register objects with the loader,
 * or install sound callbacks, to steer what VmResolveReference returns.
 */
#include "app/EngineCore.h"

#include "ai/code/FunctionTable.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/PointerTokens.h"
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"
#include "ai/machine/VmHooks.h"
#include "ai/natives/NativeState.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "navigation/ScriptMachineAccess.h"
#include "resources/DeserializerRegistry.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/Requests.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/ScriptMachineState.h"
#include "support/TempFolder.h"
#include "world/containers/Containers.h"
#include "world/containers/ScriptStateBlock.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/TypedRecords.h"
#include "world/decode/WorldResource.h"
#include "world/rewind/Rewind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace Engine;
using namespace Karnwick::Testing;

namespace {

// The index counts floats, not bytes, so index 7 reads bytes 28 to 31. Copying the bytes avoids
// reading a byte array through a float pointer.
float BlockFloat(int index) {
    float value;
    std::memcpy(&value, World::CurrentScriptStateBlock().bytes + 4 * index, 4);
    return value;
}

// The findEvent callback below captures nothing, so it reads each row's choice from here.
bool catalogHas42 = false;

// Mounting starts the archive's read-ahead thread.
class EngineCoreThreaded : public ::testing::Test {
protected:
    // The hooks are copied first, because the set-up under test replaces them. The archive has to
    // be written before it can be mounted, and a failed mount ends the test here.
    void SetUp() override {
        savedHooks = AI::VmHooks();
        installs.emplace();
        ResetResourceState(1);
        Core::SoundReferences() = {};
        Log::Open();
        MainArchiveWriter writer;
        writer.Entry(0x0A000001, std::vector<std::uint8_t>{1, 2, 3}); // a world not loaded
        writer.Entry(0x0A000002, std::vector<std::uint8_t>{4});       // a world loaded as null
        writer.Entry(0x0A000003, std::vector<std::uint8_t>{5});       // a loaded world container
        writer.Write(folder.Path(), 1);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
    }
    // Runs after a failed assertion too. Sound callbacks, decoders or a recorder left in place
    // would otherwise carry over into the next test.
    void TearDown() override {
        AI::VmHooks() = savedHooks;
        installs.reset();
        AI::Designated = {};
        Core::SoundReferences() = {};
        World::Rewind::DestroyRecorder();
        Resource::ClearDeserializers();
        ResetResourceState();
        Log::Close();
    }
    TempFolder folder;
    AI::VmHookSlots savedHooks;
    // Optional, so that SetUp decides when the guard begins and TearDown when it ends, rather than
    // both being tied to the fixture's own lifetime.
    std::optional<EngineCoreInstallsGuard> installs;
};

// Spoils the state first, so that each later check shows a value the set-up wrote and not one that
// happened to be there.
TEST_F(EngineCoreThreaded, SetUpCreatesLoaderRecorderAndFirstValues) {
    // 0x7F in every byte matches none of the expected floats, so a float that is skipped can be
    // told from one that is set to zero.
    std::memset(World::CurrentScriptStateBlock().bytes, 0x7F, sizeof(World::ScriptStateBlock::bytes));
    AI::Natives::SharedSlots()[5].inUse = 1;
    // A waiting request that the set-up has to drop: the queue is expected to be empty afterwards.
    Resource::Requests::Enqueue(0x99, nullptr, Resource::LoadByteArray);
    AI::Designated.slot[0] = 0x1004;
    AI::Designated.slot[1] = 0x1008;

    ASSERT_TRUE(Core::InitializeEngineCore());
    // The script machine: its id map, its marker kinds and operators, no designated objects.
    EXPECT_EQ(AI::IdMapEntry(2111), 75);
    EXPECT_EQ(AI::IdMapEntry(28), 19);
    EXPECT_TRUE(AI::MachineIsSetUp());
    // The same 19 that the id map gives for 28 above.
    EXPECT_EQ(AI::Regs.headerKind, 19);
    EXPECT_EQ(AI::Regs.endKind, 20);
    EXPECT_EQ(AI::Regs.stringRefType, 10);
    EXPECT_NE(AI::OperatorTable[37], nullptr);
    EXPECT_NE(AI::OperatorTable[6], nullptr) << "the game's natives: select";
    const Navigation::ScriptMachine::Services& navigation = Navigation::ScriptMachine::InstalledServices();
    EXPECT_TRUE(navigation.takeTopItem && navigation.typeCode && navigation.localArrayLength &&
                navigation.forEachVariableBlock);
    EXPECT_EQ(AI::Designated.slot[0], 0u);
    EXPECT_EQ(AI::Designated.slot[1], 0u);
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    ASSERT_NE(loader, nullptr);
    // The loader must use the very archive the fixture mounted, so the pointers are compared and
    // not the contents.
    EXPECT_EQ(loader->Archive(), vur::Archive::MainArchive().get());
    EXPECT_EQ(Resource::Requests::Count(), 0u);
    EXPECT_TRUE(Core::App().engineCoreReady);

    const AI::VmHookSlots& hooks = AI::VmHooks();
    // Comparing addresses shows which function sits in each slot, not merely that the slot is
    // filled.
    EXPECT_EQ(hooks.functionDescriptor, &AI::RegisterFunctionRecord);
    EXPECT_EQ(hooks.clearFunctionTable, &AI::ClearFunctionTable);
    EXPECT_EQ(hooks.tokenFromPointer, &AI::TokenFromPointer);
    EXPECT_EQ(hooks.objectToken, &Core::VmObjectToken);
    EXPECT_EQ(hooks.referenceResolver, &Core::VmResolveReference);
    EXPECT_EQ(hooks.worldByKey, &Core::FindWorldByKey);
    EXPECT_NE(hooks.worldRefresh, nullptr);

    // Compares the bits of the first float: a negative zero would pass a float comparison but
    // fails this one.
    EXPECT_EQ(std::memcmp(World::CurrentScriptStateBlock().bytes, "\0\0\0\0", 4), 0);
    EXPECT_EQ(BlockFloat(1), 1.0f);
    EXPECT_EQ(BlockFloat(2), 0.0f);
    EXPECT_EQ(BlockFloat(4), 1.0f);
    EXPECT_EQ(BlockFloat(7), 80.0f);
    std::uint32_t untouched;
    // Byte 12 is index 3 counted from zero. It is read as an integer so that the fill pattern can
    // be compared bit by bit.
    std::memcpy(&untouched, World::CurrentScriptStateBlock().bytes + 12, 4);
    EXPECT_EQ(untouched, 0x7F7F7F7Fu); // the third float is left as it was
    EXPECT_EQ(AI::Natives::SharedSlots()[5].inUse, 0);
    EXPECT_EQ(AI::Natives::Defaults().first, -10.0f);
    EXPECT_EQ(AI::Natives::Defaults().second, -3.0f);
    EXPECT_EQ(AI::Natives::Defaults().third, -1.0f);
    EXPECT_EQ(AI::Natives::Defaults().fourth, 0.5f);

    const World::Rewind::Clock* recorder = World::Rewind::Current();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->state, 0);
    EXPECT_EQ(recorder->scale, 1.0f);
    // A sixtieth of a second is 16666.67 microseconds, and the whole-number field drops the
    // fraction. The field in milliseconds keeps it.
    EXPECT_EQ(recorder->stepMicros, 16666);
    EXPECT_FLOAT_EQ(recorder->stepMilliseconds, 16.666666f);
    EXPECT_EQ(recorder->keyUnit, 1000u);
    // A vector may reserve more than it is asked for, so only the lower bound is checked.
    EXPECT_GE(recorder->entries.capacity(), 20u);
    EXPECT_EQ(recorder->frameCount, Core::CurrentGame() == 0 ? 26u : 21u);
    EXPECT_FALSE(Core::IsRewindPlaying());

    // A second set-up keeps the loader and replaces the recorder.
    ASSERT_TRUE(Core::InitializeEngineCore());
    // The same pointer must come back, since objects registered with the loader would be lost with
    // a new one.
    EXPECT_EQ(Resource::GameResourceLoader::Instance(), loader);
    // The log is closed so that it can be read, then opened again because TearDown closes it.
    Log::Close();
    EXPECT_NE(ReadLog().find("[info] engine core initialized"), std::string::npos);
    Log::Open();
}

TEST_F(EngineCoreThreaded, SetUpRegistersTheDecodersOfAWorld) {
    using Form = void* (*)(Resource::GameResourceLoader&, std::uint32_t);
    ASSERT_TRUE(Core::InitializeEngineCore());
    namespace Kind = Resource::DeserializerKind;
    // Pairs each resource kind with the exact function that must decode it, so two decoders
    // registered under each other's kind are noticed.
    const std::pair<std::string_view, Form> expected[] = {
        {Kind::World, Resource::LoadWorldResource},
        {Kind::WorldKeyList, Resource::LoadWorldKeyList},
        {Kind::WorldObjectList, Resource::LoadWorldObjectList},
        {Kind::GameObject, Resource::LoadGameObject},
        {Kind::ObjectList, Resource::LoadObjectList},
        {Kind::ObjectGroup, Resource::LoadObjectGroup},
        {Kind::AnimationSetList, Resource::LoadAnimationSetList},
        {Kind::VolumeTable, Resource::LoadVolumeTable},
        {Kind::ObjectVolumes, Resource::LoadObjectVolumes},
        {Kind::CollisionShapeSet, Resource::LoadCollisionShapeSet},
        {Kind::CollisionShape, Resource::LoadCollisionShape},
        {Kind::ShapeSurfaceTable, Resource::LoadShapeSurfaceTable},
        {Kind::GraphicObject, Resource::LoadGraphicObject},
    };
    for (const auto& [kind, form] : expected) {
        const Resource::Deserializer* found = Resource::FindDeserializer(kind);
        ASSERT_NE(found, nullptr) << kind;
        // target gives a pointer only when the stored callable has exactly the type Form. A lambda
        // wrapped around the right function would give null and fail here.
        ASSERT_NE(found->target<Form>(), nullptr) << kind;
        EXPECT_EQ(*found->target<Form>(), form) << kind;
    }
    // An unknown kind has to give null and not some default decoder.
    EXPECT_EQ(Resource::FindDeserializer("no such kind"), nullptr);
}

TEST_F(EngineCoreThreaded, RewindPlayingStates) {
    ASSERT_TRUE(Core::InitializeEngineCore());
    // States 3 to 5 count as playing. The neighbours 1 and 6 mark off the range, and the table
    // says nothing about state 2.
    const struct {
        int state;
        bool playing;
    } cases[] = {{0, false}, {1, false}, {3, true}, {4, true}, {5, true}, {6, false}};
    for (const auto& c : cases) {
        World::Rewind::Current()->state = c.state;
        EXPECT_EQ(Core::IsRewindPlaying(), c.playing) << c.state;
    }
}

// Follows one key through the cases that matter: no loader yet, not loaded, loaded as a world, and
// loaded as something without a token. The kind character decides what a failed lookup returns.
TEST_F(EngineCoreThreaded, WorldAndObjectReferences) {
    // Before the set-up there is no loader: keys come back as they are.
    EXPECT_EQ(Core::VmResolveReference('(', 0x0A000001), 0x0A000001u);
    EXPECT_EQ(Core::FindWorldByKey(0x0A000001), nullptr);
    ASSERT_TRUE(Core::InitializeEngineCore());
    Resource::GameResourceLoader& loader = *Resource::GameResourceLoader::Instance();
    // The shared pointer keeps the container alive, as the loader is handed only the raw address.
    const std::shared_ptr<vur::ziz::WorldContainer> world =
        World::Containers::SharedFromPointer(World::Containers::Allocate());
    loader.Register(loader.ResolveKey(0x0A000003), world.get());
    // The address of a plain int is no world container, so its token is 0. That produces the case
    // of a resource that is loaded but has no token.
    int unregistered = 0;
    loader.Register(loader.ResolveKey(0x0A000002), &unregistered);

    // For '(' the small values 0, 1 and 2 come back unchanged. 3 does so only in game 2 and
    // otherwise becomes all ones.
    EXPECT_EQ(Core::VmResolveReference('(', 0), 0u);
    EXPECT_EQ(Core::VmResolveReference('(', 1), 1u);
    EXPECT_EQ(Core::VmResolveReference('(', 2), 2u);
    EXPECT_EQ(Core::VmResolveReference('(', 3), 0xFFFFFFFFu); // an unloaded identity outside game 2
    Core::App().gameIndex = 2;
    EXPECT_EQ(Core::VmResolveReference('(', 3), 3u);
    // Back to 1, because the lines below expect the answers given outside game 2.
    Core::App().gameIndex = 1;
    EXPECT_EQ(Core::VmResolveReference('(', 0x0A000001), 0xFFFFFFFFu); // not loaded
    EXPECT_EQ(Core::VmResolveReference('(', 0x0A000003), World::Containers::TokenOf(world.get()));
    EXPECT_EQ(Core::VmResolveReference('(', 0x0A000002), 0x0A000002u); // loaded, token 0: the key
    // The same key gave all ones for '(' above; for 'x' the answer for a resource that is not
    // loaded is 0.
    EXPECT_EQ(Core::VmResolveReference('x', 0x0A000001), 0u);          // not loaded
    EXPECT_EQ(Core::VmResolveReference('x', 0x0A000003), World::Containers::TokenOf(world.get()));
    EXPECT_EQ(Core::FindWorldByKey(0x0A000003), world.get());
    EXPECT_EQ(Core::FindWorldByKey(0x0A000001), nullptr);
    // Both addresses belong to objects that end with this test, so they must not stay in the
    // loader.
    loader.Unregister(world.get());
    loader.Unregister(&unregistered);
}

TEST_F(EngineCoreThreaded, SoundEventReferences) {
    ASSERT_TRUE(Core::InitializeEngineCore());
    // Without an audio scheduler every key stays.
    EXPECT_EQ(Core::VmResolveReference('/', 0xF000002A), 0xF000002Au);
    Core::SoundReferences().hasScheduler = [] { return true; };
    Core::SoundReferences().hasCatalog = [] { return true; };
    Core::SoundReferences().findEvent = [](std::uint32_t id) { return catalogHas42 && id == 42; };

    struct Case {
        int game;
        bool packOpened;
        bool has42;
        std::uint32_t key, expected;
    };
    // With the top four bits set, the rest is the event number: 0xF000002A holds 0x2A, which is
    // 42. 0x7000002A lacks the top bit and stays as it is, even though the catalog has 42. In game
    // 0 the number comes out if the catalog has the event or a pack is opened; in game 2 it comes
    // out without either. 0xFFFFFFFF is a case of its own: 0 in games 0 and 1, unchanged in game
    // 2.
    const Case cases[] = {
        {0, false, true, 0xF000002A, 42},          {0, false, false, 0xF000002A, 0xF000002A},
        {0, true, false, 0xF000002A, 42},          {2, false, false, 0xF000002A, 42},
        {1, false, true, 0x7000002A, 0x7000002A},  {1, false, false, 0xFFFFFFFF, 0},
        {2, false, false, 0xFFFFFFFF, 0xFFFFFFFF}, {0, false, false, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        Core::App().gameIndex = c.game;
        Resource::PackOpened() = c.packOpened;
        catalogHas42 = c.has42;
        EXPECT_EQ(Core::VmResolveReference('/', c.key), c.expected) << c.game << " " << std::hex << c.key;
    }
    // Program-wide as well, so the last row's value is not left for later tests.
    Resource::PackOpened() = false;
}

} // namespace
