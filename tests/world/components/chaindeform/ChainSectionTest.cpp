// The chain-deformation section: read through the game-object decoder in the first game, both layouts,
// the empty form and the sections that must fail without touching the payload.
#include "support/ChainDeformationSection.h"
#include "support/ModifierChainWriter.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/decode/ObjectResourceFixture.h"

#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace Chain = Engine::World::ChainDeformation;
namespace Res = Engine::Resource;
using Engine::Math::Vec3;

// Checks how the bytes of a chain-deformation section become a Deformation payload. FourPoints
// supplies the sample section that the tests alter. The ChainSection tests wrap it in a modifier
// chain and a game object and go through the whole decoder, so the loader and the game index must
// be set before Decode runs. The ChainSectionReader tests call ReadSection directly, where the
// cursor and an untouched payload can be observed.
constexpr std::uint32_t Key = 0x129;

// The values differ from the defaults that the empty form yields (rider weight 40 against 60, wind
// 5 against 20), so a field that was not read shows up.
ChainDeformationSection FourPoints() {
    ChainDeformationSection s;
    s.points = {{0, 0, 0}, {0, 1, -0.5f}, {0, 2, -0.5f}, {0, 3, 0}};
    s.segmentLength = 1.25f;
    s.riderWeight = 40.0f;
    s.windFactor = 5.0f;
    s.gravity = {0.0f, 0.5f, -9.0f};
    s.meshBinding = {{0, 0.5f}, {2, 0.25f}, {3, 1.0f}};
    s.collisionBinding = {{1, 0.75f}};
    return s;
}

class ChainSection : public ObjectResourceTest {
protected:
    // Wraps the payload as the single section of a chain, puts the chain into an object's bytes
    // and decodes them. The bytes and the payload's position stay in the fixture, so a test can
    // still use them when decoding throws.
    vur::ziz::GameObject* Decode(const std::vector<std::uint8_t>& payload) {
        ModifierChainWriter chain(true, 0);
        chain.Section(Chain::Kind, payload);
        GaoWriter gao(true, 0);
        gao.mask = 0x2000;
        gao.modifierFlag = 1;
        gao.modifierChain = chain.Bytes();
        bytes = gao.Bytes();
        // The chain is the tail of the object's bytes, so the total size less the chain's size is
        // where it starts; PayloadOffset then steps to the first section's payload. This has to be
        // set before decoding, which may throw.
        chainAt = bytes.size() - gao.modifierChain.size() + chain.PayloadOffset(0);
        return Res::DecodeGameObject(*loader, Key, bytes);
    }

    std::vector<std::uint8_t> bytes;
    std::size_t chainAt = 0;
};

TEST_F(ChainSection, TheDecoderReadsTheChainAndItsBindingsInTheFirstGame) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    SetGame(0);
    vur::ziz::GameObject* object = Decode(ModifierSections::ChainDeform(true, FourPoints()));
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->modifiers.size(), 1u);
    auto* chain = Engine::World::Components::PayloadAs<Chain::Deformation>(*object->modifiers[0]);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->axisMode, 1u);
    EXPECT_FLOAT_EQ(chain->segmentLength, 1.25f);
    EXPECT_FLOAT_EQ(chain->riderWeight, 40.0f);
    EXPECT_FLOAT_EQ(chain->windFactor, 5.0f);
    EXPECT_FLOAT_EQ(chain->gravity.y, 0.5f);
    EXPECT_FLOAT_EQ(chain->gravity.z, -9.0f);
    ASSERT_EQ(chain->restPoints.size(), 4u);
    EXPECT_FLOAT_EQ(chain->restPoints[1].z, -0.5f);
    // Current and previous positions both begin as the rest points, so the chain starts without
    // any velocity.
    EXPECT_FLOAT_EQ(chain->positions[1].z, -0.5f);
    EXPECT_FLOAT_EQ(chain->previous[2].y, 2.0f);
    ASSERT_EQ(chain->displacement.size(), 4u);
    ASSERT_EQ(chain->forces.size(), 4u);
    EXPECT_FLOAT_EQ(chain->forces[1].z, 0.0f);
    ASSERT_EQ(chain->meshBinding.size(), 3u);
    EXPECT_EQ(chain->meshBinding[1].point, 2);
    EXPECT_FLOAT_EQ(chain->meshBinding[1].fraction, 0.25f);
    ASSERT_EQ(chain->collisionBinding.size(), 1u);
    EXPECT_FLOAT_EQ(chain->collisionBinding[0].fraction, 0.75f);
}

TEST_F(ChainSection, ACutOrOverstatedSectionFailsWithTheByteWhereReadingStopped) {
    loader = std::make_unique<Res::GameResourceLoader>(nullptr);
    SetGame(0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        ChainDeformationSection section;
    };
    ChainDeformationSection tooManyPoints = FourPoints();
    // The count claims five points while four are written, so the declared size no longer matches
    // the data.
    tooManyPoints.pointCount = 5;
    ChainDeformationSection tooManyBindings = FourPoints();
    tooManyBindings.collisionCount = 2;
    ChainDeformationSection badFraction = FourPoints();
    // A non-finite number must be refused even though the byte count is right.
    badFraction.meshBinding[2].fraction = nan;
    ChainDeformationSection badPoint = FourPoints();
    badPoint.points[3].x = std::numeric_limits<float>::infinity();
    for (const Case& c :
         {Case{"more points than bytes", tooManyPoints}, Case{"more bindings than bytes", tooManyBindings},
          Case{"a NaN fraction", badFraction}, Case{"an infinite point", badPoint}}) {
        std::string error;
        try {
            Decode(ModifierSections::ChainDeform(true, c.section));
        } catch (const std::exception& e) {
            error = e.what();
        }
        char expected[128];
        // The reported position is the payload's start in all four cases, however far the reader
        // got before it failed. The key prints as 00000129.
        std::snprintf(expected, sizeof expected,
                      "GAO %08X (mask 00002000): controller type 29 at byte %zu is truncated or unsupported",
                      Key, chainAt);
        EXPECT_EQ(error, expected) << c.name;
        // A decode that fails must not leave its half-built object registered.
        EXPECT_TRUE(Engine::World::Objects::LiveList().empty()) << c.name;
    }
}

TEST(ChainSectionReader, LayoutsAndTheEmptyFormEndAtTheirLastByte) {
    struct Case {
        const char* name;
        bool compact;
        std::optional<std::uint32_t> marker;
    };
    // Markers 1 and 7 both select the empty form, so the reader must not depend on one particular
    // value.
    for (const Case& c : {Case{"full", false, {}}, Case{"compact", true, {}}, Case{"empty", false, 1u},
                          Case{"empty, compact", true, 7u}}) {
        ChainDeformationSection s = FourPoints();
        s.emptyMarker = c.marker;
        std::vector<std::uint8_t> payload = ModifierSections::ChainDeform(!c.compact, s);
        payload.push_back(0xAB); // the next section's first byte
        Chain::Deformation chain;
        // Not the default of 60, so the empty form has to write the default rather than leave the
        // field alone.
        chain.riderWeight = 1.0f;
        const std::uint8_t* at = payload.data();
        ASSERT_TRUE(Chain::ReadSection(chain, at, payload.data() + payload.size(), c.compact)) << c.name;
        // The cursor must rest on the extra 0xAB byte: one byte too few or too many would misplace
        // the section that follows in a chain.
        EXPECT_EQ(at, payload.data() + payload.size() - 1) << c.name;
        if (c.marker) {
            EXPECT_EQ(chain.axisMode, 1u) << c.name;
            EXPECT_FLOAT_EQ(chain.segmentLength, 0.0f) << c.name;
            EXPECT_FLOAT_EQ(chain.riderWeight, 60.0f) << c.name;
            EXPECT_FLOAT_EQ(chain.windFactor, 20.0f) << c.name;
            EXPECT_FLOAT_EQ(chain.gravity.z, -25.0f) << c.name;
            EXPECT_TRUE(chain.restPoints.empty()) << c.name;
            EXPECT_TRUE(chain.meshBinding.empty()) << c.name;
        } else {
            EXPECT_EQ(chain.restPoints.size(), 4u) << c.name;
            EXPECT_EQ(chain.collisionBinding.size(), 1u) << c.name;
        }
    }
}

TEST(ChainSectionReader, AxisModeIsBitOneAndAFailedReadKeepsThePayloadAndCursor) {
    ChainDeformationSection s = FourPoints();
    s.flags = 0x1; // bit 0 only: the chain runs along X
    std::vector<std::uint8_t> payload = ModifierSections::ChainDeform(true, s);
    Chain::Deformation chain;
    const std::uint8_t* at = payload.data();
    ASSERT_TRUE(Chain::ReadSection(chain, at, payload.data() + payload.size(), false));
    EXPECT_EQ(chain.axisMode, 0u);
    EXPECT_EQ(chain.Axis(), 0);

    // The last binding cut short: nothing changes.
    payload.pop_back();
    const std::uint8_t* start = payload.data();
    at = start;
    // Differs from the section's 1.25, so a partial write by the failing read would be seen.
    chain.segmentLength = 9.0f;
    EXPECT_FALSE(Chain::ReadSection(chain, at, payload.data() + payload.size(), false));
    EXPECT_EQ(at, start);
    EXPECT_FLOAT_EQ(chain.segmentLength, 9.0f);
    // These four points come from the successful read above; the failure must not clear them
    // either.
    EXPECT_EQ(chain.restPoints.size(), 4u);
}

} // namespace
