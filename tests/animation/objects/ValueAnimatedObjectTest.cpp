/*
 * Loads an object whose behaviour section names a channel set and checks that decoding leaves it
 * with a registered track state holding that set. The test writes the object, a target object and
 * the set as three entries of one archive, opens it and loads the first object by key. The channel
 * that names a target key must then point at the loaded target, and the one without a key must
 * have none.
 */
#include "animation/channels/ChannelSet.h"
#include "animation/tracks/TrackState.h"
#include "support/ChannelSetWriter.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/ObjectResourceFixture.h"

#include <gtest/gtest.h>

namespace {

using Karnwick::Testing::BigWriter;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::GaoWriter;
using Karnwick::Testing::Rec;
using ValueAnimatedObject = Karnwick::Testing::ObjectResourceTest;

constexpr std::uint32_t ObjectKey = 0x0C000001;
constexpr std::uint32_t TargetKey = 0x0C000002;
constexpr std::uint32_t ChannelsKey = 0x0B000010;

TEST_F(ValueAnimatedObject, DecodedObjectGetsItsChannelSetAndTheChannelsTheirTargets) {
    GaoWriter gao(true);
    gao.mask = 0x2000 | 0x2000000; // the behaviour section holds the channel key
    gao.channelKey = ChannelsKey;
    ChannelSetWriter channels;
    channels.Channel(0x0001, 0xFFFF, TargetKey).Key(30, 0x0080).Record(Rec().Vectors({{1, 2, 3}}));
    channels.Channel(0x0001).Key(30, 0);
    BigWriter big;
    big.Entry(ObjectKey, gao.Bytes());
    big.Entry(TargetKey, GaoWriter(true).Bytes());
    big.Entry(ChannelsKey, channels.Bytes());
    Open(big);

    auto* object = Load<vur::ziz::GameObject>(ObjectKey, Engine::Resource::LoadGameObject);
    ASSERT_NE(object, nullptr);
    Engine::Animation::TrackState* state = object->animationValues;
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(Engine::Animation::IsRegisteredTrackState(state));
    ASSERT_NE(state->set, nullptr);
    ASSERT_EQ(state->set->channels.size(), 2u);
    // The target is only looked up among what the loader already holds, so finding it shows that
    // loading the first object brought it in.
    auto* target = static_cast<vur::ziz::GameObject*>(
        loader->FindLoaded(loader->ResolveKey(TargetKey)).value_or(nullptr));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(state->set->channels[0].target, target);
    EXPECT_EQ(state->set->channels[1].target, nullptr);

    // The set stays with the loader's cache; the fixture's release takes the track state.
    state->set->referenceCount = 1;
    Engine::Animation::ReleaseChannelSet(state->set);
    // Cleared so that the later release of the track state does not follow a pointer to a set
    // already released here.
    state->set = nullptr;
}

} // namespace
