// Flag packing and private definition copies.
#include "fx/particles/DefinitionCopies.h"

#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/GraphicTrees.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
namespace References = Engine::Resource::References;

// Checks two things a particle definition needs: its flag bytes pack into one word, and an object
// can swap a shared definition for a private one. The second test shows one definition on two
// objects, counts a use for each by hand, splits the first object off, then releases the copy. The
// use counts and the owned-graphics list are shared state, so the test empties both before it
// ends.
TEST(ParticleDefinitionCopies, PackingPlacesEachFlagByteOnItsBit) {
    const std::uint8_t none[8] = {};
    EXPECT_EQ(Engine::FX::PackEffectFlags(none, 0xFFFFFFFFu), 0xFD2AFF3Fu);
    EXPECT_EQ(~Engine::FX::PackEffectFlags(none, 0xFFFFFFFFu), (1u << 6) | (1u << 7) | (1u << 16) |
                                                                   (1u << 18) | (1u << 20) | (1u << 22) |
                                                                   (1u << 23) | (1u << 25));
    // Byte order is not bit order: byte 2 lands on bit 18 and byte 6 on bit 16.
    const int bits[8] = {6, 7, 18, 22, 23, 20, 16, 25};
    for (int i = 0; i < 8; ++i) {
        std::uint8_t one[8] = {};
        // The byte is tested, not shifted: 3 << 6 would also set bit 7.
        one[i] = 3; // any non-zero byte
        EXPECT_EQ(Engine::FX::PackEffectFlags(one, 0), 1u << bits[i]) << i;
    }
}

TEST(ParticleDefinitionCopies, AnObjectGetsItsOwnCopyWithSharedReferences) {
    WorldBuilder world;
    P::Definition& shared = DefinitionBuilder{8}.Rate(4).Build();
    shared.references[3].handle = References::AcquireByKey(0x5151);
    ASSERT_NE(shared.references[3].handle, nullptr);
    vur::ziz::GameObject& a = ShowParticles(world.Object(0x5000).Enter(), shared);
    vur::ziz::GameObject& b = ShowParticles(world.Object(0x5000).Enter(), shared);
    // One use for each of the two visuals. Splitting a off takes the count from 2 to 1.
    Engine::World::AddRefGraphicTree(&shared);
    Engine::World::AddRefGraphicTree(&shared);

    P::MakeGraphicUnique(&a);
    auto* copy = static_cast<P::Definition*>(a.visual->graphicTree);
    ASSERT_NE(copy, &shared);
    EXPECT_EQ(a.visual->graphicPrivate, 1);
    EXPECT_EQ(b.visual->graphicTree, &shared);
    EXPECT_EQ(shared.useCount, 1) << "a gave its use back";
    EXPECT_EQ(copy->useCount, 1);
    EXPECT_EQ(copy->baseRate, 4.0f);
    EXPECT_EQ(copy->references[3].handle, shared.references[3].handle) << "the same handle, one more use";
    EXPECT_EQ(shared.references[3].handle.use_count(), 2);
    ASSERT_EQ(P::OwnedGraphics().size(), 1u);
    copy->baseRate = 9;
    EXPECT_EQ(shared.baseRate, 4.0f);

    // Releasing the copy's last use erases it from the list, and its references with it.
    a.visual->graphicTree = nullptr;
    // The visual lets go of the pointer first, because this release takes the count from 1 to 0
    // and erases the copy.
    Engine::World::ReleaseGraphicTree(copy);
    EXPECT_TRUE(P::OwnedGraphics().empty());
    EXPECT_EQ(shared.references[3].handle.use_count(), 1);

    // Anything but a particle visual is left alone.
    vur::ziz::GameObject& plain = world.Object(0x5000).Enter();
    P::MakeGraphicUnique(&plain);
    P::MakeGraphicUnique(nullptr);
    EXPECT_TRUE(P::OwnedGraphics().empty());
    // The shared definition still holds the last use of the handle, so it is dropped before the
    // reference table is reset.
    shared.references[3].handle.reset();
    References::ResetAll();
}

} // namespace
