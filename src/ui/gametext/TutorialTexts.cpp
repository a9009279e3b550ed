/*
 * Redraws each captured text in a face chosen from its captured height, centred on its captured
 * box. A text is laid out at two sizes: the first gives the width that TextSizeFactor needs, the
 * second uses the face of the final size and is the one drawn. The texts of a frame share one list
 * of lines, so each must be drawn before the next is laid out.
 */
#include "ui/gametext/TutorialTexts.h"

#include "ui/backdrop/TextBackdrop.h"
#include "ui/faces/FontSets.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/gametext/TextRuns.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Engine::UI {
namespace {

// Lays the text out in the face again while the face's atlas changed during a layout (twice at most).
std::size_t LayoutSettled(TextFace& face, std::string_view text, std::vector<TextRun>& lines) {
    std::size_t count = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Glyph rectangles recorded before the atlas changed may no longer match it, so the text
        // is laid out again, now that its glyphs have been requested once.
        const std::uint64_t generation = face.AtlasGeneration();
        count = LayoutTextRuns(face, text, lines);
        if (face.AtlasGeneration() == generation)
            break;
    }
    return count;
}

float WidestLine(std::span<const TextRun> lines) {
    float widest = 0.0f;
    for (const TextRun& line : lines)
        widest = std::max(widest, line.width);
    return widest;
}

} // namespace

void DrawCapturedTutorialTexts(Render::UIFrame& frame) {
    // Kept from frame to frame so that a frame with captions does not allocate (main thread).
    static std::vector<Text::CapturedText> texts;
    static std::vector<TextRun> lines;
    Text::TakeCapturedTexts(Text::TutorialCaptureSlot, texts);
    FontSet* set = FontSets()[TutorialFontSet].get();
    if (!set || frame.width == 0 || frame.height == 0)
        return;
    const auto fw = static_cast<float>(frame.width);
    const auto fh = static_cast<float>(frame.height);
    for (const Text::CapturedText& text : texts) {
        if (!(text.alpha > 0.0f) || !(text.height > 0.0f))
            continue;
        const float s = text.height * fh;
        TextFace* face = set->FaceForSize(static_cast<int>(std::lround(s)));
        if (!face)
            continue;
        std::size_t count = LayoutSettled(*face, text.text, lines);
        const float k = TextSizeFactor(WidestLine({lines.data(), count}) / fw);
        face = set->FaceForSize(static_cast<int>(std::lround(s * k)));
        if (!face)
            continue;
        count = LayoutSettled(*face, text.text, lines);

        const GlyphInfo h = face->Glyph('H');
        // Negative: the top of a capital H relative to the baseline. Without that glyph, 70
        // percent of the face's ascent stands in.
        const float ascent = h.valid ? h.y : -std::round(face->Ascent() * 0.7f);
        const float lineHeight = std::ceil(face->LineHeight());
        const auto alpha = static_cast<std::uint32_t>(std::lround(255.0f * std::clamp(text.alpha, 0.0f, 1.0f)));
        TextRunStyle style;
        style.lines = {lines.data(), count};
        style.face = face;
        style.centreX = (text.left + text.right) * 0.5f * fw;
        // Centres the block from the first line's capital tops to the last baseline. With ascent
        // -20 and line height 30, two lines are 50 tall, so the baselines lie 5 above the centre
        // and 25 below it.
        style.firstLineY = std::round((text.top + text.bottom) * 0.5f * fh -
                                      ((static_cast<float>(count) - 1.0f) * lineHeight - ascent) * 0.5f - ascent);
        style.shadowOffset = std::max(1.0f, std::round(static_cast<float>(face->PixelHeight()) * 0.0625f));
        style.iconCentreOffset = ascent * 0.5f;
        style.frameWidth = fw;
        style.frameHeight = fh;
        style.textColour = alpha << 24 | (text.colour & 0xFFFFFFu);
        style.shadowColour = alpha << 24;
        style.atlas = face->AtlasImage();
        style.lineAdvance = lineHeight;
        const TextRunStyle* drawn = &style;
        // The callback borrows this pass's style by pointer, so it must not be kept beyond the
        // pass.
        DrawOverBackdrop(frame, [drawn](Render::UIFrame& target) { DrawTextRuns(target, *drawn); });
    }
}

} // namespace Engine::UI
