// The sound natives against the real audio session on the loopback output: sounds played at the selected
// object and asked for by id, a voice becoming the menus' exclusive sound, categories suspended, resumed
// and stopped by the scripts' numbering, category levels, a message with a sound, the third game's
// exclusive sound and music channels, the spoken-language count; the fallbacks while the session is not
// ready.
#include "ai/natives/ObjectNativesFixture.h"

#include "ai/objects/MessageInbox.h"
#include "ai/objects/MessageQueue.h"
#include "audio/requests/Scheduler.h"
#include "audio/session/Session.h"
#include "core/Clock.h"
#include "core/config/Settings.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "menus/MenuSounds.h"
#include "text/SpokenLanguage.h"
#include "support/SessionSounds.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace AI = Engine::AI;
using Engine::Audio::Session;
using Engine::World::Objects::TokenOf;
using Karnwick::Testing::SessionSounds;
using Karnwick::Testing::VariableSetWriter;
using vur::ziz::GameObject;

// Tests pick a game, open a SessionSounds for it and then run script text. Results are read from
// the script stack, from the list of played sounds or from the session's own state. The game is
// chosen before the session opens, because the category count and numbering depend on it.
class SoundNatives : public Karnwick::Testing::ObjectNativesTest {
protected:
    void TearDown() override {
        // The exclusive sound and the message queue are global and would leak into the next test:
        // one test leaves a voice as the exclusive sound, another a queued sixth message.
        Engine::Menu::ResetMenuSounds();
        AI::ClearMessageQueue();
        ObjectNativesTest::TearDown();
    }
    // Runs a script and reads the bottom stack value as an int. The second argument becomes the
    // selected object, and the third the current one, which is the sender of a message.
    std::int32_t Pushed(const std::string& script, GameObject* on = nullptr, GameObject* current = nullptr) {
        Completes(script, on, current);
        return IntAt(0);
    }
    // Copies the raw bits at the bottom of the stack without checking a type, so it is meaningful
    // only right after a script that pushed a float.
    static float FloatPushed() {
        float v;
        std::memcpy(&v, AI::Stack.area, sizeof v);
        return v;
    }
    // The caller gives the number of categories, 4 for the third game and 3 for the others, so
    // that no category outside the game's set is asked for.
    static std::vector<std::uint32_t> SuspendCounts(int categories) {
        std::vector<std::uint32_t> counts;
        for (int c = 0; c < categories; ++c)
            counts.push_back(Session::CategorySuspendCount(c));
        return counts;
    }
    // Builds an object that can take messages: it has a script with a handler for event 9, is in
    // the world and is active. Variable 0 starts at 0 and counts the handled events.
    GameObject& Receiver() {
        AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 0), {.handlers = {{9, CountEvent}}});
        GameObject& o = Scripted(script);
        world->World().AddObject(&o, true);
        o.state.active = 1;
        receiverScript = &script;
        return o;
    }
    // Null until Receiver has run; afterwards the script whose variable 0 tells how often event 9
    // was handled.
    AI::Instance* receiverScript = nullptr;
};

TEST_F(SoundNatives, SoundsPlayAtTheSelectedObjectAndAreAskedForByIdThreaded) {
    InGame(1);
    SessionSounds sounds(1, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    GameObject& o = Plain();
    // The category is pushed first and the sound second; the native returns the id that later
    // calls use to ask for or fade this sound.
    const std::int32_t id = Pushed(Int(2) + Int(0x55) + "lib 15828", &o);
    ASSERT_GE(id, 1);
    ASSERT_EQ(sounds.Played().size(), 1u);
    EXPECT_EQ(sounds.Played()[0].token, TokenOf(&o));
    EXPECT_EQ(sounds.Played()[0].category, 2);
    EXPECT_FALSE(Engine::Menu::ExclusiveSound()) << "an effect is not the menus' business";
    // One id is playing, one was not handed out, and -1 is the value a failed play returns, so a
    // script may ask about a failed play without checking it first.
    for (const auto& [asked, active] : {std::pair{id, 1}, std::pair{id + 100, 0}, std::pair{-1, 0}})
        EXPECT_EQ(Pushed(Int(asked) + "lib 15829"), active) << asked;

    const std::int32_t voice = Pushed(Float(1.0f) + Int(0x55) + "lib 15828", &o);
    ASSERT_GE(voice, 1) << "a float kind is rounded";
    EXPECT_EQ(sounds.Played().back().category, 1);
    EXPECT_EQ(Engine::Menu::ExclusiveSound(), voice) << "a voice is the menus' exclusive sound";

    Completes(Int(0) + Int(0x55) + "lib 15800", &o);
    EXPECT_EQ(sounds.Played().back().category, 0);
    // No object is selected: the id alone finds the sound. It fades instead of ending at once, so
    // it must still be there to be seen fading.
    Completes(Int(voice) + Float(2.0f) + "lib 15830", nullptr);
    EXPECT_TRUE(SessionSounds::Fading(voice)) << "the value is the fade time";
    sounds.End(id);
    EXPECT_EQ(Pushed(Int(id) + "lib 15829"), 0);

    sounds.Close();
    // Taken after the session closed, so that any of the four calls below that still played
    // something would change the size.
    const std::size_t played = sounds.Played().size();
    // The failure values differ by native: 15828 gives -1, whereas 15863 gives 0.
    EXPECT_EQ(Pushed(Int(2) + Int(0x55) + "lib 15828", &o), -1);
    Completes(Int(2) + Int(0x55) + "lib 15800", &o);
    Completes(Int(2) + Int(0x55) + "lib 15821", &o);
    EXPECT_EQ(Pushed(Int(3) + Int(0x55) + "lib 15863", &o), 0);
    EXPECT_EQ(sounds.Played().size(), played);
}

// Script category numbers: games 0 and 1 keep 0 and 1 and take anything else as 2; the third game swaps
// 0 and 1 and keeps 3.
TEST_F(SoundNatives, CategoriesAreSuspendedAndResumedByTheScriptsNumberingThreaded) {
    // Changes are listed by session category, not by script number. In the third game script
    // number 0 is category 1, so 15822 gives {0, 1, 0, 0}. 15824 suspends all but the named one:
    // number 1 spares category 0 and gives {0, 1, 1, 1}.
    const struct {
        int game;
        std::string script;
        std::vector<int> change;
    } cases[] = {
        {2, "int 0\n lib 15822", {0, 1, 0, 0}},   {2, "int 3\n lib 15822", {0, 0, 0, 1}},
        {2, "int 1\n lib 15824", {0, 1, 1, 1}},   {2, "int 0\n lib 15823", {0, -1, 0, 0}},
        {2, "lib 15805", {1, 1, 1, 1}},           {2, "lib 15806", {-1, -1, -1, -1}},
        {0, "int 3\n lib 15822", {0, 0, 1}},      {0, "int 0\n lib 15824", {0, 1, 1}},
        {0, "int 7\n lib 15823", {0, 0, -1}},     {1, "int 1\n lib 15824", {1, 0, 1}},
    };
    // Each game gets its own session, and the inner loop picks out the cases that belong to it.
    for (const int game : {0, 1, 2}) {
        InGame(game);
        SessionSounds sounds(game, {0x55});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        const int categories = game == 2 ? 4 : 3;
        for (int c = 0; c < categories; ++c)
            Session::SuspendSounds(0, c); // so that a resume shows
        for (const auto& c : cases) {
            if (c.game != game)
                continue;
            // The counts carry over from case to case, so each case is judged by the difference it
            // makes and not by absolute numbers.
            const std::vector<std::uint32_t> before = SuspendCounts(categories);
            Completes(c.script, nullptr);
            const std::vector<std::uint32_t> after = SuspendCounts(categories);
            std::vector<int> change;
            for (int i = 0; i < categories; ++i)
                change.push_back(static_cast<int>(after[i]) - static_cast<int>(before[i]));
            EXPECT_EQ(change, c.change) << "game " << game << ": " << c.script;
        }
        sounds.Close();
        Completes("int 0\n lib 15822", nullptr); // not ready: taken, nothing happens
    }
}

TEST_F(SoundNatives, StoppingACategoryEndsOnlyItsSoundsThreaded) {
    InGame(1);
    SessionSounds sounds(1, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    GameObject& o = Plain();
    const std::int32_t music = Pushed(Int(0) + Int(0x55) + "lib 15828", &o);
    const std::int32_t effect = Pushed(Int(2) + Int(0x55) + "lib 15828", &o);
    Completes(Int(0) + "lib 15818", nullptr);
    // The stop takes effect when the requests are next updated, so an update with no time passing
    // comes before the check.
    Session::UpdateRequests(0.0);
    EXPECT_FALSE(Session::IsSoundActive(music));
    EXPECT_TRUE(Session::IsSoundActive(effect));
    // In this game a number other than 0 and 1 means category 2, so 5 reaches the effect that
    // survived the first stop.
    Completes(Int(5) + "lib 15818", nullptr);
    Session::UpdateRequests(0.0);
    EXPECT_FALSE(Session::IsSoundActive(effect)) << "any other number is the effects";
}

TEST_F(SoundNatives, CategoryLevelsAreStoredAsFixedPointAndFloatDecibelsThreaded) {
    InGame(0);
    {
        SessionSounds sounds(0, {0x55});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        Completes(Int(1) + Float(0.5f) + "lib 15808", nullptr);
        // The level is kept as 16.16 fixed point beside the float: 0.5 times 65536 is 32768.
        EXPECT_EQ((*Session::CategoryVolumes())[1].level, 32768);
        EXPECT_EQ((*Session::CategoryVolumes())[1].decibels, 0.5f);
        // Both conversions are exercised at once: 4 becomes category 2, and the int -3 becomes
        // -3.0 and then -196608 in fixed point.
        Completes(Int(4) + Int(-3) + "lib 15808", nullptr);
        EXPECT_EQ((*Session::CategoryVolumes())[2].level, -3 * 65536) << "an int is converted; 4 is category 2";
        Completes(Int(1) + "lib 15807", nullptr);
        EXPECT_EQ(FloatPushed(), 0.5f);
        sounds.Close();
        Completes(Int(1) + "lib 15807", nullptr);
        EXPECT_EQ(FloatPushed(), 0.0f) << "not ready";
    }
    // The block above ended the first session, so the game changes only when none is open.
    InGame(2);
    SessionSounds sounds(2, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    Completes(Int(0) + Float(-6.0f) + "lib 15808", nullptr);
    EXPECT_EQ((*Session::CategoryVolumes())[1].level, -6 * 65536) << "the third game's 0 is category 1";
    // The third game doesn't fold large numbers into category 2 as the others do, so that category
    // must keep its 0 decibels.
    Completes(Int(4) + Float(-12.0f) + "lib 15808", nullptr);
    EXPECT_EQ((*Session::CategoryVolumes())[2].decibels, 0.0f) << "a category above 3 is ignored";
    // Numbers outside the table read as 0.0 in the third game, both above and below its range,
    // while 0 reads back category 1.
    const struct {
        std::int32_t category;
        float level;
    } reads[] = {{0, -6.0f}, {4, 0.0f}, {-1, 0.0f}};
    for (const auto& r : reads) {
        Completes(Int(r.category) + "lib 15807", nullptr);
        EXPECT_EQ(FloatPushed(), r.level) << r.category;
    }
    sounds.Close();
    Completes(Int(0) + "lib 15807", nullptr);
    EXPECT_EQ(FloatPushed(), 0.0f) << "no level table";
}

// Every category fades out over the value with the curve given; the third game always uses curve 0. An
// object's sounds of one category change level at once under the object's key.
TEST_F(SoundNatives, CategoriesFadeOutAndAnObjectsCategoryChangesLevelThreaded) {
    using Engine::Audio::Requests::Scheduler;
    // The script passes curve 5 both times; game 1 keeps it and game 2 replaces it with 0.
    for (const auto& [game, curve] : {std::pair{1, 5}, std::pair{2, 0}}) {
        InGame(game);
        SessionSounds sounds(game, {0x55});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        const std::int32_t id = Session::PlayEventAt(nullptr, 2, 0x55, false);
        ASSERT_GE(id, 1);
        Completes(Float(2.0f) + Int(5) + "lib 15840", nullptr);
        // The session knows the sound and the scheduler owns its request, so the handle of the one
        // sound in the list leads to the fade. The reference stays valid only while that request
        // remains in the map.
        const Engine::Audio::Requests::Request& request = Scheduler::Current()->requests.at(Session::Sounds().at(0).second.handle);
        EXPECT_TRUE(request.stopFade.active) << game;
        EXPECT_EQ(request.stopFade.length, 2.0) << game;
        EXPECT_EQ(request.stopFade.curve, curve) << game;
    }
    InGame(1);
    SessionSounds sounds(1, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    GameObject& o = Plain();
    // With an object selected the level is stored under that object's key within category 1;
    // without one, the next call stores it under a key shared by the whole category.
    Completes(Int(1) + Float(-6.0f) + "lib 15810", &o);
    Completes(Int(0) + Int(-3) + "lib 15810", nullptr);
    const auto& categories = Scheduler::Current()->Categories();
    const std::uint64_t objectKey = Session::SoundKey::Object(TokenOf(&o)).OwnerKey();
    ASSERT_TRUE(categories.count(1) && categories.at(1).keys.count(objectKey));
    EXPECT_EQ(categories.at(1).keys.at(objectKey).current, -6.0f) << "at once";
    // This is the owner key that a call without an object ends up with.
    const std::uint64_t globalKey = Session::SoundKey{2, 0}.OwnerKey();
    ASSERT_TRUE(categories.count(0) && categories.at(0).keys.count(globalKey)) << "no object: the global key";
    EXPECT_EQ(categories.at(0).keys.at(globalKey).current, -3.0f);
}

// The first game's options script (function 20719) sets no level: the configured volumes are applied
// again instead.
TEST_F(SoundNatives, TheFirstGamesOptionsScriptAppliesTheConfiguredVolumesThreaded) {
    InGame(0);
    SessionSounds sounds(0, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    // Half volume gives about -6.02 decibels, which can't be confused with the -9 that the script
    // passes.
    Engine::Config::CurrentSettings().sound.voicesVolume = 0.5f; // the kit puts the settings back
    // Both functions have to be declared before the text that defines them is prepared.
    Declare(20719);
    Declare(20720);
    // The bodies differ only in the level, so the function number alone decides whether the level
    // is stored or the settings are applied.
    Prepared("fn 20719\n int 1\n float -9.0\n lib 15808\n endfn\n"
             "fn 20720\n int 1\n float -12.0\n lib 15808\n endfn");
    // Run is called directly here, without the selected object that Completes takes as an
    // argument, so it is cleared by hand.
    Engine::AI::Regs.selectedObject = nullptr;
    ASSERT_EQ(Run(Linked("call 20719\n endargs")), AI::Status::Completed);
    EXPECT_NEAR((*Session::CategoryVolumes())[1].decibels, -6.0206f, 1e-3f) << "20 log10 0.5";
    ASSERT_EQ(Run(Linked("call 20720\n endargs")), AI::Status::Completed);
    EXPECT_EQ((*Session::CategoryVolumes())[1].decibels, -12.0f) << "any other function stores the level";
}

TEST_F(SoundNatives, AMessageWithASoundReachesTheInboxAndTheSoundPlaysThreaded) {
    InGame(1);
    SessionSounds sounds(1, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    GameObject& o = Receiver();
    GameObject& sender = Plain();
    // The arguments are category 2, sound 0x55, then 7 and 9. The last pushed, 9, becomes the
    // message id and 7 its kind.
    Completes(Int(2) + Int(0x55) + Int(7) + Int(9) + "lib 8064", &o, &sender);
    const AI::MessageInbox& inbox = *o.resourceSlots.inbox;
    ASSERT_EQ(inbox.count, 1u);
    EXPECT_EQ(inbox.slots[0].id, 9u) << "word 10 is a";
    EXPECT_EQ(inbox.slots[0].kind, 7u) << "word 12 is b";
    EXPECT_EQ(inbox.slots[0].argument, 0u);
    EXPECT_EQ(inbox.slots[0].sender, TokenOf(&sender));
    // The handler has already run when the native returns; no update is needed in between.
    EXPECT_EQ(IntVar(*receiverScript, 0), 1) << "event 9";
    ASSERT_EQ(sounds.Played().size(), 1u);
    EXPECT_EQ(sounds.Played()[0].token, TokenOf(&o));
    // The inbox holds five messages and has one already, so four of these fit and the last goes to
    // the queue.
    for (int i = 0; i < 5; ++i)
        Completes(Int(2) + Int(0) + Int(i) + Int(i) + "lib 8064", &o, &sender);
    EXPECT_EQ(inbox.count, 5u);
    EXPECT_EQ(AI::MessageQueue().size(), 1u) << "the sixth message is queued";
}

TEST_F(SoundNatives, TheThirdGamesMessageSoundPlaysOnlyANamedSoundForAReceiverThreaded) {
    InGame(2);
    SessionSounds sounds(2, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    GameObject& o = Receiver();
    // In this game -1 stands for no sound, and the message itself must still arrive.
    Completes(Int(2) + Int(-1) + Int(7) + Int(9) + "lib 8064", &o);
    EXPECT_EQ(o.resourceSlots.inbox->count, 1u) << "the message is delivered";
    EXPECT_TRUE(sounds.Played().empty()) << "no sound";
    GameObject& plain = Plain();
    // The sound is a real one this time, so the silence comes from the missing inbox. The native
    // still has to complete.
    Completes(Int(2) + Int(0x55) + Int(7) + Int(9) + "lib 8064", &plain);
    EXPECT_TRUE(sounds.Played().empty()) << "an object without an inbox plays nothing";
}

TEST_F(SoundNatives, TheExclusiveSoundEndsTheOneBeforeItAndFadesOnReleaseThreaded) {
    InGame(2);
    SessionSounds sounds(2, {0x55, 0x66});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    // Releasing with nothing remembered still succeeds; the float is the fade time.
    EXPECT_EQ(Pushed(Float(1.0f) + "lib 18001"), 1) << "nothing remembered";
    EXPECT_TRUE(sounds.Played().empty());
    // The native returns success and not an id, so the ids are taken from the list of played
    // sounds.
    EXPECT_EQ(Pushed(Int(0x55) + "lib 18000"), 1);
    ASSERT_EQ(sounds.Played().size(), 1u);
    const std::int32_t first = sounds.Played()[0].id;
    EXPECT_EQ(Pushed(Int(0x66) + "lib 18000"), 1);
    ASSERT_EQ(sounds.Played().size(), 2u);
    const std::int32_t second = sounds.Played()[1].id;
    // The replaced sound is gone after a single update without elapsed time, so it was stopped and
    // not faded.
    Session::UpdateRequests(0.0);
    EXPECT_FALSE(Session::IsSoundActive(first)) << "ended at once";
    EXPECT_TRUE(Session::IsSoundActive(second));
    EXPECT_EQ(Pushed(Float(2.0f) + "lib 18001"), 1);
    // Release differs from replacement: the sound is let go over the given time and so is still
    // present here.
    EXPECT_TRUE(SessionSounds::Fading(second));
    sounds.Close();
    EXPECT_EQ(Pushed(Int(0x55) + "lib 18000"), 0) << "forgotten, and not ready";
}

TEST_F(SoundNatives, AMusicEntryOnTopOfOneOfTheFirstFourChannelsIsBusyThreaded) {
    InGame(2);
    SessionSounds sounds(2, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    auto& channels = Session::GameSoundState::Current()->channels;
    // The cases use channel 4 to show the limit, so five channels must exist.
    ASSERT_GE(channels.size(), 5u);
    // Only the top entry counts, which is the last in the list. {5, 4} has 4 on top and is busy,
    // {4, 5} is not, and type 3 counts on channel 2 but not on channel 4, since channels 0 to 3
    // are looked at.
    const struct {
        std::size_t channel;
        std::vector<std::int32_t> types; // bottom first
        std::int32_t busy;
    } cases[] = {{2, {3}, 1}, {0, {5, 4}, 1}, {1, {4, 5}, 0}, {4, {3}, 0}, {3, {}, 0}};
    for (const auto& c : cases) {
        for (const std::int32_t type : c.types)
            channels[c.channel].entries.push_back({type, 0x55, -1, {}, -1});
        EXPECT_EQ(Pushed("lib 18008"), c.busy) << c.channel;
        // Checked while the entries are still in place, so a busy channel must also report 0; the
        // flag is put back for the next case.
        Session::GameSoundState::Current()->soundsEnabled = false;
        EXPECT_EQ(Pushed("lib 18008"), 0) << "sounds disabled";
        Session::GameSoundState::Current()->soundsEnabled = true;
        // The query looks at several channels, so an entry left here would make later cases busy.
        channels[c.channel].entries.clear();
    }
}

// The first game's music: which entry plays, the cue's progress and the clock following it, an entry's
// music faded out over a second.
TEST_F(SoundNatives, TheFirstGamesMusicIsAskedForAndTheClockFollowsItsCueThreaded) {
    InGame(0);
    SessionSounds sounds(0, {0x55, 0x66});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    // A reference into the global clock, so the natives' changes are seen here directly and have
    // to be undone at the end.
    Engine::Core::Clock::MusicSync& sync = Engine::Core::Clock::Data().musicSync;
    EXPECT_EQ(Pushed("lib 15855"), 7) << "no music";
    Completes("lib 15858", nullptr);
    EXPECT_EQ(FloatPushed(), -1.0f) << "no cue";
    // The two numbers are the synced value and the last one. 15856 without a cue drops the first
    // and keeps the second.
    sync = {3.0f, 2.0f};
    Completes("lib 15856", nullptr);
    EXPECT_FALSE(sync.value) << "without a cue the sync is cleared";
    EXPECT_EQ(sync.last, 2.0f);

    // The music native takes the entry and then the sound, and returns the id that the fades below
    // are checked against.
    const std::int32_t base = Pushed(Int(0) + Int(0x55) + "lib 15837");
    ASSERT_GE(base, 1);
    EXPECT_EQ(Pushed("lib 15855"), 0);
    // The fade names an entry, so asking for 3 while entry 0 plays must leave the music alone.
    Completes(Int(3) + "lib 15852", nullptr);
    EXPECT_FALSE(SessionSounds::Fading(base)) << "not the playing entry";
    Completes(Int(0) + "lib 15852", nullptr);
    EXPECT_TRUE(SessionSounds::Fading(base));

    const std::int32_t cue = Pushed(Int(6) + Int(0x66) + "lib 15837");
    ASSERT_GE(cue, 1);
    Completes("lib 15858", nullptr);
    const float progress = FloatPushed();
    EXPECT_EQ(progress, Session::QuerySoundProgress(cue));
    Completes("lib 15856", nullptr);
    // The clock follows the cue only once it has advanced; at progress 0 there is no value.
    // Playback runs in real time, so both outcomes are allowed.
    EXPECT_EQ(sync.value.has_value(), progress > 0.0f);
    // Locked by hand, so that the fade of entry 6 has something to release.
    Session::FirstGameMusic::Current()->locked = true;
    Completes(Int(6) + "lib 15852", nullptr);
    EXPECT_TRUE(SessionSounds::Fading(cue));
    EXPECT_FALSE(Session::FirstGameMusic::Current()->locked) << "the cue lets go of the music";

    sync = {3.0f, 2.0f};
    // Unlike 15856 without a cue, this native resets both parts, so last goes from 2 to 0 as well.
    Completes("lib 15857", nullptr);
    EXPECT_FALSE(sync.value);
    EXPECT_EQ(sync.last, 0.0f);
    sync = {3.0f, 2.0f};
    sounds.Close();
    EXPECT_EQ(Pushed("lib 15855"), 7);
    // A closed session and a missing cue give different answers, 0 here and -1 above, and scripts
    // can tell them apart.
    Completes("lib 15858", nullptr);
    EXPECT_EQ(FloatPushed(), 0.0f) << "not ready";
    Completes("lib 15856", nullptr);
    EXPECT_EQ(sync.value, 3.0f) << "not ready: untouched";
    // Clears the global clock's sync so that no later test runs with this one's values.
    sync = {};
}

TEST_F(SoundNatives, ScriptsPlaceTheListenerAndItsFocusWhileTheBindingExistsThreaded) {
    InGame(1);
    SessionSounds sounds(1, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    Session::ListenerBinding& binding = Session::ListenerBinding::Current();
    EXPECT_EQ(Pushed("lib 15864"), 0) << "no binding yet";
    Completes(Int(40) + "lib 15831", nullptr);
    EXPECT_EQ(binding.positionToken, 0u) << "no binding: nothing stored";
    // Set by hand to stand for an existing binding. The same native that stored nothing above must
    // now store its token.
    binding.initialised = 1;
    GameObject& listener = Plain();
    GameObject& focus = Plain();
    Completes(Token(&listener) + "lib 15831", nullptr);
    Completes(Token(&focus) + "lib 15833", nullptr);
    // The two distances are stored squared, 2 as 4 and 10 as 100, and the int is converted to a
    // number like the float.
    Completes(Token(&focus) + Float(2.0f) + Int(10) + "lib 15859", nullptr);
    Completes(Int(1) + "lib 15860", nullptr);
    EXPECT_EQ(binding.positionToken, TokenOf(&listener));
    EXPECT_EQ(binding.orientationToken, TokenOf(&focus));
    EXPECT_EQ(binding.anchorToken, TokenOf(&focus));
    EXPECT_EQ(binding.minimumSquared, 4.0f);
    EXPECT_EQ(binding.maximumSquared, 100.0f);
    EXPECT_EQ(binding.anchorSwitch, 1);
    EXPECT_EQ(Pushed("lib 15864"), static_cast<std::int32_t>(TokenOf(&focus)));
    // The token is pushed as an object reference and not as a plain int, although Pushed reads the
    // same bits.
    EXPECT_EQ(AI::Stack.items[0].type, AI::Type::ObjectRef);
    Completes(Int(0) + "lib 15860", nullptr);
    EXPECT_EQ(binding.anchorSwitch, 0);
    sounds.Close();
    // Set again after closing, so that the session's state and not a missing binding explains the
    // results below.
    binding.initialised = 1;
    EXPECT_EQ(Pushed("lib 15864"), 0) << "not ready";
    Completes(Token(&focus) + "lib 15831", nullptr);
    EXPECT_EQ(binding.positionToken, 0u);
    // The binding is global; resetting it keeps tokens of this test's objects from reaching the
    // next one.
    binding = {};
}

// The switch values the event graphs read, as the natives set them.
TEST_F(SoundNatives, SoundSwitchValuesAreReadByTheEventGraphsThreaded) {
    namespace Flags = vur::ziz::ObjectFlags;
    InGame(2);
    SessionSounds sounds(2, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    // A value is stored only on an object with both an attachment block and AI enabled. Each of
    // the other two objects lacks one of these.
    GameObject& o = Plain(Flags::Hierarchy | Flags::AttachmentBlock);
    o.animation.aiEnabled = 1;
    GameObject& noAi = Plain(Flags::Hierarchy | Flags::AttachmentBlock);
    GameObject& noBlock = Plain();
    noBlock.animation.aiEnabled = 1;
    for (GameObject* on : {&o, &noAi, &noBlock})
        Completes(Token(on) + Int(42) + "lib 15834", nullptr);
    Completes(Int(0x7FFFFFF0) + Int(42) + "lib 15834", nullptr); // names no object
    EXPECT_EQ(Session::QueryObjectValue(&o, 1), 42);
    EXPECT_EQ(Session::QueryObjectValue(&noAi, 1), 0);
    EXPECT_EQ(Session::QueryObjectValue(&noBlock, 1), 0);

    // The designated player is global, so its token is saved here and put back once the player
    // values have been checked.
    const std::uint32_t savedPlayer = AI::Designated.slot[0];
    AI::Designated.slot[0] = TokenOf(&o);
    // One value answers in three ways for kind 3: as it is without an object, 2 for anyone but the
    // player, and for the player 1 or 0 depending on bit 0x4.
    Completes(Int(6) + "lib 8071", nullptr);
    Completes(Int(9) + "lib 18003", nullptr);
    EXPECT_EQ(Session::QueryObjectValue(nullptr, 3), 6) << "no object: the first value";
    EXPECT_EQ(Session::QueryObjectValue(&noAi, 3), 2) << "not the player";
    EXPECT_EQ(Session::QueryObjectValue(&o, 3), 1) << "6 has bit 0x4";
    Completes(Int(2) + "lib 8071", nullptr);
    EXPECT_EQ(Session::QueryObjectValue(&o, 3), 0) << "only bit 0x2";
    EXPECT_EQ(Session::QueryObjectValue(&o, 4), 9);
    AI::Designated.slot[0] = savedPlayer;

    // The rows build on each other and must keep their order. Once 1 is set, a 2 doesn't replace
    // it; 18007 puts the value back to 0, and only then is 2 taken.
    const struct {
        const char* script;
        std::int32_t value;
    } table[] = {{"int 1\n lib 18006", 1}, {"int 2\n lib 18006", 1}, {"lib 18007", 0}, {"int 2\n lib 18006", 2}};
    for (const auto& t : table) {
        Completes(t.script, &o);
        EXPECT_EQ(Session::QueryObjectValue(&o, 5), t.value) << t.script;
    }
    EXPECT_EQ(Session::QueryObjectValue(&noAi, 5), 0) << "absent";
    EXPECT_EQ(Session::QueryObjectValue(&o, 0), 0);
    // Switching the game hides kind 4 without losing it, while kind 1 still answers 42, so the
    // kinds are filtered when they are read.
    InGame(1);
    EXPECT_EQ(Session::QueryObjectValue(&o, 4), 0) << "the third game's kinds";
    EXPECT_EQ(Session::QueryObjectValue(&o, 1), 42);
    InGame(2);
    // Kinds 5 and 4 held 2 and 9 before this call, so the zeros below come from the reset.
    Session::PlayOnSlotExtended(4, 0, -1, {}); // the reset of all game sound
    EXPECT_EQ(Session::QueryObjectValue(&o, 5), 0);
    EXPECT_EQ(Session::QueryObjectValue(&o, 4), 0);
}

// A language the game does not speak is the first one; choosing the current one reloads nothing.
TEST_F(SoundNatives, ChoosingASpokenLanguageReloadsItsResourcesAndStopsTheSoundsThreaded) {
    std::atomic<int>& ordinal = Engine::Text::CurrentTextLanguageOrdinal();
    // Copied into a plain int because the reference would follow every later change.
    const int savedOrdinal = ordinal;
    InGame(0);
    SessionSounds sounds(0, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    // What matters is whether the resolved language differs from the current one. In game 2, 5 is
    // out of range and becomes 0: starting from 0 nothing reloads. Game 1 does have a language 5,
    // so there it is selected and reloaded.
    const struct {
        int game;
        int from;
        std::int32_t language;
        int selected;
        bool reloaded;
    } cases[] = {{0, 2, 7, 0, true}, {0, 0, 0, 0, false}, {0, 2, 2, 2, false}, {1, 0, 5, 5, true},
                 {2, 0, 5, 0, false}, {2, 1, -1, 0, true}};
    for (const auto& c : cases) {
        InGame(c.game);
        Engine::Text::SelectSpokenLanguage(c.from);
        // No case selects 9, so finding it afterwards proves that the ordinal was left alone.
        ordinal = 9;
        // Started anew for each case, since a change of language stops it.
        const std::int32_t id = Session::PlayEventAt(nullptr, 2, 0x55, false);
        Completes(Int(c.language) + "lib 13504", nullptr);
        EXPECT_EQ(Pushed("lib 13506"), c.selected) << c.language;
        EXPECT_EQ(ordinal, c.reloaded ? c.selected : 9) << c.language;
        // Lets a requested stop take effect before the sound is asked about.
        Session::UpdateRequests(0.0);
        EXPECT_EQ(Session::IsSoundActive(id), !c.reloaded) << "the sounds stop with a change";
    }
    // The language and the ordinal are global and would otherwise carry over from the last case.
    Engine::Text::SelectSpokenLanguage(0);
    ordinal = savedOrdinal;
}

// The counts explain the limits used when choosing a language: 5 is valid only in game 1, whose
// numbers run from 0 to 5. No session is opened, so the count doesn't depend on one.
TEST_F(SoundNatives, EachGameCountsItsSpokenLanguages) {
    for (const auto& [game, count] : {std::pair{0, 5}, std::pair{1, 6}, std::pair{2, 5}}) {
        InGame(game);
        EXPECT_EQ(Pushed("lib 13507"), count) << game;
    }
}

} // namespace
