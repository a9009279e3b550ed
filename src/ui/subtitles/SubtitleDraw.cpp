/*
 * Draws a frame's captions and cues as one stack of centred lines that is anchored at its bottom.
 * Draw gathers the texts into reused blocks, sizes the faces from the frame height, lays the
 * blocks out, measures the whole stack, and then emits the backdrop and the glyph quads. Measuring
 * has to come first because the first baseline is found by counting back from the last one. Glyph
 * positions depend on the faces' atlases, so the layout is tied to their generation counters.
 */
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/subtitles/SubtitleFaceState.h"

#include "core/config/Settings.h"
#include "subtitles/Subtitles.h"
#include "ui/backdrop/TextBackdrop.h"
#include "ui/gametext/CaptureSlots.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace Engine::Subtitles {
namespace {

// One number for both faces, with a missing face counting as 0; Draw only compares it for equality
// to notice a rebuild during layout.
std::uint64_t AtlasGenerations(const FaceState& state) {
    return (state.subtitleFace ? state.subtitleFace->AtlasGeneration() : 0) +
           (state.captionFace ? state.captionFace->AtlasGeneration() : 0);
}

// Blocks are kept from frame to frame with their buffers (main thread only); `count` of them are this
// frame's.
struct Blocks {
    std::vector<TextBlock> all;
    std::size_t count = 0;

    // The reference holds only until the next call, since growing the vector can move the blocks.
    // Only the text is cleared: the caller must set face and alpha, and the old lines stay until
    // LayoutLines replaces them.
    TextBlock& Next() {
        if (count == all.size())
            all.emplace_back();
        TextBlock& block = all[count++];
        block.text.clear();
        return block;
    }
};

// The blocks of this frame: the captured caption texts in the caption face, then the active cues.
void CollectBlocks(FaceState& state, Blocks& blocks) {
    static std::vector<Text::CapturedText> captured; // swapped with the slot's list: no allocation a frame
    // Taken before the face is checked, so the slot's texts are consumed even when there is no
    // caption face to show them.
    Text::TakeCapturedTexts(Text::SubtitleCaptureSlot, captured);
    if (state.captionFace)
        for (const Text::CapturedText& text : captured) {
            if (text.alpha <= 0.0f)
                continue;
            TextBlock& block = blocks.Next();
            block.face = state.captionFace.get();
            AppendGlyphCodes(text.text, block.text);
            block.alpha = text.alpha;
        }
    if (!state.subtitleFace)
        return;
    const bool speakerNames = Config::CurrentSettings().game.subtitleSpeakerNames;
    for (const Cue* cue : ActiveCues()) {
        if (!cue)
            continue;
        TextBlock& block = blocks.Next();
        block.face = state.subtitleFace.get();
        block.alpha = 1.0f;
        // The colon shares the speaker's colour and the space after it has the text's; the space
        // also lets the line wrap between name and speech.
        if (speakerNames && !cue->speaker.empty()) {
            AppendUtf8(cue->speaker, SpeakerColour, block.text);
            block.text.push_back({':', SpeakerColour});
            block.text.push_back({' ', SubtitleTextColour});
        }
        AppendUtf8(cue->text, SubtitleTextColour, block.text);
    }
}

// Scales only the top byte, rounding to nearest: alpha 255 at 0.5 gives 127.5 + 0.5 = 128. The
// clamp keeps the result within 255, so the shift loses no bits.
std::uint32_t WithAlpha(std::uint32_t colour, float alpha) {
    const float scaled = static_cast<float>(colour >> 24) * std::clamp(alpha, 0.0f, 1.0f) + 0.5f;
    return (colour & 0x00FFFFFFu) | static_cast<std::uint32_t>(scaled) << 24;
}

} // namespace

void Draw(Render::UIFrame& frame) {
    FaceState& state = Faces();
    // Reused from frame to frame (main thread only).
    static Blocks kept;
    kept.count = 0;
    CollectBlocks(state, kept);
    // The span is made after collecting, because Next may have moved the vector's storage, and it
    // leaves out blocks kept from a busier frame.
    const std::span<TextBlock> blocks(kept.all.data(), kept.count);
    if (blocks.empty() || frame.width == 0 || frame.height == 0)
        return;
    const auto width = static_cast<float>(frame.width);
    const auto height = static_cast<float>(frame.height);
    const float textSize = static_cast<float>(Config::CurrentSettings().game.textSize);
    // A height of 1080 at text size 100 gives 38.88, so 39 pixels; the limits hold for extreme
    // frames and settings.
    const int size = std::clamp(static_cast<int>(std::lround(height * 0.036f * textSize / 100.0f)), 12, 240);
    for (UI::TextFace* face : {state.subtitleFace.get(), state.captionFace.get()})
        if (face)
            face->SetPixelHeight(size);
    // At size 39 the limit is 936 pixels, unless 86% of the frame width is less.
    const float maxWidth = std::min(static_cast<float>(size) * 24.0f, width * 0.86f);

    // A rebuilt atlas invalidates the glyphs placed before it: lay out once more (never a third time).
    UI::GlyphInfo capital;
    for (int pass = 0; pass < 2; ++pass) {
        // Read before the first glyph request, so that a rebuild caused by the capital is noticed
        // too.
        const std::uint64_t before = AtlasGenerations(state);
        capital = blocks.front().face->Glyph('H');
        for (TextBlock& block : blocks)
            LayoutLines(*block.face, block.text, maxWidth, block.lines);
        if (AtlasGenerations(state) == before)
            break;
    }

    UI::TextFace* firstFace = blocks.front().face;
    UI::TextFace* lastFace = firstFace;
    float total = 0.0f;
    float widest = 0.0f;
    float alphaMax = 0.0f;
    int blocksWithLines = 0;
    for (const TextBlock& block : blocks) {
        if (block.lines.empty())
            continue;
        lastFace = block.face;
        ++blocksWithLines;
        alphaMax = std::max(alphaMax, block.alpha);
        // Line heights are rounded up here and in the drawing loop alike; the two must agree or
        // the last line misses lastBaseline.
        total += std::ceil(block.face->LineHeight()) * static_cast<float>(block.lines.size());
        for (const TextLine& line : block.lines)
            widest = std::max(widest, line.width);
    }
    if (blocksWithLines == 0)
        return;
    // Glyph y offsets count downwards from the baseline, so a capital's top is negative and its
    // negation is the height.
    const float capHeight = capital.valid != 0 ? -capital.y : std::round(firstFace->Ascent() * 0.7f);
    const float bottomMargin = std::round(lastFace->Descent() * 0.45f);
    const float gap = std::round(static_cast<float>(size) * 0.3f);
    const float lastBaseline = std::round(height * 0.93f - bottomMargin);
    // The total holds one advance for each line, but the last line needs none below it. Two
    // one-line blocks with advance 45 and gap 12 give 12 + 90 - 45 = 57 pixels between first and
    // last baseline.
    const float firstBaseline = lastBaseline - (static_cast<float>(blocksWithLines - 1) * gap + total -
                                                std::ceil(lastFace->LineHeight()));

    const int backdrop = Config::CurrentSettings().game.textBackdrop;
    // Added before the glyphs so that the text lies over it; its colour follows the most opaque
    // block.
    if (backdrop > 0) {
        const float padX = std::round(static_cast<float>(size) * 0.55f);
        const float padY = std::round(static_cast<float>(size) * 0.32f);
        UI::DrawRoundedBox(frame, std::round((width - widest) * 0.5f) - padX, firstBaseline - capHeight - padY,
                           std::round((widest + width) * 0.5f) + padX, lastBaseline + bottomMargin + padY, gap,
                           UI::TextBackdropColour(alphaMax));
    }

    float baseline = firstBaseline;
    for (const TextBlock& block : blocks) {
        // Skipped without a gap, just as blocksWithLines left it out of the height.
        if (block.lines.empty())
            continue;
        Render::UIFrame::DrawState atlas = block.face->AtlasImage();
        const float advance = std::ceil(block.face->LineHeight());
        for (const TextLine& line : block.lines) {
            const float x = std::round((width - line.width) * 0.5f);
            for (const PlacedGlyph& placed : line.glyphs) {
                const UI::GlyphInfo& g = placed.glyph;
                if (g.width <= 0.0f)
                    continue;
                const float x0 = std::round(placed.pen) + x + g.x;
                const float y0 = baseline + g.y;
                Render::UIFrame::AddQuad(frame, atlas, x0 / width, y0 / height, (x0 + g.width) / width,
                                         (y0 + g.height) / height, g.u0, g.v0, g.u1, g.v1,
                                         WithAlpha(placed.colour, block.alpha), 0.0f);
            }
            baseline += advance;
        }
        baseline += gap;
    }
}

} // namespace Engine::Subtitles
