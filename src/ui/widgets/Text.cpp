/*
 * Measures, fits and draws a label. Layout does the costly work of expanding, wrapping and
 * measuring the text, and Measure and Arrange both go through its cache. Arrange leaves behind the
 * scale, origin and wrap width that Draw uses, so it has to run before Draw and again after a
 * change that alters the layout. Generation counters in the cache keys make old results lapse when
 * fonts or bindings change.
 */
#include "ui/widgets/Text.h"

#include "core/AppState.h"
#include "text/ActionPlaceholders.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "ui/text/BindingDisplay.h"
#include "ui/text/DrawText.h"
#include "ui/text/TextLayout.h"
#include "ui/widgets/LayoutRevision.h"

#include <algorithm>

namespace Engine::UI {

Text::Text(std::string label) : text_(std::move(label)) {
    style_.colour = Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
}

void Text::ClearCache() {
    InvalidateLayout();
    for (CachedLayout& entry : cache_)
        entry.valid = false;
    wrapped_.valid = false;
}

const std::string& Text::WrappedForDraw(float size) {
    const std::uint64_t menuFont = Engine::Text::MenuFontGeneration();
    const std::uint64_t fontSets = FontSetGeneration();
    WrappedText& w = wrapped_;
    // The text and the font selector are not part of the key: their setters clear the cache
    // instead. A new setter that affects wrapping has to do the same, or an old wrap stays on
    // screen.
    if (!w.valid || w.width != wrapWidth_ || w.size != size || w.menuFontGeneration != menuFont ||
        w.fontSetGeneration != fontSets) {
        WrapText(SelectTextFont(style_.fontSelector), text_, size, wrapWidth_, false, w.text, w.scratch);
        w.width = wrapWidth_;
        w.size = size;
        w.menuFontGeneration = menuFont;
        w.fontSetGeneration = fontSets;
        w.valid = true;
    }
    return w.text;
}

Text& Text::SetText(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        ClearCache();
    }
    return *this;
}

Text& Text::SetSize(float size) {
    if (size != style_.size) {
        style_.size = size;
        ClearCache();
    }
    return *this;
}

Text& Text::SetAlignment(int alignment) {
    if (alignment != style_.alignment) {
        style_.alignment = alignment;
        ClearCache();
    }
    return *this;
}

Text& Text::SetStyle(const TextStyle& style) {
    // Colours and opacity only change the picture: the layouts stay.
    const bool sameLayout = style.size == style_.size && style.alignment == style_.alignment &&
                            style.windowUnits == style_.windowUnits && style.lineSpacing == style_.lineSpacing &&
                            style.gameGlyphs == style_.gameGlyphs && style.fontSelector == style_.fontSelector;
    style_ = style;
    if (!sameLayout)
        ClearCache();
    return *this;
}

Rect Text::Layout(float maxWidth, float scale) {
    const bool gameGlyphs = style_.gameGlyphs != 0;
    const std::uint64_t menuFont = Engine::Text::MenuFontGeneration();
    const std::uint64_t fontSets = FontSetGeneration();
    // Plain texts use a constant 0, so a change of bindings does not throw away their layouts.
    const std::uint64_t bindings = gameGlyphs ? BindingDisplayGeneration() : 0;
    for (const CachedLayout& entry : cache_) {
        if (entry.valid && entry.maxWidth == maxWidth && entry.scale == scale &&
            entry.menuFontGeneration == menuFont && entry.fontSetGeneration == fontSets &&
            entry.bindingGeneration == bindings)
            return entry.bounds;
    }
    const TextFont font = SelectTextFont(style_.fontSelector);
    // The empty result is not cached, so the next call tries again and picks up a font that has
    // become usable.
    if (!font.valid)
        return {};
    ++layoutsComputed_;
    // Placeholders are expanded before wrapping, so that the lines are broken by the width of the
    // text put in their place.
    std::string expanded = gameGlyphs ? Engine::Text::ExpandActionPlaceholders(text_) : text_;
    const float size = style_.size * scale;
    if (maxWidth > 0.0f)
        expanded = WrapText(font, expanded, size, maxWidth, gameGlyphs);
    const float step = scale * (style_.lineSpacing > 0.0f ? style_.lineSpacing : style_.size);
    const Rect bounds = TextInkBounds(font, expanded, size, step, gameGlyphs, style_.alignment);
    // Slots are reused in turn: the fifth layout overwrites the first.
    cache_[nextSlot_ % CacheSize] = {maxWidth, scale, menuFont, fontSets, bindings, bounds, true};
    ++nextSlot_;
    return bounds;
}

Size Text::Measure(float availableWidth) {
    const Rect b = Layout(availableWidth, 1.0f);
    return {std::min(b.w, availableWidth), b.h};
}

void Text::Arrange(const Rect& rect) {
    Rect b = Layout(rect.w, 1.0f);
    float scale = 1.0f;
    // The scale starts at 1 and only falls: ink 0.1 high in a rectangle 0.05 high gives 0.5. Empty
    // ink skips the divisions by zero.
    if (b.h > 0.0f)
        scale = std::min(scale, rect.h / b.h);
    if (b.w > 0.0f)
        scale = std::min(scale, rect.w / b.w);
    scale_ = scale;
    // Laid out again because smaller text may break into different lines, and the origin must fit
    // the ink as it will be drawn.
    b = Layout(rect.w, scale);
    // The ink may start beside the origin, so b.x is taken off. For right alignment in a box from
    // 0.2 to 0.5, ink with x 0.01 and width 0.1 gives an origin of 0.39, and the ink ends at 0.5.
    if (style_.alignment == 1)
        origin_.x = rect.x + rect.w * 0.5f - (b.x + b.w * 0.5f);
    else if (style_.alignment == 2)
        origin_.x = rect.x + rect.w - b.x - b.w;
    else
        origin_.x = rect.x - b.x;
    origin_.y = rect.y + rect.h * 0.5f - (b.y + b.h * 0.5f);
    wrapWidth_ = rect.w;
}

void Text::Draw(const DrawContext& context) {
    TextStyle scaled = style_;
    scaled.size *= scale_;
    scaled.lineSpacing *= scale_;
    // The kept wrap is made without game glyphs, so a text with them goes to DrawText as it
    // stands, together with the wrap width.
    if (wrapWidth_ > 0.0f && style_.gameGlyphs == 0) {
        DrawText(context, WrappedForDraw(scaled.size), origin_, scaled, 0.0f);
        return;
    }
    DrawText(context, text_, origin_, scaled, wrapWidth_);
}

Text* AddText(ChildList& list, std::string label) {
    return list.Emplace<Text>(std::move(label));
}

} // namespace Engine::UI
