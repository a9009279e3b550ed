// The label widget: a text that shrinks to fit the rectangle it is arranged in (never grows), is centred
// vertically on its ink and placed by its alignment, and caches its last four layouts. Menus create it
// with AddText.
#pragma once

#include "ui/text/TextStyle.h"
#include "ui/widgets/Drawable.h"

#include <array>
#include <cstdint>
#include <string>

namespace Engine::UI {

class Text : public Drawable {
public:
    // Size 22/480, the current game's text colour (0xFFBCA07A in the first game, else 0xFFEBEBEB).
    explicit Text(std::string label);

    // SetText, SetSize and SetAlignment drop the cached layouts (and mark the page layouts stale) only when
    // the value changes; SetStyle only when a field other than the colours, the shadow and the opacity
    // changes.
    Text& SetText(std::string text);
    Text& SetSize(float size);
    Text& SetAlignment(int alignment);
    Text& SetStyle(const TextStyle& style);

    const std::string& Label() const { return text_; }
    const TextStyle& Style() const { return style_; }
    // The fit factor, the draw origin and the wrap width of the last Arrange.
    float Scale() const { return scale_; }
    Point Origin() const { return origin_; }
    float WrapWidth() const { return wrapWidth_; }
    // How many layouts were computed rather than found in the cache (for tests and benchmarks).
    std::uint64_t LayoutsComputed() const { return layoutsComputed_; }

    // The ink bounds of the text wrapped to `maxWidth` (0: unwrapped) at `scale` times its size, laid
    // out at (0, 0); empty without a usable font.
    Rect Layout(float maxWidth, float scale);

    // (min(ink width, available width), ink height) at scale 1.
    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    void Draw(const DrawContext& context) override;

private:
    struct CachedLayout {
        float maxWidth = 0.0f;
        float scale = 0.0f;
        std::uint64_t menuFontGeneration = 0;
        std::uint64_t fontSetGeneration = 0;
        std::uint64_t bindingGeneration = 0;
        Rect bounds;
        bool valid = false;
    };
    static constexpr std::size_t CacheSize = 4;

    void ClearCache();
    // The text wrapped as Draw wraps it, kept between frames for texts without game glyphs (wrapping the
    // wrapped text again changes nothing, so drawing it unwrapped is the same picture).
    const std::string& WrappedForDraw(float size);

    struct WrappedText {
        std::string text;
        std::string scratch;
        float width = 0.0f;
        float size = 0.0f;
        std::uint64_t menuFontGeneration = 0;
        std::uint64_t fontSetGeneration = 0;
        bool valid = false;
    };

    std::array<CachedLayout, CacheSize> cache_{};
    std::uint64_t nextSlot_ = 0;
    float scale_ = 1.0f;
    std::string text_;
    Point origin_;
    TextStyle style_;
    float wrapWidth_ = 0.0f;
    std::uint64_t layoutsComputed_ = 0;
    WrappedText wrapped_;
};

// Appends a Text with the label to the list.
Text* AddText(ChildList& list, std::string label);

} // namespace Engine::UI
