/*
 * Covers the start and end of a render node's life: which types Create makes for which owners,
 * what a new node holds, how sprays and ray bursts consume the shared random generator, and what
 * destroying a screen effect node changes in the global effect state. The random tests read the
 * generator's state before the call and replay the same number of draws by hand, so an extra or
 * missing draw shows up as a different final state. A NodeKit is set up first in each test and
 * supplies the owners.
 */
#include "core/Random.h"
#include "fx/screen/ScreenState.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Karnwick::Testing::NodeKit;
using Node = vur::ziz::RenderManagerNode;
namespace Effects = Engine::FX::ScreenEffects;

TEST(RenderNodeCreation, EveryTypeMadeWithOrWithoutAnOwnerAsItsRowSays) {
    NodeKit kit;
    vur::ziz::GameObject& bare = kit.Owner(NodeKit::Visual::None);
    vur::ziz::GameObject& imaged = kit.Owner(NodeKit::Visual::Image);
    vur::ziz::GameObject& text = kit.Owner(NodeKit::Visual::Text);
    // Flags by type for no owner, an owner without a visual, one with an image and one with a text
    // visual; -1: nothing is made.
    const struct {
        // Types 0, 3, 16, 27 and 255 make nothing. Types 20 and 21 need an owner, type 17 an owner
        // with a visual, and type 19 one whose visual is text; the other types come out the same
        // for all four owners.
        int type;
        int flags[4];
        int envelopeMode;
    } cases[] = {
        {0, {-1, -1, -1, -1}, 0}, {1, {0, 0, 0, 0}, 0},     {2, {0, 0, 0, 0}, 0},         {3, {-1, -1, -1, -1}, 0},
        {4, {0, 0, 0, 0}, 0},     {5, {0, 0, 0, 0}, 0},     {6, {8, 8, 8, 8}, 0},         {7, {8, 8, 8, 8}, 0},
        {8, {8, 8, 8, 8}, 0},     {9, {8, 8, 8, 8}, 0},     {10, {8, 8, 8, 8}, 0},        {11, {8, 8, 8, 8}, 1},
        {12, {0, 0, 0, 0}, 0},    {13, {8, 8, 8, 8}, 0},    {14, {8, 8, 8, 8}, 4},        {15, {8, 8, 8, 8}, 3},
        {16, {-1, -1, -1, -1}, 0}, {17, {-1, -1, 1, 1}, 0}, {18, {1, 1, 1, 1}, 0},        {19, {-1, -1, -1, 9}, 0},
        {20, {-1, 13, 13, 13}, 0}, {21, {-1, 13, 13, 13}, 0}, {22, {8, 8, 8, 8}, 0},      {23, {0, 0, 0, 0}, 0},
        {24, {0, 0, 0, 0}, 0},    {25, {9, 9, 9, 9}, 2},    {26, {9, 9, 9, 9}, 0},        {27, {-1, -1, -1, -1}, 0},
        {255, {-1, -1, -1, -1}, 0},
    };
    // The order has to match the four columns of flags above, as the same index reads both.
    vur::ziz::GameObject* const owners[] = {nullptr, &bare, &imaged, &text};
    for (const auto& c : cases)
        for (int o = 0; o < 4; ++o) {
            const auto node = Node::Create(static_cast<std::uint8_t>(c.type), 7, owners[o]);
            // An ASSERT, because the lines below read through the node. A null that the table
            // expects passes here and is skipped next.
            ASSERT_EQ(node != nullptr, c.flags[o] >= 0) << "type " << c.type << " owner " << o;
            if (!node)
                continue;
            EXPECT_EQ(node->flags, c.flags[o]) << "type " << c.type;
            EXPECT_EQ(node->id, 7);
            EXPECT_EQ(node->owner, owners[o]);
            // Just under the largest finite float, so a new node has no practical time limit.
            EXPECT_EQ(node->lifetime, 3.4028220e38f);
            EXPECT_EQ(node->visual, nullptr);
            EXPECT_EQ(node->envelope.mode, c.envelopeMode) << "type " << c.type;
            EXPECT_EQ(node->sequence.kind, c.type == 26 ? 1 : 0);
        }
    EXPECT_EQ(Node::Create(17, 1, &imaged)->objectCopy.target, &imaged);
    EXPECT_EQ(Node::Create(19, 1, &text)->screenQuads.textObject, &text);
    EXPECT_EQ(Node::Create(23, 1, &bare)->objectSprite.object, &bare);
    const auto rays = Node::Create(18, 1, nullptr);
    for (const float sector : rays->rayBurst.sectors)
        EXPECT_EQ(sector, 0.0f); // the default facing test leaves every sector dark
}

// The owner is placed but not turned, so its second axis is (0, 1, 0) and the quad's axis comes
// out as (0, -1, 0).
TEST(RenderNodeCreation, AnAxisQuadStandsOnItsOwnersPlaceAndNegatedSecondAxis) {
    NodeKit kit;
    vur::ziz::GameObject& owner = kit.Builder().Object().At(1, 2, 3).Get();
    const auto node = Node::Create(21, 1, &owner);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->axialBillboard.position.x, 1.0f);
    EXPECT_EQ(node->axialBillboard.position.y, 2.0f);
    EXPECT_EQ(node->axialBillboard.position.z, 3.0f);
    EXPECT_EQ(node->axialBillboard.axis.x, 0.0f);
    EXPECT_EQ(node->axialBillboard.axis.y, -1.0f);
    EXPECT_EQ(node->axialBillboard.axis.z, 0.0f);
}

TEST(RenderNodeCreation, EverySprayRefillsTheSharedNoiseTableFromTheLastDraws) {
    NodeKit kit;
    // Fills the table once with other draws, so the comparison below can only hold if the second
    // spray writes it again.
    const auto first = Node::Create(13, 1, nullptr);
    std::uint32_t state = Engine::Core::RandomState();
    const auto second = Node::Create(13, 2, nullptr);
    // The table is filled from the top down: the first draw lands in entry 255 and the last in
    // entry 0. Each entry takes 15 bits of the state divided by 32767, so it lies between 0 and 1
    // with both ends possible.
    for (int i = 255; i >= 0; --i) {
        state = Engine::Core::AdvanceRandom(state);
        EXPECT_EQ(Node::SprayNoise()[i], static_cast<float>(((state >> 16) & 0x7FFF) / 32767.0)) << i;
    }
    // Exactly 256 draws were made; creating a spray takes nothing else from the generator.
    EXPECT_EQ(Engine::Core::RandomState(), state);
}

TEST(RenderNodeCreation, RaysAreMadeInEvenCountsWithThreeDrawsEach) {
    NodeKit kit;
    // Counts are cut to 128 and then lose their lowest bit. That takes 7 to 6 and 1 to 0, and also
    // -3 to -4, since clearing the bit rounds downwards.
    const struct {
        int asked;
        int made;
    } cases[] = {{7, 6}, {32, 32}, {200, 128}, {1, 0}, {-3, -4}};
    for (const auto& c : cases) {
        vur::ziz::Type18Params rays;
        rays.rayCount = c.asked;
        const std::uint32_t before = Engine::Core::RandomState();
        Node::RandomizeRays(rays);
        EXPECT_EQ(rays.rayCount, c.made);
        std::uint32_t expected = before;
        // A negative count makes no rays and so no draws, hence the max with 0.
        for (int i = 0; i < 3 * std::max(c.made, 0); ++i)
            expected = Engine::Core::AdvanceRandom(expected);
        EXPECT_EQ(Engine::Core::RandomState(), expected) << c.asked;
        for (int i = 0; i < vur::ziz::Type18Params::MaxRays; ++i) {
            const auto& ray = rays.rays[i];
            // Entries beyond the count have length 0. For the counts 0 and -4 that is the whole
            // array.
            if (i >= c.made) {
                EXPECT_EQ(ray.length, 0.0f) << i;
                continue;
            }
            // Rays with an odd index take their length from the second range, which is why the
            // count has to be even for the two kinds to pair up.
            const bool second = i % 2 == 1;
            EXPECT_GE(ray.length, second ? rays.lengthMin2 : rays.lengthMin);
            EXPECT_LE(ray.length, second ? rays.lengthMax2 : rays.lengthMax);
            EXPECT_EQ(ray.nextOctant, (ray.octant + 1) & 7);
            EXPECT_GE(ray.fraction, 0.0f);
            EXPECT_LT(ray.fraction, 1.0f);
        }
    }
    // Mode 0 returns the first argument unchanged. The mode 2 results fit first - (third -
    // second): 1.0 - (0.6 - 0.2) = 0.6 and 1.0 - (0.5 - 0.2) = 0.7.
    EXPECT_DOUBLE_EQ(Node::AlignOffset(1.0, 0.2, 0.6, 1), 0.6);
    EXPECT_DOUBLE_EQ(Node::AlignOffset(1.0, 0.2, 0.6, 2), 0.6);
    EXPECT_DOUBLE_EQ(Node::AlignOffset(1.0, 0.2, 0.5, 2), 0.7);
    EXPECT_DOUBLE_EQ(Node::AlignOffset(1.0, 0.2, 0.6, 0), 1.0);
}

TEST(RenderNodeCreation, DestroyingAScreenEffectNodePutsBackWhatItsModeChanged) {
    const struct {
        int mode;
        bool effectsOn;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {1, false}, {2, false}, {3, false}};
    for (const auto& c : cases) {
        NodeKit kit(1);
        Effects::State& s = Effects::CurrentState();
        Effects::ActiveFlag() = c.effectsOn ? 1 : 0;
        // The switches start on and the claims are held, so anything the destruction turns off or
        // releases can be seen.
        for (const std::uint32_t effect : {1u, 5u, 17u, 24u, 29u})
            s.switches[effect] = 1;
        for (const std::uint32_t effect : {17u, 21u, 24u})
            Effects::Claim(effect);
        s.diffusion = {};
        s.overlay[0] = 0.5f;
        auto node = Node::Create(26, 1, nullptr);
        // Create gives type 26 the kind 1, so the mode under test is written afterwards; the
        // destruction goes by the value it finds then.
        node->sequence.kind = c.mode;
        node->sequence.savedOverlaySwitch = 0;
        node->sequence.savedOverlay[0] = 51.0f;
        node.reset();
        // Only mode 1 touches the diffusion, the claim on 21 and switches 17 and 24; only modes 2
        // and 3 touch switch 29. Modes 0 and 4 change nothing here, nor does any tested mode while
        // effects are off.
        const bool pinch = c.effectsOn && c.mode == 1;
        const bool tint = c.effectsOn && (c.mode == 2 || c.mode == 3);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " effects " << c.effectsOn);
        EXPECT_EQ(s.switches[17], pinch ? 0 : 1);
        EXPECT_EQ(s.switches[24], pinch ? 0 : 1);
        EXPECT_EQ(Effects::IsClaimed(21), !pinch);
        EXPECT_EQ(s.diffusion.secondStep, pinch ? 128 : 0);
        EXPECT_EQ(s.diffusion.strength, pinch ? 0.032894738f : 0.0f);
        EXPECT_EQ(s.switches[1], c.effectsOn && c.mode == 2 ? 0 : 1);
        EXPECT_EQ(s.switches[5], c.effectsOn && c.mode == 3 ? 0 : 1);
        EXPECT_EQ(s.switches[29], tint ? 0 : 1);
        // The saved overlay is on a scale of 0 to 255 and the live one on 0 to 1: 51 / 255 = 0.2.
        EXPECT_FLOAT_EQ(s.overlay[0], c.effectsOn && c.mode == 3 ? 0.2f : 0.5f);
    }
}

} // namespace
