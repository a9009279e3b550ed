// Animation stepping under test: the stepping context is put back as it was, track states a test makes
// are destroyed, and channel sets come from the channel-set writer through the decoder.
#pragma once

#include "animation/channels/ChannelSetDecoder.h"
#include "animation/channels/SteppingContext.h"
#include "animation/tracks/TrackState.h"
#include "support/ChannelSetWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Karnwick::Testing {

class AnimationSteppingTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Engine::Animation::Context();
        Engine::Animation::Context() = {};
        Engine::Animation::Context().stepTime = &step;
        registered = Engine::Animation::RegisteredTrackStateCount();
    }
    void TearDown() override {
        for (Engine::Animation::TrackState*& state : states)
            Engine::Animation::DestroyTrackState(state);
        Engine::Animation::Context() = saved;
        EXPECT_EQ(Engine::Animation::RegisteredTrackStateCount(), registered);
        EXPECT_EQ(Engine::Animation::SteppingCount(), 0);
    }

    Engine::Animation::ChannelSet& Set(const ChannelSetWriter& writer, int game = 1) {
        sets.push_back(Engine::Animation::DecodeChannelSet(writer.Bytes(), 0x1234, game));
        return *sets.back();
    }
    // A track state bound to the set, destroyed with the fixture.
    Engine::Animation::TrackState& State(Engine::Animation::ChannelSet& set) {
        states.push_back(Engine::Animation::CreateTrackStateForSet(&set));
        return *states.back();
    }
    // Makes channel i of the state current, as a stepping pass does.
    void MakeCurrent(Engine::Animation::TrackState& state, std::size_t i) {
        Engine::Animation::SteppingContext& context = Engine::Animation::Context();
        context.trackState = &state;
        context.channelSet = state.set;
        context.channel = &state.set->channels[i];
        context.channelState = &state.channelStates[i];
    }

    float step = 0.0f;
    std::vector<std::unique_ptr<Engine::Animation::ChannelSet>> sets;
    std::vector<Engine::Animation::TrackState*> states;

private:
    Engine::Animation::SteppingContext saved;
    std::size_t registered = 0;
};

} // namespace Karnwick::Testing
