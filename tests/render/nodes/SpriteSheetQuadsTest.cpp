/*
 * Checks how particle records become textured quads and then indexed triangles, from UV choice,
 * axes and colours to batch limits and a picture to look at. A test writes records straight into
 * the global particle pool and describes them with an effect and a list of systems.
 * BuildSpriteSheetQuads then fills the fixture's buffer with quads, batch ends and the UV table,
 * and ExpandSpriteSheetQuads turns one batch of that buffer into mesh arrays. Each build replaces
 * the buffer's contents, so results needed after the next build are copied first.
 */
#include "render/nodes/SpriteSheetQuads.h"

#include "fx/particles/Particle.h"
#include "fx/particles/ParticlePool.h"
#include "support/ParticleKit.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace Engine::FX;
namespace P = Engine::FX::Particles;

constexpr float SheetCamera[2][3] = {{1, 0, 0}, {0, 1, 0}};

P::Particle& Record(std::size_t slot) {
    return P::ParticlePool::Particles().records[slot];
}

// A live particle of size 2 x 1 at x = slot, at rest, unrotated, in its life phase.
P::Particle& PlaceParticle(std::size_t slot) {
    P::Particle& p = Record(slot);
    p = P::SpawnDefaults();
    p.position = {static_cast<float>(slot), 0.0f, 0.0f};
    p.drawSize = 2.0f;
    p.radius = 1.0f;
    return p;
}

std::array<float, 8> Uvs(const ParticleQuad& q) {
    return {q.uvs[0][0], q.uvs[0][1], q.uvs[1][0], q.uvs[1][1], q.uvs[2][0], q.uvs[2][1], q.uvs[3][0], q.uvs[3][1]};
}

// Unpacks the four corner indices from two 32-bit words, low half first: 0x00150014 in the first
// word gives corners 20 and 21.
std::array<std::uint16_t, 4> UvIndices(const ParticleQuad& q) {
    return {static_cast<std::uint16_t>(q.firstUvIndices), static_cast<std::uint16_t>(q.firstUvIndices >> 16),
            static_cast<std::uint16_t>(q.lastUvIndices), static_cast<std::uint16_t>(q.lastUvIndices >> 16)};
}

class SpriteSheetQuadsTest : public testing::Test {
protected:
    Karnwick::Testing::ParticleRecordsScope records;
    ParticleQuadBuffer buffer;

    // Builds from a single system that should give exactly one quad. The returned reference points
    // into the shared buffer, so it holds only until the next build; a caller that compares across
    // builds must take a copy.
    const ParticleQuad& BuildOne(const SpriteSheetEffect& effect, const SpriteSheetSystem& system) {
        BuildSpriteSheetQuads(effect, std::span(&system, 1), SheetCamera, 0x00102030, 0x00FF0000, true, buffer);
        EXPECT_EQ(buffer.quads.size(), 1u);
        return buffer.quads.front();
    }
};

TEST_F(SpriteSheetQuadsTest, SheetFramesAndUvModesPickTheirTableEntries) {
    std::vector<float> table;
    BuildSpriteSheetUvTable(4, 2, table);
    ASSERT_EQ(table.size(), 64u);
    // Each frame takes eight floats, u and v for four corners, so the 4 x 2 sheet has 64 and frame
    // 5 begins at 40. Frame 5 is column 1 of row 1: u runs from 0.25 to 0.5 and v from 0.5 down to
    // 0, because row 0 lies at the high end of v.
    EXPECT_EQ(std::vector<float>(table.begin() + 40, table.begin() + 48),
              (std::vector<float>{0.25f, 0.5f, 0.25f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f})); // frame 5
    BuildSpriteSheetUvTable(1, 1, table);
    EXPECT_EQ(table, (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
    // A column count of zero falls back to a single frame, hence eight floats and not an empty
    // table.
    BuildSpriteSheetUvTable(0, 9, table);
    EXPECT_EQ(table.size(), 8u);

    PlaceParticle(0);
    SpriteSheetEffect effect;
    effect.columns = 4;
    effect.rows = 2;
    const SpriteSheetSystem system{true, 1, 0};
    struct Case {
        std::uint8_t frame, mode;
        bool rotate;
        std::array<std::uint16_t, 4> indices;
    };
    // A frame's corners start at four times its wrapped number: 13 becomes 5 and starts at 20, 255
    // becomes 7 and starts at 28. Rotation shifts the corners by one place, giving 23, 20, 21, 22,
    // but leaves mode 2 alone. Mode 7 gives the same order as mode 0.
    const Case cases[] = {
        {13, 0, false, {20, 21, 22, 23}}, // 13 mod 8: frame 5
        {13, 0, true, {23, 20, 21, 22}},
        {13, 1, false, {3, 2, 1, 0}}, // the three turned modes show the first frame
        {13, 2, false, {1, 0, 3, 2}},
        {6, 2, true, {1, 0, 3, 2}},
        {13, 3, false, {2, 3, 0, 1}},
        {255, 7, false, {28, 29, 30, 31}},
    };
    for (const Case& c : cases) {
        Record(0).spriteFrame = c.frame;
        Record(0).variant = c.mode;
        effect.flags.extended = c.rotate ? 1u << SpriteFlags::RotateUvs : 0u;
        const ParticleQuad& q = BuildOne(effect, system);
        EXPECT_EQ(UvIndices(q), c.indices) << int(c.frame) << " " << int(c.mode);
        const std::array<float, 8> uvs = Uvs(q);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(uvs[2 * k], buffer.uvTable[2 * c.indices[k]]);
            EXPECT_EQ(uvs[2 * k + 1], buffer.uvTable[2 * c.indices[k] + 1]);
        }
    }
}

TEST_F(SpriteSheetQuadsTest, AxesFollowOrientationFadeStretchAndAlignment) {
    P::Particle& p = PlaceParticle(0);
    // The system's axes differ from the camera's, so the expected values show which basis was
    // used: the first axis (0, 0, 1) times the draw size 2 gives (0, 0, 2), where the camera's x
    // axis would give (2, 0, 0).
    const SpriteSheetSystem system{true, 1, 0, {{0, 0, 1}, {0, 1, 0}}};
    SpriteSheetEffect effect;
    effect.stretchX = 0.5f;
    effect.stretchY = 0.25f;
    effect.fadeFactor = 3.0f;
    struct Case {
        const char* name;
        std::uint32_t extended, primary;
        std::uint8_t phase, held;
        Engine::Math::Vec3 velocity;
        std::uint32_t rotation;
        std::array<float, 6> axes; // axisA, axisB
    };
    // Rotation sits in the top ten bits with 1024 steps to a turn, so 256 steps are a quarter.
    constexpr std::uint32_t Quarter = 256u << 22;
    // With R = (0, 0, 2) and U = (0, 1, 0), a turned quad has right = cos R + sin U and up = cos U
    // - sin R, so a quarter turn gives U and -R. Velocity (3, 4, 0) has direction (0.6, 0.8), and
    // its row corresponds to cos = -0.8 and sin = 0.6. In the stretch row 2 * 0.5 and 4 * 0.25 are
    // both 1, so each size doubles; if the sign of -4 counted, the height would vanish.
    const Case cases[] = {
        {"plain", 0, 0, 1, 0, {}, 0, {0, 0, 2, 0, 1, 0}},
        {"quarter turn", 0, 0, 1, 0, {}, Quarter, {0, 1, 0, 0, 0, -2}},
        {"align at rest keeps the axes", 1u << SpriteFlags::Align, 0, 1, 0, {}, Quarter, {0, 0, 2, 0, 1, 0}},
        {"align to velocity", 1u << SpriteFlags::Align, 0, 1, 0, {3, 4, 0}, 0,
         {0, 0.6f, -1.6f, 0, -0.8f, -1.2f}},
        {"stretch", 1u << SpriteFlags::Stretch, 0, 1, 0, {2, -4, 0}, 0, {0, 0, 4, 0, 2, 0}},
        {"fade-in shrinks", 0, 1u << 9, 0, 0, {}, 0, {0, 0, 1.5f, 0, 0.75f, 0}},
        {"fade-out shrinks", 0, 1u << 4, 2, 0, {}, 0, {0, 0, 0.5f, 0, 0.25f, 0}},
        {"fade-out grows", 0, 1u << 5, 2, 0, {}, 0, {0, 0, 6.5f, 0, 3.25f, 0}},
        {"held particles use their own orientation", 1u << SpriteFlags::Stretch, 1u << 9, 0, 1, {9, 9, 9},
         Quarter, {0, 2, 0, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        p.phase = c.phase;
        // The size fades work on time left times rate. Fade-in scales by 1 - 0.25, so 2 becomes
        // 1.5. The shrinking fade-out scales by 0.25, giving 0.5, and the growing one by 1 + 3 *
        // (1 - 0.25) = 3.25, giving 6.5.
        p.phaseTimeLeft = 0.25f; // life product 0.25
        p.phaseRate = 1.0f;
        p.held = c.held;
        p.velocity = c.velocity;
        p.rotation = c.rotation;
        // A quaternion in x, y, z, w order, which shows only in the held case: (2, 0, 0) turns to
        // (0, 2, 0) and (0, 1, 0) to (-1, 0, 0). Velocity, rotation and the fade-in flag leave no
        // trace there.
        p.orientation[0] = 0.0f;
        p.orientation[1] = 0.0f;
        p.orientation[2] = std::sqrt(0.5f); // a quarter turn about z
        p.orientation[3] = std::sqrt(0.5f);
        effect.flags.extended = c.extended;
        effect.flags.primary = c.primary;
        const ParticleQuad& q = BuildOne(effect, system);
        const float got[6] = {q.right[0], q.right[1], q.right[2], q.up[0], q.up[1], q.up[2]};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(got[k], c.axes[k], 1e-5f) << c.name << " " << k;
    }
}

TEST_F(SpriteSheetQuadsTest, ColoursMixAddAndTheFirstGameIgnoresEveryEffectFlag) {
    P::Particle& p = PlaceParticle(0);
    p.velocity = {5, 5, 0};
    p.rotation = 100u << 22;
    p.variant = 0;
    p.spriteFrame = 3;
    SpriteSheetEffect effect;
    effect.columns = effect.rows = 2;
    effect.colours[1] = effect.colours[2] = 0x80F0F0F0;
    effect.stretchX = effect.stretchY = 1.0f;
    const SpriteSheetSystem system{true, 1, 0};
    const ParticleQuad plain = BuildOne(effect, system);
    EXPECT_EQ(plain.color, 0x80F0F0F0u);

    struct Case {
        std::uint32_t extended;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {1u << SpriteFlags::MixColour, 0x80F37474},          // halfway to 0x00FF0000 in 1/128 steps, alpha kept
        {1u << SpriteFlags::AddColour, 0x81FFFFFF},          // saturating add of 0x102030 on halved bytes
        {1u << SpriteFlags::MixColour | 1u << SpriteFlags::AddColour, 0x81FF94A4}, // mixed, then added
    };
    for (const Case& c : cases) {
        effect.flags.extended = c.extended;
        EXPECT_EQ(BuildOne(effect, system).color, c.colour) << std::hex << c.extended;
    }
    struct AddCase {
        std::uint32_t colour, add, sum;
    };
    // Bytes are halved, added and doubled, so odd bits drop out: 0x40 + 0x03 becomes 0x20 + 0x01
    // doubled, 0x42. A half-sum of 0x80 or more saturates its byte to 0xFF and carries into the
    // lowest bit of the byte above. That carry keeps the alpha at 0xFF in the second row, while in
    // the third nothing carries and 0x7F falls to 0x7E.
    const AddCase adds[] = {{0x10203040, 0x00010203, 0x10203242},
                            {0xFF808080, 0x00808080, 0xFFFFFFFF},
                            {0x7F000000, 0x00FFFFFF, 0x7EFEFEFE}};
    for (const AddCase& a : adds)
        EXPECT_EQ(AddColourSaturated(a.colour, a.add), a.sum) << std::hex << a.colour;

    // The first game reads no effect flag: the same quad as with none set.
    effect.flags.extended = ~0u;
    effect.flags.firstGame = true;
    const ParticleQuad first = BuildOne(effect, system);
    EXPECT_EQ(std::memcmp(&first, &plain, sizeof(ParticleQuad)), 0);
}

// A large system's colours come from a table worked out once; they must equal the colours that small
// systems work out particle by particle, at the blend's step edges, its 0.02 and 0.98 limits, NaN life,
// frozen fade-outs and every phase.
TEST_F(SpriteSheetQuadsTest, LargeSystemsColourExactlyLikeSmallOnes) {
    std::vector<float> lives = {0.0f, 1.0f,          0.02f,    0.98f,   -0.5f,
                                1.5f, std::nanf(""), INFINITY, 0.0210f, 0.9795f};
    for (float edge : {0.02f, 0.98f})
        lives.insert(lives.end(), {std::nextafter(edge, 0.0f), std::nextafter(edge, 1.0f)});
    for (int k = 1; k < 512; k += 2) { // the halfway points between two 1/256 steps, and their neighbours
        const float tie = static_cast<float>(k) / 512.0f;
        lives.insert(lives.end(), {tie, std::nextafter(tie, 0.0f), std::nextafter(tie, 1.0f)});
    }
    constexpr std::size_t Count = 2 * SpriteColourTableQuads;
    for (std::size_t i = 0; i < Count; ++i) {
        P::Particle& p = PlaceParticle(i);
        p.phase = static_cast<std::uint8_t>(i % 4);
        p.phaseTimeLeft = lives[i / 4 % lives.size()];
        p.phaseRate = i % 8 < 4 ? 1.0f : 0.75f;
        p.colorFrozen = i % 3 == 0;
        p.frozenColor = 0x11223344u * static_cast<std::uint32_t>(i);
    }
    const std::uint32_t ownA[4] = {0xFF0000FF, 0x8000FF00, 0x40FF0000, 0x00FFFFFF};
    const std::uint32_t ownB[4] = {0x10203040, 0xF0E0D0C0, 0x00000000, 0xFFFFFFFF};
    struct Case {
        const char* name;
        std::uint32_t primary, extended;
        bool ownColours;
    };
    const Case cases[] = {
        {"plain", 0, 0, false},
        {"fades scale every channel", 1u << 8 | 1u << 3 | 1u << 1, 0, false},
        {"fade-out from the first colour", 1u << 3, 1u << 7 | 1u << 8, false},
        {"mixed and added", 0, 1u << SpriteFlags::MixColour | 1u << SpriteFlags::AddColour, false},
        {"own colours, two sets", 1u << 8, 1u << 21, true},
    };
    SpriteSheetEffect effect;
    effect.colours[0] = 0x00000000;
    effect.colours[1] = 0xFFFFFFFF;
    effect.colours[2] = 0x80FF8000;
    effect.colours[3] = 0x20FF00FF;
    for (const Case& c : cases) {
        effect.flags.primary = c.primary;
        effect.flags.extended = c.extended;
        // Two large systems (a table each), then the same particles as small systems of one block.
        constexpr auto Half = static_cast<std::uint16_t>(Count / 2);
        constexpr auto HalfBlocks = static_cast<std::uint16_t>(Half / P::BlockSize);
        // Both lists walk the pool in the same block order, so quad i is the same particle in each
        // build and can be compared by index. This needs Half to be a whole number of blocks,
        // since the second system starts at block HalfBlocks.
        const std::vector<SpriteSheetSystem> large = {
            {true, Half, 0, {}, c.ownColours ? ownA : nullptr},
            {true, Half, HalfBlocks, {}, c.ownColours ? ownB : nullptr}};
        std::vector<SpriteSheetSystem> small;
        for (std::uint16_t b = 0; b < 2 * HalfBlocks; ++b)
            small.push_back({true,
                             static_cast<std::uint16_t>(P::BlockSize),
                             b,
                             {},
                             c.ownColours ? (b < HalfBlocks ? ownA : ownB) : nullptr});
        BuildSpriteSheetQuads(effect, large, SheetCamera, 0x00203040, 0x00FF8000, false, buffer);
        const std::vector<ParticleQuad> fromTables = buffer.quads;
        BuildSpriteSheetQuads(effect, small, SheetCamera, 0x00203040, 0x00FF8000, false, buffer);
        ASSERT_EQ(buffer.quads.size(), Count) << c.name;
        ASSERT_EQ(fromTables.size(), Count) << c.name;
        std::vector<std::uint32_t> colours;
        for (std::size_t i = 0; i < Count; ++i) {
            EXPECT_EQ(fromTables[i].color, buffer.quads[i].color) << c.name << " particle " << i;
            colours.push_back(buffer.quads[i].color);
        }
        std::sort(colours.begin(), colours.end());
        // Two builds that both gave one constant colour would pass the comparison above, so more
        // than 100 distinct colours must remain. The sort comes first because unique drops only
        // neighbouring duplicates.
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100) << c.name;
        EXPECT_EQ(std::memcmp(fromTables.data(), buffer.quads.data(), Count * sizeof(ParticleQuad)), 0)
            << c.name;
    }
}

TEST_F(SpriteSheetQuadsTest, BatchesSplitAtSixteenThousandQuadsAndExpandIntoTriangles) {
    for (std::size_t i = 0; i < P::PoolSize; ++i)
        PlaceParticle(i);
    SpriteSheetEffect effect;
    const std::uint16_t rest = static_cast<std::uint16_t>(SpriteBatchQuads - P::PoolSize);
    struct Case {
        std::vector<SpriteSheetSystem> systems;
        std::vector<std::uint64_t> ends;
    };
    // The ends are running quad totals: 15360 + 1025 = 16385 quads give 16384 and 16385, and the
    // system marked false adds none. In the last row block 479 is the pool's final one, so only 32
    // of the 40 particles asked for are read, and the system starting at block 480 gives nothing.
    const Case cases[] = {
        {{}, {}},
        {{{true, 15360, 0}, {true, rest, 0}}, {16384}},
        {{{true, 15360, 0}, {false, 500, 0}, {true, static_cast<std::uint16_t>(rest + 1), 0}}, {16384, 16385}},
        {{{true, 40, 479}, {true, 5, 480}}, {32}}, // nothing is read past the pool
    };
    for (const Case& c : cases) {
        BuildSpriteSheetQuads(effect, c.systems, SheetCamera, 0, 0, true, buffer);
        EXPECT_EQ(buffer.batchEnds, c.ends);
    }

    vur::ziz::NodeGeometry mesh;
    BuildSpriteSheetQuads(effect, cases[2].systems, SheetCamera, 0, 0, true, buffer);
    ExpandSpriteSheetQuads(buffer, 0, mesh);
    EXPECT_EQ(mesh.VertexCount(), 4 * SpriteBatchQuads);
    // A full batch has 4 * 16384 = 65536 vertices, so its highest index is the largest a 16-bit
    // value can hold. One more quad per batch would make indices wrap.
    EXPECT_EQ(*std::max_element(mesh.indices.begin(), mesh.indices.end()), 65535);
    ExpandSpriteSheetQuads(buffer, 1, mesh); // one quad: particle 1024 again, 2 x 1 about x = 1024
    EXPECT_EQ(mesh.positions, (std::vector<float>{1022, -1, 0, 1022, 1, 0, 1026, 1, 0, 1026, -1, 0}));
    EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(mesh.uvIndices, (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(mesh.colours, std::vector<std::uint32_t>(4, 0xFFFFFFFFu));
    EXPECT_EQ(mesh.uvs, buffer.uvTable);
    // The mesh still holds the previous quad here, so this shows that a batch number past the end
    // clears it.
    ExpandSpriteSheetQuads(buffer, 2, mesh); // no such batch
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_TRUE(mesh.positions.empty());
}

// A 4 x 2 sheet: eight particles in a row, one per frame, turning by an eighth each and coloured along
// the row; each quad is filled from its sheet frame's UV square (a chequer of the frame's u and v).
TEST_F(SpriteSheetQuadsTest, DrawsASpriteSheetForAPersonToLookAt) {
    SpriteSheetEffect effect;
    effect.columns = 4;
    effect.rows = 2;
    effect.colours[2] = 0xFFFFFFFF;
    for (std::size_t i = 0; i < 8; ++i) {
        P::Particle& p = PlaceParticle(i);
        p.position = {40.0f + 60.0f * static_cast<float>(i), 60.0f, 0.0f};
        p.drawSize = p.radius = 24.0f;
        p.spriteFrame = static_cast<std::uint8_t>(i);
        p.rotation = static_cast<std::uint32_t>(i * 128) << 22;
    }
    const SpriteSheetSystem system{true, 8, 0};
    BuildSpriteSheetQuads(effect, std::span(&system, 1), SheetCamera, 0, 0, true, buffer);
    vur::ziz::NodeGeometry mesh;
    ExpandSpriteSheetQuads(buffer, 0, mesh);
    Karnwick::Testing::TestImage image(500, 120);
    for (std::size_t q = 0; q < 8; ++q) {
        const float* c = mesh.positions.data() + 12 * q;
        // Fill by sampling the quad's bilinear parameter space.
        for (int a = 0; a <= 96; ++a)
            for (int b = 0; b <= 96; ++b) {
                // s runs from corner 0 towards corner 3 and t from corner 0 towards corner 1. The
                // 97 samples along a 48-pixel side lie half a pixel apart, close enough to leave
                // no holes.
                const float s = a / 96.0f, t = b / 96.0f;
                const float x = (1 - s) * ((1 - t) * c[0] + t * c[3]) + s * ((1 - t) * c[9] + t * c[6]);
                const float y = (1 - s) * ((1 - t) * c[1] + t * c[4]) + s * ((1 - t) * c[10] + t * c[7]);
                const std::uint16_t* uv = mesh.uvIndices.data() + 6 * q;
                const float u0 = mesh.uvs[2 * uv[0]], v0 = mesh.uvs[2 * uv[0] + 1];
                // Each quad has six UV indices in the order 0, 1, 2, 2, 3, 0, so entries 0 and 2
                // are opposite corners and span the frame's whole u and v range.
                const float u2 = mesh.uvs[2 * uv[2]], v2 = mesh.uvs[2 * uv[2] + 1];
                const float u = u0 + (u2 - u0) * s, v = v0 + (v2 - v0) * t;
                const bool dark = (static_cast<int>(u * 16) + static_cast<int>(v * 8)) % 2;
                const std::uint32_t shade = dark ? 0x60 : 0xE0;
                image.Plot(static_cast<int>(x), static_cast<int>(120 - y),
                           0xFF000000u | shade << 16 | static_cast<std::uint32_t>(u * 255) << 8 |
                               static_cast<std::uint32_t>(v * 255));
            }
    }
    EXPECT_NE(image.At(40, 60), 0xFF000000u); // every quad covers its centre
    EXPECT_NE(image.At(460, 60), 0xFF000000u);
    EXPECT_TRUE(std::filesystem::exists(image.Write("particle-sprite-sheet")));
}

} // namespace
