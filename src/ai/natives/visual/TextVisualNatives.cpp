// What scripts show through an object's text visual: whole lines (a text or a number), the colour, alpha,
// style and size of a line's glyph range, a line's flags and source value, and the text effects added,
// changed and removed by id. Every row but 8038 puts the selection back to the running pair; an object
// that is not live or shows no text visual takes the arguments and changes nothing (8390 gives -1).
#include "ai/natives/Adapter.h"
#include "ai/natives/NativeState.h"
#include "ai/natives/gamestate/LevelRegion.h"
#include "ai/natives/objects/ObjectTarget.h"
#include "ai/natives/visual/VisualNativeRows.h"

#include "ui/GlyphMetrics.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/view/TextVisuals.h"
#include "world/view/ViewProjection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

using World::TextVisual;
using Effect = TextVisual::ScriptEffect;
using vur::ziz::GameObject;

// Together with the 64-byte buffer in SetTextLineNumber this bounds the text of a number; raising
// it means checking that buffer again.
constexpr int HighestDecimals = 9;
// A glyph's code holds the character in its low byte and the style in the byte above.
constexpr std::uint32_t StyleBits = 0xFF00;
// Kinds run from 0 to 6; AddTextEffect turns a higher one into 0.
constexpr std::uint32_t EffectKinds = 7;
constexpr std::uint16_t KeepsLayout = TextVisual::NoAutomaticLayout;

TextVisual* TextOf(const Selected& selected, GameObject*& object) {
    object = Objects::Live(selected);
    return TextVisual::Of(object);
}

// The glyphs of a line's range, through the visual's resolvers; empty for a line past 63 or a visual
// without glyph storage.
struct GlyphRange {
    TextVisual::Glyph* first = nullptr;
    std::uint64_t count = 0;
    std::uint64_t start = 0;
    TextVisual::Glyph* begin() const { return first; }
    TextVisual::Glyph* end() const { return first + count; }
};

// The raw start is resolved first, because the count is then resolved against that result. The
// pointer leads into the line's own glyphs, so it must not be kept after the line's text is set
// again.
GlyphRange RangeOf(TextVisual& v, std::int32_t line, std::int32_t start, std::int32_t count) {
    if (v.glyphCapacity == 0 || line < 0 || line >= TextVisual::LineCount)
        return {};
    TextVisual::Line& l = v.lines[line];
    const std::uint64_t first = TextVisual::ResolveLineIndex(l, start);
    const std::uint64_t n = TextVisual::ResolveLineCount(l, first, count);
    return {l.glyphs.data() + first, n, first};
}

void SetTextLine(std::int32_t line, Text text, Selected selected) {
    TextVisual::SetLine(Objects::Live(selected), line, text.text);
}

// Changes each glyph of the range of the selected object's text visual, then the glyph buffer.
template <class Change>
void ChangeGlyphs(const Selected& selected, std::int32_t line, std::int32_t start, std::int32_t count,
                  const Change& change) {
    GameObject* o = nullptr;
    TextVisual* v = TextOf(selected, o);
    if (!v || v->glyphCapacity == 0)
        return;
    for (TextVisual::Glyph& g : RangeOf(*v, line, start, count))
        change(g);
    // Done once after all glyphs, and also when the range turned out empty.
    TextVisual::SyncGlyphBuffer(*v);
}

// The whole 32-bit colour is replaced, including the alpha in its top byte. A script that wants
// another alpha has to call SetTextGlyphAlpha afterwards.
void SetTextGlyphColour(std::int32_t line, std::int32_t start, std::int32_t count, std::int32_t colour,
                        Selected selected) {
    ChangeGlyphs(selected, line, start, count,
                 [&](TextVisual::Glyph& g) { g.colour = static_cast<std::uint32_t>(colour); });
}

// Drops the fraction and then limits the value, because converting a double outside the 16-bit
// range would be undefined. 12.9 gives 12 and 40000 gives 32767; a caller that wants rounding adds
// 0.5 first.
std::int16_t ClampedSize(double value) {
    return static_cast<std::int16_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

// Sizes by the glyph's font metrics: the font page's texture is looked up again when a glyph's style byte
// differs from the one cached.
void SizeByFont(TextVisual& v, TextVisual::Glyph& g, float x) {
    // The last style and its texture are cached on the visual, so a run of glyphs in one style
    // looks the texture up once.
    const auto style = static_cast<std::uint16_t>((g.code & StyleBits) >> 8);
    if (style != v.fontPage) {
        v.fontPage = style;
        v.fontTexture = TextVisual::FontPageTexture(v, style);
    }
    // The branch follows the texture; a character without metrics reads zeros.
    Engine::Text::GlyphBox m;
    const bool found = Engine::Text::ActionGlyphBox(
        static_cast<const Engine::Resource::Textures::Texture*>(v.fontTexture), static_cast<std::uint8_t>(g.code & 0xFF),
        m);
    const World::ViewProjection* viewport = nullptr;
    if (const vur::ziz::WorldContainer* world = World::Session().currentWorld)
        viewport = world->view.projection;
    // A negative x scales the font's own pixel size, measured against a 640 by 480 screen. With a
    // 1280 by 960 viewport, x of -1, an advance of 10 and a pixelHeight of 16, the glyph becomes
    // 20 wide and 32 high. This needs both metrics and a viewport; without either, the base size
    // below is used.
    if (x < 0.0f && found && viewport) {
        g.width = ClampedSize(viewport->width / 640.0 * -x * m.advance + 0.5);
        g.height = ClampedSize(viewport->height / 480.0 * -x * m.pixelHeight + 0.5);
        return;
    }
    g.width = ClampedSize(static_cast<double>(v.baseGlyphWidth) * x);
    // The height follows the proportions of the glyph's box: base height 32, x 0.5 and a box 8
    // wide and 12 high give 24. The test for zero width avoids a division by zero, and such a
    // glyph gets height 0.
    g.height = found && m.width != 0.0f
                   ? ClampedSize(static_cast<double>(v.baseGlyphHeight) * x * m.height / m.width)
                   : 0;
}

// Size.x and size.y scale the visual's base glyph size when x is at least 0 and y is above 0.
// Otherwise y is ignored and SizeByFont works from x alone. Size.z is not used.
void SetTextGlyphSize(std::int32_t line, std::int32_t start, std::int32_t count, Math::Vec3 size,
                      Selected selected) {
    GameObject* o = nullptr;
    TextVisual* v = TextOf(selected, o);
    if (!v || v->glyphCapacity == 0)
        return;
    // The layout is reset before the range is resolved and before any size is written.
    TextVisual::ResetLayout(*v, o);
    const GlyphRange range = RangeOf(*v, line, start, count);
    // A line number out of range gives a null first, so this return also protects the use of
    // lines[line] further down.
    if (!range.first)
        return;
    for (TextVisual::Glyph& g : range) {
        if (size.x >= 0.0f && size.y > 0.0f) {
            g.width = ClampedSize(static_cast<double>(v->baseGlyphWidth) * size.x);
            g.height = ClampedSize(static_cast<double>(v->baseGlyphHeight) * size.y);
        } else {
            SizeByFont(*v, g, size.x);
        }
    }
    // The line is laid out again from the resolved start, not the raw argument, unless its flags
    // turn automatic layout off.
    if (!(v->lines[line].flags & KeepsLayout))
        TextVisual::LayoutLine(*v, line, static_cast<std::int32_t>(range.start));
    TextVisual::SyncGlyphBuffer(*v);
}

void SetTextLineSource(std::int32_t line, AnyArg value, Selected selected) {
    GameObject* o = nullptr;
    TextVisual* v = TextOf(selected, o);
    // The argument's bytes are copied without conversion, and the length is that of the line's
    // source field.
    if (v && line >= 0 && line < TextVisual::LineCount)
        std::memcpy(v->lines[line].source, value.bytes, sizeof v->lines[line].source);
}

void SetTextLineFlags(std::int32_t line, std::int32_t flags, Selected selected) {
    GameObject* o = nullptr;
    TextVisual* v = TextOf(selected, o);
    // The low 16 bits replace the whole flag word; nothing is merged. They include the bit that
    // makes SetTextGlyphSize skip the layout.
    if (v && line >= 0 && line < TextVisual::LineCount)
        v->lines[line].flags = static_cast<std::uint16_t>(flags & 0xFFFF);
}

// The number with as many decimals as asked, 0 to 9 (more give 9, fewer 0).
void SetTextLineNumber(std::int32_t line, float value, std::int32_t decimals, Selected selected) {
    GameObject* o = Objects::Live(selected);
    if (!TextVisual::Of(o))
        return;
    // Large enough for any finite float: a sign, 39 digits, a point, nine decimals and the end
    // mark take 51 bytes.
    char text[64];
    // The clamp matters below 0 too, since printf takes a negative precision as missing and would
    // print six decimals.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, HighestDecimals),
                  static_cast<double>(value));
    TextVisual::SetLine(o, line, text);
}

// A negative filter restyles every glyph of the range. The style goes in above the character byte,
// which stays: style 3 on code 0x0141 gives 0x0341.
void SetTextGlyphStyle(std::int32_t line, std::int32_t start, std::int32_t count, std::int32_t style,
                       std::int32_t filter, Selected selected) {
    ChangeGlyphs(selected, line, start, count, [&](TextVisual::Glyph& g) {
        const auto own = static_cast<std::int64_t>(g.code & StyleBits);
        if (filter < 0 || (filter < 256 && filter == own) ||
            (filter >= 256 && filter < 512 && filter != own + 256))
            g.code = (static_cast<std::uint32_t>(style) << 8) | (g.code & ~StyleBits);
    });
}

void SetTextGlyphAlpha(std::int32_t line, std::int32_t start, std::int32_t count, std::int32_t alpha,
                       Selected selected) {
    // Only the top byte changes: alpha 0x80 on colour 0xFF102030 gives 0x80102030. The alpha is
    // cut to eight bits, so 256 acts as 0.
    ChangeGlyphs(selected, line, start, count, [&](TextVisual::Glyph& g) {
        g.colour = (g.colour & 0x00FFFFFFu) | ((static_cast<std::uint32_t>(alpha) & 0xFFu) << 24);
    });
}

// Adds an entry to the visual's table and returns the id that the other effect calls take. The low
// byte of flags is the kind, and bits 16 and 24 become the two flag bytes, so 0x01010005 is kind 5
// with both on.
std::int32_t AddTextEffect(std::int32_t flags, std::int32_t group, std::int32_t p1, std::int32_t p2,
                           Selected selected) {
    GameObject* o = nullptr;
    TextVisual* v = TextOf(selected, o);
    // A full table returns before an id is taken, so the counter does not move.
    if (!v || v->scriptEffectCount >= TextVisual::MaxScriptEffects)
        return -1;
    Effect& e = v->scriptEffects[v->scriptEffectCount++];
    // A slot may still hold the values of a removed effect, so it is cleared before it is filled.
    e = Effect{};
    const auto bits = static_cast<std::uint32_t>(flags);
    e.words[Effect::KindWord] = (bits & 0xFF) < EffectKinds ? bits & 0xFF : 0;
    // The counter is not kept in the visual, so effects on different visuals draw their ids from
    // the same sequence.
    e.words[Effect::IdWord] = TextEffectIdCounter()++;
    e.words[Effect::GroupWord] = static_cast<std::uint32_t>(group);
    e.words[3] = static_cast<std::uint32_t>(p1);
    e.words[4] = static_cast<std::uint32_t>(p2);
    e.FlagByte(0) = static_cast<std::uint8_t>((bits >> 16) & 1);
    e.FlagByte(1) = static_cast<std::uint8_t>((bits >> 24) & 1);
    return static_cast<std::int32_t>(e.words[Effect::IdWord]);
}

// The running effects are a list apart from the script table, so removing an effect has to deal
// with both. The word is the field compared: the id or the group.
void RemoveRunning(TextVisual& v, int word, std::uint32_t value) {
    std::erase_if(v.runningEffects, [&](const Effect& e) { return e.words[word] == value; });
}

void RemoveTextEffect(std::int32_t id, Selected selected) {
    GameObject* o = nullptr;
    TextVisual* v = TextOf(selected, o);
    if (!v)
        return;
    // Any negative id removes everything, both table and running effects.
    if (id < 0) {
        v->scriptEffectCount = 0;
        v->runningEffects.clear();
        return;
    }
    const auto key = static_cast<std::uint32_t>(id);
    Effect* table = v->scriptEffects;
    Effect* end = table + v->scriptEffectCount;
    Effect* found = std::find_if(table, end, [&](const Effect& e) { return e.words[Effect::IdWord] == key; });
    if (found != end) {
        // Later entries move down one place, so the table keeps its order here, unlike in
        // RemoveGroup.
        std::move(found + 1, end, found);
        --v->scriptEffectCount;
    }
    // Runs even when the table had no entry with this id.
    RemoveRunning(*v, Effect::IdWord, key);
}

// Removes every table entry of the group (the last entry takes the freed place) and the group's running
// entries.
void RemoveGroup(TextVisual& v, std::uint32_t group) {
    // The index stays put after a removal because the entry moved in has not been tested yet.
    // Removing group 5 from groups 5, 7, 5 first brings in the last 5, then the 7, and ends with
    // only the 7.
    for (std::uint32_t i = 0; i < v.scriptEffectCount;) {
        if (v.scriptEffects[i].words[Effect::GroupWord] == group)
            v.scriptEffects[i] = v.scriptEffects[--v.scriptEffectCount];
        else
            ++i;
    }
    RemoveRunning(v, Effect::GroupWord, group);
}

// The words a parameter code writes, per kind column: kind 3, kinds 2 and 4, kinds 1, 2 and 4 (guarded),
// kind 5 (guarded), kind 6 (guarded). -1: the kind has no such word.
struct ParameterWords {
    int kind3;
    int kinds24;
    int kinds124;
    int kind5;
    int kind6;
};
// The numbers are indexes into an effect's words. With this row a kind 3 effect is written at word
// 10 and a kind 6 effect at word 6, while kind 1 has no word and is left unchanged.
constexpr ParameterWords FirstPair = {10, 8, -1, 14, 6};
constexpr ParameterWords SecondPair = {11, 9, -1, 6, 7};
constexpr ParameterWords FirstValue = {8, -1, 6, 12, 15};
constexpr ParameterWords SecondValue = {9, -1, 7, 13, 16};

// Several codes share a row because the effect's kind, not the code, picks the column. An unknown
// code gives null and the caller writes nothing.
const ParameterWords* WordsOfIntCode(std::int32_t code) {
    switch (code) {
    case 200:
    case 302:
    case 400:
        return &FirstPair;
    case 201:
    case 303:
    case 401:
        return &SecondPair;
    case 300:
        return &FirstValue;
    case 301:
        return &SecondValue;
    default:
        return nullptr;
    }
}

// Float codes lead to the same four rows as the integer codes, so both calls can write the same
// words.
const ParameterWords* WordsOfFloatCode(std::int32_t code) {
    switch (code) {
    case 552:
    case 652:
        return &FirstPair;
    case 553:
        return &SecondPair;
    case 150:
    case 250:
    case 450:
    case 550:
    case 650:
        return &FirstValue;
    case 551:
    case 651:
        return &SecondValue;
    default:
        return nullptr;
    }
}

// The pointer is good only until an effect is removed, since removal moves entries within the
// table.
Effect* EffectById(TextVisual& v, std::int32_t id) {
    for (std::uint32_t i = 0; i < v.scriptEffectCount; ++i)
        if (v.scriptEffects[i].words[Effect::IdWord] == static_cast<std::uint32_t>(id))
            return &v.scriptEffects[i];
    return nullptr;
}

// Writes the bits into the word the kind's column names; a guarded column takes no bits that form a
// non-finite float.
void WriteParameter(Effect& e, const ParameterWords& words, std::uint32_t bits) {
    // The test looks at the bits as a float even when the script passed an integer. For example,
    // -1 is 0xFFFFFFFF, which is not a number, so a guarded column refuses it.
    const bool finite = std::isfinite(std::bit_cast<float>(bits));
    int word = -1;
    bool guarded = true;
    switch (e.words[Effect::KindWord]) {
    case 1:
        word = words.kinds124;
        break;
    case 2:
    case 4:
        // Kinds 2 and 4 take their own column without the guard when the row has one. FirstPair
        // therefore writes word 8 unguarded, while FirstValue falls back to word 6 with the guard.
        guarded = words.kinds24 < 0;
        word = guarded ? words.kinds124 : words.kinds24;
        break;
    case 3:
        word = words.kind3;
        guarded = false;
        break;
    case 5:
        word = words.kind5;
        break;
    case 6:
        word = words.kind6;
        break;
    // Kind 0 has no words, so the index stays -1 and nothing is written.
    default:
        break;
    }
    if (word >= 0 && (finite || !guarded))
        e.words[word] = bits;
}

void SetTextEffectValue(std::int32_t id, std::int32_t code, std::int32_t value, Selected selected) {
    GameObject* o = nullptr;
    TextVisual* v = TextOf(selected, o);
    if (!v)
        return;
    // With code -1 the id is a command, not an effect: 0 removes all effects, 1 removes the group
    // given by value, and other ids do nothing. This must come before the lookup by id.
    if (code == -1) {
        if (id == 0) {
            v->scriptEffectCount = 0;
            v->runningEffects.clear();
        } else if (id == 1) {
            RemoveGroup(*v, static_cast<std::uint32_t>(value));
        }
        return;
    }
    Effect* e = EffectById(*v, id);
    if (!e)
        return;
    // Code 0 sets the same flag byte that bit 16 fills in AddTextEffect. As with the parameters
    // below, the table entry changes and the running list is not touched.
    if (code == 0) {
        e->FlagByte(0) = static_cast<std::uint8_t>(value & 1);
        return;
    }
    if (const ParameterWords* words = WordsOfIntCode(code))
        WriteParameter(*e, *words, static_cast<std::uint32_t>(value));
}

void SetTextEffectFloat(std::int32_t id, std::int32_t code, float value, Selected selected) {
    GameObject* o = nullptr;
    TextVisual* v = TextOf(selected, o);
    Effect* e = v ? EffectById(*v, id) : nullptr;
    // The float travels as its bit pattern, so one writer serves both calls. Codes -1 and 0 have
    // no special meaning here and find no row.
    if (const ParameterWords* words = e ? WordsOfFloatCode(code) : nullptr)
        WriteParameter(*e, *words, std::bit_cast<std::uint32_t>(value));
}

std::int32_t GetCurrentLevelRegion() {
    return CurrentLevelRegion();
}

// The first row is the exception in two ways: it leaves the selection alone and is limited to
// Game0 and Game1.
constexpr NativeRow TextVisualTable[] = {
    Row<GetCurrentLevelRegion, Selection::Untouched>(8038, Game0 | Game1),
    Row<SetTextLine, Selection::Reset>(8350),
    Row<SetTextGlyphColour, Selection::Reset>(8352),
    Row<SetTextGlyphSize, Selection::Reset>(8356),
    Row<SetTextLineSource, Selection::Reset>(8365),
    Row<SetTextLineFlags, Selection::Reset>(8367),
    Row<SetTextLineNumber, Selection::Reset>(8374),
    Row<SetTextGlyphStyle, Selection::Reset>(8382),
    Row<SetTextGlyphAlpha, Selection::Reset>(8386),
    Row<AddTextEffect, Selection::Reset>(8390),
    Row<RemoveTextEffect, Selection::Reset>(8391),
    Row<SetTextEffectValue, Selection::Reset>(8392),
    Row<SetTextEffectFloat, Selection::Reset>(8393),
};

} // namespace

NativeRows TextVisualRows() {
    return TextVisualTable;
}

} // namespace Engine::AI::Natives
