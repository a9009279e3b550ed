// Animated objects played and settled through the world update, as the world step runs them: three
// objects with five bones each (one attached to its owner) play a looping animation of a root channel,
// a position channel per bone (linear and cubic keys) and a rotation channel per bone. The bones' and
// owners' transforms, the owners' child transforms and the channel states are pinned by a hash after each
// of several steps, and the unattached bones' positions are checked against the keys by hand.
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/channels/RotationPacking.h"
#include "animation/objects/AnimationPass.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationRequests.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "core/Clock.h"
#include "core/Fnv1a.h"
#include "core/ScratchPool.h"
#include "support/AnimatedOwner.h"
#include "support/ChannelSetWriter.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldSession.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

namespace {

namespace Animation = Engine::Animation;
namespace Flags = vur::ziz::ObjectFlags;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using vur::ziz::GameObject;

constexpr int PinnedObjects = 3;
constexpr int PinnedBones = 5;
constexpr int PinnedAttachedBone = 3;

// Bone b's position keys: (b, 0, 0) for 20 frames, then (b, 0.5, 0.25 b) for 40 frames; bone 2's first key
// is cubic through two control points.
ChannelSetWriter PinnedAnimation() {
    ChannelSetWriter writer;
    writer.Channel(0x0003)
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{0.0f, 0.0f, 0.0f}}))
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{1.0f, 0.0f, 0.0f}}));
    for (std::uint16_t bone = 0; bone < PinnedBones; ++bone) {
        const float b = static_cast<float>(bone);
        auto& positions = writer.Channel(0x0003, bone).Key(20, 0x0080);
        if (bone == 2)
            positions.Record(Rec().Vectors({{b, 0.0f, 0.0f}, {b, 1.0f, -0.5f}, {b, -0.25f, 2.0f}}));
        else
            positions.Record(Rec().Vectors({{b, 0.0f, 0.0f}}));
        positions.Key(40, 0x0080).Record(Rec().Vectors({{b, 0.5f, 0.25f * b}}));
        writer.Channel(0x0003, bone)
            .Key(35, 0x0080)
            .Record(Rec().RotationPacked(Animation::PackRotation(0.1f * b, 0.2f, -0.3f, 0.9f)))
            .Key(25, 0x0080)
            .Record(Rec().RotationPacked(Animation::PackRotation(-0.4f, 0.05f * b, 0.6f, 0.65f)));
    }
    return writer;
}

class AnimatedObjectPoseBits : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Core::Clock::State& clock = Engine::Core::Clock::Data();
        savedClock = {clock.thisStepSeconds, clock.gameFrameDelta};
        clock.thisStepSeconds = 1.0f / 60.0f;
        clock.gameFrameDelta = 1.0f / 60.0f;
        channels = Animation::DecodeChannelSet(PinnedAnimation().Bytes(), 0x0B000001, 1);
        set.loopTarget = 0;
        Animation::AnimationSetEntry& entry = set.entries.emplace_back();
        entry.channelSets[0] = channels.get();
        entry.rate = 60.0f;
        entry.flagByte = 1; // root motion moves the object
        for (int i = 0; i < PinnedObjects; ++i)
            Add(static_cast<float>(i) * 3.0f);
    }
    void TearDown() override {
        for (GameObject* owner : owners)
            Animation::ReleaseLayerTrackStates(owner->animation.playback.mainLayer.states, false);
        Engine::Core::Clock::Data().thisStepSeconds = savedClock[0];
        Engine::Core::Clock::Data().gameFrameDelta = savedClock[1];
    }
    void Add(float x) {
        owners.push_back(
            &Karnwick::Testing::AddAnimatedOwner(builder, x, PinnedBones, set, slots, PinnedAttachedBone));
    }
    void Step() {
        Engine::Core::StepScratch scratch;
        Animation::AnimatedObjectPass pass(scratch.Arena());
        Engine::World::UpdateWorld(builder.World(), scratch.Arena(), pass);
    }
    std::uint64_t Hash() const {
        std::uint64_t h = Engine::Fnv1a64Basis;
        const auto add = [&h](const auto& value) {
            h = Engine::Fnv1a64(std::span(reinterpret_cast<const std::uint8_t*>(&value), sizeof value), h);
        };
        const auto addTransform = [&](const Engine::World::TransformValue& t) {
            add(t.matrix.m);
            add(t.flags);
        };
        for (const GameObject* owner : owners) {
            addTransform(owner->worldTransform);
            for (const Engine::World::TransformValue& child : owner->childTransforms)
                addTransform(child);
            for (const GameObject* bone : owner->animation.partList.parts) {
                addTransform(bone->worldTransform);
                addTransform(bone->localTransform);
            }
            const Animation::TrackState* state = owner->animation.playback.mainLayer.states[0];
            for (const Animation::ChannelState& channel : state->channelStates) {
                add(channel.time);
                add(channel.keyIndex);
                add(channel.flags);
            }
        }
        return h;
    }

    Karnwick::Testing::WorldBuilder builder;
    std::unique_ptr<Animation::ChannelSet> channels;
    Animation::AnimationSet set;
    std::vector<std::unique_ptr<Animation::AnimationSlots>> slots;
    std::vector<GameObject*> owners;
    std::array<float, 2> savedClock{};
};

TEST_F(AnimatedObjectPoseBits, StepsLeaveThePinnedBits) {
    // Regression pin: these hashes were taken from the code before bone channels were stepped in a loop
    // of their own (the general path for every key), so they hold its results bit for bit. The steps
    // pinned cover the first keys, both key changes and the loops' wraps (the root's after 60 frames, the
    // rotation channels' after 60, the position channels' after 60 and 120).
    const struct {
        int step;
        std::uint64_t hash;
    } pinned[] = {{1, 0x579dff58b6e08827},  {2, 0x0047d2f46ee5003b},  {7, 0x3a8cced54a6736e9},
                  {21, 0x42d1993da84c7154}, {36, 0x41004b8a8a4c9b92}, {61, 0x46f26abd44e6b937},
                  {62, 0x455595cd2591f70f}, {95, 0x0f7dab77b18c8169}, {121, 0x5d86900ecd94cd38}};
    int done = 0;
    for (const auto& p : pinned) {
        while (done < p.step) {
            Step();
            ++done;
        }
        EXPECT_EQ(Hash(), p.hash) << "after step " << p.step << ": 0x" << std::hex << Hash();
    }
}

TEST_F(AnimatedObjectPoseBits, UnattachedBonesStandWhereTheirKeysPutThem) {
    for (int step = 0; step < 50; ++step) {
        Step();
        for (const GameObject* owner : owners) {
            const Animation::TrackState* state = owner->animation.playback.mainLayer.states[0];
            for (int bone = 0; bone < PinnedBones; ++bone) {
                if (bone == PinnedAttachedBone || bone == 2)
                    continue;
                // Channel 1 + 2 b holds bone b's positions: from (b, 0, 0) over 20 frames to (b, 0.5, 0.25
                // b), and back over 40 frames, as the channel loops.
                const Animation::ChannelState& at =
                    state->channelStates[1 + 2 * static_cast<std::size_t>(bone)];
                const float b = static_cast<float>(bone);
                const float u =
                    static_cast<float>(at.time) / (at.keyIndex == 0 ? 20.0f / 60.0f : 40.0f / 60.0f);
                const float from[3] = {b, 0.0f, 0.0f};
                const float to[3] = {b, 0.5f, 0.25f * b};
                const float* p0 = at.keyIndex == 0 ? from : to;
                const float* p1 = at.keyIndex == 0 ? to : from;
                const auto& m =
                    owner->animation.partList.parts[static_cast<std::size_t>(bone)]->worldTransform.matrix;
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(m.m[3][i], p0[i] + (p1[i] - p0[i]) * std::min(u, 1.0f), 1e-5f)
                        << "step " << step << ", bone " << bone << ", axis " << i;
            }
        }
    }
}

} // namespace
