/*
 * Turns text with backslash escapes into glyphs, places them, and steps the timed effects of text
 * visuals. SetLine is the main path: it counts the glyphs, makes room in the buffer shared by the
 * lines, parses into that buffer, copies the result to the lines, lays the line out and copies it
 * back. Glyphs thus exist twice, per line and in the flat buffer, and the two Sync methods keep
 * the copies equal. Counting and writing use the same parser, so both passes agree as long as the
 * game, the substitution strings and the binding labels stay the same between them.
 */
#include "world/view/TextVisuals.h"

#include "core/AppState.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/textures/TextureStore.h"
#include "text/ActionPlaceholders.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace Engine::World {
namespace {

constexpr std::uint32_t BindingGlyphCode = 247;

// Returns a reference to the whole array, so that sizeof in ClearSubstitutionStrings covers all
// 256 bytes.
char (&Substitutions())[8][32] {
    static char slots[8][32] = {};
    return slots;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The numbers of a sequence, read from its first character up to (not including) its closing backslash.
std::uint32_t UnsignedNumber(const char* p, const char* end) {
    // Stops at the first character that is not a digit, so an empty or malformed number gives what
    // was read so far, or 0. Large values wrap at 32 bits.
    std::uint32_t value = 0;
    for (; p < end && IsDigit(*p); ++p)
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    return value;
}

// Reads digits of either case; beyond eight digits only the low 32 bits remain.
std::uint32_t HexNumber(const char* p, const char* end) {
    std::uint32_t value = 0;
    for (int d; p < end && (d = HexDigit(*p)) >= 0; ++p)
        value = value * 16 + static_cast<std::uint32_t>(d);
    return value;
}

float DecimalNumber(const char* p, const char* end) {
    // "1.25" reads 1, then adds 2 * 0.1 and 5 * 0.01. A sign ends the number at once, so "-1"
    // gives 0.
    double value = 0.0;
    double step = 0.0; // 0: whole digits; otherwise the weight of the next fraction digit
    for (; p < end; ++p) {
        if (*p == '.') {
            step = 0.1;
        } else if (IsDigit(*p)) {
            if (step == 0.0) {
                value = value * 10.0 + (*p - '0');
            } else {
                value += (*p - '0') * step;
                step *= 0.1;
            }
        } else {
            break;
        }
    }
    return static_cast<float>(value);
}

// The range test also turns NaN away, because converting such a value to an integer is undefined.
// The second cast keeps the low 16 bits, so 70000 becomes 4464 and is not held at the limit as in
// RoundScaled.
std::int16_t Truncate16(double value) {
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return static_cast<std::int16_t>(static_cast<std::int64_t>(value));
}

// Writes glyphs of one parse: at most limit into the destination, counting all of them.
class GlyphWriter {
public:
    // A null destination sets the limit to 0: the parse then only counts.
    GlyphWriter(const TextVisual& visual, TextVisual::Glyph* destination, std::size_t limit, float widthScale,
                float heightScale)
        : visual_(visual), destination_(destination), limit_(destination ? limit : 0),
          widthScale_(widthScale), heightScale_(heightScale) {}

    void Write(std::uint32_t character, std::uint32_t extraFlags = 0) {
        std::uint32_t code = (character & 0xFF) | (static_cast<std::uint32_t>(nextPage_ & 0xFF) << 8);
        if (hasMode_)
            code = (code & ~0xF0000u) + mode_ * 65536u;
        // Unlike the mode and the before-start mark, this one is not reset below: after one \x
        // escape all later glyphs of the parse carry it.
        if (explicitX_)
            code |= TextVisual::ExplicitX;
        if (beforeStart_)
            code |= TextVisual::BeforeStart;
        code |= extraFlags;
        // Mode, before-start mark and single-use page hold for one glyph. They are used up even if
        // that glyph is not stored, so counting and writing stay in step.
        hasMode_ = false;
        beforeStart_ = false;
        nextPage_ = page_;
        if (count_ < limit_) {
            TextVisual::Glyph& glyph = destination_[count_];
            glyph.code = code;
            // Positions and sizes are fractions of the base size: with a base width of 640, an x
            // scale of 0.5 gives 320 and a width scale of 0.05 gives 32.
            glyph.x = Truncate16(static_cast<double>(visual_.baseGlyphWidth) * xScale_);
            glyph.y = Truncate16(static_cast<double>(visual_.baseGlyphHeight) * yScale_);
            glyph.width = Truncate16(static_cast<double>(visual_.baseGlyphWidth) * widthScale_);
            glyph.height = Truncate16(static_cast<double>(visual_.baseGlyphHeight) * heightScale_);
            glyph.colour = colour_;
        }
        // Kept apart from the stored code, because Break must decide the same way when nothing is
        // stored.
        lastHasBreak_ = (code & TextVisual::LineBreak) != 0;
        ++count_;
    }

    // A newline marks the last glyph, or writes a space with the mark when there is none to mark.
    void Break() {
        // A glyph carries one break at most, so "A\n\nB" becomes three glyphs: A with a break, a
        // space with a break, and B. The space gives the empty row its height.
        if (count_ > 0 && !lastHasBreak_) {
            // The last glyph may have been counted but not stored; then there is nothing to mark.
            if (count_ <= limit_)
                destination_[count_ - 1].code |= TextVisual::LineBreak;
            lastHasBreak_ = true;
            return;
        }
        Write(' ', TextVisual::LineBreak);
    }

    void Apply(const TextVisual::Escape& e) {
        using Kind = TextVisual::Escape::Kind;
        switch (e.kind) {
        case Kind::Mode:
            hasMode_ = true;
            mode_ = e.value;
            break;
        case Kind::Colour:
            colour_ = e.value;
            break;
        case Kind::XScale:
            xScale_ = e.scale;
            explicitX_ = true;
            break;
        case Kind::YScale:
            yScale_ = e.scale;
            break;
        case Kind::WidthScale:
            widthScale_ = e.scale;
            break;
        case Kind::HeightScale:
            heightScale_ = e.scale;
            break;
        case Kind::Page:
            // \p changes the page for the next glyph only, after which Write returns to page_. \P
            // below sets both, so it lasts.
            nextPage_ = e.value;
            break;
        case Kind::PersistentPage:
            page_ = nextPage_ = e.value;
            break;
        case Kind::BeforeStart:
            beforeStart_ = true;
            break;
        default:
            break;
        }
    }

    std::size_t Count() const { return count_; }

private:
    const TextVisual& visual_;
    TextVisual::Glyph* destination_;
    std::size_t limit_;
    std::size_t count_ = 0;
    bool lastHasBreak_ = false;
    float xScale_ = 0.0f, yScale_ = 0.0f, widthScale_, heightScale_;
    std::uint32_t colour_ = 0xFFFFFFFF;
    bool explicitX_ = false;
    bool beforeStart_ = false;
    bool hasMode_ = false;
    std::uint32_t mode_ = 0;
    std::uint32_t page_ = 0;
    std::uint32_t nextPage_ = 0;
};

} // namespace

// Looks only at the root of the graphic tree; the type test is what makes the downcast valid.
// Objects without the visual flag give null even if a visual is set.
TextVisual* TextVisual::Of(vur::ziz::GameObject* object) {
    if (!object || !(object->flagWord & vur::ziz::ObjectFlags::Visual) || !object->visual)
        return nullptr;
    Resource::GraphicObject* first = object->visual->graphicTree;
    if (!first || first->type != Resource::GraphicTextVisual)
        return nullptr;
    return static_cast<TextVisual*>(first);
}

const void* TextVisual::FontPageTexture(const TextVisual& visual, std::uint32_t page) {
    return FontPageTexture(visual.fontOwner, page);
}

const void* TextVisual::FontPageTexture(const vur::ziz::GameObject* owner, std::uint32_t page) {
    // The font is the image record of the owner's visual (its graphic object is the text visual).
    if (!owner || !owner->visual || !owner->visual->materialTree)
        return nullptr;
    const Resource::GraphicObject* node = owner->visual->materialTree;
    if (node->type == Resource::GraphicList) {
        const auto& children = static_cast<const Resource::ListNode*>(node)->children;
        if (children.empty())
            return nullptr;
        // A page beyond the list falls back to the first child: with two children, page 5 uses
        // child 0. If the node is a single material, every page shares its texture.
        node = children[page < children.size() ? page : 0];
    }
    if (!node || node->type != Resource::GraphicMaterial)
        return nullptr;
    const auto* material = static_cast<const Render::Material*>(node);
    if (material->layers.empty())
        return nullptr;
    return Resource::Textures::Resolve(material->layers.front().textureKey);
}

TextVisual::Escape TextVisual::ParseEscape(const char* text) {
    Escape e;
    if (!text || text[0] != '\\')
        return e;
    const char letter = text[1];
    if (letter == '\0') {
        // A backslash that ends the text still has length 1, so the caller moves on to the
        // terminator.
        e.length = 1;
        return e;
    }
    switch (letter) {
    case 'n':
        e.kind = Escape::LineBreak;
        e.length = 2;
        return e;
    case '-':
        e.kind = Escape::BeforeStart;
        e.length = 2;
        return e;
    case 'd':
        if (text[2] == '\0') {
            e.kind = Escape::Truncated;
            return e;
        }
        e.kind = Escape::Substitution;
        e.length = 3;
        // Without a digit the value becomes slot -1 when cast to int, for which SubstitutionString
        // returns null. Digits 8 and 9 also name no slot, so nothing is written.
        e.value = IsDigit(text[2]) ? static_cast<std::uint32_t>(text[2] - '0') : 0xFFFFFFFFu;
        return e;
    case 'u': {
        const char c = text[2];
        if (c == '\0') {
            e.kind = Escape::Truncated;
            return e;
        }
        std::size_t length = 3;
        for (int bit = 0; bit < 2; ++bit) {
            if (static_cast<unsigned char>(c) & (1u << bit)) {
                if (text[length] == '\0') {
                    e.kind = Escape::Truncated;
                    return e;
                }
                ++length;
            }
        }
        e.kind = Escape::BindingGlyph;
        e.length = length;
        e.value = BindingGlyphCode;
        return e;
    }
    case 'm':
    case 'c':
    case 'x':
    case 'y':
    case 'w':
    case 'h':
    case 'p':
    case 'P':
    case 'a': {
        const char* body = text + 2;
        // These letters take an argument that runs to the next backslash. Without one the escape
        // is cut off, and the parse drops the rest of the text.
        const char* close = std::strchr(body, '\\');
        if (!close) {
            e.kind = Escape::Truncated;
            return e;
        }
        e.length = static_cast<std::size_t>(close - text) + 1;
        switch (letter) {
        case 'm':
            e.kind = Escape::Mode;
            e.value = UnsignedNumber(body, close);
            break;
        case 'c':
            e.kind = Escape::Colour;
            e.value = HexNumber(body, close);
            break;
        case 'x':
            e.kind = Escape::XScale;
            break;
        case 'y':
            e.kind = Escape::YScale;
            break;
        case 'w':
            e.kind = Escape::WidthScale;
            break;
        case 'h':
            e.kind = Escape::HeightScale;
            break;
        case 'p':
            e.kind = Escape::Page;
            e.value = UnsignedNumber(body, close);
            break;
        case 'P':
            e.kind = Escape::PersistentPage;
            e.value = UnsignedNumber(body, close);
            break;
        default:
            e.kind = Escape::Character;
            e.value = UnsignedNumber(body, close) & 0xFF;
            break;
        }
        if (letter == 'x' || letter == 'y' || letter == 'w' || letter == 'h')
            e.scale = DecimalNumber(body, close);
        return e;
    }
    default:
        e.length = 1; // the backslash alone; the character after it is read as text
        return e;
    }
}

// Writes at most count glyphs but returns how many the text needs, which may be more. Escapes
// change the writer's state or produce glyphs, and other characters become one glyph each unless a
// game-specific rule replaces them.
std::size_t TextVisual::ParseText(const TextVisual& visual, Glyph* destination, const char* text,
                                  std::size_t count, float widthScale, float heightScale) {
    GlyphWriter writer(visual, destination, count, widthScale, heightScale);
    if (!text)
        return 0;
    const int game = Core::App().gameIndex;
    for (const char* p = text; *p;) {
        if (game == 0) {
            // With game index 0, markup tags are tried at every position, before escapes and plain
            // characters.
            if (const std::optional<Text::MarkupTag> markup = Text::ParseMarkupTag(p, SubstitutionString)) {
                for (const char c : markup->replacement)
                    writer.Write(static_cast<unsigned char>(c));
                // Held to the remaining text, so the pointer cannot pass the terminator.
                p += std::min(markup->consumed, std::strlen(p));
                continue;
            }
        }
        const char c = *p;
        if (c == '\\') {
            const Escape e = ParseEscape(p);
            if (e.kind == Escape::Truncated)
                break;
            p += e.length;
            switch (e.kind) {
            case Escape::LineBreak:
                writer.Break();
                break;
            case Escape::Character:
            case Escape::BindingGlyph:
                writer.Write(e.value);
                break;
            case Escape::Substitution:
                // The inserted string is written character by character, so escapes inside it are
                // not parsed.
                if (const char* s = SubstitutionString(static_cast<int>(e.value)))
                    for (; *s; ++s)
                        writer.Write(static_cast<unsigned char>(*s));
                break;
            default:
                writer.Apply(e);
                break;
            }
            continue;
        }
        ++p;
        // Dropped, so that a carriage return with a newline counts as one break.
        if (c == '\r')
            continue;
        if (c == '\n') {
            writer.Break();
            continue;
        }
        // Outside game index 0, a character that stands for an action is replaced by the label of
        // its binding, which may add several glyphs or none.
        if (game != 0 && Text::ActionForGlyphCode(static_cast<unsigned char>(c))) {
            for (const char b : Text::ActionBindingLabel(static_cast<unsigned char>(c)))
                writer.Write(static_cast<unsigned char>(b));
            continue;
        }
        writer.Write(static_cast<unsigned char>(c));
    }
    return writer.Count();
}

// Uses an empty shared visual, since neither base size nor scales affect the count. Null text
// gives 0.
std::size_t TextVisual::CountGlyphs(const char* text) {
    static const TextVisual counter;
    return ParseText(counter, nullptr, text, 0, 0.0f, 0.0f);
}

std::size_t TextVisual::GlyphsBeforeLine(const TextVisual& visual, int line) {
    std::size_t total = 0;
    for (int i = 0; i < line && i < LineCount; ++i)
        total += visual.lines[i].glyphs.size();
    return total;
}

// Moves everything behind the line so that the line takes newCount slots. With 100 slots, 10
// glyphs before the line and a change from 5 to 8, slots 15 to 96 move to 18 to 99, the last three
// glyphs drop out and slots 15 to 17 are zeroed. Only the buffer changes; the caller resizes the
// line itself.
void TextVisual::ResizeLineInBuffer(TextVisual& visual, int line, std::size_t oldCount,
                                    std::size_t newCount) {
    const std::size_t capacity = visual.glyphs.size();
    const std::size_t first = std::min(capacity, GlyphsBeforeLine(visual, line));
    const std::size_t room = capacity - first;
    const std::size_t from = first + std::min(room, oldCount);
    const std::size_t to = first + std::min(room, newCount);
    if (from == to)
        return;
    const std::size_t moved = capacity - std::max(from, to);
    // Source and target overlap, which memmove allows.
    if (moved > 0)
        std::memmove(&visual.glyphs[to], &visual.glyphs[from], moved * sizeof(Glyph));
    if (to > from)
        std::fill(visual.glyphs.begin() + static_cast<std::ptrdiff_t>(from),
                  visual.glyphs.begin() + static_cast<std::ptrdiff_t>(to), Glyph{0, 0, 0, 0, 0, 0});
}

// Copies the lines one after another into the buffer and stops when it is full. Slots behind the
// last copied glyph keep what they held.
void TextVisual::SyncGlyphBuffer(TextVisual& visual) {
    visual.glyphs.resize(visual.glyphCapacity);
    std::size_t at = 0;
    for (int i = 0; i < LineCount && at < visual.glyphs.size(); ++i) {
        const std::vector<Glyph>& g = visual.lines[i].glyphs;
        const std::size_t n = std::min(g.size(), visual.glyphs.size() - at);
        std::copy_n(g.begin(), n, visual.glyphs.begin() + static_cast<std::ptrdiff_t>(at));
        at += n;
    }
}

// The reverse copy: the lines' present lengths decide where the buffer is cut, so they have to be
// right before the call. It overwrites all lines, and a change made to a line alone is lost unless
// SyncGlyphBuffer ran first.
void TextVisual::SyncLinesFromBuffer(TextVisual& visual) {
    std::size_t at = 0;
    for (int i = 0; i < LineCount; ++i) {
        std::vector<Glyph>& g = visual.lines[i].glyphs;
        const std::size_t n = std::min(g.size(), visual.glyphs.size() - std::min(at, visual.glyphs.size()));
        std::copy_n(visual.glyphs.begin() + static_cast<std::ptrdiff_t>(at), n, g.begin());
        at += g.size();
    }
}

// Replaces one line's text and reports whether it did. The layout reset comes before the line
// number and capacity are checked, so it takes effect even when those checks fail.
bool TextVisual::SetLine(vur::ziz::GameObject* object, int line, const char* text) {
    if (!text)
        return false;
    TextVisual* v = TextVisual::Of(object);
    if (!v)
        return false;
    ResetLayout(*v, object);
    if (v->glyphCapacity == 0 || line < 0 || line >= LineCount)
        return false;
    v->textCount = std::max(v->textCount, line + 1);
    const std::size_t capacity = v->glyphCapacity;
    const std::size_t n = CountGlyphs(text);
    v->glyphs.resize(capacity);
    Line& target = v->lines[line];
    const std::size_t d = target.glyphs.size();
    if (d != n) {
        const std::size_t f = std::min(capacity, GlyphsBeforeLine(*v, line));
        // The text may use only the slots left behind the earlier lines: with capacity 100 and 60
        // glyphs before it, a text of 50 glyphs is cut to 40.
        const std::size_t m = std::min(capacity - f, n);
        if (m != d) {
            ResizeLineInBuffer(*v, line, d, m);
            target.glyphs.resize(m);
            target.shownLength = static_cast<std::uint16_t>(m);
            // Later lines share what is left. Each is cut to the remaining room, so in the example
            // above they all become empty.
            std::size_t room = capacity - f - m;
            for (int i = line + 1; i < LineCount; ++i) {
                std::vector<Glyph>& g = v->lines[i].glyphs;
                if (g.size() > room)
                    g.resize(room);
                room -= g.size();
            }
            SyncLinesFromBuffer(*v);
        }
    }
    const std::size_t first = std::min(capacity, GlyphsBeforeLine(*v, line));
    // The line's size is the limit, so surplus glyphs are counted but do not run into the next
    // line. Without size escapes a glyph gets a twentieth of the base size, 32 by 24 at 640 by
    // 480.
    ParseText(*v, v->glyphs.data() + first, text, target.glyphs.size(), 0.05f, 0.05f);
    SyncLinesFromBuffer(*v);
    // Without automatic layout the glyphs keep the positions the parse gave them.
    if (!(target.flags & NoAutomaticLayout))
        LayoutLine(*v, line, 0);
    target.currentIndex = 0;
    target.shownLength = static_cast<std::uint16_t>(target.glyphs.size());
    // Layout moved only the line's own glyphs, so the buffer has to be brought up to date.
    SyncGlyphBuffer(*v);
    return true;
}

// Sets glyphs side by side from glyph s on, whose own position gives the left edge and the first
// row. Starting at x 100 and y 50 with glyphs of 32 by 24, they land at x 100, 132 and 164, and a
// break moves on to x 100, y 74. A new row starts at the lowest glyph edge so far, so a tall glyph
// pushes it down.
void TextVisual::LayoutLine(TextVisual& v, int lineIndex, std::int32_t s) {
    if (lineIndex < 0 || lineIndex >= LineCount)
        return;
    Line& line = v.lines[lineIndex];
    if (s < 0 || static_cast<std::size_t>(s) >= line.glyphs.size())
        return;
    const std::int32_t startX = line.glyphs[s].x;
    std::int32_t lineY = line.glyphs[s].y;
    std::int32_t penX = startX;
    std::int32_t bottom = lineY;
    bool explicitSeen = false;
    const bool fontAware = (line.flags & FontAwareLayout) != 0;
    for (std::size_t i = static_cast<std::size_t>(s); i < line.glyphs.size(); ++i) {
        Glyph& g = line.glyphs[i];
        if (fontAware) {
            const std::uint8_t page = static_cast<std::uint8_t>((g.code >> 8) & 0xFF);
            // The texture is looked up only when the page changes. The cached page outlives this
            // call until ResetLayout clears it, which also sets the font owner the lookup uses.
            if (page != v.fontPage) {
                v.fontPage = page;
                v.fontTexture = FontPageTexture(v, page);
            }
            // A glyph whose page has no texture keeps its place and does not move the pen.
            if (!v.fontTexture)
                continue;
            g.y = static_cast<std::int16_t>(lineY);
            // Hangs to the left of the row's start with a gap of 4 and leaves the pen alone, so
            // the text behind it is not shifted.
            if (g.code & BeforeStart) {
                g.x = static_cast<std::int16_t>(startX - g.width - 4);
                continue;
            }
            g.x = static_cast<std::int16_t>(penX);
            bottom = std::max(bottom, lineY + g.height);
            if (g.code & LineBreak) {
                penX = startX;
                lineY = bottom;
            } else {
                penX += g.width;
            }
            continue;
        }
        if (g.code & BeforeStart) {
            g.y = static_cast<std::int16_t>(lineY);
            g.x = static_cast<std::int16_t>(startX - g.width - 4);
            continue;
        }
        // The first glyph with its own x keeps it and puts the pen at its right edge; the later
        // ones follow from there. Their y stays as parsed.
        if (g.code & ExplicitX) {
            if (!explicitSeen) {
                explicitSeen = true;
                penX = g.x + g.width;
            } else {
                g.x = static_cast<std::int16_t>(penX);
                penX += g.width;
            }
            continue;
        }
        g.x = static_cast<std::int16_t>(penX);
        g.y = static_cast<std::int16_t>(lineY);
        bottom = std::max(bottom, lineY + g.height);
        penX += g.width;
        if (g.code & LineBreak) {
            penX = startX;
            lineY = bottom;
        }
    }
}

// Steps the effects by t and collects the copies to draw. An effect is copied before its timer
// moves, so one that ends in this step is still in drawCopies once.
void TextVisual::AdvanceTimedEffects(TextVisual& v, float t) {
    v.drawCopies.clear();
    std::uint64_t i = 0;
    auto remove = [&] { RemoveEffect(v, i); };
    // Keeps the index below within the effects array.
    if (v.effectCount > MaxTimedEffects)
        v.effectCount = MaxTimedEffects;
    while (i < v.effectCount) {
        TimedEffect& effect = v.effects[i];
        if (effect.line >= static_cast<std::uint32_t>(LineCount)) {
            // The last effect has moved into slot i, so i must not advance.
            remove();
            continue;
        }
        const Range range = ResolveRange(v, effect);
        v.drawCopies.push_back(effect);
        // Kinds 0 and 3 do not run out here, and effects on a disabled line or an empty range
        // stand still; all of these are copied nonetheless.
        if (range.enabled && range.count > 0 && effect.kind != 0 && effect.kind != 3) {
            effect.timer += t;
            if (!(effect.timer < effect.duration)) {
                // Kind 2 repeats: it flips its visibility and starts again from 0. Time beyond the
                // duration is dropped, so one long step flips it once.
                if (effect.kind == 2) {
                    effect.timer = 0.0f;
                    effect.visible = effect.visible ? 0 : 1;
                } else {
                    // From here on effect refers to whatever now fills the slot, so the loop has
                    // to go on at once.
                    remove();
                    continue;
                }
            }
        }
        ++i;
    }
}

// The pointer leads into the shared slot, so a later set or clear changes the text behind it.
const char* TextVisual::SubstitutionString(int slot) {
    if (slot < 0 || slot > 7)
        return nullptr;
    return Substitutions()[slot];
}

void TextVisual::SetSubstitutionString(int slot, const char* text) {
    if (slot < 0 || slot > 7)
        return;
    char* target = Substitutions()[slot];
    // Zeroing all 32 bytes and copying at most 31 keeps the string terminated; longer text is cut.
    // Null text leaves the slot empty.
    std::memset(target, 0, 32);
    if (text)
        std::strncpy(target, text, 31);
}

void TextVisual::ClearSubstitutionStrings() {
    std::memset(Substitutions(), 0, sizeof(Substitutions()));
}

// Passes a new picture size to the text visual of every live object that has one. Negative sizes
// become 0 here, and RescaleGlyphs raises that to 1.
void RebuildTextVisualEntries(std::int32_t width, std::int32_t height) {
    for (const Objects::LiveEntry& entry : Objects::LiveList())
        if (TextVisual* visual = TextVisual::Of(entry.object))
            TextVisual::RescaleGlyphs(*visual, static_cast<std::uint32_t>(std::max(width, 0)),
                                      static_cast<std::uint32_t>(std::max(height, 0)));
}

} // namespace Engine::World
