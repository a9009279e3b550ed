// The animation natives on objects that play animation sets through the real playback: requests, the
// main playback's layers and playbacks, overlays, borrowed sets, and the neutral answers for what is
// missing or out of range.
#include "ai/natives/ObjectNativesFixture.h"

#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "support/AnimatedObjectKit.h"
#include "support/ChannelSetWriter.h"
#include "world/decode/TypedRecords.h"

#include <optional>

namespace {

namespace Animation = Engine::Animation;
namespace Flags = vur::ziz::ObjectFlags;
using Animation::AnimationSet;
using Karnwick::Testing::AnimatedObjectKit;
using Karnwick::Testing::BoneHolding;
using vur::ziz::GameObject;

// Builds animated objects in the fixture's world and runs short script texts on them. The kit
// lives strictly inside the lifetime of that world: it is made after the base SetUp and destroyed
// before the base TearDown.
class AnimationNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    void SetUp() override {
        ObjectNativesTest::SetUp();
        kit.emplace(*world);
    }
    void TearDown() override {
        // The kit was built on the world, so it has to go before the base class tears its own
        // state down.
        kit.reset();
        ObjectNativesTest::TearDown();
    }

    // A set of one entry playing bone channels of `frames` frames.
    AnimationSet& Walk(std::uint16_t frames = 60) {
        return kit->Set({&kit->Channels(BoneHolding({0, 0, 0}, {1, 0, 0}, frames))});
    }
    // A set whose entry feeds all eight states of a layer group.
    AnimationSet& EightLayers() {
        Animation::ChannelSet& channels = kit->Channels(BoneHolding({0, 0, 0}, {1, 0, 0}));
        AnimationSet& set = kit->Set({&channels});
        // One channel set serves all the states; the tests need the states to exist, not to
        // differ.
        set.entries[0].channelSets.fill(&channels);
        return set;
    }
    // A slotted object playing animation 0; `more` further animations after it.
    GameObject& Slotted(AnimationSet& first, std::uint32_t flags = 0,
                        std::initializer_list<AnimationSet*> more = {}) {
        GameObject& o = kit->Object(flags);
        // The first set becomes animation 0 and each further set takes the next index, so
        // `{&second, &third}` are animations 1 and 2 in the scripts.
        kit->Play(o, first);
        for (AnimationSet* set : more)
            kit->AddSlot(o, *set);
        return o;
    }
    // An object in single-animation mode.
    GameObject& Single() {
        GameObject& o = kit->Object();
        kit->UseSingleAnimation(o, kit->Channels(BoneHolding({0, 0, 0}, {1, 0, 0})));
        kit->SetUp(o);
        return o;
    }
    // Runs the script text on the object and returns the first value it left, so the text should
    // end with a call that pushes an integer.
    std::int32_t CallInt(const std::string& text, GameObject* on) {
        Completes(text, on);
        return IntAt(0);
    }
    float CallFloat(const std::string& text, GameObject* on) {
        Completes(text, on);
        return FloatAt(0);
    }

    // Optional because the world it needs exists only once the base SetUp has run.
    std::optional<AnimatedObjectKit> kit;
};

TEST_F(AnimationNativesTest, LayersExistOnlyBelowTheirCountAndWeightsAreClamped) {
    GameObject& single = Single();
    GameObject& eight = Slotted(EightLayers(), Flags::LayeredTracks);
    GameObject& one = Slotted(Walk());
    // The checks below dereference state 3 directly, so the group must really have been filled up
    // to its last state.
    ASSERT_TRUE(eight.animation.playback.mainLayer.states[7]);
    GameObject* none = nullptr;
    const struct {
        const char* name;
        GameObject* on;
        std::string text;
        std::int32_t pushed;
    } cases[] = {
        {"without slots layer 0 is the single state", &single, Int(0) + "lib 13101", 1},
        {"without slots there is no layer 1", &single, Int(1) + "lib 13101", 0},
        {"a group has eight layers", &eight, Int(7) + "lib 13101", 1},
        {"and no ninth", &eight, Int(8) + "lib 13101", 0},
        {"a negative layer", &eight, Int(-1) + "lib 13101", 0},
        {"a single state in slotted mode has one layer", &one, Int(1) + "lib 13101", 0},
        {"the group is layered", &eight, "lib 13100", 1},
        {"one state is not", &one, "lib 13100", 0},
        {"no object", none, Int(0) + "lib 13101", 0},
        {"a missing layer is never enabled", &single, Int(2) + "lib 13106", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallInt(c.text, c.on), c.pushed) << c.name;
    // The arguments are the layer, the first flag and the second flag. With 1 and 0 the state's
    // keepKeep becomes 1 and 13106 reads 4; with 0 and 1 both become 0.
    Completes(Int(3) + Int(1) + Int(0) + "lib 13105", &eight);
    EXPECT_EQ(CallInt(Int(3) + "lib 13106", &eight), 4);
    EXPECT_EQ(eight.animation.playback.mainLayer.states[3]->keepKeep, 1)
        << "the second flag is stored inverted";
    Completes(Int(3) + Int(0) + Int(1) + "lib 13105", &eight);
    EXPECT_EQ(CallInt(Int(3) + "lib 13106", &eight), 0);
    EXPECT_EQ(eight.animation.playback.mainLayer.states[3]->keepKeep, 0);

    const struct {
        float given;
        float kept;
    } weights[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& w : weights) {
        // A weight is clamped to the range 0 to 1 on the way in: 1.7 reads back as 1.0 and -0.2 as
        // 0.0.
        Completes(Int(1) + Float(w.given) + "lib 13103", &eight);
        EXPECT_FLOAT_EQ(CallFloat(Int(1) + "lib 13104", &eight), w.kept) << w.given;
    }
    // Layer 9 lies past the eight of the group, so the write is ignored and the read gives the
    // neutral 0.
    Completes(Int(9) + Float(0.5f) + "lib 13103", &eight);
    EXPECT_FLOAT_EQ(CallFloat(Int(9) + "lib 13104", &eight), 0.0f);
}

TEST_F(AnimationNativesTest, PlaybackModesPackIntoTheFlagWord) {
    GameObject& o = Slotted(Walk(120));
    Animation::TrackGroup& main = o.animation.playback.mainLayer;
    // A bit set in a neighbouring field beforehand, so that a mode write spilling over its own
    // bits would show.
    main.layerShort = 0x0100;
    Completes(Int(0) + Int(5) + "lib 13011", &o);
    // The script's 5 is stored as twice its value, and 13010 undoes this when it reads the mode
    // back.
    EXPECT_EQ(main.mode, 10);
    EXPECT_EQ(main.layerShort, 0x0100) << "the other fields of the word stay";
    EXPECT_EQ(CallInt(Int(0) + "lib 13010", &o), 5);
    InGame(2);
    // The second argument holds the bits to set and the third the bits to clear. 0x80 shows up as
    // `stopped`, while 0x200 set and 0x100 cleared turn layerShort from 0x0100 into 0x0200; the
    // mode is in neither mask and stays 10.
    Completes(Int(0) + Int(0x80 | 0x200) + Int(0x100) + "lib 13008", &o);
    EXPECT_EQ(main.stopped, 1);
    EXPECT_EQ(main.layerShort, 0x0200);
    EXPECT_EQ(main.mode, 10);
    // Playbacks that do not exist change nothing and read 0.
    for (const std::int32_t playback : {1, 4, -1}) {
        Completes(Int(playback) + Int(3) + "lib 13011", &o);
        EXPECT_EQ(CallInt(Int(playback) + "lib 13010", &o), 0) << playback;
        EXPECT_EQ(CallFloat(Int(playback) + "lib 13000", &o), 0.0f) << playback;
    }
    // Had one of the missing indices fallen back to the main playback, its mode would now come
    // from the 3 written in the loop.
    EXPECT_EQ(main.mode, 10);

    // Times and frames of the main playback.
    Completes(Int(0) + Float(0.5f) + "lib 13001", &o);
    EXPECT_FLOAT_EQ(CallFloat(Int(0) + "lib 13000", &o), 0.5f);
    Completes(Int(0) + Float(90.0f) + Int(0) + "lib 13003", &o);
    // A position given in frames is turned into seconds at 60 frames per second: 90 / 60 = 1.5.
    EXPECT_FLOAT_EQ(CallFloat(Int(0) + "lib 13000", &o), 1.5f);
    EXPECT_EQ(CallInt(Int(0) + "lib 13004", &o), 120);
    // The frame count is the same 120 as from 13004, but pushed as a float; reading it with the
    // wrong helper would misread the bits.
    EXPECT_FLOAT_EQ(CallFloat(Int(0) + "lib 13002", &o), 120.0f);
}

TEST_F(AnimationNativesTest, RequestsCarryTheirOptionsArgumentAndWeight) {
    AnimationSet& second = Walk();
    AnimationSet& third = Walk();
    GameObject& o = Slotted(Walk(), 0, {&second, &third});
    Animation::ObjectAnimationState& play = o.animation.playback;

    // Only 16 bits of low and 8 of middle reach the transition; high is its top byte.
    Completes(Int(1) + Int(0x00FF0002) + Int(0x7708) + Int(0x40) + "lib 13218", &o);
    // The parts combine as 0x40 in the top byte, 0x08 (from 0x7708) below it and 0x0002 (from
    // 0x00FF0002) in the low half.
    EXPECT_EQ(play.transition, 0x40080002u);
    EXPECT_EQ(play.currentAnimation, 2) << "the transition's target plays first";
    // The animation asked for, 1, waits in the queue while the transition's animation 2 plays;
    // 13205 and 13207 both report the queued one.
    EXPECT_EQ(play.queuedAnimation, 1);
    EXPECT_EQ(CallInt("lib 13200", &o), 2);
    EXPECT_EQ(CallInt("lib 13205", &o), 1);
    EXPECT_EQ(CallInt("lib 13207", &o), 1);

    Completes(Int(0) + Int(7) + "lib 13211", &o);
    EXPECT_EQ(play.startFrame, 7) << "the argument is kept after the request";
    Completes(Int(0) + "lib 13201", &o);
    // 13201 takes no argument, so the 7 left by the request before must not leak into this one.
    EXPECT_EQ(play.startFrame, 0);
    EXPECT_EQ(CallInt("lib 13200", &o), 0);

    // The current weight leaves the states as the request bound them; another one is spread over them;
    // while the value channels run it waits with the deferred request.
    Completes(Int(0) + Float(play.mainLayer.rate) + "lib 13212", &o);
    Animation::TrackState* first = play.mainLayer.states[0];
    // Asking for the rate the playback already has leaves the state at its 60 frames per second.
    EXPECT_EQ(first->rate, 60.0f);
    Completes(Int(0) + Float(30.0f) + "lib 13212", &o);
    EXPECT_EQ(play.mainLayer.rate, 30.0f);
    EXPECT_EQ(first->rate, 30.0f);
    // A deferral count above zero stands for the value channels running. It is shared by the whole
    // context, so it is put back to 0 right after the call.
    Animation::Context().deferral = 1;
    Completes(Int(2) + Float(12.9f) + "lib 13212", &o);
    Animation::Context().deferral = 0;
    // The weight 12.9 is kept as the whole number 12 until the deferred request is carried out,
    // and the playing rate stays at 30.
    EXPECT_EQ(play.pendingRequest, 12);
    EXPECT_EQ(play.queuedAnimation, 2);
    EXPECT_EQ(play.mainLayer.rate, 30.0f);

    // Without an object nothing happens and the neutral values are pushed.
    EXPECT_EQ(CallInt("lib 13200", nullptr), 0xFFFF);
    EXPECT_EQ(CallInt("lib 13207", nullptr), 0xFFFF);
    EXPECT_EQ(CallInt("lib 13202", nullptr), 0);
}

TEST_F(AnimationNativesTest, EntryStateAndCountsComeFromTheSetList) {
    AnimationSet& many = Walk();
    many.entries.resize(300, many.entries[0]);
    // Set after the resize, so only entry 0 carries these values and the 299 copies keep the ones
    // from before.
    many.entries[0].flagByte = 0x35;
    many.entries[0].wordValue = 0x1234;
    for (Animation::AnimationSetEntry& e : many.entries)
        e.channelSets[0] = nullptr; // only the first holds channels: the copies took no use
    GameObject& o = Slotted(Walk(), 0, {&many});
    // Written directly, without a request, so the natives look at the long list while the bound
    // playback is still that of animation 0.
    o.animation.playback.currentAnimation = 1;
    const struct {
        const char* name;
        std::string text;
        std::int32_t pushed;
    } cases[] = {
        {"300 entries read as a byte", Int(1) + "lib 13219", 44},
        {"an animation past the list", Int(2) + "lib 13219", 0},
        {"the entry's flag byte", "lib 13202", 0x35},
        {"masked", Int(0x0F) + "lib 13203", 0x05},
        {"the entry's word", "lib 13213", 0x1234},
        {"masked word", Int(0xFF00) + "lib 13214", 0x1200},
        {"the entry index", "lib 13206", 0},
        {"a slotted animated object without parent-relative byte", "lib 13215", 0},
    };
    // The count keeps only its low byte, 300 - 256 = 44. The masks are plain ANDs: 0x35 & 0x0F =
    // 0x05 and 0x1234 & 0xFF00 = 0x1200.
    for (const auto& c : cases)
        EXPECT_EQ(CallInt(c.text, &o), c.pushed) << c.name;
    // Entry 200 was copied before entry 0 got its flag byte, so a read that ignored the index
    // would give 0x35 here.
    o.animation.playback.currentEntry = 200;
    EXPECT_EQ(CallInt("lib 13202", &o), 0) << "the index is within the list";
    o.animation.playback.currentEntry = 255;
    EXPECT_EQ(CallInt("lib 13202", &o), 0) << "an index past the list reads 0";
    // Only the low byte of the count is kept: 0x103 becomes 3.
    Completes(Int(0x103) + "lib 13222", &o);
    EXPECT_EQ(o.animation.playback.repeatsLeft, 3);
    // Back to the animation that was really started, so the index and the bound playback agree
    // again before the teardown.
    o.animation.playback.currentAnimation = 0;
}

TEST_F(AnimationNativesTest, BorrowedSetsAreKeptOnceAndComeBack) {
    AnimationSet& a0 = Walk();
    AnimationSet& a1 = Walk();
    AnimationSet& b0 = Walk();
    AnimationSet& b1 = Walk();
    GameObject& own = Slotted(a0, 0, {&a1});
    GameObject& lender = Slotted(b0, 0, {&b1});
    Animation::AnimationSlots& slots = *own.animation.playback.slots;
    // Built once and run twice below, because the second borrowing is the interesting one: it
    // finds borrowed sets in the slots, and must not save those as the own ones.
    const std::string borrow = Token(&lender) + Int(0) + Int(5) + "lib 13208";

    Completes(borrow, &own);
    Completes(borrow, &own);
    EXPECT_EQ(slots.sets, (std::vector<AnimationSet*>{&b0, &b1}));
    EXPECT_EQ(slots.pending, (std::vector<AnimationSet*>{&a0, &a1})) << "the own sets are kept once";
    // The saved list keeps its use of the own sets, so a1 stays at 1. b1 has one use from the
    // lender and one from the borrower, and the repeated borrowing adds no third.
    EXPECT_EQ(a1.referenceCount, 1);
    EXPECT_EQ(b1.referenceCount, 2);

    // Giving the sets back moves the saved list into the slots again and returns the borrower's
    // use, so b1 drops from 2 to 1.
    Completes("lib 13210", &own);
    EXPECT_EQ(slots.sets, (std::vector<AnimationSet*>{&a0, &a1}));
    EXPECT_EQ(slots.pendingFlag, 0);
    EXPECT_EQ(a1.referenceCount, 1);
    EXPECT_EQ(b1.referenceCount, 1);

    Completes(Token(&lender) + "lib 13221", &own);
    EXPECT_EQ(slots.sets, (std::vector<AnimationSet*>{&b0, &b1}));
    // This call empties the slots that hold the lender's sets but keeps the slots themselves, so
    // the list still has two places, both null.
    Completes(Token(&lender) + "lib 13220", &own);
    EXPECT_EQ(slots.sets, (std::vector<AnimationSet*>{nullptr, nullptr}));
    EXPECT_EQ(b0.referenceCount, 1);

    // Lengths: 60 frames at 60 per second, once each.
    EXPECT_FLOAT_EQ(CallFloat(Int(1) + "lib 13216", &lender), 1.0f);
    EXPECT_FLOAT_EQ(CallFloat(Int(2) + "lib 13216", &lender), 0.0f) << "an index equal to the count";
    EXPECT_FLOAT_EQ(CallFloat(Int(1) + Int(0) + "lib 13217", &lender), 1.0f);
    // The second argument picks the entry. These sets have one entry, so entry 1 is already out of
    // range and reads 0.
    EXPECT_FLOAT_EQ(CallFloat(Int(1) + Int(1) + "lib 13217", &lender), 0.0f);
}

TEST_F(AnimationNativesTest, TheOverlayStartsAtItsFrameReportsAndStops) {
    InGame(1);
    AnimationSet& overlay = Walk(120);
    overlay.entries[0].flagByte = 0x21;
    overlay.entries[0].wordValue = 0x0BAD;
    GameObject& o = Slotted(Walk(), 0, {&overlay});
    GameObject& bare = Slotted(Walk());
    // Setting the BlendState flag is what gives the object its overlay state; `bare` never gets
    // the flag and serves the neutral cases at the end.
    o.ApplyFlagChange(o.flagWord | Flags::BlendState, o.flagWord);
    ASSERT_TRUE(o.animation.blendState);

    EXPECT_EQ(CallInt("lib 13150", &o), 0xFFFF) << "nothing started yet";
    EXPECT_EQ(CallInt("lib 13152", &o), 1);
    Completes(Int(1) + Int(90) + "lib 13160", &o);
    Animation::OverlayLayer& layer = o.animation.blendState->layers[0];
    EXPECT_EQ(layer.animationIndex, 1);
    // The second argument is a start frame: 90 / 60 = 1.5 seconds. The overlay has 120 frames, so
    // this lies inside it.
    EXPECT_FLOAT_EQ(Animation::TrackState::Elapsed(layer.group.states[0]), 1.5f);
    EXPECT_EQ(CallInt("lib 13150", &o), 1);
    EXPECT_EQ(CallInt("lib 13152", &o), 0);
    // The overlay natives read the entry of the overlay's animation, not of the main one: 0x21 &
    // 0x0F = 0x01.
    EXPECT_EQ(CallInt(Int(0x0F) + "lib 13156", &o), 0x01);
    EXPECT_EQ(CallInt("lib 13157", &o), 0x0BAD);
    EXPECT_EQ(CallInt("lib 13161", &o), layer.phase);
    // One frame of real playback goes through the layers, which could leave the selection on the
    // last layer mixed; the script's choice has to survive that.
    kit->Step(o, 1.0f / 60);
    EXPECT_EQ(o.animation.blendState->currentLayer, 0) << "mixing the layers leaves the addressed one";
    EXPECT_EQ(CallInt("lib 13150", &o), 1);

    // 13159 chooses the layer that the other overlay natives address.
    Completes(Int(1) + "lib 13159", &o);
    EXPECT_EQ(o.animation.blendState->currentLayer, 1);
    EXPECT_EQ(CallInt("lib 13150", &o), 0xFFFF);
    EXPECT_EQ(CallInt(Int(0xFF) + "lib 13156", &o), 0) << "the second layer plays nothing";
    // Layer 0 has to be chosen again first, because the stop acts on the addressed layer.
    Completes(Int(0) + "lib 13159", &o);
    Completes(Int(0) + "lib 13154", &o);
    EXPECT_EQ(layer.phase, Animation::OverlayPhase::Stopping) << "a layer fading in fades out";

    // Without a blend state nothing changes.
    const struct {
        std::string text;
        // Without a blend state 13150 pushes -1, unlike the 0xFFFF for a layer that has started
        // nothing, so scripts can tell the two apart.
        std::int32_t pushed;
    } bareCases[] = {{"lib 13150", -1},
                     {"lib 13152", 1},
                     {Int(0xFF) + "lib 13156", 0},
                     {"lib 13157", 0},
                     {"lib 13161", 0}};
    for (const auto& c : bareCases)
        EXPECT_EQ(CallInt(c.text, &bare), c.pushed) << c.text;
    // Three changing calls run in one script; the pointer checked next shows that none of them
    // creates a blend state as a side effect.
    Completes(Int(0) + "lib 13151\n " + Int(1) + "lib 13159\n " + Int(0) + "lib 13154", &bare);
    EXPECT_FALSE(bare.animation.blendState);
}

// Two objects with skeletons: one borrows the other's bones (its own kept once), and takes its part
// table; the bones that hung from the lender hang from the borrower.
TEST_F(AnimationNativesTest, BonesAndPartTablesAreBorrowedFromAnotherSkeleton) {
    Karnwick::Testing::SkeletonKit& small = kit->Skeleton(1);
    Karnwick::Testing::SkeletonKit& large = kit->Skeleton(2);
    GameObject& borrower = kit->Object();
    GameObject& lender = kit->Object();
    kit->UseSkeleton(borrower, small);
    kit->UseSkeleton(lender, large, kit->Binding({1, 1}, {4, 5}));
    kit->SetUp(borrower);
    kit->SetUp(lender);
    // Copies, not references, because the native replaces the contents of the lists they are
    // compared with.
    const std::vector<GameObject*> own = borrower.animation.partList.parts;
    const std::vector<GameObject*> lent = lender.animation.partList.parts;
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(lent.size(), 2u);
    for (GameObject* bone : lent)
        bone->parent = &lender;

    // The second pass starts with the lender's bones already in place. Saving the current list
    // again would overwrite the own bones and they could not be restored.
    for (int time = 0; time < 2; ++time) {
        Completes(Token(&lender) + "lib 13017", &borrower);
        EXPECT_EQ(borrower.animation.partList.parts, lent);
        EXPECT_EQ(borrower.animation.savedPartList.parts, own) << "the own bones are kept once";
        // The owner travels with the list: the borrowed one still names the lender's owner, and
        // the saved one names the borrower.
        EXPECT_EQ(borrower.animation.partList.owner, lender.animation.partList.owner);
        EXPECT_EQ(borrower.animation.savedPartList.owner, &borrower);
    }
    for (GameObject* bone : lent)
        EXPECT_EQ(bone->parent, &borrower);

    // The lender's part table becomes current; the same table again changes nothing.
    ASSERT_TRUE(lender.animation.playback.currentPartBinding);
    Completes(Token(&lender) + "lib 13024", &borrower);
    EXPECT_EQ(borrower.animation.playback.currentPartBinding, lender.animation.playback.currentPartBinding);

    // Only a registered token names the lender; the object itself lends nothing.
    for (const std::string& source : {Int(0), Token(&borrower)}) {
        Completes(source + "lib 13017", &borrower);
        EXPECT_EQ(borrower.animation.partList.parts, lent);
    }
    // Puts the own bones back, which also proves that the saved list came through all the calls
    // above.
    borrower.RestoreSavedChildren();
    EXPECT_EQ(borrower.animation.partList.parts, own);
}

// The part in a slot takes the source's group record when it runs a script of its own, shows again in
// both part tables, and is stripped of record and visual without a source.
TEST_F(AnimationNativesTest, ThePartInASlotSharesTheSourcesGroupOrIsStripped) {
    Karnwick::Testing::SkeletonKit& skeleton = kit->Skeleton(2);
    GameObject& o = kit->Object();
    kit->UseSkeleton(o, skeleton, kit->Binding({1, 1}, {4, 5}));
    kit->SetUp(o);
    ASSERT_EQ(o.animation.partList.parts.size(), 2u);
    // The binding puts the two parts in slots 4 and 5, so the script's 4 means parts[0] and its 5
    // means parts[1].
    GameObject& scripted = *o.animation.partList.parts[0];
    GameObject& plain = *o.animation.partList.parts[1];
    GameObject& variant = Plain();
    GameObject& source = Plain(Flags::Hierarchy | Flags::PartsRecord);
    vur::ziz::PartsRecord& group = world->PartsRecordOf({&variant});
    // Stands for the source's own use of the record, so the part's use can be counted on top of
    // it.
    group.useCount = 1;
    source.resourceSlots.partsRecord = &group;
    Engine::AI::Instance& script = Script(Karnwick::Testing::VariableSetWriter().Int(0xA1, 0));
    // Having an instance of its own is what lets this part take the record; `plain` stays without
    // one for comparison.
    scripted.aiInstance = &script;
    Animation::ChannelByteMap& table = *o.animation.playback.currentPartBinding;

    Completes(Int(4) + Token(&source) + "lib 15303", &o);
    EXPECT_EQ(scripted.resourceSlots.partsRecord, &group);
    EXPECT_TRUE(scripted.flagWord & Flags::PartsRecord);
    EXPECT_TRUE(scripted.flagWord & Flags::Behaviour) << "the part has values of its own";
    // The part shares the record and does not copy it, so the count goes from 1 to 2.
    EXPECT_EQ(group.useCount, 2);
    EXPECT_EQ(table.mapB[0], 0) << "the slot's part shows again";
    // The other slot's entry is still 1, so only the named slot was made to show.
    EXPECT_EQ(table.mapB[1], 1);

    Completes(Int(5) + Token(&source) + "lib 15303", &o);
    EXPECT_EQ(plain.resourceSlots.partsRecord, nullptr) << "a part without a script takes no record";
    EXPECT_TRUE(plain.flagWord & Flags::Behaviour);

    // Without a source the part gives its record back; an empty slot changes nothing.
    Completes(Int(4) + Int(0) + "lib 15303", &o);
    EXPECT_EQ(scripted.resourceSlots.partsRecord, nullptr);
    // The part's use is returned and the source's remains.
    EXPECT_EQ(group.useCount, 1);
    EXPECT_FALSE(scripted.flagWord & Flags::Visual) << "the current table hides slot 4";
    // Slot 9 is in neither place of the binding, so no part is found and the record gains no use.
    Completes(Int(9) + Token(&source) + "lib 15303", &o);
    EXPECT_EQ(group.useCount, 1);
    // The instance was attached by hand, so it is detached by hand before the teardown.
    scripted.aiInstance = nullptr;
}

} // namespace
