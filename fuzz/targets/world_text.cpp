// World text quads: a text record (capacity, lines with their flags, origins, visible ranges and
// characters, effects) and a font's glyph table built from the input, laid out, animated, captured or
// enlarged with its backdrop, then submitted in batches. Every index stays inside its batch, no batch
// passes 65,532 vertices and every backdrop index names one of its vertices. Choice: the game (choice % 3),
// bit 2 the key of the tutorial text, bit 3 slot 1's redraw flag, bit 4 a list of two fonts.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "render/Material.h"
#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/gametext/WorldTextQuads.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns one input into a complete text drawing job and checks the geometry that comes out. A byte
// cursor fills the glyph table, the text lines and the effects in a fixed order, so moving one
// read shifts the meaning of all bytes after it. The font texture, material, font list, text and
// geometry are static and live on between runs, which is why the run refills or resets what
// depends on the input. The key ties the material's layer to the texture in the store.
constexpr std::uint32_t FuzzFontKey = 0x0A00F001;

// A cursor that shrinks its view as it reads. Past the end U8 gives 0 and the wider reads are
// built on it, so a short input still yields a full set of fields and callers need no length
// checks. F32 takes the bits as they are, so NaN and infinities reach the layout.
struct Bytes {
    std::span<const std::uint8_t> data;
    std::uint8_t U8() {
        if (data.empty())
            return 0;
        const std::uint8_t v = data[0];
        data = data.subspan(1);
        return v;
    }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | static_cast<std::uint32_t>(U16()) << 16; }
    float F32() {
        const std::uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// Builds the font texture on the first call only and returns the same object afterwards. The store
// is created only if none exists yet. Inserting moves the texture away, so the pointer has to be
// fetched back by key. The reference is good only as long as the store keeps that texture.
Engine::Resource::Textures::Texture& FuzzFont() {
    static Engine::Resource::Textures::Texture* font = [] {
        if (!Engine::Resource::Textures::CurrentStore())
            Engine::Resource::Textures::CreateStore();
        auto texture = Engine::Resource::Textures::NewTexture();
        texture->key = FuzzFontKey;
        texture->type = 1;
        texture->width = 256;
        texture->height = 256;
        texture->pixels.assign(256 * 256 * 4, 0xFF);
        texture->font.valid = 1;
        Engine::Resource::Textures::InsertTexture(std::move(texture));
        return Engine::Resource::Textures::Find(FuzzFontKey);
    }();
    return *font;
}

} // namespace

KARNWICK_FUZZ_READER(world_text) {
    using Karnwick::Fuzz::Check;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Karnwick::Fuzz::SetGame(Karnwick::Fuzz::GameOfChoice(input.choice));
    Bytes in{input.data};

    // The glyph table: 16 glyphs from the input, repeated over the 256 codes.
    Engine::Resource::Textures::Texture& texture = FuzzFont();
    Engine::Resource::Textures::FontGlyph table[16];
    for (Engine::Resource::Textures::FontGlyph& g : table) {
        g.defined = 1;
        g.left = in.F32();
        g.top = in.F32();
        g.right = in.F32();
        g.bottom = in.F32();
        g.leftExtra = in.F32();
        g.rightExtra = in.F32();
    }
    // Codes 16 apart share a glyph: code 35 takes entry 35 % 16 = 3. All 256 entries are
    // rewritten, so no glyph of the previous input remains.
    for (std::size_t c = 0; c < 256; ++c)
        texture.font.glyphs[c] = table[c % 16];

    static Engine::Render::Material font;
    // The material is static, so the layer is added once; without the test each run would append
    // another.
    if (font.layers.empty())
        font.layers.emplace_back().textureKey = FuzzFontKey;
    static Engine::Resource::ListNode list;
    // Both entries are the same material, so the list has two fonts with identical glyphs.
    list.children = {&font, &font};

    static Engine::World::TextVisual text;
    // Clears the lines of the previous input, since only the lines picked below are written.
    text = Engine::World::TextVisual{};
    text.glyphCapacity = in.U16() % 1024;
    const int lines = in.U8() % 8;
    for (int l = 0; l < lines; ++l) {
        // The index is drawn from the input, so lines may be filled in any order and one may be
        // picked twice; the later record then replaces the earlier, glyphs included.
        Engine::World::TextVisual::Line& line = text.lines[in.U8() % Engine::World::TextVisual::LineCount];
        line.flags = in.U16();
        line.alignment = static_cast<std::int16_t>(in.U16());
        line.x = in.F32();
        line.y = in.F32();
        line.depth = in.F32();
        line.currentIndex = in.U16();
        line.shownLength = in.U16();
        const int count = in.U8();
        line.glyphs.clear();
        // Stops when the bytes run out, so a large count does not add glyphs made only of zeros. A
        // glyph takes 16 bytes; with 20 left and a count of 200, two are made, the second padded
        // with zeros.
        for (int c = 0; c < count && !in.data.empty(); ++c) {
            Engine::World::TextVisual::Glyph& g = line.glyphs.emplace_back();
            g.code = in.U32();
            g.x = static_cast<std::int16_t>(in.U16());
            g.y = static_cast<std::int16_t>(in.U16());
            g.width = static_cast<std::int16_t>(in.U16());
            g.height = static_cast<std::int16_t>(in.U16());
            g.colour = in.U32();
        }
    }
    std::vector<Engine::Text::WorldTextEffect> effects(in.U8() % 8);
    for (Engine::Text::WorldTextEffect& e : effects) {
        e.type = in.U8() % 8;
        e.line = in.U8();
        // Start and count stay unreduced, so negative and huge values reach the effect code, while
        // the type is kept within 0 to 7.
        e.startCode = static_cast<std::int32_t>(in.U32());
        e.countCode = static_cast<std::int32_t>(in.U32());
        e.timed = in.U8();
        e.inverted = in.U8();
        e.duration = in.F32();
        e.elapsed = in.F32();
        for (std::uint32_t& c : e.colours)
            c = in.U32();
        e.waveAmplitude = in.F32();
        e.waveSpeed = in.F32();
        e.waveFrequency = in.F32();
        e.shakeX = in.F32();
        e.shakeY = in.F32();
    }

    Engine::Text::WorldTextProjection projection;
    // Scales and offsets are half the viewport, 320 of 640 and 240 of 480, while the screen is
    // wider than the viewport at 800.
    projection.viewportWidth = 640;
    projection.viewportHeight = 480;
    projection.screenWidth = 800;
    projection.screenHeight = 480;
    projection.xScale = 320;
    projection.yScale = 240;
    projection.xOffset = 320;
    projection.yOffset = 240;
    // Written on every run, for a clear bit too, so the flag does not carry over. The bits overlap
    // with the game choice: 28 selects game value 28 % 3 = 1 and sets the tutorial key, the redraw
    // flag and the font list together.
    Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot].redraw = (input.choice & 8) != 0;
    const std::uint32_t key = (input.choice & 4) ? 0x0B004619u : 0u;
    // The cast gives the conditional a common base pointer type; the two addresses have different
    // types otherwise.
    const Engine::Resource::GraphicObject* fonts = (input.choice & 16) ? static_cast<Engine::Resource::GraphicObject*>(&list)
                                                                       : &font;
    // The same object is passed each run, so the builder meets the previous run's contents and
    // anything it left there would reach the checks below.
    static Engine::Text::WorldTextGeometry geometry;
    Engine::Text::BuildWorldTextQuads(projection, {key, fonts, &text, effects}, geometry);
    std::vector<Engine::Text::CapturedText> captured;
    Engine::Text::TakeCapturedTexts(Engine::Text::TutorialCaptureSlot, captured);

    Check(geometry.backdropIndices.size() % 3 == 0, "backdrop triangles are whole");
    for (std::uint16_t i : geometry.backdropIndices)
        Check(i < geometry.backdropColours.size(), "backdrop indices name backdrop vertices");
    // The colour list sets the vertex count: 4 colours need 12 position floats.
    Check(geometry.backdropPositions.size() == 3 * geometry.backdropColours.size(), "three floats a backdrop vertex");
    Engine::Text::SubmitWorldTextBatches(
        projection, geometry.quads, geometry.pageCount,
        [](std::uint32_t, const Engine::Render::ScreenGeometry& batch, std::span<const std::uint16_t> indices, bool) {
            const std::size_t vertices = batch.colours.size();
            // 65,532 is 4 × 16,383, a whole number of four-vertex quads, and its highest index,
            // 65,531, fits the 16-bit indices.
            Check(vertices <= 65532, "no batch passes 65,532 vertices");
            Check(batch.positions.size() == 3 * vertices && batch.uvs.size() == 2 * vertices,
                  "the lists of a batch match");
            for (std::uint16_t i : indices)
                Check(i < vertices, "every index inside its batch");
        });
    return 0;
}
