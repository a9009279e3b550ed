// A first-game object carrying a kind-11 effect shape loads through the game-object decoder; a section cut
// short fails the object with the framework's message.
#include "support/EffectShapeKit.h"
#include "support/ModifierChainWriter.h"
#include "support/ParticleKit.h"
#include "world/components/framework/Modifier.h"
#include "world/decode/ObjectResourceFixture.h"

#include <cstdio>

namespace {

using namespace Karnwick::Testing;
namespace Res = Engine::Resource;
namespace Shape = Engine::FX::EffectShape;

constexpr std::uint32_t ShapeObjectKey = 0x12B;

class EffectShapeLoad : public ObjectResourceTest {
protected:
    // Wraps the payload as the only section of a modifier chain and decodes an object that ends
    // with that chain. The chain therefore starts at the object's size less the chain's size, and
    // adding the payload's offset gives the byte position that the error message reports. The
    // loader must be set before the call.
    vur::ziz::GameObject* Decode(const std::vector<std::uint8_t>& payload) {
        ModifierChainWriter chain(true, 0);
        chain.Section(11, payload);
        GaoWriter gao(true, 0);
        gao.mask = 0x2000;
        gao.modifierFlag = 1;
        gao.modifierChain = chain.Bytes();
        bytes = gao.Bytes();
        chainAt = bytes.size() - gao.modifierChain.size() + chain.PayloadOffset(0);
        return Res::DecodeGameObject(*loader, ShapeObjectKey, bytes);
    }

    NoiseTableScope noise_;
    // Creating the shape's payload draws from the random state and refills the shared noise table,
    // so each test runs with both scoped and a fixed seed.
    RandomStateScope seed_{99};
    std::vector<std::uint8_t> bytes;
    std::size_t chainAt = 0;
};

TEST_F(EffectShapeLoad, TheObjectLoadsWithItsShapeOrFailsOnACutSection) {
    // The game index has to be 0 before decoding, since kind 11 gets a payload only in the first
    // game.
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    SetGame(0);
    Shape::Parameters p;
    p.billboardSize = 0.5f;
    p.maxLevel = 4;
    p.pathMode = 1;
    p.pathNetworkKey = 0x77;
    vur::ziz::GameObject* object = Decode(ModifierSections::EffectShape(p, 9, 0, 3));
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->modifiers.size(), 1u);
    const auto* shape = Engine::World::Components::PayloadAs<Shape::Parameters>(*object->modifiers[0]);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->billboardSize, 0.5f);
    EXPECT_EQ(shape->maxLevel, 4);
    EXPECT_EQ(shape->pathMode, 1);
    EXPECT_EQ(shape->pathNetworkKey, 0x77u);

    // A version-9 body under version 10: the section runs past the object's last byte.
    std::vector<std::uint8_t> cut = ModifierSections::EffectShape(p, 9);
    // Byte 4 holds the section's version. A version-10 body is 12 bytes longer than a version-9
    // one (188 against 176), so the reader runs out of bytes.
    cut[4] = 10;
    std::string error;
    try {
        Decode(cut);
    } catch (const std::exception& e) {
        // If nothing is thrown the text stays empty and the comparison below fails.
        error = e.what();
    }
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "GAO %08X (mask 00002000): controller type 11 at byte %zu is truncated or unsupported",
                  ShapeObjectKey, chainAt);
    EXPECT_EQ(error, expected);
}

} // namespace
