// Game-value natives through the real dispatch: the time scale and its blend, the level list, chapter and
// progress marker, resource variants, text slots, word copies, linked values, loaded objects by key and
// string-table references.
#include "ai/ScriptObjectsFixture.h"

#include "ai/instances/Instance.h"
#include "ai/natives/NativeState.h"
#include "ai/natives/gamestate/GameValues.h"
#include "ai/objects/MessageInbox.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/ScreenState.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/NativeHarness.h"
#include "support/ScreenEffectsScope.h"
#include "support/StringTableFake.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/ObjectRegistry.h"
#include "world/packs/PackState.h"
#include "world/view/TextVisuals.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace {

namespace AI = Engine::AI;
namespace Natives = Engine::AI::Natives;
using namespace Karnwick::Testing;

constexpr std::uint32_t Table = 0x7E000123;

// Fixture for natives that write process-wide values. It copies each such value before a test and
// puts it back afterwards, so tests can overwrite them freely and in any order. A test that
// changes some other global, such as the designated objects, has to restore it itself.
class GameValueNativesTest : public ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        savedScale = Engine::Core::App().timeScale;
        savedBlend = Natives::BlendValue::Current();
        savedStage = Natives::StageValue;
        savedTransition = Natives::TransitionValue;
        savedLevels = vur::Archive::LevelList();
        savedVariants = Engine::World::VariantMap();
        savedMode = Engine::World::SpecialWorldMode();
        savedTitle = Natives::TitleVariant();
        // The slot texts are copied into strings, so what the test later writes to a slot cannot
        // change what was saved. Valid indices are 0 to 7.
        for (int i = 0; i < 8; ++i)
            savedSlots[i] = Engine::World::TextVisual::SubstitutionString(i);
    }
    // Undoes SetUp in reverse order and leaves the base fixture for last.
    void TearDown() override {
        for (int i = 0; i < 8; ++i)
            Engine::World::TextVisual::SetSubstitutionString(i, savedSlots[i].c_str());
        Natives::TitleVariant() = savedTitle;
        Engine::World::SpecialWorldMode() = savedMode;
        Engine::World::VariantMap() = savedVariants;
        vur::Archive::LevelList() = savedLevels;
        Natives::TransitionValue = savedTransition;
        Natives::StageValue = savedStage;
        Natives::BlendValue::Current() = savedBlend;
        Engine::Core::App().timeScale = savedScale;
        ScriptObjectsTest::TearDown();
    }
    std::int32_t IntOf(int forGame, std::uint16_t id, std::initializer_list<NativeArg> args = {},
                       const NativeContext& context = {}) {
        const NativeCall call = natives.Call(forGame, id, args, context);
        EXPECT_EQ(call.pushes.size(), 1u) << id;
        return call.pushes.empty() ? -12345 : call.pushes.back().Int();
    }
    // A string-table reference to the table's string, as 13505 makes it.
    static std::string Reference(std::uint32_t key, std::int32_t index) {
        // Builds script text rather than a value, so a caller can append the reading native and
        // run both as one script. For Table and index 5 it gives "int 2113929507", "int 5" and
        // "lib 13505", one per line. The key goes through a signed type because the int line
        // carries a signed number.
        return "int " + std::to_string(static_cast<std::int32_t>(key)) + "\nint " + std::to_string(index) +
               "\nlib 13505\n";
    }

    NativeHarness natives;
    float savedScale = 1.0f;
    Natives::BlendValue savedBlend;
    std::int32_t savedStage = 0, savedTransition = 0, savedMode = 0, savedTitle = 0;
    vur::Archive::LevelListTable savedLevels;
    std::map<std::uint16_t, std::int32_t> savedVariants;
    std::string savedSlots[8];
};

TEST_F(GameValueNativesTest, TheTimeScaleBlendsInTheLaterGamesFromWhereTheLastBlendStood) {
    // A negative scale takes effect at once and leaves the running blend alone; game 1 drops the
    // sign (-0.5 becomes 0.5) while game 0 stores it as given. The positive scales also restart
    // the blend towards the new scale, over 0.5, or over 0 when the scale is 1.0.
    const struct {
        int game;
        float scale;
        float timeScale, target, duration;
        bool restarted;
    } cases[] = {
        {1, -0.5f, 0.5f, 0.25f, 0.2f, false},  {1, 0.5f, 0.5f, 0.5f, 0.5f, true},
        {1, 1.0f, 1.0f, 1.0f, 0.0f, true},     {2, 3.0f, 3.0f, 3.0f, 0.5f, true},
        {0, -0.5f, -0.5f, 0.25f, 0.2f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << " " << c.scale);
        // A reference to the live blend, so the assignment below seeds what the native will see.
        Natives::BlendValue& blend = Natives::BlendValue::Current();
        blend = {.progress = 0.5f, .value = 2.0f, .target = 0.25f, .timer = 0.2f};
        EXPECT_TRUE(natives.Call(c.game, 7104, {Float(c.scale)}).pushes.empty());
        EXPECT_EQ(Engine::Core::App().timeScale, c.timeScale);
        EXPECT_EQ(natives.Call(c.game, 7109, {}).pushes.at(0).Float(), c.timeScale);
        EXPECT_EQ(blend.target, c.target);
        EXPECT_EQ(blend.timer, c.duration);
        EXPECT_EQ(blend.progress, c.restarted ? 0.0f : 0.5f);
        // The seed stands halfway from 2.0 to 0.25, so the value at that moment is 2.0 + (0.25 -
        // 2.0) * 0.5 = 1.125. Starting there rather than at 2.0 avoids a visible jump when one
        // blend interrupts another.
        EXPECT_EQ(blend.value, c.restarted ? 1.125f : 2.0f) << "a restart starts from the blended value";
    }
    // 15838 blends without touching the scale; the tick runs the progress out.
    Engine::Core::App().timeScale = 1.0f;
    // The second argument is the duration. The last table case left the progress at 0.5, so
    // reading 0.5 after a tick of 1.0 out of 2.0 also proves that this call restarted the progress
    // from 0; without the restart it would read 1.0.
    natives.Call(1, 15838, {Float(0.0f), Float(2.0f)});
    EXPECT_EQ(Engine::Core::App().timeScale, 1.0f);
    Natives::BlendValue& blend = Natives::BlendValue::Current();
    blend.Advance(1.0f, 1);
    EXPECT_EQ(blend.progress, 0.5f);
    // 0.5 + 1.5 / 2.0 would be 1.25; the progress is held at 1.0 and the timer cleared, which
    // marks the blend as finished.
    blend.Advance(1.5f, 1);
    EXPECT_EQ(blend.progress, 1.0f);
    EXPECT_EQ(blend.timer, 0.0f);
    // A duration of 0 cannot be divided by, so it is a case of its own: game 0 leaves the progress
    // where it is, while game 2 completes the blend on the next tick.
    blend = {.progress = 0.0f, .value = 1.0f, .target = 2.0f, .timer = 0.0f};
    blend.Advance(0.1f, 0);
    EXPECT_EQ(blend.progress, 0.0f) << "the first game leaves a blend without duration";
    blend.Advance(0.1f, 2);
    EXPECT_EQ(blend.progress, 1.0f);
}

TEST_F(GameValueNativesTest, LevelsChapterAndMarkerKeepTheirRules) {
    // Starts with no levels, so the selection of index 3 just below has nothing to point at and
    // reads back as -1.
    vur::Archive::LevelList() = {};
    natives.Call(0, 8034, {Int(3)});
    EXPECT_EQ(IntOf(0, 8033), -1) << "an empty list";
    for (std::uint32_t i = 0; i < 10; ++i)
        vur::Archive::LevelList().keys.push_back(0x1F000100 + i);
    // An index outside 0 to 9 selects the last level, whichever side it misses on. The case for 10
    // follows the one for 4, so its answer of 9 cannot be left over from the first case.
    const struct { std::int32_t index, selected; } levels[] = {{-1, 9}, {4, 4}, {10, 9}, {0, 0}};
    for (const auto& c : levels) {
        natives.Call(1, 8034, {Int(c.index)});
        EXPECT_EQ(IntOf(1, 8033), c.selected) << c.index;
    }
    // 8032 turns a key into its index and 8043 turns an index into its key. Both answer -1 when
    // there is no match, and 8043 does not clamp as the selection above does: 10 and -1 are
    // refused.
    EXPECT_EQ(IntOf(2, 8032, {Int(0x1F000105)}), 5);
    EXPECT_EQ(IntOf(2, 8032, {Int(0x1F000200)}), -1);
    EXPECT_EQ(IntOf(2, 8043, {Int(9)}), 0x1F000109);
    EXPECT_EQ(IntOf(2, 8043, {Int(10)}), -1);
    EXPECT_EQ(IntOf(2, 8043, {Int(-1)}), -1);

    // Neither setter is a plain maximum. With 8039, 5 refuses 3 but accepts 4; with 8044, 10
    // refuses 5 while 8 gives way to 5 and 20 to 2. In both, 13 refuses 12. A refused value leaves
    // the old one standing, without any error.
    const struct {
        std::uint16_t set, get;
        std::int32_t before, value, after;
    } values[] = {
        {8039, 8046, 5, 3, 5},   {8039, 8046, 5, 4, 4},    {8039, 8046, 2, 3, 3},    {8039, 8046, 13, 12, 13},
        {8044, 8045, 10, 5, 10}, {8044, 8045, 12, 12, 12}, {8044, 8045, 13, 12, 13}, {8044, 8045, 8, 5, 5},
        {8044, 8045, 9, 9, 9},   {8044, 8045, 20, 2, 2},
    };
    // The starting value is written straight to the variable, since the setter under test could
    // refuse it, depending on what the previous case left.
    for (const auto& c : values) {
        (c.set == 8039 ? Natives::TransitionValue : Natives::StageValue) = c.before;
        natives.Call(1, c.set, {Int(c.value)});
        EXPECT_EQ(IntOf(1, c.get), c.after) << c.set << " " << c.before << " " << c.value;
    }
}

TEST_F(GameValueNativesTest, VariantsModesSlotsAndTitleAreSetAndReadBack) {
    Engine::World::VariantMap().clear();
    EXPECT_EQ(IntOf(0, 8041, {Int(7)}), -1);
    natives.Call(0, 8042, {Int(7), Int(3)});
    natives.Call(0, 8042, {Int(7), Int(4)});
    EXPECT_EQ(IntOf(0, 8041, {Int(7)}), 4) << "replaced";
    // Group keys are 16 bits wide, so 0x10000 would be cut to 0. The size staying at 1 shows that
    // the call is dropped and not stored under group 0.
    natives.Call(0, 8042, {Int(0x10000), Int(1)});
    EXPECT_EQ(Engine::World::VariantMap().size(), 1u) << "no group beyond 16 bits";

    // An accepted mode is stored plus one: 0 becomes 1 and 2 becomes 3. Modes 3 and -1 are out of
    // range and change nothing, and in game 2 even mode 1 is ignored.
    const struct {
        int game;
        std::int32_t mode, result;
    } modes[] = {{0, 0, 1}, {1, 2, 3}, {1, 3, 9}, {0, -1, 9}, {2, 1, 9}};
    for (const auto& c : modes) {
        // 9 is no result of an accepted mode, so finding it afterwards means that the native wrote
        // nothing.
        Engine::World::SpecialWorldMode() = 9;
        natives.Call(c.game, 8037, {Int(c.mode)});
        EXPECT_EQ(Engine::World::SpecialWorldMode(), c.result) << c.game << " " << c.mode;
    }

    const std::string forty(40, 'x');
    // A slot keeps at most 31 characters, so the forty are cut without an error.
    natives.Call(1, 8394, {Int(2), String(forty)});
    EXPECT_EQ(std::string(Engine::World::TextVisual::SubstitutionString(2)), forty.substr(0, 31));
    // Indices 8 and -1 lie just outside the eight slots. Slot 2 is read again to show that neither
    // write was redirected into it.
    natives.Call(1, 8394, {Int(8), String("far")});
    natives.Call(1, 8394, {Int(-1), String("far")});
    EXPECT_EQ(std::string(Engine::World::TextVisual::SubstitutionString(2)), forty.substr(0, 31));

    natives.Call(2, 16017, {Int(1)});
    EXPECT_EQ(IntOf(2, 16018), 1);
    EXPECT_EQ(IntOf(0, 7001, {Int(0x300)}), 1);
    EXPECT_EQ(IntOf(1, 7000, {Int(0x301)}), 0);
    EXPECT_EQ(IntOf(0, 4131), 1);
    EXPECT_EQ(IntOf(0, 12522, {Float(2.5f)}), 0);
}

TEST_F(GameValueNativesTest, BloodThePlayersHomeWorldAndStreamingAreRead) {
    Engine::Config::CurrentSettings().game.bloodEnabled = true;
    EXPECT_EQ(IntOf(0, 8035), 0);
    // The native's value is the reverse of the setting: passing 1 turns blood off, and 8035
    // answers 1 while it is off.
    natives.Call(0, 8036, {Int(1)});
    EXPECT_FALSE(Engine::Config::CurrentSettings().game.bloodEnabled);
    EXPECT_EQ(IntOf(1, 8035), 1);
    natives.Call(2, 8036, {Int(0)});
    EXPECT_TRUE(Engine::Config::CurrentSettings().game.bloodEnabled);

    // The fixture does not save the designated objects, so this test keeps a copy and restores it
    // below. The assertion that can leave the test early comes before the first change to them.
    const AI::DesignatedObjects savedDesignated = AI::Designated;
    vur::ziz::GameObject& player = world->Object(vur::ziz::ObjectFlags::Hierarchy).Enter();
    ASSERT_NE(player.homeWorld, nullptr);
    player.homeWorld->worldKey = 0x3A000123;
    AI::Designated.slot[0] = 0;
    EXPECT_EQ(IntOf(1, 8031), 0) << "no player";
    // Slot 0 holds a token, not a pointer. The native resolves it to the object and answers the
    // key of that object's home world; token 0 means that there is no player and gives 0.
    AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&player);
    EXPECT_EQ(IntOf(1, 8031), 0x3A000123);
    AI::Designated = savedDesignated;
    EXPECT_EQ(IntOf(1, 8047), 0) << "no streamer";
}

TEST_F(GameValueNativesTest, TheObjectOfAKeyIsFoundAndTheKeyedObjectIsToldTheValue) {
    AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 0));
    vur::ziz::GameObject& o = Scripted(script);
    world->World().AddObject(&o, true);
    o.state.active = 1;
    ASSERT_NE(o.resourceSlots.inbox, nullptr);
    // 13653 takes only the value; the receiver is whichever object is loaded under one fixed key.
    // With nothing registered there the message is dropped, not kept for later, as the count of 1
    // further down confirms.
    natives.Call(1, 13653, {Int(42)});
    EXPECT_EQ(o.resourceSlots.inbox->count, 0u) << "nothing loaded for the key";

    // This is the key that 13653 looks up itself, so registering the object here is what lets the
    // second call reach it.
    loader.Register(0x2F00872C, &o);
    const std::uint32_t token = Engine::World::Objects::TokenOf(&o);
    EXPECT_EQ(natives.Call(0, 8025, {Int(0x2F00872C)}).pushes.at(0).Bits(), token);
    natives.Call(1, 13653, {Int(42)});
    ASSERT_EQ(o.resourceSlots.inbox->count, 1u);
    // The message names the receiver itself as its subject and carries the native's argument as
    // its id, not in the argument field.
    const AI::Message& told = o.resourceSlots.inbox->slots[0];
    EXPECT_EQ(told.subject, token);
    EXPECT_EQ(told.id, 42u);
    EXPECT_EQ(told.kind, 1u);
    EXPECT_EQ(told.argument, 0u);
}

TEST_F(GameValueNativesTest, WordCopiesStopAtTheSmallerVariable) {
    // A reference reaches to the end of the locals arena: a local placed n words before it holds n.
    constexpr std::uint32_t End = AI::LocalsArenaBytes;
    // Offsets are in bytes and counts in words. A source at End - 8 holds 2 words, so asking for 5
    // copies 2; a destination at End - 12 holds 3, so asking for 8 copies 3. Zero and negative
    // counts copy nothing.
    const struct {
        std::uint32_t destination, source;
        std::int32_t count;
        int copied;
    } cases[] = {
        {0, 64, 2, 2}, {0, End - 8, 5, 2}, {End - 12, 0, 8, 3}, {0, 64, 0, 0}, {0, 64, -4, 0},
    };
    const std::uint32_t from[4] = {11, 22, 33, 44};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.destination << " " << c.source << " " << c.count);
        // Clears and fills at most 16 bytes, or fewer when the local lies closer to the end, so
        // that the test does not write past the arena.
        std::memset(natives.Local(c.destination), 0, End - c.destination < 16 ? End - c.destination : 16);
        std::memcpy(natives.Local(c.source), from, End - c.source < 16 ? End - c.source : 16);
        natives.Call(0, 10501, {LocalRef("int", c.destination), LocalRef("int", c.source), Int(c.count)});
        // The number of destination words that can be checked: 3 for End - 12, otherwise 4.
        const std::uint32_t reach = (End - c.destination) / 4 < 4 ? (End - c.destination) / 4 : 4;
        for (std::uint32_t i = 0; i < reach; ++i) {
            std::uint32_t word = 0;
            std::memcpy(&word, natives.Local(c.destination + 4 * i), 4);
            // Words beyond the expected count must still be 0. As the source words are all
            // nonzero, copying one too many shows up.
            EXPECT_EQ(word, static_cast<int>(i) < c.copied ? from[i] : 0u) << "word " << i;
        }
    }
}

TEST_F(GameValueNativesTest, StringReferencesReadCountsLengthsAndLeadingPairs) {
    AddStringTable(loader, Table, {"a", "b", "c", "d", "e", "(12,-3)Door", "(0x10,010)", "no pair"});
    // The count runs from the referenced string to the end of the table: index 5 of 8 leaves 3.
    // Numbers in a leading pair follow the C prefixes, so 0x10 is 16 and 010 is 8. A string
    // without a pair gives 0, 0 and an empty remainder, not its whole text.
    const struct {
        std::int32_t index;
        std::int32_t count, length, first, second;
        const char* after;
    } cases[] = {
        {5, 3, 11, 12, -3, "Door"},
        {6, 2, 10, 16, 8, ""},
        {7, 1, 7, 0, 0, ""},
        {0, 8, 1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const std::string ref = Reference(Table, c.index);
        EXPECT_EQ(natives.Run(1, ref + "lib 13502\n").pushes.at(0).Int(), c.count);
        EXPECT_EQ(natives.Run(1, ref + "lib 13603\n").pushes.at(0).Int(), c.length);
        EXPECT_EQ(natives.Run(1, ref + "lib 13651\n").pushes.at(0).Int(), c.first);
        EXPECT_EQ(natives.Run(1, ref + "lib 13652\n").pushes.at(0).Int(), c.second);
        EXPECT_EQ(natives.Run(1, ref + "lib 13650\n").pushes.at(0).Text(), c.after);
    }
    // A table that is not loaded makes the empty reference; a string past the table's end has no text.
    const NativeCall empty = natives.Run(0, Reference(0x7E000999, 2));
    ASSERT_EQ(empty.pushes.size(), 1u);
    EXPECT_EQ(empty.pushes[0].Bits(), 0xFFFFFFFFu);
    // Index 8 is one past the last string. The reference can still be made, and each reader has to
    // cope with it.
    const std::string missing = Reference(Table, 8);
    EXPECT_EQ(natives.Run(1, missing + "lib 13502\n").pushes.at(0).Int(), 0);
    EXPECT_EQ(natives.Run(1, missing + "lib 13603\n").pushes.at(0).Int(), 0);
    EXPECT_EQ(natives.Run(1, missing + "lib 13651\n").pushes.at(0).Int(), 0);
    const NativeCall none = natives.Run(1, missing + "lib 13650\n");
    ASSERT_EQ(none.pushes.size(), 1u);
    EXPECT_EQ(none.pushes[0].Bits(), 0u) << "the null text";
}

TEST_F(GameValueNativesTest, LinkedValuesNeedAnActiveRecordAndQuietTheirNaNs) {
    AI::Instance& instance = Script(VariableSetWriter());
    auto record = std::make_shared<AI::LinkedRecord>();
    // The instance does not keep the record alive; the local shared pointer is the owner, which
    // the release at the end relies on.
    instance.linked = record;
    const NativeContext on{.instance = &instance};
    // The natives find the record through the instance in the context. Index 4 is pointB[1] and
    // index 0 is pointA[0], so pointB begins at index 3.
    natives.Call(1, 16013, {Int(4), Float(2.5f)}, on);
    EXPECT_EQ(record->pointB[1], 0.0f) << "inactive";
    record->active = 1;
    natives.Call(1, 16013, {Int(4), Float(2.5f)}, on);
    EXPECT_EQ(record->pointB[1], 2.5f);
    EXPECT_EQ(record->pointBSet, 0) << "the set flags stay";
    EXPECT_EQ(natives.Call(1, 16014, {Int(4)}, on).pushes.at(0).Float(), 2.5f);
    natives.Call(1, 16013, {Int(6), Float(7.0f)}, on);
    EXPECT_EQ(record->extra, 0.0f) << "index 6 is the first game's";
    natives.Call(0, 16013, {Int(6), Float(7.0f)}, on);
    EXPECT_EQ(record->extra, 7.0f);
    EXPECT_EQ(natives.Call(0, 16014, {Int(6)}, on).pushes.at(0).Float(), 7.0f);
    // 0x7F800001 is a signalling NaN. Reading it sets the quiet bit, 0x00400000, and keeps the
    // payload, which gives 0x7FC00001. The check compares bits because a NaN never equals itself.
    record->pointA[0] = std::bit_cast<float>(0x7F800001u);
    EXPECT_EQ(natives.Call(2, 16014, {Int(0)}, on).pushes.at(0).Bits(), 0x7FC00001u);
    EXPECT_EQ(natives.Call(2, 16014, {Int(-1)}, on).pushes.at(0).Float(), 0.0f);
    // Drops the last owner. The NaN was still stored in the record, so an answer of 0 shows that
    // the native noticed the release.
    record.reset();
    EXPECT_EQ(natives.Call(2, 16014, {Int(0)}, on).pushes.at(0).Float(), 0.0f) << "released";
}

TEST_F(GameValueNativesTest, ObjectsOfKeysAnswerNothingLoadedByGameAndTheWorldResetDropsTheValues) {
    EXPECT_EQ(natives.Call(0, 8025, {Int(0x2F000001)}).pushes.at(0).Bits(), 0xFFFFFFFFu);
    EXPECT_EQ(natives.Call(1, 8025, {Int(0x2F000001)}).pushes.at(0).Bits(), 0u);
    // Instance() returns a reference to the pointer, so the loader can be taken away and put back.
    // The check in between does not end the test, so the loader is restored even when it fails.
    Engine::Resource::GameResourceLoader* installed = Engine::Resource::GameResourceLoader::Instance();
    Engine::Resource::GameResourceLoader::Instance() = nullptr;
    EXPECT_EQ(natives.Call(0, 8025, {Int(0x2F000001)}).pushes.at(0).Bits(), 0xFFFFFFFFu) << "no loader";
    Engine::Resource::GameResourceLoader::Instance() = installed;

    const NativeCall reset = natives.Run(1, "int 1\nint 2\nlib 6037\nint 3\n");
    ASSERT_EQ(reset.pushes.size(), 1u) << "the values before the reset are gone";
    EXPECT_EQ(reset.pushes[0].Int(), 3);
    // The game that keeps the flags is tried first; once game 2 has cleared them there would be
    // nothing left to keep.
    Natives::MovieSeenFlags()[4] = true;
    natives.Call(0, 6037, {});
    EXPECT_TRUE(Natives::MovieSeenFlags()[4]) << "kept in the first game";
    natives.Call(2, 6037, {});
    EXPECT_FALSE(Natives::MovieSeenFlags()[4]);
}

TEST_F(GameValueNativesTest, StoppingSequencesRemovesTheirNodesAndSwitchesTheirEffectsOff) {
    namespace Effects = Engine::FX::ScreenEffects;
    using Node = vur::ziz::RenderManagerNode;
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "screen effects active" : "screen effects shut down");
        ScreenEffectsScope effects(1);
        Effects::ActiveFlag() = active ? 1 : 0;
        Effects::State& s = Effects::CurrentState();
        // Switches 17 and 4 belong to what the native turns off; 8 is the control that has to
        // survive.
        s.switches[17] = s.switches[4] = s.switches[8] = 1;
        s.camera.valid = 1;
        s.motionReference = {};
        std::vector<std::shared_ptr<Node>>& list = world->World().nodeLists[1];
        // Both nodes have type 26 and only this one has a sequence kind, so matching on the type
        // alone would remove the plain node too.
        const auto sequence = std::make_shared<Node>();
        sequence->type = 26;
        sequence->id = 3;
        sequence->sequence.kind = 2;
        const auto plain = std::make_shared<Node>();
        plain->type = 26;
        plain->id = 4;
        list = {sequence, plain};

        EXPECT_TRUE(natives.Call(1, 15425, {}).pushes.empty());
        // Shared pointers compare by address, so this asks for the very same plain node. The
        // removal happens in both passes, whereas the switches and the motion reference change
        // only while the effects are active.
        EXPECT_EQ(list, (std::vector<std::shared_ptr<Node>>{plain})) << "only the sequence's node goes";
        EXPECT_EQ(s.switches[17], active ? 0 : 1);
        EXPECT_EQ(s.switches[4], active ? 0 : 1);
        EXPECT_EQ(s.switches[8], 1) << "other effects stay";
        EXPECT_EQ(s.motionReference.z, active ? 1.0f : 0.0f) << "the blur compares against the camera again";
        list.clear();
    }
}

} // namespace
