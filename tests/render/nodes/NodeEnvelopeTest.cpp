#include "render/nodes/NodeEnvelope.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vur::ziz::NodeEnvelope;

// An envelope of a mode with its times, stepped to `at` seconds in one step from 0 (mode 1 reads the
// time before its step, so it takes one more tiny step).
NodeEnvelope At(int mode, std::initializer_list<float> times, float at, bool& running) {
    NodeEnvelope e;
    NodeEnvelope::Init(e, mode);
    int i = 0;
    for (const float t : times)
        e.times[i++] = t;
    e.colour = 0x00336699;
    e.colour2 = 0xFFFFFFFF;
    e.elapsed = at;
    running = NodeEnvelope::Step(e, 0.001f);
    return e;
}

TEST(RenderNodeEnvelope, FadeAlphaRisesHoldsAndFalls) {
    const struct {
        float at;
        bool running;
        int alpha;
    } cases[] = {{0.0f, true, 0},    {0.25f, true, 127}, {0.5f, true, 255}, {1.5f, true, 255},
                 {1.75f, true, 127}, {2.0f, false, 0},   {9.0f, false, 0}};
    for (const auto& c : cases) {
        bool running = false;
        const NodeEnvelope e = At(2, {0.5f, 1.0f, 0.5f}, c.at, running);
        EXPECT_EQ(running, c.running) << c.at;
        if (running) {
            EXPECT_EQ(e.outColour >> 24, static_cast<std::uint32_t>(c.alpha)) << c.at;
            EXPECT_EQ(e.outColour & 0xFFFFFF, 0x336699u);
            EXPECT_EQ(e.changed, 1);
        }
    }
    // Before its start a fade with a tiny fade-in has an alpha that is no number (not valid) or beyond
    // every integer (0).
    EXPECT_FALSE(vur::ziz::FadeAlpha(-1.0f, 1e-38f, 1.0f, 1.0f).valid);
    EXPECT_TRUE(vur::ziz::FadeAlpha(-1.0f, 1e-30f, 1.0f, 1.0f).valid);
    EXPECT_EQ(vur::ziz::FadeAlpha(-1.0f, 1e-30f, 1.0f, 1.0f).value, 0);
    // Without a fade-out the fade ends as soon as the hold is over.
    bool running = true;
    At(2, {0.5f, 1.0f, 0.0f}, 1.5001f, running);
    EXPECT_FALSE(running);
}

TEST(RenderNodeEnvelope, IrisFractionFollowsDelayRiseHoldAndFall) {
    const struct {
        float at;
        bool running;
        float fraction;
    } cases[] = {{0.5f, true, 0.0f}, {2.0f, true, 0.5f}, {4.0f, true, 1.0f}, {8.0f, true, 0.5f}, {10.5f, false, 0}};
    for (const auto& c : cases) {
        bool running = false;
        // Mode 3 advances before it reads, so step from just before the time.
        NodeEnvelope e;
        NodeEnvelope::Init(e, 3);
        const float times[] = {1, 2, 3, 4};
        std::copy(std::begin(times), std::end(times), e.times);
        e.elapsed = c.at - 0.001f;
        running = NodeEnvelope::Step(e, 0.001f);
        EXPECT_EQ(running, c.running) << c.at;
        if (running)
            EXPECT_NEAR(e.outFraction, c.fraction, 1e-3) << c.at;
    }
}

TEST(RenderNodeEnvelope, BlendWithoutARiseJumpsToTheSecondColourAfterTheDelay) {
    bool running = false;
    NodeEnvelope e = At(1, {1.0f, 0.0f, 2.0f, 1.0f, 1.0f}, 0.5f, running);
    EXPECT_TRUE(running);
    EXPECT_EQ(e.outColour, 0x00336699u);
    e = At(1, {1.0f, 0.0f, 2.0f, 1.0f, 1.0f}, 1.0001f, running);
    EXPECT_TRUE(running);
    EXPECT_EQ(e.outColour, 0xFFFFFFFFu);
    e = At(1, {1.0f, 0.0f, 2.0f, 1.0f, 1.0f}, 4.5f, running); // the tail shows the first colour
    EXPECT_TRUE(running);
    EXPECT_EQ(e.outColour, 0x00336699u);
    At(1, {1.0f, 0.0f, 2.0f, 1.0f, 1.0f}, 5.5f, running);
    EXPECT_FALSE(running);
    At(1, {1.0f, std::numeric_limits<float>::infinity(), 2.0f, 1.0f, 1.0f}, 0.5f, running);
    EXPECT_FALSE(running);
}

TEST(RenderNodeEnvelope, SkipHoldShortensABlackFadeThatStartsCovered) {
    NodeEnvelope e;
    NodeEnvelope::Init(e, 2);
    NodeEnvelope::SetFloat(e, 25001, 2.0f);
    NodeEnvelope::SetFloat(e, 25002, 1.0f);
    EXPECT_EQ(NodeEnvelope::Get(e, 25001), 2.0f);
    e.elapsed = 0.5f;
    NodeEnvelope::SkipHold(e);
    EXPECT_EQ(e.elapsed, 0.0f);
    EXPECT_EQ(e.times[1], 0.0f);
    EXPECT_EQ(e.outColour, 0xFF000000u);
    EXPECT_EQ(e.changed, 1);

    // A coloured fade keeps its hold; a running fade publishes a new colour only on its next step.
    NodeEnvelope c;
    NodeEnvelope::Init(c, 2);
    NodeEnvelope::SetInt(c, 25100, 0x112233);
    NodeEnvelope::SetFloat(c, 25001, 2.0f);
    NodeEnvelope::SkipHold(c);
    EXPECT_EQ(c.times[1], 2.0f);
    c.elapsed = 0.5f;
    c.changed = 0;
    NodeEnvelope::SetInt(c, 25100, 0x445566);
    EXPECT_EQ(c.changed, 0);
    EXPECT_EQ(c.outColour, 0xFF112233u);
}

TEST(RenderNodeEnvelope, ParameterCodesBelongToTheirMode) {
    const struct {
        int mode;
        int code;
        bool held;
    } cases[] = {{1, 11000, true},  {1, 11005, true},  {1, 11006, false}, {1, 25000, false}, {2, 25002, true},
                 {2, 25003, false}, {3, 15003, true},  {3, 15004, false}, {4, 14000, true},  {4, 14011, true},
                 {4, 14012, false}, {0, 11000, false}};
    for (const auto& c : cases) {
        NodeEnvelope e;
        NodeEnvelope::Init(e, c.mode);
        NodeEnvelope::SetFloat(e, c.code, 0.75f);
        EXPECT_EQ(NodeEnvelope::Get(e, c.code), c.held ? 0.75f : 0.0f) << c.mode << " " << c.code;
    }
    NodeEnvelope frame;
    NodeEnvelope::Init(frame, 4);
    NodeEnvelope::SetInt(frame, 14100, 0x311);
    EXPECT_EQ(frame.rectMode, 2);
    EXPECT_EQ(frame.useExtra, 1);
    EXPECT_EQ(frame.delayed, 1);
    EXPECT_EQ(frame.countdown, 1);
}

} // namespace
