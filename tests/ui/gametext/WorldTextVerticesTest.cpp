// World text vertices, byte for byte: a small text with every effect, alignment, row break, visible range,
// anchor, bearing, depth layer, aspect correction and a gamepad icon, built and submitted in the first and
// a later game. The tables guard the exact output (float bits, colours, indices, batches) against changes
// in how the build and the submission work it out; they were taken from the build and checked by hand
// for the first character and the faded colour below.
#include "ui/gametext/WorldTextQuads.h"

#include "input/InputFixture.h"
#include "render/Material.h"
#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"
#include "support/GameConfigScope.h"
#include "support/TextureFixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {

using Glyph = Engine::World::TextVisual::Glyph;
using Engine::Text::WorldTextEffect;

// The stored texture, the lookup in SetUp and the font layer all use this key, so the glyph
// rectangles set up below are the ones the build reads through the font's layer.
constexpr std::uint32_t VertexFontKey = 0x0A000131;
// Anchor bits are or-ed into a glyph's code above the character itself: 'A' is 0x41, so bits 24
// and 27 leave the character readable in the low byte.
constexpr std::uint32_t VertexAnchorCentreX = 1u << 24;
constexpr std::uint32_t VertexAnchorFarY = 1u << 27;

// One submitted batch: page, icon flag, then per vertex x', y', w', u, v (float bits) and the colour, and
// the indices.
struct VertexBatch {
    std::uint32_t page = 0;
    bool icon = false;
    // Six words a vertex, so vertex n starts at word 6n. Floats are kept as their bits so that a
    // comparison also sees a change in the last bit, which a tolerance would hide.
    std::vector<std::uint32_t> vertices;
    std::vector<std::uint16_t> indices;
};

// MakeText fills the text and its effects, BuildAndSubmit turns them into quads and records the
// batches handed to its callback. Both depend on the font glyphs and the projection from SetUp.
// The game index is read from the application state, so a test sets it before it builds.
class WorldTextVerticesTest : public testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetInputForTest(1);
        Engine::Input::CurrentBindings()[2] = {Engine::Input::GamepadButtonBinding{0}};
        Engine::Config::CurrentSettings().game.textSize = 100;
        Engine::Config::CurrentSettings().game.textBackdrop = 0;
        // The store member is constructed before SetUp runs, so the texture can be found here. The
        // assertion ends SetUp on null, before the glyphs are written, and the test body is then
        // not run.
        Engine::Resource::Textures::Texture* texture = Engine::Resource::Textures::Find(VertexFontKey);
        ASSERT_NE(texture, nullptr);
        texture->font.valid = 1;
        Engine::Resource::Textures::FontGlyph& a = texture->font.glyphs['A'];
        a.defined = 1;
        // Top is larger than bottom: V falls from the upper to the lower edge of a character. In
        // the later game the upper vertices of an A therefore carry V 0.5 and the lower ones 0.25.
        a.left = 0.25f, a.top = 0.5f, a.right = 0.375f, a.bottom = 0.25f;
        Engine::Resource::Textures::FontGlyph& b = texture->font.glyphs['B'];
        b.defined = 1;
        b.left = 0.5f, b.top = 0.75f, b.right = 0.625f, b.bottom = 0.5f;
        b.leftExtra = 0.0625f, b.rightExtra = 0.03125f;
        font.layers.emplace_back().textureKey = VertexFontKey;
        projection.viewportWidth = 640;
        projection.viewportHeight = 480;
        // The screen is wider than 4:3 while the viewport is exactly 4:3. With equal shapes the
        // correction factor would be 1 and the tables could not show whether x is corrected at
        // all; here it is 0.8.
        projection.screenWidth = 800;
        projection.screenHeight = 480;
        projection.xScale = 320;
        projection.yScale = 240;
        projection.xOffset = 320;
        projection.yOffset = 240;
    }
    void TearDown() override {
        Karnwick::Testing::ResetInputForTest();
        // The build draws from a generator that outlives the fixture, so it is put back to a fixed
        // seed and the next test does not start from whatever state this one left.
        Engine::Text::SeedTextRandom(1);
    }

    // Shows the whole line from its first glyph. It resets the visible range, so a narrower range
    // has to be set after this call. Alignment, position, depth and flags are left as they are;
    // MakeText writes the same values to them each time, which makes it repeatable.
    void SetLine(int n, std::vector<Glyph> glyphs) {
        Engine::World::TextVisual::Line& line = text.lines[n];
        line.glyphs = std::move(glyphs);
        line.currentIndex = 0;
        // The length is read from the line, since the parameter has been moved from by now.
        line.shownLength = static_cast<std::uint16_t>(line.glyphs.size());
    }

    // Lines 0-5 run the effects 1-6 over the rest of their line; line 6 is hidden.
    void MakeText(std::uint32_t iconCode) {
        // The capacity is well above the 16 glyphs placed on the seven lines.
        text.glyphCapacity = 64;
        // A glyph is given as code, x, y, width, height and colour. The tables scale the size by
        // 0.65 in the first game and by 0.325 in the later one: the 40 x 60 A becomes 26 x 39 and
        // 13 x 19.5.
        SetLine(0, {Glyph{'A', 100, 50, 40, 60, 0xFF808080u}, Glyph{'B', 150, 50, 40, 60, 0xFF808080u}});
        // Centred rows: the third character starts a second row.
        SetLine(1, {Glyph{'A', 0, 0, 30, 40, 0xFFFFFFFFu}, Glyph{'B', 20, 0, 30, 40, 0xFFFFFFFFu},
                    Glyph{'A', 0, 30, 30, 40, 0xFF204060u}});
        // The low two bits align horizontally, 1 for centred and 2 for right, and the bits above
        // them vertically. Each row is centred by itself: in the later game the 50 wide first row
        // starts at 320 - 50 x 0.325 / 2 = 311.875, and the 30 wide second row at 320 - 30 x 0.325
        // / 2 = 315.125.
        text.lines[1].alignment = 1;
        text.lines[1].x = 0.5f;
        // Line positions are fractions of the viewport: 0.1 x 480 puts the first row at y 48 in
        // both games. Only the distance to the second row is scaled, 30 in the first game and 15
        // in the later one.
        text.lines[1].y = 0.1f;
        // Bottom-aligned at depth layer 2.
        SetLine(2, {Glyph{'A', 40, 10, 30, 40, 0xFFFFFFFFu}, Glyph{'B', 80, 20, 30, 50, 0xFFFFFFFFu}});
        text.lines[2].alignment = 2 << 2;
        text.lines[2].y = 0.75f;
        text.lines[2].depth = 2.0f;
        // The second and third characters shown, right-aligned.
        SetLine(3, {Glyph{'A', 10, 0, 30, 40, 0xFFFFFFFFu}, Glyph{'A', 50, 5, 30, 40, 0xFFFFFFFFu},
                    Glyph{'B', 90, 5, 30, 40, 0xFFFFFFFFu}});
        // The range is a start index and a count, so 1 and 2 select the glyphs at x 50 and x 90.
        // The A at x 10 leaves no quad in either table.
        text.lines[3].currentIndex = 1;
        text.lines[3].shownLength = 2;
        text.lines[3].alignment = 2;
        text.lines[3].x = 0.9f;
        text.lines[3].y = 0.4f;
        // Anchored at the centre x and the far y.
        SetLine(4, {Glyph{'A' | VertexAnchorCentreX | VertexAnchorFarY, 300, 200, 30, 40, 0xFFFFFFFFu},
                    Glyph{'B' | VertexAnchorCentreX | VertexAnchorFarY, 340, 200, 30, 40, 0xFFFFFFFFu}});
        text.lines[4].depth = 0.5f;
        // A gamepad icon between two characters.
        SetLine(5, {Glyph{'A', 400, 300, 30, 40, 0xFF00FF00u}, Glyph{iconCode, 440, 300, 30, 40, 0xFF00FF00u},
                    Glyph{'B', 480, 300, 30, 40, 0xFF00FF00u}});
        SetLine(6, {Glyph{'A', 10, 10, 30, 40, 0xFFFFFFFFu}});
        // This flag hides the line. Its A would otherwise add a quad, and the batch and index
        // counts in the tables would no longer match.
        text.lines[6].flags = 0x400;
        // MakeText runs more than once on the same fixture; without the clear a second call would
        // leave two effects on each of the first six lines.
        effects.clear();
        for (std::uint32_t type = 1; type <= 6; ++type) {
            WorldTextEffect& e = effects.emplace_back();
            e.type = type;
            // Effect type and line go in step, so a difference in the tables leads to one effect:
            // quads 0-1 belong to type 1, 2-4 to type 2, 5-6 to type 3, 7-8 to type 4, 9-10 to
            // type 5, and the rest to type 6.
            e.line = type - 1;
            e.duration = 2.0f;
            e.elapsed = 0.5f;
            e.timed = 1;
            e.colours[0] = 0xFF0000FFu;
            e.colours[1] = 0xFFFF0000u;
            e.colours[2] = 0xFF00FF00u;
            e.colours[3] = 0x80FFFFFFu;
            e.waveAmplitude = 0.01f;
            e.waveSpeed = 3.0f;
            e.waveFrequency = 20.0f;
            e.shakeX = 0.002f;
            e.shakeY = 0.003f;
        }
    }

    std::vector<VertexBatch> BuildAndSubmit() {
        // The seed has to be set right before each build, as the shaken line depends on the
        // generator's state. Without it a second build would continue the sequence and give other
        // vertices for the same text.
        Engine::Text::SeedTextRandom(1);
        // The geometry member is filled again by each call, so repeated builds in one test also
        // cover its reuse.
        Engine::Text::BuildWorldTextQuads(projection, {0, &font, &text, effects}, geometry);
        std::vector<VertexBatch> batches;
        Engine::Text::SubmitWorldTextBatches(
            projection, geometry.quads, geometry.pageCount,
            [&](std::uint32_t page, const Engine::Render::ScreenGeometry& g, std::span<const std::uint16_t> indices,
                bool icon) {
                // The data is copied out inside the callback, so the returned batches do not
                // depend on the geometry and indices passed to it.
                VertexBatch& b = batches.emplace_back();
                b.page = page;
                b.icon = icon;
                // There is one colour a vertex, which makes the colour count the vertex count;
                // positions hold three floats and texture coordinates two for each.
                for (std::size_t v = 0; v < g.colours.size(); ++v) {
                    for (int i = 0; i < 3; ++i)
                        b.vertices.push_back(std::bit_cast<std::uint32_t>(g.positions[3 * v + i]));
                    for (int i = 0; i < 2; ++i)
                        b.vertices.push_back(std::bit_cast<std::uint32_t>(g.uvs[2 * v + i]));
                    b.vertices.push_back(g.colours[v]);
                }
                b.indices.assign(indices.begin(), indices.end());
            });
        return batches;
    }

public:
    // Prints the actual words in the layout of the tables, one vertex of six words a line, so that
    // a failure can be compared row by row. It is public because the free function ExpectBatches
    // calls it.
    static std::string Hex(const std::vector<std::uint32_t>& words) {
        std::string out;
        char buffer[16];
        for (std::size_t i = 0; i < words.size(); ++i) {
            // An entry takes 12 characters with its separator, plus the terminator, and so fits
            // the buffer of 16.
            std::snprintf(buffer, sizeof buffer, "0x%08X,%s", words[i], i % 6 == 5 ? "\n" : " ");
            out += buffer;
        }
        return out;
    }

protected:
    Karnwick::Testing::GameConfigScope config;
    // The size decides the half texel the first game takes off: 1/512 in U for 256 texels and
    // 1/256 in V for 128.
    Karnwick::Testing::StoreTexture store{VertexFontKey, 256, 128};
    Engine::Render::Material font;
    Engine::World::TextVisual text;
    std::vector<WorldTextEffect> effects;
    Engine::Text::WorldTextProjection projection;
    Engine::Text::WorldTextGeometry geometry;
};

struct ExpectedBatch {
    std::uint32_t page;
    bool icon;
    // Only the number of indices is listed, since ExpectBatches works out their values from the
    // quad pattern. 72 indices are 12 quads with 48 vertices.
    std::size_t indices;
    std::vector<std::uint32_t> vertices;
};

// Per vertex x', y', w', u, v (float bits), colour.
const ExpectedBatch FirstGameBatches[] = {
    {0, false, 72,
     {
         0x434D9999, 0x42480000, 0x41855556, 0x3E800000, 0x3EFE0000, 0xB85F5F5F,
         0x434D9999, 0x42B20000, 0x41855556, 0x3E800000, 0x3E800000, 0xB85F5F5F,
         0x43626666, 0x42B20000, 0x41855556, 0x3EBF0000, 0x3E800000, 0xB85F5F5F,
         0x43626666, 0x42480000, 0x41855556, 0x3EBF0000, 0x3EFE0000, 0xB85F5F5F,
         0x4368CCCC, 0x42480000, 0x41855556, 0x3F000000, 0x3F3F0000, 0xB85F5F5F,
         0x4368CCCC, 0x42B20000, 0x41855556, 0x3F000000, 0x3F000000, 0xB85F5F5F,
         0x437B3333, 0x42B20000, 0x41855556, 0x3F1F8000, 0x3F000000, 0xB85F5F5F,
         0x437B3333, 0x42480000, 0x41855556, 0x3F1F8000, 0x3F3F0000, 0xB85F5F5F,
         0x43993333, 0x42400000, 0x41855556, 0x3E800000, 0x3EFE0000, 0xF71F00D8,
         0x43993333, 0x42940000, 0x41855556, 0x3E800000, 0x3E800000, 0xF71F00D8,
         0x43A13333, 0x42940000, 0x41855556, 0x3EBF0000, 0x3E800000, 0xF71F00D8,
         0x43A13333, 0x42400000, 0x41855556, 0x3EBF0000, 0x3EFE0000, 0xF71F00D8,
         0x439F3333, 0x42400000, 0x41855556, 0x3F000000, 0x3F3F0000, 0xF71F00D8,
         0x439F3333, 0x42940000, 0x41855556, 0x3F000000, 0x3F000000, 0xF71F00D8,
         0x43A60000, 0x42940000, 0x41855556, 0x3F1F8000, 0x3F000000, 0xF71F00D8,
         0x43A60000, 0x42400000, 0x41855556, 0x3F1F8000, 0x3F3F0000, 0xF71F00D8,
         0x439C0000, 0x429C0000, 0x41855556, 0x3E800000, 0x3EFE0000, 0xF71F00D8,
         0x439C0000, 0x42D00000, 0x41855556, 0x3E800000, 0x3E800000, 0xF71F00D8,
         0x43A3999A, 0x42D00000, 0x41855556, 0x3EBF0000, 0x3E800000, 0xF71F00D8,
         0x43A3999A, 0x429C0000, 0x41855556, 0x3EBF0000, 0x3EFE0000, 0xF71F00D8,
         0x432E6667, 0x439B0000, 0x41480000, 0x3E800000, 0x3EFE0000, 0xFF0000FF,
         0x432E6667, 0x43A80000, 0x41480000, 0x3E800000, 0x3E800000, 0xAE9696F7,
         0x433D999A, 0x43A80000, 0x41480000, 0x3EBF0000, 0x3E800000, 0xC77C928A,
         0x433D999A, 0x439B0000, 0x41480000, 0x3EBF0000, 0x3EFE0000, 0xF769008E,
         0x4344CCCC, 0x43A00000, 0x41480000, 0x3F000000, 0x3F3F0000, 0xE78A3755,
         0x4344CCCC, 0x43B08000, 0x41480000, 0x3F000000, 0x3F000000, 0xCD58F758,
         0x4351999B, 0x43B08000, 0x41480000, 0x3F1F8000, 0x3F000000, 0xFF00FF00,
         0x4351999B, 0x43A00000, 0x41480000, 0x3F1F8000, 0x3F3F0000, 0xF7BF3800,
         0x43D2CCCE, 0x43400000, 0x41855556, 0x3E800000, 0x3EFE0000, 0xFFFFFFFF,
         0x43D2CCCE, 0x435A0000, 0x41855556, 0x3E800000, 0x3E800000, 0xFFFFFFFF,
         0x43DA6666, 0x435A0000, 0x41855556, 0x3EBF0000, 0x3E800000, 0xFFFFFFFF,
         0x43DA6666, 0x43400000, 0x41855556, 0x3EBF0000, 0x3EFE0000, 0xFFFFFFFF,
         0x43DE0000, 0x43400000, 0x41855556, 0x3F000000, 0x3F3F0000, 0xFFFFFFFF,
         0x43DE0000, 0x435A0000, 0x41855556, 0x3F000000, 0x3F000000, 0xFFFFFFFF,
         0x43E46666, 0x435A0000, 0x41855556, 0x3F1F8000, 0x3F000000, 0xFFFFFFFF,
         0x43E46666, 0x43400000, 0x41855556, 0x3F1F8000, 0x3F3F0000, 0xFFFFFFFF,
         0x4396CCCD, 0x429F45A8, 0x41762763, 0x3E800000, 0x3EFE0000, 0xFFFFFFFF,
         0x4396CCCD, 0x42D345A8, 0x41762763, 0x3E800000, 0x3E800000, 0xFFFFFFFF,
         0x439E6666, 0x42D345A8, 0x41762763, 0x3EBF0000, 0x3E800000, 0xFFFFFFFF,
         0x439E6666, 0x429F45A8, 0x41762763, 0x3EBF0000, 0x3EFE0000, 0xFFFFFFFF,
         0x43A20000, 0x429C3EC8, 0x41762763, 0x3F000000, 0x3F3F0000, 0xFFFFFFFF,
         0x43A20000, 0x42D03EC8, 0x41762763, 0x3F000000, 0x3F000000, 0xFFFFFFFF,
         0x43A86666, 0x42D03EC8, 0x41762763, 0x3F1F8000, 0x3F000000, 0xFFFFFFFF,
         0x43A86666, 0x429C3EC8, 0x41762763, 0x3F1F8000, 0x3F3F0000, 0xFFFFFFFF,
         0x43B1CEB9, 0x43959220, 0x41855556, 0x3E800000, 0x3EFE0000, 0xFF00FF00,
         0x43B1CEB9, 0x43A29220, 0x41855556, 0x3E800000, 0x3E800000, 0xFF00FF00,
         0x43B96852, 0x43A29220, 0x41855556, 0x3EBF0000, 0x3E800000, 0xFF00FF00,
         0x43B96852, 0x43959220, 0x41855556, 0x3EBF0000, 0x3EFE0000, 0xFF00FF00,
     }},
    {0, true, 6,
     {
         0x43BDB48E, 0x4396F622, 0x41855556, 0x3E0A0000, 0x3F2B0000, 0xFF7F7F7F,
         0x43BDB48E, 0x439DDEDD, 0x41855556, 0x3E0A0000, 0x3F4B0000, 0xFF7F7F7F,
         0x43C49D48, 0x439DDEDD, 0x41855556, 0x3E4A0000, 0x3F4B0000, 0xFF7F7F7F,
         0x43C49D48, 0x4396F622, 0x41855556, 0x3E4A0000, 0x3F2B0000, 0xFF7F7F7F,
     }},
    {0, false, 6,
     {
         0x43CAE8F9, 0x439622C8, 0x41855556, 0x3F000000, 0x3F3F0000, 0xFF00FF00,
         0x43CAE8F9, 0x43A322C8, 0x41855556, 0x3F000000, 0x3F000000, 0xFF00FF00,
         0x43D14F60, 0x43A322C8, 0x41855556, 0x3F1F8000, 0x3F000000, 0xFF00FF00,
         0x43D14F60, 0x439622C8, 0x41855556, 0x3F1F8000, 0x3F3F0000, 0xFF00FF00,
     }},
};

const ExpectedBatch LaterGameBatches[] = {
    {0, false, 72,
     {
         0x43836666, 0x41C80000, 0x41855556, 0x3E800000, 0x3F000000, 0xB85F5F5F,
         0x43836666, 0x42320000, 0x41855556, 0x3E800000, 0x3E800000, 0xB85F5F5F,
         0x4388999A, 0x42320000, 0x41855556, 0x3EC00000, 0x3E800000, 0xB85F5F5F,
         0x4388999A, 0x41C80000, 0x41855556, 0x3EC00000, 0x3F000000, 0xB85F5F5F,
         0x438AB333, 0x41C80000, 0x41855556, 0x3F000000, 0x3F400000, 0xB85F5F5F,
         0x438AB333, 0x42320000, 0x41855556, 0x3F000000, 0x3F000000, 0xB85F5F5F,
         0x438EB333, 0x42320000, 0x41855556, 0x3F200000, 0x3F000000, 0xB85F5F5F,
         0x438EB333, 0x41C80000, 0x41855556, 0x3F200000, 0x3F400000, 0xB85F5F5F,
         0x439CC000, 0x42400000, 0x41855556, 0x3E800000, 0x3F000000, 0xF71F00D8,
         0x439CC000, 0x42740000, 0x41855556, 0x3E800000, 0x3E800000, 0xF71F00D8,
         0x43A0A666, 0x42740000, 0x41855556, 0x3EC00000, 0x3E800000, 0xF71F00D8,
         0x43A0A666, 0x42400000, 0x41855556, 0x3EC00000, 0x3F000000, 0xF71F00D8,
         0x43A02666, 0x42400000, 0x41855556, 0x3F000000, 0x3F400000, 0xF71F00D8,
         0x43A02666, 0x42740000, 0x41855556, 0x3F000000, 0x3F000000, 0xF71F00D8,
         0x43A2D99A, 0x42740000, 0x41855556, 0x3F200000, 0x3F000000, 0xF71F00D8,
         0x43A2D99A, 0x42400000, 0x41855556, 0x3F200000, 0x3F400000, 0xF71F00D8,
         0x439E0CCD, 0x427C0000, 0x41855556, 0x3E800000, 0x3F000000, 0xF71F00D8,
         0x439E0CCD, 0x42980000, 0x41855556, 0x3E800000, 0x3E800000, 0xF71F00D8,
         0x43A1F333, 0x42980000, 0x41855556, 0x3EC00000, 0x3E800000, 0xF71F00D8,
         0x43A1F333, 0x427C0000, 0x41855556, 0x3EC00000, 0x3F000000, 0xF71F00D8,
         0x43773334, 0x43988000, 0x41480000, 0x3E800000, 0x3F000000, 0xFF0000FF,
         0x43773334, 0x439F0000, 0x41480000, 0x3E800000, 0x3E800000, 0xAD9898F7,
         0x437F0000, 0x439F0000, 0x41480000, 0x3EC00000, 0x3E800000, 0xC87A9486,
         0x437F0000, 0x43988000, 0x41480000, 0x3EC00000, 0x3F000000, 0xF76E0089,
         0x4381999A, 0x439B0000, 0x41480000, 0x3F000000, 0x3F400000, 0xE9923747,
         0x4381999A, 0x43A32000, 0x41480000, 0x3F000000, 0x3F000000, 0xD44AF74A,
         0x43844CCD, 0x43A32000, 0x41480000, 0x3F200000, 0x3F000000, 0xFF00FF00,
         0x43844CCD, 0x439B0000, 0x41480000, 0x3F200000, 0x3F400000, 0xF7BF3800,
         0x43B97AE2, 0x433D8000, 0x41855556, 0x3E800000, 0x3F000000, 0xFFFFFFFF,
         0x43B97AE2, 0x434A8000, 0x41855556, 0x3E800000, 0x3E800000, 0xFFFFFFFF,
         0x43BD6148, 0x434A8000, 0x41855556, 0x3EC00000, 0x3E800000, 0xFFFFFFFF,
         0x43BD6148, 0x433D8000, 0x41855556, 0x3EC00000, 0x3F000000, 0xFFFFFFFF,
         0x43BF7AE2, 0x433D8000, 0x41855556, 0x3F000000, 0x3F400000, 0xFFFFFFFF,
         0x43BF7AE2, 0x434A8000, 0x41855556, 0x3F000000, 0x3F000000, 0xFFFFFFFF,
         0x43C22E15, 0x434A8000, 0x41855556, 0x3F200000, 0x3F000000, 0xFFFFFFFF,
         0x43C22E15, 0x433D8000, 0x41855556, 0x3F200000, 0x3F400000, 0xFFFFFFFF,
         0x439C7D71, 0xBF7B5000, 0x41762763, 0x3E800000, 0x3F000000, 0xFFFFFFFF,
         0x439C7D71, 0x41404B00, 0x41762763, 0x3E800000, 0x3E800000, 0xFFFFFFFF,
         0x43A063D7, 0x41404B00, 0x41762763, 0x3EC00000, 0x3E800000, 0xFFFFFFFF,
         0x43A063D7, 0xBF7B5000, 0x41762763, 0x3EC00000, 0x3F000000, 0xFFFFFFFF,
         0x43A27D71, 0xBFDBC500, 0x41762763, 0x3F000000, 0x3F400000, 0xFFFFFFFF,
         0x43A27D71, 0x41348740, 0x41762763, 0x3F000000, 0x3F000000, 0xFFFFFFFF,
         0x43A530A4, 0x41348740, 0x41762763, 0x3F200000, 0x3F000000, 0xFFFFFFFF,
         0x43A530A4, 0xBFDBC500, 0x41762763, 0x3F200000, 0x3F400000, 0xFFFFFFFF,
         0x43A76852, 0x43152440, 0x41855556, 0x3E800000, 0x3F000000, 0xFF00FF00,
         0x43A76852, 0x43222440, 0x41855556, 0x3E800000, 0x3E800000, 0xFF00FF00,
         0x43AB4EB9, 0x43222440, 0x41855556, 0x3EC00000, 0x3E800000, 0xFF00FF00,
         0x43AB4EB9, 0x43152440, 0x41855556, 0x3EC00000, 0x3F000000, 0xFF00FF00,
     }},
    {0, true, 6,
     {
         0x43ADEFE6, 0x4314C95C, 0x41855556, 0x3E0A0000, 0x3F2B0000, 0xFF7F7F7F,
         0x43ADEFE6, 0x431BE0A0, 0x41855556, 0x3E0A0000, 0x3F4B0000, 0xFF7F7F7F,
         0x43B17B88, 0x431BE0A0, 0x41855556, 0x3E4A0000, 0x3F4B0000, 0xFF7F7F7F,
         0x43B17B88, 0x4314C95C, 0x41855556, 0x3E4A0000, 0x3F2B0000, 0xFF7F7F7F,
     }},
    {0, false, 6,
     {
         0x43B61C2D, 0x43164590, 0x41855556, 0x3F000000, 0x3F400000, 0xFF00FF00,
         0x43B61C2D, 0x43234590, 0x41855556, 0x3F000000, 0x3F000000, 0xFF00FF00,
         0x43B8CF60, 0x43234590, 0x41855556, 0x3F200000, 0x3F000000, 0xFF00FF00,
         0x43B8CF60, 0x43164590, 0x41855556, 0x3F200000, 0x3F400000, 0xFF00FF00,
     }},
};

// All words of a batch are compared at once, so one failure shows the whole batch. Both tables
// split into three batches on the same page, because the icon flag changes before and after the
// icon and the drawing order is kept.
void ExpectBatches(const std::vector<VertexBatch>& batches, std::span<const ExpectedBatch> expected) {
    // Fatal, because the loop indexes both lists by the same number. It leaves only this function;
    // the calling test carries on.
    ASSERT_EQ(batches.size(), expected.size());
    for (std::size_t i = 0; i < batches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(batches[i].page, expected[i].page);
        EXPECT_EQ(batches[i].icon, expected[i].icon);
        EXPECT_EQ(batches[i].vertices, expected[i].vertices) << WorldTextVerticesTest::Hex(batches[i].vertices);
        ASSERT_EQ(batches[i].indices.size(), expected[i].indices);
        for (std::size_t k = 0; k < batches[i].indices.size(); ++k) {
            // Vertices run upper left, lower left, lower right, upper right, and both triangles
            // share the diagonal from the first to the third. Index 8 of a batch belongs to quad 1
            // and must be 4 + 2 = 6; the numbering starts from 0 again in each batch.
            const std::uint16_t offsets[6] = {0, 1, 2, 0, 2, 3};
            EXPECT_EQ(batches[i].indices[k], k / 6 * 4 + offsets[k % 6]);
        }
    }
}

// Worked by hand for the first character (an A at x 100, y 50, 40 x 60 with the fade at p = 0.25) on a
// 800 x 480 screen, so that x moves towards 320 by 4/3 x 480 / 800 = 0.8: in a later game left
// 320 - 220 x 0.325 = 248.5 -> 262.8, right 261.5 -> 273.2, y' 25 to 44.5; in the first game left 177 ->
// 205.6, right 203 -> 226.4, y' 50 to 89, the right U and upper V half a texel in (0.375 - 1/512,
// 0.5 - 1/256); w' = 1 / 0.06 both. Faded colour: blend(0xFF808080, 0, 0.25) takes the shift-2 term from
// 0 and the others from 0x80808080 per byte: alpha 127+31+15+7+3+1 = 0xB8, RGB 64+16+8+4+2+1 = 0x5F. The
// timed pulse at w = 2 x 0.25^2 = 0.125 takes the shift-3 term from B: 0xF71F00D8.
TEST_F(WorldTextVerticesTest, TheFirstCharacterIsWhereTheLayoutPutsIt) {
    struct Case {
        int game;
        std::uint32_t icon;
        float left, right, top, bottom, rightU, upperV;
    };
    // The icon's code goes with the game: 0xBB is used in the later game and 0x13 in the first.
    const Case cases[] = {{1, 0xBB, 262.8f, 273.2f, 25.0f, 44.5f, 0.375f, 0.5f},
                          {0, 0x13, 205.6f, 226.4f, 50.0f, 89.0f, 0.375f - 1.0f / 512, 0.5f - 1.0f / 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        Engine::Core::App().gameIndex = c.game;
        MakeText(c.icon);
        const std::vector<VertexBatch> batches = BuildAndSubmit();
        ASSERT_EQ(batches.size(), 3u);
        const std::vector<std::uint32_t>& v = batches[0].vertices;
        // Vertex 0 is the upper left corner and vertex 2 the lower right, so these two give the
        // whole rectangle. The checked access throws if the batch is shorter than expected.
        auto f = [&](std::size_t vertex, int word) { return std::bit_cast<float>(v.at(6 * vertex + word)); };
        EXPECT_NEAR(f(0, 0), c.left, 1e-3);
        EXPECT_NEAR(f(0, 1), c.top, 1e-3);
        EXPECT_NEAR(f(2, 0), c.right, 1e-3);
        EXPECT_NEAR(f(2, 1), c.bottom, 1e-3);
        EXPECT_NEAR(f(0, 2), 1.0f / 0.06f, 1e-3);
        // Texture coordinates are compared exactly: 0.25, 0.375 - 1/512 and 0.5 - 1/256 are all
        // binary fractions without rounding. The positions come from rounded decimal factors and
        // need a tolerance.
        EXPECT_EQ(f(0, 3), 0.25f);
        EXPECT_EQ(f(0, 4), c.upperV);
        EXPECT_EQ(f(2, 3), c.rightU);
        EXPECT_EQ(v[5], 0xB85F5F5Fu);
        EXPECT_EQ(v[6 * 8 + 5], 0xF71F00D8u) << "line 1: the timed pulse";
        EXPECT_TRUE(batches[1].icon);
        // The glyph itself is given the opaque green 0xFF00FF00, as are its neighbours on the
        // line, which keep that colour.
        EXPECT_EQ(batches[1].vertices[5], 0xFF7F7F7Fu) << "an icon batch's colour greyed";
    }
}

TEST_F(WorldTextVerticesTest, EveryVertexIsKeptBitForBit) {
    Engine::Core::App().gameIndex = 0;
    MakeText(0x13);
    // The first and the later game run on the same fixture, so the second build also has to
    // replace everything the first one left in the geometry.
    ExpectBatches(BuildAndSubmit(), FirstGameBatches);
    Engine::Core::App().gameIndex = 1;
    MakeText(0xBB);
    ExpectBatches(BuildAndSubmit(), LaterGameBatches);
    // Built again from the same record: the same bytes (the geometry is reused, the generator reseeded).
    ExpectBatches(BuildAndSubmit(), LaterGameBatches);
}

} // namespace
