// The media natives through the script machine: records made for the calling object, links checked
// against their pools, the first game's screen classes, the clock entries' times, the selection index,
// the nearest object, the dialog request and the fatal ends of bad indices.
#include "menus/ScriptMenus.h"
#include "ai/objects/MessageInbox.h"
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"
#include "resources/GameResourceLoader.h"
#include "support/DemoContent.h"
#include "support/MediaKit.h"
#include "support/NativeHarness.h"
#include "support/StringTableFake.h"
#include "world/containers/Containers.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Karnwick::Testing;
namespace M = Engine::AI::Media;

// Calls media natives by id through a script harness, then reads the shared media pools directly
// to see what each call left there. Natives that make records answer with pool indices, which the
// tests hand on to later natives, so the order of calls decides the numbers a test expects. `kit`
// has to stay declared before `owner`, because members are initialised in declaration order and
// `owner` binds to an object the kit makes.
struct MediaNatives : testing::Test {
    MediaKit kit;
    NativeHarness natives;
    Engine::Resource::GameResourceLoader loader{nullptr};
    Engine::Resource::GameResourceLoader* previousLoader = nullptr;
    vur::ziz::GameObject& owner = kit.Receiver();

    void SetUp() override {
        // `Instance()` gives the global pointer by reference, so the one found here is kept and
        // put back in `TearDown`; without that the global would still point at `loader` after the
        // fixture is gone.
        previousLoader = Engine::Resource::GameResourceLoader::Instance();
        Engine::Resource::GameResourceLoader::Instance() = &loader;
    }
    void TearDown() override { Engine::Resource::GameResourceLoader::Instance() = previousLoader; }

    NativeContext Owned() const {
        NativeContext context;
        context.current = &owner;
        return context;
    }
    int Made(int game, std::uint16_t id, std::initializer_list<NativeArg> args) {
        // A call that pushes nothing gives -99, which cannot be mistaken for the -1 these tests
        // use for no index. A fatal end is noted without stopping the test.
        const NativeCall c = natives.Call(game, id, args, Owned());
        EXPECT_EQ(c.fatal, "") << id;
        return c.pushes.empty() ? -99 : c.pushes.back().Int();
    }
    int Channel() { return Made(1, 16102, {String("screen")}); }
    int Item() { return Made(1, 16103, {String("item")}); }
    int Action() { return Made(1, 16116, {String("none"), Int(0)}); }
};

// A new record belongs to the object selected on entry, here `other`, even though the script runs
// for `owner`. Item 0 is therefore `other`'s and item 1 is `owner`'s, so one reset can show that
// it spares another object's records.
TEST_F(MediaNatives, RecordsBelongToTheCallingObjectAndItsResetReleasesThem) {
    vur::ziz::GameObject& other = kit.Receiver();
    NativeContext selected = Owned();
    selected.selected = &other;
    const NativeCall made = natives.Call(1, 16103, {String("item")}, selected);
    EXPECT_EQ(made.pushes.at(0).Int(), 0);
    EXPECT_EQ(MediaKit::ItemAt(0).owner, &other);
    EXPECT_EQ(NativeHarness::SelectedObject(), &owner) << "the selection went back";
    EXPECT_EQ(Item(), 1);
    // Both trigger natives draw from one pool, so the second call gets index 1; its last argument,
    // 3, is the direction stored.
    EXPECT_EQ(Made(1, 16151, {Int(0), Int(4)}), 0);
    EXPECT_EQ(Made(1, 16152, {Int(0), Int(0), Int(3)}), 1);
    EXPECT_EQ(MediaKit::Media().triggers[1].kind, M::StickDirection);
    EXPECT_EQ(MediaKit::Media().triggers[1].direction, 3u);
    natives.Call(1, 16100, {}, selected);
    EXPECT_FALSE(MediaKit::ItemAt(0).active);
    EXPECT_TRUE(MediaKit::ItemAt(1).active);
    EXPECT_EQ(Item(), 0);
}

TEST_F(MediaNatives, TheMenuOpenTestResetsTheSelection) {
    vur::ziz::GameObject& other = kit.Receiver();
    NativeContext selected = Owned();
    selected.selected = &other;
    const NativeCall call = natives.Call(1, 16101, {}, selected);
    ASSERT_EQ(call.pushes.size(), 1u);
    EXPECT_EQ(call.pushes[0].Int(), 0) << "no menu";
    EXPECT_EQ(NativeHarness::SelectedObject(), &owner) << "the selection went back";
}

TEST_F(MediaNatives, TheFirstGamesChannelsTakeTheirScreenClassFromTheirName) {
    // The class comes from comparing the channel's name with the loaded texts. Entry 0 of the
    // first table gives class 2, entry 4 class 3 and entry 10 class 4, and the blanks keep the
    // texts at those positions. Entry 0 of the second table gives class 1.
    AddStringTable(loader, 0x0B00411F, {"Game Menu", "", "", "", "Options", "", "", "", "", "", "Save Game"});
    AddStringTable(loader, 0x0B0041D2, {"Start"});
    const struct {
        int game;
        const char* name;
        int kind;
    } cases[] = {
        {0, "Save Game", 4}, {0, "Options", 3}, {0, "Start", 1}, {0, "Game Menu", 2},
        {0, "Options ", 0},  {0, "", 0},        {1, "Save Game", 0}, {2, "Start", 0},
    };
    // The trailing space in "Options " is enough to give 0, so the whole name has to match. Games
    // 1 and 2 get 0 even for texts that are in the tables.
    for (const auto& c : cases) {
        const int channel = Made(c.game, 16102, {String(c.name)});
        EXPECT_EQ(MediaKit::ChannelAt(channel).kind, c.kind) << c.game << " \"" << c.name << "\"";
    }
}

TEST_F(MediaNatives, ItemsJoinAChannelsListsAndTheFirstOrAskedForOneBecomesTheDefault) {
    const int c = Channel();
    const int a = Item(), b = Item();
    // The arguments are channel, item, list and a default flag. The first item becomes the default
    // with the flag at 0 because the channel had none; the second leaves the default alone at 0
    // and takes it over at 1.
    natives.Call(1, 16132, {Int(c), Int(a), Int(0), Int(0)});
    EXPECT_EQ(MediaKit::ChannelAt(c).defaultItem, a);
    natives.Call(1, 16132, {Int(c), Int(b), Int(0), Int(0)});
    EXPECT_EQ(MediaKit::ChannelAt(c).defaultItem, a);
    natives.Call(1, 16132, {Int(c), Int(b), Int(0), Int(1)});
    EXPECT_EQ(MediaKit::ChannelAt(c).defaultItem, b);
    // List 1 is `others`, and item 40 is not in use, so -1 is stored in its place. List 2 is
    // neither vector, so the next call adds `a` to none of them.
    natives.Call(1, 16132, {Int(c), Int(40), Int(1), Int(1)});
    natives.Call(1, 16132, {Int(c), Int(a), Int(2), Int(1)});
    EXPECT_EQ(MediaKit::ChannelAt(c).selectable, (std::vector<std::int32_t>{a, b, b}));
    EXPECT_EQ(MediaKit::ChannelAt(c).others, std::vector<std::int32_t>{-1});
    // A first argument that names no active record changes nothing.
    for (const std::uint16_t id : {16132, 16135, 16140, 16141, 16142, 16150}) {
        const NativeCall call = natives.Call(1, id, {Int(9), Int(0), Int(0), Int(0)});
        EXPECT_EQ(call.fatal, "") << id;
    }
    EXPECT_EQ(MediaKit::Media().channels.size(), 1u);
    EXPECT_EQ(MediaKit::Media().items.size(), 2u);
}

TEST_F(MediaNatives, ActionsKeepOnlyIndicesInUseAndTheirValues) {
    // Two actions are made and released so that the pool has two free slots. The next action takes
    // 0, which leaves 1 as an index that exists but is not in use.
    Action();
    Action();
    natives.Call(1, 16100, {}, Owned()); // everything of the owner released
    const int first = Action();
    EXPECT_EQ(first, 0);
    // Action 1 is free when the group is asked for; the group itself then takes it.
    const int one = Made(1, 16110, {String("g"), Int(1), Int(first)});
    EXPECT_EQ(one, 1);
    EXPECT_EQ(MediaKit::Media().actions[one].members, (std::vector<std::int32_t>{-1, first}));
    // An argument of -1 adds no member at all, unlike the unused index above, which kept its place
    // as -1.
    const int two = Made(1, 16110, {String("g"), Int(first), Int(-1)});
    EXPECT_EQ(MediaKit::Media().actions[two].members, std::vector<std::int32_t>{first});

    const struct {
        NativeArg attach;
        int game;
        std::uint32_t attachKind, eventId;
    } sounds[] = {
        {Float(1.6f), 1, 2, 0}, {Int(1), 1, 1, 0}, {Float(2.5f), 2, 2, 77}, {Float(-0.5f), 2, 0, 77},
    };
    // In game 1 the float 1.6 becomes 2, so it is not cut off; in game 2, 2.5 becomes 2 and -0.5
    // becomes 0, as rounding halves to even gives. Event id 77 is stored for game 2, while game 1
    // leaves 0.
    for (const auto& s : sounds) {
        const int a = Made(s.game, 16115, {String("snd"), s.attach, Int(77)});
        EXPECT_EQ(MediaKit::Media().actions[a].kind, M::PlaySound);
        EXPECT_EQ(MediaKit::Media().actions[a].attachKind, s.attachKind);
        EXPECT_EQ(MediaKit::Media().actions[a].eventId, s.eventId) << "game " << s.game;
    }

    const int channel = Channel(), target = Item();
    const int select = Made(1, 16111, {String("s"), Int(target)});
    EXPECT_EQ(MediaKit::Media().actions[select].targetItem, target);
    const int close = Made(1, 16112, {String("c"), Int(1), Int(55), Int(1)});
    EXPECT_EQ(MediaKit::Media().actions[close].channel, -1);
    EXPECT_EQ(MediaKit::Media().actions[close].cascade, 1u);
    const int open = Made(1, 16113, {String("o"), Int(channel), Int(1), Int(2)});
    EXPECT_EQ(MediaKit::Media().actions[open].channel, channel);
    EXPECT_EQ(MediaKit::Media().actions[open].openType, 2);
    natives.Call(1, 16149, {Int(two), Int(select)});
    natives.Call(1, 16149, {Int(select), Int(two)}); // not a group: nothing
    EXPECT_EQ(MediaKit::Media().actions[two].members, (std::vector<std::int32_t>{first, select}));
    EXPECT_TRUE(MediaKit::Media().actions[select].members.empty());
}

TEST_F(MediaNatives, AMessageActionCopiesOnlyAMessageVariable) {
    // The thirteen words, 100 to 112, all differ, so a short or shifted copy shows in the loop
    // below. The two references name the same bytes at offset 0 and differ in type alone, so the
    // type decides whether they are copied.
    std::uint32_t words[13];
    for (std::uint32_t i = 0; i < 13; ++i)
        words[i] = 100 + i;
    std::memcpy(natives.Local(0), words, sizeof words);
    const int copied = Made(1, 16114, {String("m"), LocalRef("record", 0)});
    const int zero = Made(1, 16114, {String("m"), Int(5)});
    const int notRecord = Made(1, 16114, {String("m"), LocalRef("int", 0)});
    for (std::uint32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(MediaKit::Media().actions[copied].message[i], 100 + i);
        EXPECT_EQ(MediaKit::Media().actions[zero].message[i], 0u);
        EXPECT_EQ(MediaKit::Media().actions[notRecord].message[i], 0u);
    }
}

TEST_F(MediaNatives, ClockEntriesTakeTruncatedMicrosecondsAndRefuseOtherModes) {
    // The times are given in seconds: 0.0000015 is 1.5 microseconds and is cut to 1, 0.5 gives
    // 500,000, and the integer 2 is converted by value to 2,000,000.
    const int e = Made(1, 16120, {String("t"), Int(1), Int(0), Int(0), Float(0.0000015f), Float(0.5f), Int(2)});
    const M::ClockEntry& entry = MediaKit::Media().clockEntries.at(e);
    EXPECT_EQ(entry.rampMicros, 1u);
    EXPECT_EQ(entry.delayMicros, 500'000u);
    EXPECT_EQ(entry.durationMicros, 2'000'000u);
    EXPECT_EQ(entry.owner, &owner);
    EXPECT_EQ(entry.state, M::Idle);

    const NativeCall bad =
        natives.Call(1, 16120, {String("t"), Int(2), Int(0), Int(0), Float(1), Float(1), Float(1)}, Owned());
    EXPECT_NE(bad.fatal, "");
    EXPECT_NE(bad.log.find("[critical] ai: unsupported media clock entry mode 2 (slot 1)\n"), std::string::npos)
        << bad.log;
    // The refused entry had already been given slot 1, as the report says, so the slot exists
    // without being in use.
    EXPECT_FALSE(MediaKit::Media().clockEntries.at(1).active);
}

TEST_F(MediaNatives, TheSelectionIndexIsThePositionOfTheSelectedItemAmongTheActiveOnes) {
    // With no items in the pool the answer is 0 even for index 5, which names no channel.
    EXPECT_EQ(natives.Call(1, 16169, {Int(5)}).pushes.at(0).Int(), 0) << "no items: no check";
    const int c = Channel();
    const int a = Item(), b = Item();
    EXPECT_EQ(natives.Call(1, 16169, {Int(c)}).pushes.at(0).Int(), 0) << "every item active";
    vur::ziz::GameObject& other = kit.Receiver();
    NativeContext byOther;
    byOther.current = &other;
    // Another object makes item 2 and releases it at once, leaving a gap behind the two active
    // items; the answer is then 2, the position of that gap.
    natives.Call(1, 16103, {String("x")}, byOther);
    natives.Call(1, 16100, {}, byOther);
    EXPECT_EQ(natives.Call(1, 16169, {Int(c)}).pushes.at(0).Int(), 2) << "the first inactive item";
    natives.Call(1, 16132, {Int(c), Int(a), Int(0), Int(0)});
    natives.Call(1, 16132, {Int(c), Int(b), Int(0), Int(0)});
    natives.Call(1, 16180, {Int(c), Int(b)});
    EXPECT_EQ(natives.Call(1, 16169, {Int(c)}).pushes.at(0).Int(), b);
    // Selecting -1 falls back to `a`, which is the channel's default and also the first item on
    // its list.
    natives.Call(1, 16180, {Int(c), Int(-1)});
    EXPECT_EQ(MediaKit::ChannelAt(c).selectedItem, a);
}

TEST_F(MediaNatives, BadIndicesEndTheProgramWithTheirReport) {
    const int c = Channel();
    const struct {
        std::uint16_t id;
        std::vector<NativeArg> args;
        const char* report;
    } cases[] = {
        {16134, {Int(4), Int(0)}, "[critical] ai: cannot dereference inactive media pointer slot 4\n"},
        {16130, {Int(-1), Int(0), Int(0)}, "[critical] ai: cannot dereference inactive media pointer slot -1\n"},
        {16181, {Int(3), Int(1)}, "[critical] ai: cannot dereference inactive media pointer slot 3\n"},
        {16164, {Int(2), Int(0), String("x")}, "[critical] ai: cannot dereference inactive media pointer slot 2\n"},
        {16149, {Int(8), Int(0)}, "[critical] ai: cannot dereference inactive media pointer slot 8\n"},
        {16160,
         {Int(0), String("x"), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0)},
         "invalid MediaManager +0x64 command slot"},
        {16162, {Int(0), Int(0)}, "invalid MediaManager +0x64 render-node slot"},
        {16182, {Int(0), Int(9)}, "invalid MediaManager +0x04 channel source slot"},
        {16182, {Int(-1), Int(c)}, "negative MediaManager channel index"},
    };
    for (const auto& bad : cases) {
        std::string text;
        NativeCall call;
        // `Call` is given a braced list, which cannot be built from a vector, so the arguments are
        // written out for each length. The default branch reads nine; a row with a length other
        // than two, three or nine needs its own branch.
        switch (bad.args.size()) {
        case 2:
            call = natives.Call(1, bad.id, {bad.args[0], bad.args[1]});
            break;
        case 3:
            call = natives.Call(1, bad.id, {bad.args[0], bad.args[1], bad.args[2]});
            break;
        default:
            call = natives.Call(1, bad.id,
                                {bad.args[0], bad.args[1], bad.args[2], bad.args[3], bad.args[4], bad.args[5],
                                 bad.args[6], bad.args[7], bad.args[8]});
        }
        EXPECT_NE(call.fatal, "") << bad.id;
        EXPECT_NE(call.log.find(bad.report), std::string::npos) << bad.id << "\n" << call.log;
    }
    // The same natives run through once their indices name records that exist, which shows that
    // the indices caused the ends above.
    const int slot = Made(1, 16105, {String("s")});
    EXPECT_EQ(natives.Call(1, 16162, {Int(slot), Int(0)}).fatal, "");
    EXPECT_EQ(natives.Call(1, 16182, {Int(0), Int(c)}).fatal, "");
}

// `near` and `alsoNear` are both 1 away from the origin and `far` is 5, so in the first case
// indices 1 and 2 tie and the lower wins. Tokens 0, -1 and 12345 name no object and are passed
// over, which leaves index 3 in the second case. A count of 1 hides the nearer second entry, and a
// count of 0 or less gives -1.
TEST_F(MediaNatives, TheNearestObjectIsTheFirstAtTheSmallestDistanceWithinTheArraysLength) {
    vur::ziz::GameObject& near = kit.World().Object().At(1, 0, 0).Enter();
    vur::ziz::GameObject& far = kit.World().Object().At(5, 0, 0).Enter();
    vur::ziz::GameObject& alsoNear = kit.World().Object().At(-1, 0, 0).Enter();
    const auto token = [](const vur::ziz::GameObject& o) {
        return static_cast<std::int32_t>(Engine::World::Objects::TokenOf(&o));
    };
    constexpr std::uint32_t End = Engine::AI::LocalsArenaBytes;
    const struct {
        std::uint32_t at;
        std::vector<std::int32_t> tokens;
        std::int32_t count;
        std::int32_t nearest;
    } cases[] = {
        {0, {token(far), token(near), token(alsoNear)}, 3, 1},
        {0, {0, -1, 12345, token(far)}, 4, 3},
        {0, {token(far), token(near)}, 1, 0},
        {0, {token(near)}, 0, -1},
        {0, {token(near)}, -2, -1},
        {0, {0}, 1, -1},
        {End - 8, {token(far), token(alsoNear)}, 9, 1}, // the count is cut to the array's two entries
    };
    for (const auto& c : cases) {
        // Clears up to four words, the longest list in the table, so no token of an earlier case
        // remains. At `End - 8` just the last 8 bytes are cleared, which stays inside the arena.
        std::memset(natives.Local(c.at), 0, std::min<std::uint32_t>(16, End - c.at));
        std::memcpy(natives.Local(c.at), c.tokens.data(), c.tokens.size() * 4);
        const NativeCall call = natives.Call(1, 10500, {LocalRef("int", c.at), Int(c.count), Vector(0, 0, 0)});
        EXPECT_EQ(call.pushes.at(0).Int(), c.nearest) << c.at << " " << c.count;
    }
}

TEST_F(MediaNatives, RehomingMovesTheCallingObjectIntoTheTokensObjectsHomeWorld) {
    // `host` gets a plain pointer to this world, so the shared pointer has to be held while that
    // pointer is in use.
    std::shared_ptr<vur::ziz::WorldContainer> other =
        Engine::World::Containers::SharedFromPointer(Engine::World::Containers::Allocate());
    vur::ziz::GameObject& guest = kit.World().Object().Enter();
    vur::ziz::GameObject& host = kit.World().Object().Enter();
    host.homeWorld = other.get();
    vur::ziz::WorldContainer* first = guest.homeWorld;
    NativeContext onGuest;
    onGuest.current = &owner;
    // Caller and selection differ on purpose: the native moves `guest`, the selected object, and
    // leaves `owner` where it was.
    onGuest.selected = &guest;
    natives.Call(1, 8475, {Int(12345)}, onGuest); // no such object: nothing
    EXPECT_EQ(guest.homeWorld, first);
    natives.Call(1, 8475, {Int(static_cast<std::int32_t>(Engine::World::Objects::TokenOf(&host)))}, onGuest);
    EXPECT_EQ(guest.homeWorld, other.get());
    EXPECT_EQ(owner.homeWorld, first) << "the calling object is the one selected on entry";
    EXPECT_EQ(NativeHarness::SelectedObject(), &owner);
}

TEST_F(MediaNatives, ADialogRequestOpensTheDialogPageOrAnswersTheFrontEndsQuestionAtOnce) {
    std::vector<std::string> texts(20, "");
    texts[17] = "Quit?";
    texts[19] = "Overwrite?";
    AddStringTable(loader, 0x0B00411F, texts);
    // The request state outlives a single call, so it is emptied first; a request still pending
    // would make the calls below push 0.
    Engine::Menu::ScriptRequests() = {};
    // No dialog page opens yet: the request is stored, then dropped, and 0 pushed.
    const NativeCall dialog =
        natives.Call(1, 16183, {String("Leave?"), Int(0), Int(1), String("Yes"), String("No"), String("")});
    EXPECT_EQ(dialog.pushes.at(0).Int(), 0);
    EXPECT_FALSE(Engine::Menu::ScriptRequests().pending);
    EXPECT_EQ(Engine::Menu::ScriptRequests().message.text, "");
    // The first game's own questions are answered yes at once.
    const NativeCall quit =
        natives.Call(0, 16183, {String("Quit?"), Int(0), Int(1), String("Yes"), String("No"), String("")});
    EXPECT_EQ(quit.pushes.at(0).Int(), 0x10001);
    EXPECT_FALSE(Engine::Menu::ScriptRequests().pending);
    EXPECT_EQ(Engine::Menu::ScriptRequests().answer, 1);
    // A request already pending gets no token.
    Engine::Menu::ScriptRequests().pending = true;
    EXPECT_EQ(natives.Call(0, 16183, {String("Overwrite?"), Int(0), Int(0), String(""), String(""), String("")})
                  .pushes.at(0)
                  .Int(),
              0);
}

TEST_F(MediaNatives, TheDemoScriptBuildsAScreenThatSendsItsOwnerAMessageOnceOpen) {
    const NativeCall built = natives.Run(1, DemoScreenTrack(), Owned());
    ASSERT_EQ(built.fatal, "") << built.log;
    std::int32_t locals[6];
    std::memcpy(locals, natives.Local(32), sizeof locals);
    const std::int32_t channel = locals[0], item = locals[1], openAction = locals[5];
    EXPECT_EQ(MediaKit::ChannelAt(channel).owner, &owner);
    EXPECT_EQ(MediaKit::ChannelAt(channel).defaultItem, item);
    EXPECT_FALSE(MediaKit::Highlighted(item));
    // The menus run the open action; the opening entry holds the channel 0.1 s.
    M::RunAction(openAction, -1);
    ASSERT_EQ(MediaKit::Media().channelStack, std::vector<std::int32_t>{channel});
    MediaKit::Tick();
    // The entry's 0.1 s is 100,000 microseconds, so the clock is set one past it. Two more ticks
    // make the channel active and highlight its item, and the message goes out on the tick after
    // those; an extra tick before the first inbox check would break its count of 0.
    kit.SetWallMicros(100'001);
    MediaKit::Tick();
    MediaKit::Tick();
    EXPECT_EQ(MediaKit::StateOf(channel), M::Active);
    EXPECT_TRUE(MediaKit::Highlighted(item));
    EXPECT_EQ(MediaKit::InboxCount(owner), 0u);
    MediaKit::Tick();
    ASSERT_EQ(MediaKit::InboxCount(owner), 1u);
    EXPECT_EQ(owner.resourceSlots.inbox->slots[0].kind, DemoScreenMessageKind);
}

} // namespace
