/*
 * Builds particle definitions from byte records made by a fixture writer and checks which fields
 * each record version and each game reads, converts or leaves at a default. Load sets the current
 * game and writes the record for that same game, then passes it to the graphic object builder,
 * which puts a finished definition in the shared list and returns null for a broken record. The
 * later tests call the readers for modes and references directly, and cut a record at each length
 * to check that failed loads leave no queued request pointing at freed memory.
 */
#include "fx/decode/ParticleSystems.h"

#include "core/AppState.h"
#include "fx/Particles.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/Requests.h"
#include "support/GraphicObjectState.h"
#include "support/GraphicObjectWriters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Resource = Engine::Resource;
using Engine::FX::Particles::Definition;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the value the tests expect for a parameter number: 520 is 0x208, so parameter 520 holds
// 0x10208. Since the values differ, a parameter read from the wrong place shows up as a mismatch.
constexpr std::uint32_t Stored(std::uint32_t number) {
    return number + 0x10000;
}

float FloatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

class ParticleSystemsTest : public ::testing::Test {
protected:
    // The game index must be set before the build, because the reader picks its layout by it. The
    // returned definition is owned by the list of loaded particles, so it is valid only until the
    // state is cleared; a failed build gives null.
    const Definition* Load(const ParticleFields& fields, int game) {
        Engine::Core::App().gameIndex = game;
        return static_cast<const Definition*>(
            Resource::BuildGraphicObject(ParticleResource(fields, game)));
    }

    GraphicObjectState state{1};
    Resource::GraphicObjectLists& lists = Resource::GraphicObjects();
};

TEST_F(ParticleSystemsTest, LaterGamesReadEveryParameterOfVersion32) {
    ParticleFields fields;
    // Bit 0x800 announces parameter 520, and the next line makes the writer add its value. The
    // bits of 0x48 end up in flagBytesB[0] and flagBytesB[1] and are taken out of flagsB, which
    // leaves 0x200800.
    fields.flagsB = 0x200000 | 0x800 | 0x48;
    fields.parameter520 = true;
    fields.references[2] = 0x7002;
    const Definition* system = Load(fields, 2);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->type, Resource::GraphicParticles);
    // Runs over the 49 parameters from 64 to 256, four apart.
    for (std::uint32_t number = 64; number <= 256; number += 4)
        EXPECT_EQ(system->Parameter(number), Stored(number)) << number;
    for (std::uint32_t number : {400u, 420u, 448u, 456u, 500u, 516u, 520u})
        EXPECT_EQ(system->Parameter(number), Stored(number)) << number;
    // The named field holds the same 32 bits as parameter 520, read as a float.
    EXPECT_EQ(system->minimumRateFactor, FloatOf(Stored(520)));
    EXPECT_EQ(system->Parameter(424), 0u) << "never read";
    EXPECT_EQ(system->extensions[3], 4u);
    EXPECT_EQ(system->colours[0], 0x80808080u) << "kept as stored from version 13 on";
    EXPECT_EQ(system->byteFields[2], 30) << "kept as stored from version 21 on";
    EXPECT_EQ(system->byteFields[4], 50);
    EXPECT_EQ(system->extraByte, 60);
    EXPECT_EQ(system->integerValue, 5);
    EXPECT_EQ(system->secondInteger, 1) << "the finish sets it";
    EXPECT_EQ(system->referenceValues[2], 9);
    EXPECT_EQ(system->references[2].key, 0x7002u);
    EXPECT_NE(system->references[2].handle, nullptr);
    EXPECT_EQ(system->flagBytesB[0], 1);
    EXPECT_EQ(system->flagBytesB[1], 1);
    EXPECT_EQ(system->flagsB, 0x200800u);
    ASSERT_EQ(lists.loadedParticles.size(), 1u);
    EXPECT_EQ(lists.loadedParticles[0].get(), system);
}

TEST_F(ParticleSystemsTest, TheFirstGameReadsLessOfVersion32) {
    ParticleFields fields;
    fields.flagsB = 0x200000;
    fields.references[2] = 0x7002;
    const Definition* system = Load(fields, 0);
    ASSERT_NE(system, nullptr);
    // These parameters keep their zero default for the first game, although the same version
    // filled them for the later one.
    for (std::uint32_t number :
         {64u, 68u, 196u, 208u, 180u, 96u, 100u, 128u, 132u, 184u, 500u, 504u, 508u, 512u, 516u, 520u})
        EXPECT_EQ(system->Parameter(number), 0u) << number;
    // The key 0x7002 given to the fixture does not arrive, so reference 2 is not read for this
    // game.
    EXPECT_EQ(system->references[2].key, 0u);
    EXPECT_EQ(system->extensions[0], 0u);
    EXPECT_EQ(system->parameter264Copy, Stored(264));
    EXPECT_EQ(system->flagsB & 0x800, 0u) << "the first game sets no default for parameter 520";
    EXPECT_EQ(system->Parameter(456), Stored(456));
}

TEST_F(ParticleSystemsTest, OldVersionsAndTheirAdjustments) {
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint8_t byte2;
        std::uint8_t expectedByte2;
        std::uint32_t expectedColour;
    };
    // Up to version 20, byte 2 is multiplied by four and held at 255: 10 gives 40, 1 gives 4, and
    // 70 would give 280 and so becomes 255. Version 21 keeps 70. Version 12 halves each colour
    // byte, from 0x80 to 0x40.
    const Case cases[] = {
        {"version 20, small byte", 20, 10, 40, 0x80808080},
        {"version 20, large byte", 20, 70, 255, 0x80808080},
        {"version 21", 21, 70, 70, 0x80808080},
        {"version 12 halves its colours", 12, 1, 4, 0x40404040},
    };
    for (const Case& c : cases) {
        // Each case starts from empty lists, so the definition of the previous case is freed here.
        GraphicObjectState::Clear();
        ParticleFields fields;
        fields.version = c.version;
        fields.bytes[2] = c.byte2;
        const Definition* system = Load(fields, 1);
        ASSERT_NE(system, nullptr) << c.name;
        EXPECT_EQ(system->byteFields[2], c.expectedByte2) << c.name;
        EXPECT_EQ(system->colours[0], c.expectedColour) << c.name;
    }
}

TEST_F(ParticleSystemsTest, TheWordAfterTheCapacityReplacesOlderVersions) {
    ParticleFields fields;
    fields.version = 14; // written as header version 5, then 14
    fields.references[1] = 0x9001;
    // Bits 6 and 25 are moved out into state bytes 0 and 7, while bit 0 stays in the word. With
    // bit 31 added by the version, the result is 0x80000001.
    fields.flagsA = 0x40 | 0x2000000 | 0x1;
    const Definition* system = Load(fields, 1);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->references[1].key, 0x9001u);
    EXPECT_EQ(system->Parameter(228), 0u) << "read from version 15 on";
    EXPECT_EQ(system->stateBytes[0], 1) << "bit 6";
    EXPECT_EQ(system->stateBytes[7], 1) << "bit 25";
    EXPECT_EQ(system->flagsA, 0x80000001u) << "versions 12 to 15 set bit 31; the state bits are cleared";
    EXPECT_EQ(Resource::Requests::Count(), 1u) << "the emitter object is queued";
}

TEST_F(ParticleSystemsTest, VersionsBelowNineTakeOnlyTheCapacity) {
    ParticleFields fields;
    fields.version = 8;
    // The largest accepted capacity is 500. 501 falls back to 32 instead of being cut to the
    // limit, and 500 is kept as it is.
    fields.capacity = 501;
    const Definition* system = Load(fields, 1);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->capacity, 32u) << "above 500";
    EXPECT_EQ(system->secondInteger, 1);
    // For so old a record the remaining fields are defaults: parameter 520 is announced by bit
    // 0x800 and set to 0.5, and the integer value is -1.
    EXPECT_EQ(system->flagsB, 0x800u);
    EXPECT_EQ(FloatOf(system->Parameter(520)), 0.5f);
    EXPECT_EQ(system->minimumRateFactor, 0.5f) << "the named field of parameter 520";
    EXPECT_EQ(system->integerValue, -1);

    fields.capacity = 500;
    EXPECT_EQ(Load(fields, 1)->capacity, 500u);
}

TEST_F(ParticleSystemsTest, EarlyVersionsCopyAndHalveTheirColour) {
    ParticleFields fields;
    fields.version = 10;
    fields.flagsA = 0x80;
    fields.colours[0] = 0xFFFFFFFF;
    const Definition* system = Load(fields, 1);
    ASSERT_NE(system, nullptr);
    // The one stored colour fills the whole array, halved byte by byte: 0xFF becomes 0x7F in each
    // channel. Shifting the whole word would give 0x7FFFFFFF instead.
    for (std::uint32_t colour : system->colours)
        EXPECT_EQ(colour, 0x7F7F7F7Fu);
    EXPECT_EQ(system->stateBytes[1], 1) << "bit 7";
    EXPECT_EQ(system->Parameter(224), Stored(224));

    GraphicObjectState::Clear();
    fields.version = 9;
    fields.flagsA = 0x8000;
    system = Load(fields, 1);
    ASSERT_NE(system, nullptr);
    // 0x8000 is negative as a 16-bit number, so widening fills the upper half with ones. The mask
    // then clears bits 6, 7, 16, 18, 20, 22, 23 and 25, which leaves 0xFD2A8000.
    EXPECT_EQ(system->flagsA, 0xFFFF8000u & 0xFD2AFF3F) << "a signed 16-bit flag word, widened";
}

TEST_F(ParticleSystemsTest, ModesMapOntoTheirRanges) {
    struct Case {
        std::uint8_t blend, shape, expectedBlend, expectedShape;
    };
    // Blend values 0, 1 and 6 are kept, 7 becomes 0, 8 and 10 move down by one, and 11 falls back
    // to 0. Shapes above 5 are held at 5, so 9 and 255 both give 5.
    const Case cases[] = {{0, 0, 0, 0}, {1, 4, 1, 4},    {6, 5, 6, 5}, {7, 9, 0, 5},
                          {8, 3, 7, 3}, {10, 255, 9, 5}, {11, 2, 0, 2}};
    for (const Case& c : cases) {
        const std::uint8_t bytes[] = {c.blend, c.shape};
        Resource::GraphicCursor cursor(bytes);
        Definition system;
        ASSERT_TRUE(Resource::ReadParticleModes(cursor, system));
        EXPECT_EQ(system.blendMode, c.expectedBlend) << int(c.blend);
        EXPECT_EQ(system.shapeMode, c.expectedShape) << int(c.shape);
    }
}

TEST_F(ParticleSystemsTest, ReferencesQueueOnlyWhatTheyName) {
    struct Case {
        int index;
        std::uint32_t key;
        bool handle;
        std::uint32_t queued;
    };
    // Reference 1 queues a request and gets no handle yet, reference 3 gets a handle as well as a
    // request. A key of 0 for references 1 and 2, or 0xFFFFFFFF for reference 2, queues nothing.
    const Case cases[] = {{1, 0, false, 0},
                          {1, 0x9001, false, 1},
                          {2, 0xFFFFFFFF, false, 0},
                          {2, 0, false, 0},
                          {3, 0x9003, true, 1}};
    for (const Case& c : cases) {
        GraphicObjectState::Clear();
        std::uint8_t bytes[4];
        std::memcpy(bytes, &c.key, 4);
        Resource::GraphicCursor cursor(bytes);
        Definition system;
        ASSERT_TRUE(Resource::ReadParticleReference(cursor, system, c.index));
        EXPECT_EQ(system.references[c.index].key, c.key);
        EXPECT_EQ(system.references[c.index].handle != nullptr, c.handle) << c.index << " " << c.key;
        EXPECT_EQ(Resource::Requests::Count(), c.queued) << c.index << " " << c.key;
        system.references[c.index].handle.reset();
        // The definition is a local of this loop, so a request still tied to its reference slot
        // must be gone before the next turn.
        Resource::Requests::Clear();
    }
}

TEST_F(ParticleSystemsTest, AMissingParameter520FailsTheRecord) {
    ParticleFields fields;
    // The flag announces parameter 520 but the writer adds no value, so the reader runs out of
    // bytes. The whole record is then refused and nothing is listed.
    fields.flagsB = 0x800;
    EXPECT_EQ(Load(fields, 1), nullptr);
    EXPECT_TRUE(lists.loadedParticles.empty());
}

// A record that ends after its emitter object was queued is freed with the request still queued: the
// resolution must not store into it.
TEST_F(ParticleSystemsTest, AFailedRecordTakesBackTheResultSlotsItQueued) {
    ParticleFields fields;
    fields.references[1] = 0x9001;
    fields.references[3] = 0x9003;
    const Bytes whole = ParticleResource(fields, 1);
    Resource::GameResourceLoader loader(nullptr);
    std::size_t queuedAndFailed = 0;
    // The loop stops one byte short of the full record, so each length tried is incomplete and
    // must fail to build.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        GraphicObjectState::Clear();
        Engine::Core::App().gameIndex = 1;
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(Resource::BuildGraphicObject(cut), nullptr) << length;
        if (Resource::Requests::Count() > 0)
            ++queuedAndFailed;
        Resource::Requests::Resolve(loader); // stores a null result into every slot still queued
    }
    // Proves that the loop reached the case it is for: at least one cut came after a request had
    // been queued.
    EXPECT_GT(queuedAndFailed, 0u);
}

} // namespace
