// Object playback under test: an animated object that is its own skeleton owner, with bone objects,
// channel sets decoded from the channel-set writer and animation sets built in memory on them. The
// stepping context, the game index and the registries of track states, heap layers and blend states are
// put back as they were.
#pragma once

#include "animation/channels/ChannelSetDecoder.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "support/AnimationSetWriter.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Karnwick::Testing {

class AnimationLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedContext = Engine::Animation::Context();
        Engine::Animation::Context() = {};
        Engine::Animation::Context().stepTime = &step;
        savedGame = Engine::Core::App().gameIndex;
        registered = Engine::Animation::RegisteredTrackStateCount();
        heapLayers = Engine::Animation::HeapLayerCount();
        object.flagWord = vur::ziz::ObjectFlags::Animated;
        object.animation.playback.skeletonOwner = &object;
    }
    void TearDown() override {
        Engine::Animation::ObjectAnimationState& play = object.animation.playback;
        for (Engine::Animation::TrackState*& state : play.mainLayer.states)
            Engine::Animation::DestroyTrackState(state);
        Engine::Animation::DestroyTrackState(object.animation.trackState);
        Engine::Animation::DestroyObjectBlendState(object.animation.blendState);
        Engine::Animation::DestroyHeapLayer(play.crossFadeLayer, false);
        play.slots = nullptr;
        play.currentSet = nullptr;
        object.animation.partList.parts.clear();
        Engine::Animation::Context() = savedContext;
        Engine::Core::App().gameIndex = savedGame;
        EXPECT_EQ(Engine::Animation::RegisteredTrackStateCount(), registered);
        EXPECT_EQ(Engine::Animation::HeapLayerCount(), heapLayers);
        EXPECT_EQ(Engine::Animation::SteppingCount(), 0);
    }

    Engine::Animation::ChannelSet& Channels(const ChannelSetWriter& writer) {
        channelSets.push_back(Engine::Animation::DecodeChannelSet(writer.Bytes(), 0x0B000001, 1));
        return *channelSets.back();
    }
    // A set of entries playing the given channel sets (slot 0) at 60 frames per second.
    Engine::Animation::AnimationSet& Set(std::uint8_t loopTarget,
                                         const std::vector<Engine::Animation::ChannelSet*>& entries) {
        auto set = std::make_unique<Engine::Animation::AnimationSet>();
        set->loopTarget = loopTarget;
        for (Engine::Animation::ChannelSet* channels : entries) {
            Engine::Animation::AnimationSetEntry& entry = set->entries.emplace_back();
            entry.channelSets[0] = channels;
            entry.rate = 60.0f;
        }
        animationSets.push_back(std::move(set));
        return *animationSets.back();
    }
    // Puts the object in slotted mode playing the set from entry 0.
    void Play(Engine::Animation::AnimationSet& set) {
        slots.sets.assign(1, &set);
        Engine::Animation::ObjectAnimationState& play = object.animation.playback;
        play.slots = &slots;
        play.currentSet = &set;
        play.currentAnimation = 0;
        play.currentEntry = 0;
        play.repeatsLeft = set.entries[0].repeatCount;
        play.mainLayer.rate = 60.0f;
    }
    // Gives the object n bone objects: its part list holds the first n of the fixture's bones, made as
    // needed (bones of an earlier call stay alive, so nothing that kept one dangles).
    void Bones(std::size_t n) {
        while (bones.size() < n)
            bones.push_back(std::make_unique<vur::ziz::GameObject>());
        std::vector<vur::ziz::GameObject*>& parts = object.animation.partList.parts;
        parts.clear();
        for (std::size_t i = 0; i < n; ++i)
            parts.push_back(bones[i].get());
        object.childTransformCount = static_cast<std::uint32_t>(n);
    }
    void Game(int game) { Engine::Core::App().gameIndex = game; }
    Engine::Math::Vec3 Position() const { return object.worldTransform.matrix.Translation(); }

    float step = 0.0f;
    vur::ziz::GameObject object;
    std::vector<std::unique_ptr<vur::ziz::GameObject>> bones;
    std::vector<std::unique_ptr<Engine::Animation::ChannelSet>> channelSets;
    std::vector<std::unique_ptr<Engine::Animation::AnimationSet>> animationSets;
    Engine::Animation::AnimationSlots slots;

private:
    Engine::Animation::SteppingContext savedContext;
    int savedGame = 0;
    std::size_t registered = 0;
    std::size_t heapLayers = 0;
};

} // namespace Karnwick::Testing
