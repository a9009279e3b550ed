/*
 * Copies the running script effects of a text out of their raw words and applies them to the
 * text's quads, as colour changes or as shifts of position. CollectWorldTextEffects fills the
 * list, and ApplyWorldTextEffects maps each effect's character range to a run of quads for
 * RunEffect. Effects run in list order on the same quads, so a later one sees the colours and
 * positions left by an earlier one. The shake draws from one random sequence shared by all texts,
 * which SeedTextRandom restarts.
 */
#include "core/math/FastTrig.h"
#include "render/scene/PackedColor.h"
#include "ui/gametext/WorldTextLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Text {
namespace {

std::uint32_t& TextRandomSeed() {
    static std::uint32_t seed = 1;
    return seed;
}

// Word layout of a running script effect (the natives write the parameters by code into these words).
constexpr int EffectStartWord = 3;
constexpr int EffectCountWord = 4;
constexpr int EffectDurationWord = 6;
constexpr int EffectElapsedWord = 7;
constexpr int EffectColourWord = 8; // A to D in words 8-11
constexpr int EffectAmplitudeWord = 12;
constexpr int EffectSpeedWord = 13;
constexpr int EffectFrequencyWord = 14;
constexpr int EffectShakeXWord = 15;
constexpr int EffectShakeYWord = 16;

// Reads the word's bits as a float without converting the number: 0x3F800000 gives 1.0.
float WordFloat(const World::TextVisual::ScriptEffect& e, int word) {
    return std::bit_cast<float>(e.words[word]);
}

void SetQuadColour(WorldTextQuad& quad, std::uint32_t colour) {
    std::fill(std::begin(quad.colours), std::end(quad.colours), colour);
}

// An effect without a positive duration counts as finished, which also avoids dividing by zero.
float EffectProgressOf(const WorldTextEffect& e) {
    if (!(e.duration > 0.0f))
        return 1.0f;
    return std::clamp(e.elapsed / e.duration, 0.0f, 1.0f);
}

// Spreads four colours over the box from the first quad's corner 0 to the last quad's corner 2, so
// the run must not be empty. Colours 0 and 1 are blended along the starting edge, 3 and 2 along
// the opposite one, and t blends the two results. A corner halfway across has s = 0.5.
void Gradient(const WorldTextEffect& e, std::span<WorldTextQuad> quads) {
    const float x0 = quads.front().corners[0][0], y0 = quads.front().corners[0][1];
    const float width = quads.back().corners[2][0] - x0;
    const float height = quads.back().corners[2][1] - y0;
    if (width == 0.0f || height == 0.0f)
        return;
    for (WorldTextQuad& quad : quads)
        for (int c = 0; c < 4; ++c) {
            const float s = (quad.corners[c][0] - x0) / width;
            const float t = (quad.corners[c][1] - y0) / height;
            quad.colours[c] = Render::BlendPackedColor(Render::BlendPackedColor(e.colours[0], e.colours[1], s),
                                                       Render::BlendPackedColor(e.colours[3], e.colours[2], s), t);
        }
}

void RunEffect(const WorldTextEffect& e, std::span<WorldTextQuad> quads) {
    const float p = EffectProgressOf(e);
    switch (e.type) {
    case 1:
        // Starts from corner 0's colour and writes the result to all four corners, so differences
        // within a quad are lost.
        for (WorldTextQuad& quad : quads)
            SetQuadColour(quad, Render::BlendPackedColor(quad.colours[0], 0, p));
        break;
    case 2: {
        std::uint32_t colour = e.inverted ? e.colours[0] : e.colours[1];
        if (e.timed) {
            // h runs from -0.5 to 0.5 over the duration. With duration 2, elapsed 0 gives w = 0.5,
            // elapsed 1 gives 0 and elapsed 2 gives 0.5 again; inverted, these are 0.5, 1 and 0.5.
            const float h = e.duration > 0.0f ? (e.elapsed - e.duration / 2.0f) / e.duration : 0.5f;
            float w = 2.0f * h * h;
            if (e.inverted)
                w = 1.0f - w;
            colour = Render::BlendPackedColor(e.colours[0], e.colours[1], w);
        }
        for (WorldTextQuad& quad : quads)
            SetQuadColour(quad, colour);
        break;
    }
    case 3:
        Gradient(e, quads);
        break;
    case 4:
        for (WorldTextQuad& quad : quads)
            SetQuadColour(quad, Render::BlendPackedColor(e.colours[0], e.colours[1], p));
        break;
    case 5: {
        // The time left enters squared, so the shift dies out towards the end: 2 left gives a
        // factor of 4, 1 left gives 1. The sine is taken at the quad's centre, so its corners move
        // together and the glyph keeps its shape.
        const float d = e.duration - e.elapsed;
        for (WorldTextQuad& quad : quads) {
            const float centre = (quad.corners[0][0] + quad.corners[2][0]) / 2.0f;
            const float drop =
                std::fabs(Math::FastSin(centre * e.waveFrequency + d * e.waveSpeed)) * e.waveAmplitude * d * d;
            for (auto& corner : quad.corners)
                corner[1] -= drop;
        }
        break;
    }
    case 6: {
        // Maps each random number from 0..32767 to the range from -shake to +shake, then shrinks
        // it by g. With shakeX 4 the shift is at most 4 at the start and 1 at half time, where g
        // is 0.25. Each quad draws two numbers, x first, even when g is 0, so the number of quads
        // decides how far the sequence moves on.
        const float g = (1.0f - p) * (1.0f - p);
        for (WorldTextQuad& quad : quads) {
            const auto r1 = static_cast<float>(NextTextRandom());
            const auto r2 = static_cast<float>(NextTextRandom());
            const float dx = g * (-e.shakeX + 2.0f * e.shakeX * r1 / 32767.0f);
            const float dy = g * (-e.shakeY + 2.0f * e.shakeY * r2 / 32767.0f);
            for (auto& corner : quad.corners) {
                corner[0] += dx;
                corner[1] -= dy;
            }
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// The seed wraps modulo 2 to the 32nd and bits 16 to 30 are returned, 0 to 32767. From the initial
// seed 1 the next seed is 2745024, which returns 41.
std::uint32_t NextTextRandom() {
    std::uint32_t& seed = TextRandomSeed();
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFF;
}

void SeedTextRandom(std::uint32_t seed) {
    TextRandomSeed() = seed;
}

void CollectWorldTextEffects(const World::TextVisual& text, std::vector<WorldTextEffect>& out) {
    out.clear();
    for (const World::TextVisual::ScriptEffect& s : text.runningEffects) {
        WorldTextEffect& e = out.emplace_back();
        e.type = s.words[World::TextVisual::ScriptEffect::KindWord];
        e.line = s.words[World::TextVisual::ScriptEffect::GroupWord];
        e.startCode = static_cast<std::int32_t>(s.words[EffectStartWord]);
        e.countCode = static_cast<std::int32_t>(s.words[EffectCountWord]);
        // The lowest byte is the timed flag and the next one the inverted flag: 0x0100 means
        // inverted but not timed.
        const auto flags = s.words[World::TextVisual::ScriptEffect::FlagWord];
        e.timed = static_cast<std::uint8_t>(flags & 0xFF);
        e.inverted = static_cast<std::uint8_t>((flags >> 8) & 0xFF);
        e.duration = WordFloat(s, EffectDurationWord);
        e.elapsed = WordFloat(s, EffectElapsedWord);
        for (int c = 0; c < 4; ++c)
            e.colours[c] = s.words[EffectColourWord + c];
        e.waveAmplitude = WordFloat(s, EffectAmplitudeWord);
        e.waveSpeed = WordFloat(s, EffectSpeedWord);
        e.waveFrequency = WordFloat(s, EffectFrequencyWord);
        e.shakeX = WordFloat(s, EffectShakeXWord);
        e.shakeY = WordFloat(s, EffectShakeYWord);
    }
}

void ApplyWorldTextEffects(const World::TextVisual& text, std::span<const WorldTextEffect> effects,
                           WorldTextGeometry& geometry) {
    // Index of each line's first character in the character table, which runs through all lines in
    // order. Lines of 5 and 3 glyphs give bases 0, 5 and 8.
    std::size_t bases[World::TextVisual::LineCount];
    std::size_t base = 0;
    for (int i = 0; i < World::TextVisual::LineCount; ++i) {
        bases[i] = base;
        base += text.lines[i].glyphs.size();
    }
    const std::vector<std::int32_t>& table = geometry.characterQuads;
    const std::size_t quadCount = geometry.quads.size();
    for (const WorldTextEffect& e : effects) {
        // The line number comes from script words, so it is checked before it indexes the lines.
        if (e.line >= static_cast<std::uint32_t>(World::TextVisual::LineCount) || LineHidden(text.lines[e.line]))
            continue;
        World::TextVisual::TimedEffect timed;
        timed.kind = e.type;
        timed.line = e.line;
        timed.startCode = e.startCode;
        timed.countCode = e.countCode;
        const World::TextVisual::Range range = World::TextVisual::ResolveRange(text, timed);
        if (!range.enabled || range.count == 0)
            continue;
        const std::uint64_t first = bases[e.line] + range.first;
        // Inclusive, which is why an empty range is dropped above. A range reaching past the table
        // skips the whole effect rather than being cut short.
        const std::uint64_t last = first + range.count - 1;
        if (last >= table.size())
            continue;
        const std::int32_t firstQuad = table[first];
        const std::int32_t lastQuad = table[last];
        // A negative entry means the character has no quad. The second test also catches a missing
        // last quad and keeps the run from being empty.
        if (firstQuad < 0 || lastQuad < firstQuad)
            continue;
        std::size_t end = static_cast<std::size_t>(lastQuad) + 1;
        // These types take as many quads as the range has characters, limited to the quads there
        // are; the others stop at the last character's quad. With first quad 10, last quad 13 and
        // 5 characters, the end is 15 here and 14 otherwise.
        if (e.type == 1 || e.type == 2 || e.type == 4)
            end = std::min<std::size_t>(static_cast<std::size_t>(firstQuad) + range.count, quadCount);
        RunEffect(e, std::span<WorldTextQuad>(geometry.quads).subspan(static_cast<std::size_t>(firstQuad),
                                                                      end - static_cast<std::size_t>(firstQuad)));
    }
}

} // namespace Engine::Text
