// The scripts' screen texts: twenty slots, the global opacity, the map screen's caption, and the alpha and
// colour animations of the three groups and thirty effects on the clock or on movie frames.
#include "ui/ScreenText.h"

#include "input/InputFixture.h"
#include "support/DemoMenuFontScope.h"
#include "ui/fonts/MenuFont.h"
#include "ui/text/ScreenTextRun.h"

#include <gtest/gtest.h>

namespace {

namespace st = Engine::Text::ScreenText;
using Engine::Text::ScreenTextEffect;
using Engine::Text::ScreenTextGroup;
using Engine::Text::ScreenTextGroupParams;
using Engine::Text::ScreenTextTiming;

class ScreenTexts : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Slots, effects and groups are global, so each test clears them before and after. Clear
    // leaves the groups as they are, hence the second call.
    static void Reset() {
        st::Clear();
        ScreenTextGroup::ResetGroups();
    }
    // Effect n, active, animating the given slots with these params.
    static ScreenTextEffect& Effect(std::size_t n, const ScreenTextGroupParams& params,
                                    std::initializer_list<int> slots) {
        // Overwrites the whole effect so that no earlier list or start time remains. The slots
        // must already show a text, because AddSlot refuses free ones. The returned reference is
        // to the global effect that RunEffects works on.
        ScreenTextEffect& effect = Engine::Text::ScreenTextEffects()[n];
        effect = ScreenTextEffect{};
        effect.active = true;
        ScreenTextGroup::Start(effect, params);
        for (const int slot : slots)
            EXPECT_TRUE(ScreenTextGroup::AddSlot(effect, slot));
        return effect;
    }
    // Sets the clock only, which is enough for effects that do not run on movie frames.
    static ScreenTextTiming At(double seconds) {
        ScreenTextTiming timing;
        timing.clockSeconds = seconds;
        return timing;
    }
    // Takes the top byte of the colour. The slot must be a valid index: a -1 from Show would turn
    // into a huge one.
    static std::uint32_t Alpha(int slot) { return st::Slots()[static_cast<std::size_t>(slot)].colour >> 24; }
    Karnwick::Testing::GameConfigScope gameConfig;
};

TEST_F(ScreenTexts, TwentyTextsFillTheSlotsAndTheTwentyFirstChangesNothing) {
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(st::Show("A", 0.25f, 0.5f, 0xFF00FF00u, 1.0f, 1.0f, 24.0f), i);
    const auto before = st::Slots();
    // With all twenty slots in use, Show returns -1 and overwrites none of them.
    EXPECT_EQ(st::Show("B", 0.1f, 0.1f, 0xFFFFFFFFu, 1.0f, 1.0f, 18.0f), -1);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(st::Slots()[i].text, before[i].text);
    const Engine::Text::ScreenTextSlot& slot = st::Slots()[0];
    // 0.25 of a width of 640; y is (1 - 0.5) of a height of 480.
    EXPECT_EQ(slot.x, 160);
    EXPECT_EQ(slot.y, 240) << "y counts from the bottom";
    EXPECT_TRUE(slot.icons);
}

TEST_F(ScreenTexts, AddSlotListsAUsedSlotOnceAndRefusesFreeOutOfRangeAndFull) {
    ScreenTextGroup group;
    // Puts slots 0 to 11 in use, so 15 is in range but free, while 20 and -1 are out of range.
    for (int i = 0; i < 12; ++i)
        st::Show("A", 0.0f, 0.0f, 0u, 1.0f, 1.0f, 18.0f);
    EXPECT_TRUE(ScreenTextGroup::AddSlot(group, 3));
    EXPECT_TRUE(ScreenTextGroup::AddSlot(group, 3));
    EXPECT_EQ(group.count, 1u);
    EXPECT_FALSE(ScreenTextGroup::AddSlot(group, 15)) << "a free slot";
    EXPECT_FALSE(ScreenTextGroup::AddSlot(group, 20));
    EXPECT_FALSE(ScreenTextGroup::AddSlot(group, -1));
    // Slot 3 is already listed, so these ten calls add nine entries and fill the list.
    for (int i = 0; i < 10; ++i)
        ScreenTextGroup::AddSlot(group, i);
    EXPECT_EQ(group.count, 10u);
    // Slot 11 is in use and not yet listed, so only the full list can refuse it.
    EXPECT_FALSE(ScreenTextGroup::AddSlot(group, 11)) << "ten slots at most";
}

TEST_F(ScreenTexts, ARepeatingEffectFadesInOverASecondThenOutOverTheNext) {
    const int slot = st::Show("A", 0.0f, 0.0f, 0x00123456u, 1.0f, 1.0f, 18.0f);
    ScreenTextGroupParams params;
    params.duration = 1.0f;
    params.repeat = 1;
    Effect(0, params, {slot});
    // The first run at 10.0 starts the timeline, so the steps must stay in order. The alpha is cut
    // to a whole number: 0.5 x 255 = 127.5 gives 127, and 11.25 lies a quarter into the fade-out,
    // where 0.75 x 255 gives 191. At 12.0 the two-second cycle starts again.
    const std::pair<double, std::uint32_t> steps[] = {
        {10.0, 0}, {10.5, 127}, {11.0, 255}, {11.25, 191}, {12.0, 0}, {12.5, 127}};
    for (const auto& [seconds, alpha] : steps) {
        st::RunEffects(At(seconds));
        EXPECT_EQ(Alpha(slot), alpha) << seconds;
    }
    EXPECT_EQ(st::Slots()[0].colour & 0xFFFFFFu, 0x123456u) << "both colours 0xFFFFFFFF: alpha only";
}

TEST_F(ScreenTexts, AColourBlendWritesTheThreeLowBytesAndAWindowHoldsItsEnds) {
    const int slot = st::Show("A", 0.0f, 0.0f, 0xFF000000u, 1.0f, 1.0f, 18.0f);
    ScreenTextGroupParams params;
    params.duration = 2.0f;
    params.colourFrom = 0x00000000u;
    params.colourTo = 0x00FF8040u;
    params.begin = 1.0f; // the window 1 .. 2 of a 2 s fade
    params.end = 2.0f;
    Effect(4, params, {slot});
    // This first run sets the start time to 0, from which the window is counted.
    st::RunEffects(At(0.0));
    st::RunEffects(At(0.5));
    EXPECT_EQ(st::Slots()[0].colour, 0xFF000000u) << "before the window nothing is written";
    st::RunEffects(At(1.5));
    // (1.5 - 1) / 2 = 0.25 scales every byte: alpha 255 to 3F, FF to 3F, 80 to 20 and 40 to 10.
    // The slot's own alpha of FF is replaced.
    EXPECT_EQ(st::Slots()[0].colour, 0x3F3F2010u); // f = 0.25
    st::RunEffects(At(9.0));
    EXPECT_EQ(st::Slots()[0].colour, 0x7F7F4020u) << "past the window: f = (2 - 1) / 2";
}

TEST_F(ScreenTexts, MovieFrameEffectsRunWhileSuspendedAndASuspensionMovesClockTimelines) {
    const int a = st::Show("A", 0.0f, 0.0f, 0u, 1.0f, 1.0f, 18.0f);
    const int b = st::Show("B", 0.0f, 0.0f, 0u, 1.0f, 1.0f, 18.0f);
    ScreenTextGroupParams params;
    params.duration = 10.0f;
    Effect(0, params, {a});
    // The params are passed on with only the clock changed, so effect 1 has the same ten-second
    // fade but counts movie frames.
    params.clock = 1;
    Effect(1, params, {b});
    ScreenTextTiming timing = At(100.0);
    timing.nextFrame = 1;
    timing.frameCount = 300;
    timing.frameRate = 30.0f;
    timing.valid = true;
    st::RunEffects(timing); // the clock effect starts at 100
    st::SuspendEffects(101.0);
    timing.clockSeconds = 103.0;
    // (151 - 1) / 30 = 5 s, half of the fade.
    timing.nextFrame = 151; // 5 s of frames
    st::RunEffects(timing);
    EXPECT_EQ(Alpha(a), 0u) << "the clock effect waits";
    EXPECT_EQ(Alpha(b), 127u) << "the movie-frame effect runs";
    // Suspended from 101 to 104, so the start moves from 100 to 103, and at 108 the effect is 5 s
    // into its fade.
    st::ResumeEffects(104.0);
    timing.clockSeconds = 108.0;
    st::RunEffects(timing);
    EXPECT_EQ(Alpha(a), 127u) << "8 s less the 3 s suspended";
    // 150 + 1 is frame 151 again, so the fade stays at 5 s. Without the offset it would jump back
    // to its beginning.
    st::FrameOffset() = 150;
    timing.nextFrame = 1;
    st::RunEffects(timing);
    EXPECT_EQ(Alpha(b), 127u) << "a second part's frames continue the first's";
}

TEST_F(ScreenTexts, ClearFreesSlotsAndEffectsButKeepsTheGroups) {
    const int slot = st::Show("A", 0.0f, 0.0f, 0u, 1.0f, 1.0f, 18.0f);
    ScreenTextGroup& group = Engine::Text::ScreenTextGroups()[2];
    ScreenTextGroupParams params;
    params.duration = 0.5f;
    ScreenTextGroup::Start(group, params);
    ASSERT_TRUE(ScreenTextGroup::AddSlot(group, slot));
    Effect(7, params, {slot});
    // Opacity is limited to 1. The 0.25 set next makes the reset by Clear visible.
    st::SetOpacity(2.0f);
    EXPECT_EQ(st::Opacity(), 1.0f);
    st::SetOpacity(0.25f);
    st::ShiftX() = 0.5f;
    st::SuspendEffects(1.0);
    st::Clear();
    EXPECT_FALSE(st::Slots()[0].used);
    EXPECT_FALSE(Engine::Text::ScreenTextEffects()[7].active);
    EXPECT_EQ(st::Opacity(), 1.0f);
    EXPECT_EQ(st::ShiftX(), 0.0f);
    EXPECT_FALSE(st::EffectsSuspended());
    // The group still lists the slot that Clear has just freed; only ResetGroups empties the list.
    EXPECT_EQ(group.count, 1u);
    EXPECT_EQ(group.duration, 0.5f);
    ScreenTextGroup::ResetGroups();
    EXPECT_EQ(group.count, 0u);
    EXPECT_EQ(group.windowEnd, 31'536'000.0f);
}

TEST_F(ScreenTexts, GroupsRunOnTheClockAndSkipMovieFrameGroups) {
    const int slot = st::Show("A", 0.0f, 0.0f, 0u, 1.0f, 1.0f, 18.0f);
    ScreenTextGroupParams params;
    params.duration = 2.0f;
    params.begin = -1.0f; // a delay of 1 s; the timeline runs from the start
    ScreenTextGroup& group = Engine::Text::ScreenTextGroups()[2];
    ScreenTextGroup::Start(group, params);
    ScreenTextGroup::AddSlot(group, slot);
    // The first run starts the timeline at 5.0, so the delay ends at 6.0. By then 1 s of the fade
    // has passed, and the first alpha written is 127 and not 0.
    ScreenTextGroup::RunGroups(5.0);
    ScreenTextGroup::RunGroups(5.5);
    EXPECT_EQ(Alpha(slot), 0u);
    EXPECT_EQ(st::Slots()[0].colour, 0u) << "nothing written during the delay";
    ScreenTextGroup::RunGroups(6.0);
    EXPECT_EQ(Alpha(slot), 127u) << "1 s of a 2 s fade once the delay has passed";
    // RunGroups leaves a group on movie frames alone: at 100.0 the fade would be long over, yet
    // the alpha stays at 127.
    params.clock = 1;
    ScreenTextGroup::Start(group, params);
    ScreenTextGroup::RunGroups(100.0);
    EXPECT_EQ(Alpha(slot), 127u);
}

// The demo's menu font of the second game draws the slots: the slot's red byte is the lowest, and the
// opacity scales the alpha.
TEST_F(ScreenTexts, DrawHandsOverARGBWithTheOpacityAndTheMapCaptionEndsAt0914) {
    const Karnwick::Testing::DemoMenuFontScope font;
    ASSERT_TRUE(font.installed);
    Karnwick::Testing::ResetInputForTest(1);
    Engine::Input::CurrentBindings()[1] = {Engine::Input::GamepadButtonBinding{1}};
    Engine::Input::GlobalDeviceState().lastDevice = Engine::Input::GamepadDevice;
    st::Show("AB", 0.25f, 0.5f, 0xFF0000FFu, 1.0f, 1.0f, 24.0f);
    st::SetOpacity(0.5f);
    Engine::Render::UIFrame frame;
    frame.width = 640;
    frame.height = 480;
    st::Draw(frame);
    // Two characters of six vertices each.
    ASSERT_EQ(frame.vertices.size(), 12u);
    // The slot's 0xFF0000FF has red in its lowest byte, which moves to the third byte here, and
    // 0.5 x 255 gives the alpha 7F.
    EXPECT_EQ(frame.vertices[0].colour, 0x7FFF0000u);

    st::Clear();
    ScreenTextGroup::ResetGroups();
    st::ShowMapCaption("MAP \xBC");
    const auto& slots = st::Slots();
    // The caption's text is already in the slots, so the input state can go. Doing it before the
    // following ASSERTs means that their failure cannot leave the changed bindings behind.
    Karnwick::Testing::ResetInputForTest();
    ASSERT_TRUE(slots[0].used && slots[1].used);
    EXPECT_EQ(slots[0].text, "MAP \xBA") << "the fourth action's placeholder shows the second's";
    EXPECT_EQ(slots[1].text, slots[0].text);
    EXPECT_FALSE(slots[0].icons) << "the shadow";
    EXPECT_TRUE(slots[1].icons);
    // Both colours start with alpha 0, so the caption stays invisible until its group raises the
    // alpha.
    EXPECT_EQ(slots[0].colour, 0x00222222u);
    EXPECT_EQ(slots[1].colour, 0x00FFFFFFu);
    const int width = Engine::UI::ScreenTextWidth(Engine::Text::CurrentMenuFont(), slots[1].text, 18.0f);
    ASSERT_GT(width, 0);
    // The caption is aligned by its right end at 584.96, so x depends on the measured width. One
    // pixel of tolerance covers the rounding to whole pixels.
    EXPECT_NEAR(static_cast<float>(slots[1].x + width), 0.914f * 640.0f, 1.0f);
    EXPECT_EQ(slots[1].y, static_cast<std::int32_t>((1.0f - 0.906f) * 480.0f));
    const ScreenTextGroup& group = Engine::Text::ScreenTextGroups()[Engine::Text::MapCaptionGroup];
    ASSERT_EQ(group.count, 2u);
    EXPECT_EQ(group.slots[0], 0);
    EXPECT_EQ(group.slots[1], 1);
}

} // namespace
