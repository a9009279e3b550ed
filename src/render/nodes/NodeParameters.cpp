/*
 * Translates the scripts' numeric codes into reads and writes of a node's parameters. The node's
 * type selects the parameter block, and a code outside that type's ranges finds nothing and
 * changes nothing. ReadFloat, WriteFloat, WriteInt and WriteVector first deal with codes that need
 * more than a store, such as envelopes, the grid, the spray, wedges and packed options, and send
 * the rest to PlainFloat, PlainWord or PlainVector, which return the address of a field or null.
 * Checks come before the store, and whatever depends on the new value is refreshed after it.
 */
#include "render/nodes/NodeParameters.h"

#include "fx/screen/Sequence.h"
#include "render/ObjectVisual.h"
#include "render/nodes/RenderManagerNode.h"
#include "resources/GraphicObjects.h"
#include "ui/GlyphMetrics.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/TextVisuals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vur::ziz::NodeParameters {
namespace {

using Engine::Math::Vec3;

// One bad component is enough to refuse the whole vector.
bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The plain float field of the code for the node's type (types 4 and 5 share the 4xxx codes).
float* PlainFloat(RenderManagerNode& n, std::int32_t code) {
    // The last three digits index the field tables. The number is worked out before the code is
    // checked, so each use has to stand behind a range test.
    const std::int32_t i = code % 1000;
    switch (n.type) {
    case 1: {
        float* const fields[] = {&n.beam.halfWidth, &n.beam.capLength};
        return code >= 1000 && code <= 1001 ? fields[i] : nullptr;
    }
    case 2: {
        Type2Params& b = n.curvedBeam;
        float* const fields[] = {&b.halfWidth, &b.jitter, &b.age, &b.growTime, &b.shrinkStart, &b.duration};
        return code >= 2000 && code <= 2005 ? fields[i] : nullptr;
    }
    case 4:
    case 5: {
        // Types 4 and 5 keep separate blocks with a common FlareCommon part; the cast gives both
        // arms that type, so codes 4000 to 4002 reach the same three fields in either.
        FlareCommon& f = n.type == 4 ? static_cast<FlareCommon&>(n.flare) : n.layeredFlare;
        float* const fields[] = {&f.size, &f.fadeTime, &f.testSize};
        if (code >= 4000 && code <= 4002)
            return fields[i];
        // Nine animation values and then nine layer scales: 4003 is animation[0], 4011
        // animation[8], 4012 layerScale[0] and 4020 layerScale[8].
        if (n.type == 5 && code >= 4003 && code <= 4011)
            return &n.layeredFlare.animation[i - 3];
        if (n.type == 5 && code >= 4012 && code <= 4020)
            return &n.layeredFlare.layerScale[i - 12];
        return nullptr;
    }
    case 6: {
        Type6Params& b = n.billboards;
        float* const fields[] = {&b.maxAge, &b.damping, &b.sizeStart, &b.sizeEnd};
        return code >= 6000 && code <= 6003 ? fields[i] : nullptr;
    }
    case 8: {
        Type8Params& s = n.segment;
        float* const fields[] = {&s.worldPoint.x, &s.worldPoint.y, &s.worldPoint.z, &s.timeLeft, &s.width};
        return code >= 8000 && code <= 8004 ? fields[i] : nullptr;
    }
    case 9: {
        Type9Params& s = n.ribbons;
        // The order of this table is the code numbering: drag is 9003, maxWidth 9004 and stretch
        // 9007. WriteFloat names two of these codes directly, so moving an entry would also break
        // its test for negative values.
        float* const fields[] = {&s.coneAngle, &s.speedMin,   &s.speedMax,  &s.drag,
                                 &s.maxWidth,  &s.lifeMin,    &s.lifeMax,   &s.stretch,
                                 &s.interval,  &s.respawnMin, &s.respawnMax};
        return code >= 9000 && code <= 9010 ? fields[i] : nullptr;
    }
    case 17:
        return code == 17000 ? &n.objectCopy.value : nullptr;
    case 18: {
        Type18Params& r = n.rayBurst;
        float* const fields[] = {&r.angleJitter,    &r.lengthMin,    &r.lengthMax,  &r.widthMin,
                                 &r.widthMax,       &r.angleJitter2, &r.lengthMin2, &r.lengthMax2,
                                 &r.widthMin2,      &r.widthMax2,    &r.spread,     &r.transitionDistance,
                                 &r.transitionTime, &r.cameraPull};
        return code >= 18000 && code <= 18013 ? fields[i] : nullptr;
    }
    case 20: {
        Type20Params& q = n.orientedQuads;
        float* const fields[] = {&q.life, &q.growth, &q.interval, &q.speed};
        return code >= 20000 && code <= 20003 ? fields[i] : nullptr;
    }
    case 21: {
        Type21Params& a = n.axialBillboard;
        float* const fields[] = {&a.halfWidth, &a.maxTilt, &a.height};
        return code >= 21000 && code <= 21002 ? fields[i] : nullptr;
    }
    case 22: {
        Type22Params& m = n.sizedBillboards;
        float* const fields[] = {&m.sizeMin, &m.sizeMax, &m.gravity, &m.interval, &m.floor, &m.maxAge};
        return code >= 22000 && code <= 22005 ? fields[i] : nullptr;
    }
    case 23: {
        Type23Params& o = n.objectSprite;
        float* const fields[] = {&o.rect[0], &o.rect[1], &o.rect[2], &o.rect[3], &o.extra, &o.opacity};
        return code >= 23000 && code <= 23005 ? fields[i] : nullptr;
    }
    case 24:
        return code == 24000 ? &n.slotPanel.panelValue : code == 24001 ? &n.slotPanel.opacity : nullptr;
    case 26:
        return code == 26000 ? &n.sequence.random : nullptr;
    default:
        return nullptr;
    }
}

// The plain 32-bit integer or colour field of the code.
std::uint32_t* PlainWord(RenderManagerNode& n, std::int32_t code) {
    // Views a signed 32-bit field as unsigned, which C++ allows for the two forms of one integer
    // type. A field of another width or a float must not be passed.
    auto word = [](auto& field) { return reinterpret_cast<std::uint32_t*>(&field); };
    switch (n.type) {
    case 1:
        return code == 1100 ? &n.beam.colour : nullptr;
    case 2:
        if (code == 2100)
            return word(n.curvedBeam.pointCount);
        return code == 2101 ? &n.curvedBeam.beamFlags : code == 2102 ? &n.curvedBeam.colour : nullptr;
    case 4:
        if (code == 4101)
            return word(n.flare.frameIndex);
        return code == 4102 ? &n.flare.colour : code == 4103 ? &n.flare.fadeColour : nullptr;
    case 5:
        // Code 4102 is the first layer's frame here but the flare colour in type 4. Nine frames
        // (4102 to 4110) are followed by eight colours (4111 to 4118).
        if (code >= 4102 && code <= 4110)
            return word(n.layeredFlare.layerFrame[code - 4102]);
        return code >= 4111 && code <= 4118 ? &n.layeredFlare.layerColour[code - 4111] : nullptr;
    case 7:
        // Eight palette entries, 7103 to 7110, matching the three-bit index that a cell holds.
        return code >= 7103 && code <= 7110 ? &n.screenGrid.palette[code - 7103] : nullptr;
    case 8:
        return code == 8100 ? &n.segment.colour : nullptr;
    case 9:
        return code == 9101 ? &n.ribbons.colour : nullptr;
    case 18:
        if (code == 18101)
            return word(n.rayBurst.rayCount);
        return code == 18102 ? &n.rayBurst.colour : nullptr;
    case 19:
        return code == 19101   ? &n.screenQuads.colourLeft
               : code == 19102 ? &n.screenQuads.colourRight
                               : nullptr;
    case 20:
        return code == 20101   ? &n.orientedQuads.colourStart
               : code == 20102 ? &n.orientedQuads.colourEnd
                               : nullptr;
    case 21:
        return code == 21101 ? &n.axialBillboard.colour : nullptr;
    case 22:
        return code == 22101 ? word(n.sizedBillboards.frameIndex) : nullptr;
    case 23:
        if (code == 23100)
            return word(n.objectSprite.imageA);
        return code == 23101 ? word(n.objectSprite.imageB) : nullptr;
    default:
        return nullptr;
    }
}

// The plain vector field of the code.
Vec3* PlainVector(RenderManagerNode& n, std::int32_t code) {
    switch (n.type) {
    case 1: {
        Vec3* const fields[] = {&n.beam.pointA, &n.beam.pointB, &n.beam.fallbackSide};
        return code >= 1200 && code <= 1202 ? fields[code - 1200] : nullptr;
    }
    case 2: {
        Vec3* const fields[] = {&n.curvedBeam.pointA, &n.curvedBeam.pointB, &n.curvedBeam.up};
        return code >= 2200 && code <= 2202 ? fields[code - 2200] : nullptr;
    }
    case 4:
    case 5: {
        FlareCommon& f = n.type == 4 ? static_cast<FlareCommon&>(n.flare) : n.layeredFlare;
        return code == 4200 ? &f.position : code == 4201 ? &f.offset : nullptr;
    }
    case 6:
        return code == 6200   ? &n.billboards.templatePosition
               : code == 6201 ? &n.billboards.templateVelocity
                              : nullptr;
    case 7:
        return code == 7200 ? &n.screenGrid.origin : nullptr;
    case 9: {
        Vec3* const fields[] = {&n.ribbons.emitterPosition, &n.ribbons.direction, &n.ribbons.gravity};
        return code >= 9200 && code <= 9202 ? fields[code - 9200] : nullptr;
    }
    case 13: {
        // Codes 13203 and 13206 have entries here, but WriteVector handles them earlier because it
        // stores the complement of the value.
        Type13Params& s = n.turnedBillboards;
        Vec3* const fields[] = {&s.emitterOffset, &s.directionMin,    &s.directionMax,  &s.velocityDamping,
                                &s.wind,          &s.emitterVelocity, &s.emitterDamping};
        return code >= 13200 && code <= 13206 ? fields[code - 13200] : nullptr;
    }
    case 17:
        return code == 17200 ? &n.objectCopy.scale : nullptr;
    case 18:
        return code == 18200 ? &n.rayBurst.position : nullptr;
    case 21:
        return code == 21200 ? &n.axialBillboard.position : code == 21201 ? &n.axialBillboard.axis : nullptr;
    case 22: {
        Vec3* const fields[] = {&n.sizedBillboards.spawnOffset, &n.sizedBillboards.velocityMin,
                                &n.sizedBillboards.velocityMax};
        return code >= 22200 && code <= 22202 ? fields[code - 22200] : nullptr;
    }
    default:
        return nullptr;
    }
}

// Asked before the plain tables. The four envelope types have no entry in those tables, so a code
// outside these ranges ends with no field.
bool EnvelopeCode(std::uint8_t type, std::int32_t code) {
    switch (type) {
    case 11:
        return code >= 11000 && code <= 11005;
    case 14:
        return code >= 14000 && code <= 14011;
    case 15:
        return code >= 15000 && code <= 15003;
    case 25:
        return code >= 25000 && code <= 25002;
    default:
        return false;
    }
}

bool EnvelopeIntCode(std::uint8_t type, std::int32_t code) {
    switch (type) {
    case 11:
        return code == 11100 || code == 11101;
    case 14:
        // The range overlaps the float codes 14000 to 14011; whether the script wrote a float or
        // an integer decides which setter receives the code.
        return code >= 14000 && code <= 14999;
    case 15:
        return code == 15100;
    case 25:
        return code == 25100;
    default:
        return false;
    }
}

// Active wedges fill the front of the list, so the last one sits at activeCount - 1. The zero test
// comes first because the unsigned subtraction would wrap.
NodeItems::WedgeEntry* LastActiveWedge(Type10Params& w) {
    if (w.activeCount == 0 || w.activeCount > w.entries.size())
        return nullptr;
    return &w.entries[w.activeCount - 1];
}

// Types whose float writes refuse a value that is not finite.
bool FiniteOnly(std::uint8_t type) {
    return type == 6 || type == 8 || type == 9 || type == 20 || type == 22 || type == 26;
}

// Sets a list's kept room to count and drops the items beyond it; 0 or less empties it.
template <class List> void SetRoom(List& items, std::uint64_t& capacity, std::int32_t count) {
    if (count <= 0) {
        items.clear();
        capacity = 0;
        return;
    }
    capacity = static_cast<std::uint64_t>(count);
    if (items.size() > capacity)
        items.resize(capacity);
    // Memory is taken now, so adding items up to the limit does not move those already there.
    items.reserve(capacity);
}

void WriteFlareOptions(FlareCommon& f, std::uint32_t v) {
    std::uint8_t* const options[] = {&f.scaleByVisibility, &f.blendByVisibility, &f.perspectiveSize,
                                     &f.screenTest,        &f.noJumpTest,        &f.fadeOut};
    // Bits 0 to 5 fill the six options in table order, and each write replaces them all. 0x105
    // sets scaleByVisibility and perspectiveSize, clears the other four and gives test mode 1.
    for (int bit = 0; bit < 6; ++bit)
        *options[bit] = static_cast<std::uint8_t>((v >> bit) & 1);
    // Bit 9 gives mode 2 whether or not bit 8 is set with it.
    f.testMode = (v & 0x300) == 0 ? 0 : (v & 0x300) == 0x100 ? 1 : 2;
}

void WriteGridVector(Type12Params& g, std::int32_t code, const Vec3& v) {
    // These four codes act on the template selected by 12104, so the selection has to be written
    // first; without a valid one nothing is stored. The other codes belong to the grid as a whole.
    if (code == 12200 || code == 12201 || code == 12207 || code == 12208) {
        NodeItems::GridTemplate* t = SelectedGridTemplate(g);
        if (!t)
            return;
        (code == 12200 ? t->base : code == 12201 ? t->base2 : code == 12207 ? t->extent : t->extent2) = v;
    } else if (code == 12202) {
        g.damping = v;
    } else if (code >= 12203 && code <= 12205) {
        g.mapping[code - 12203] = v;
    } else if (code == 12206) {
        g.mappingOffset = v;
    }
}

// 7201 and 7202: x names a row (column), -1 all of them; 7203: x row, y column, z the palette index.
void WriteScreenGridVector(Type7Params& grid, std::int32_t code, const Vec3& v) {
    if (code == 7201 || code == 7202) {
        float* sizes = code == 7201 ? grid.rowHeights : grid.columnWidths;
        const std::int32_t index = TruncateToInt32(v.x);
        if (index == -1)
            for (int i = 0; i < 8; ++i)
                sizes[i] = v.y;
        else if (index >= 0 && index <= 7)
            sizes[index] = v.y;
    } else if (code == 7203) {
        const std::int32_t row = TruncateToInt32(v.x);
        const std::int32_t column = TruncateToInt32(v.y);
        // The mask keeps the palette index within 0 to 7: 9 becomes 1 and -1 becomes 7.
        if (row >= 0 && row <= 7 && column >= 0 && column <= 7)
            grid.cells[row][column] = static_cast<std::uint8_t>(TruncateToInt32(v.z) & 7);
    }
}

void WriteSegmentVector(Type8Params& s, const Vec3& v) {
    // The x component carries a packed colour as bits. It is stored before the other two are
    // looked at, so the colour changes even when the point is refused.
    s.colour = std::bit_cast<std::uint32_t>(v.x);
    // The word with every bit set is a marker. As a float it is a NaN, which equals nothing,
    // itself included, so the bits are compared. It drops the captured point and lets z replace
    // only the y of viewPoint.
    if (std::bit_cast<std::uint32_t>(v.y) == 0xFFFFFFFFu) {
        s.captured = 0;
        if (std::isfinite(v.z))
            s.viewPoint.y = v.z;
    } else if (std::isfinite(v.y) && std::isfinite(v.z)) {
        s.viewPoint.x = v.y;
        s.viewPoint.y = v.z;
        s.captured = 1;
    }
}

// Code 19100: the glyph quads of text n of the node's text object, in screen fractions at depth 0.06,
// placed at the text's position and aligned on it by the run's box; each font page's texture is resolved when
// the page changes, and without one no quad is kept.
void BuildGlyphQuads(Type19Params& q, std::int32_t n) {
    // An object that is gone or has no text visual leaves the earlier quads in place; once the
    // list is cleared below, each refusal leaves it empty.
    GameObject* o = q.textObject;
    if (!o || !Engine::World::Objects::IsLive(o) || !(o->flagWord & ObjectFlags::Visual) || !o->visual ||
        !o->visual->graphicTree || o->visual->graphicTree->type != Engine::Resource::GraphicTextVisual)
        return;
    using Engine::World::TextVisual;
    // The cast relies on the graphic type just tested.
    const auto& text = static_cast<const TextVisual&>(*o->visual->graphicTree);
    q.glyphs.clear();
    if (text.textCount == 0 || n < 0 || n >= TextVisual::LineCount || text.baseGlyphWidth == 0 ||
        text.baseGlyphHeight == 0)
        return;
    const TextVisual::Line& line = text.lines[n];
    float x = line.x;
    float y = line.y;
    if (line.glyphs.empty() || line.glyphs.size() > 16384 || !std::isfinite(x) || !std::isfinite(y))
        return;
    const float width = text.baseGlyphWidth;
    const float height = text.baseGlyphHeight;
    // Two bits select the alignment: 1 is centred, 2 the far edge, and 0 and 3 both leave the
    // anchor alone. The vertical pair lies just above the horizontal one, so alignment 6 (binary
    // 0110) means far edge across and centred down.
    const auto mode = [](std::int16_t bits) { return (bits & 3) == 1 ? 1 : (bits & 3) == 2 ? 2 : 0; };
    const int horizontal = mode(line.alignment);
    const int vertical = mode(static_cast<std::int16_t>(line.alignment >> 2));
    if (horizontal != 0 || vertical != 0) {
        // Starts from the first glyph, which exists because an empty line has already returned.
        // Glyphs at 0 with width 8 and at 8 with width 6 give a box from 0 to 14.
        int minX = line.glyphs.front().x, maxX = minX + line.glyphs.front().width;
        int minY = line.glyphs.front().y, maxY = minY + line.glyphs.front().height;
        for (const TextVisual::Glyph& g : line.glyphs) {
            minX = std::min<int>(minX, g.x);
            maxX = std::max<int>(maxX, g.x + g.width);
            minY = std::min<int>(minY, g.y);
            maxY = std::max<int>(maxY, g.y + g.height);
        }
        // The box in texture fractions: a centred run puts the box's centre on the anchor, a right (bottom)
        // aligned one its far edge.
        x = static_cast<float>(vur::ziz::RenderManagerNode::AlignOffset(
            x, static_cast<double>(minX) / width, static_cast<double>(maxX) / width, horizontal));
        y = static_cast<float>(vur::ziz::RenderManagerNode::AlignOffset(
            y, static_cast<double>(minY) / height, static_cast<double>(maxY) / height, vertical));
    }
    // A glyph's page is at most 255, so this start value differs from it and the first glyph
    // resolves its texture.
    std::uint32_t page = 0xFFFFFFFFu;
    const void* texture = nullptr;
    for (const TextVisual::Glyph& g : line.glyphs) {
        // The second byte of the code is the font page and the lowest the character: 0x0141 is
        // character 0x41 on page 1.
        const std::uint32_t glyphPage = (g.code >> 8) & 0xFFu;
        if (glyphPage != page) {
            page = glyphPage;
            texture = TextVisual::FontPageTexture(o, page);
            if (!texture) {
                // Quads already made for earlier pages go as well, so a run is either complete or
                // absent.
                q.glyphs.clear();
                return;
            }
        }
        NodeItems::GlyphQuad& quad = q.glyphs.emplace_back();
        // Glyph units become fractions by dividing by the text's base size: with anchor 0.5,
        // offset 8 and base width 256, the left edge is 0.53125, and a glyph 16 wide ends at
        // 0.59375.
        const float x0 = x + static_cast<float>(g.x) / width;
        const float y0 = y + static_cast<float>(g.y) / height;
        const float x1 = x0 + static_cast<float>(g.width) / width;
        const float y1 = y0 + static_cast<float>(g.height) / height;
        quad.corners[0] = {x0, y0, 0.06f};
        quad.corners[1] = {x0, y1, 0.06f};
        quad.corners[2] = {x1, y1, 0.06f};
        quad.corners[3] = {x1, y0, 0.06f};
        // Control codes below 32 are drawn with the cell of character 32.
        const std::uint8_t character = std::max<std::uint8_t>(static_cast<std::uint8_t>(g.code & 0xFFu), 32);
        float cell[4] = {};
        Engine::Text::GlyphTextureCell(texture, character, cell);
        // The UVs follow the order of the corners. The edge at y0 takes cell[3] and the edge at y1
        // takes cell[1], so both lists must change together.
        const float uv[4][2] = {
            {cell[0], cell[3]}, {cell[0], cell[1]}, {cell[2], cell[1]}, {cell[2], cell[3]}};
        std::memcpy(quad.uv, uv, sizeof uv);
    }
}

} // namespace

// Returns the raw word and not a float, because one group of codes yields an integer.
std::uint32_t ReadFloat(const RenderManagerNode& constNode, std::int32_t code) {
    // The constness is cast away only to share PlainFloat with the writer; nothing is written
    // through the pointer.
    auto& n = const_cast<RenderManagerNode&>(constNode);
    if (EnvelopeCode(n.type, code))
        return std::bit_cast<std::uint32_t>(NodeEnvelope::Get(n.envelope, code));
    // Gravity is what type 12 offers for reading, under these four codes; its other codes give 0.
    if (n.type == 12 && code >= 12016 && code <= 12019)
        return std::bit_cast<std::uint32_t>(n.sliceMesh.gravity);
    // The count of active sprites is returned as an integer word, not converted to a float.
    if (n.type == 13 && code >= 13016 && code <= 13019)
        return static_cast<std::uint32_t>(n.turnedBillboards.activeCount);
    // Type 22 values can be written but read as 0; without this test the plain table would return
    // them.
    if (n.type == 22)
        return 0;
    const float* field = PlainFloat(n, code);
    return field ? std::bit_cast<std::uint32_t>(*field) : 0;
}

void WriteFloat(RenderManagerNode& n, std::int32_t code, float value) {
    if (EnvelopeCode(n.type, code)) {
        NodeEnvelope::SetFloat(n.envelope, code, value);
        return;
    }
    switch (n.type) {
    case 10:
        // Sets the last active wedge, so 10102 has to start one first; with none active the value
        // is dropped.
        if (code >= 10000 && code <= 10003 && std::isfinite(value))
            if (NodeItems::WedgeEntry* e = LastActiveWedge(n.wedges)) {
                float* const fields[] = {&e->life, &e->lengthStart, &e->lengthEnd, &e->width};
                *fields[code - 10000] = value;
            }
        return;
    case 12:
        if (code >= 12000 && code <= 12019)
            RenderManagerNode::SetGridFloat(n.sliceMesh, code, value);
        return;
    case 13:
        if (code >= 13000 && code <= 13019)
            RenderManagerNode::SetSprayFloat(n.turnedBillboards, code, value);
        return;
    default:
        break;
    }
    float* field = PlainFloat(n, code);
    if (!field)
        return;
    // The old value stays when a number is refused. The types not listed store NaN and infinity as
    // given.
    if (FiniteOnly(n.type) && !std::isfinite(value))
        return;
    // The ribbons' maxWidth and stretch accept 0 but nothing below it.
    if (n.type == 9 && (code == 9004 || code == 9007) && value < 0.0f)
        return;
    *field = value;
    // Comes after the store, since the refresh has to work from the new value.
    if (n.type == 6)
        RenderManagerNode::RefreshBillboards(n.billboards);
    // The sign of the interval also selects the emit mode: -1 gives 2, 0 gives 1 and 0.5 gives 0.
    // NaN has been refused above, so it cannot pass for a positive interval.
    if (n.type == 20 && code == 20002)
        n.orientedQuads.emitMode = value < 0.0f ? 2 : value == 0.0f ? 1 : 0;
}

void WriteInt(RenderManagerNode& n, std::int32_t code, std::int32_t value) {
    // Colours and bit sets are handled as unsigned, so shifting them brings in no sign bits.
    const auto word = static_cast<std::uint32_t>(value);
    if (EnvelopeIntCode(n.type, code)) {
        NodeEnvelope::SetInt(n.envelope, code, value);
        return;
    }
    if ((n.type == 4 || n.type == 5) && code == 4100) {
        WriteFlareOptions(n.type == 4 ? static_cast<FlareCommon&>(n.flare) : n.layeredFlare, word);
        return;
    }
    switch (n.type) {
    case 6: {
        Type6Params& b = n.billboards;
        // Only the upper bound is tested here, since SetRoom takes 0 or a negative count as a
        // request to empty the list.
        if (code == 6100 && value <= MaxNodeItems) {
            SetRoom(b.items, b.capacity, value);
        } else if (code == 6101 || code == 6102) {
            (code == 6101 ? b.colourStart : b.colourEnd) = word;
            RenderManagerNode::RefreshBillboards(b);
        } else if (code == 6103 && b.items.size() < b.capacity) {
            // Adds a billboard from the template that 6200 and 6201 filled, with the start size
            // and colour of this moment. Room must have been set with 6100, because a full list,
            // or one with no room, takes no more.
            b.items.push_back({b.templatePosition, b.templateVelocity, 0.0f, b.sizeStart, b.colourStart});
        }
        return;
    }
    case 7:
        if (code == 7101)
            n.screenGrid.rows = static_cast<std::uint8_t>(word);
        else if (code == 7102)
            n.screenGrid.columns = static_cast<std::uint8_t>(word);
        break;
    case 9:
        if (code == 9100 && value >= 0 && value <= MaxNodeItems) {
            n.ribbons.count = static_cast<std::uint64_t>(value);
        } else if (code == 9102) {
            // Bits 0 and 1 hold the stretch mode, and bits 2, 3 and 4 the three switches: 0x19
            // gives mode 1, ended 0, oneShot 1 and respawn 1.
            n.ribbons.stretchMode = value & 3;
            n.ribbons.ended = static_cast<std::uint8_t>((word >> 2) & 1);
            n.ribbons.oneShot = static_cast<std::uint8_t>((word >> 3) & 1);
            n.ribbons.respawn = static_cast<std::uint8_t>((word >> 4) & 1);
        }
        break;
    case 10: {
        Type10Params& w = n.wedges;
        if (code == 10100 && value >= 0 && value <= 21845) {
            w.entries.resize(static_cast<std::size_t>(value));
            // The active count may not exceed the entries, or LastActiveWedge would find none.
            if (w.activeCount > w.entries.size())
                w.activeCount = w.entries.size();
            w.items.clear();
        } else if (code == 10102) {
            // Starts the next wedge; when the list is full, the last one is started over instead.
            // Only its age is reset, so the position, velocity, colour and sizes it held remain
            // until the codes that follow replace them.
            if (w.activeCount < w.entries.size())
                w.activeCount += 1;
            if (NodeItems::WedgeEntry* e = LastActiveWedge(w))
                e->age = 0.0f;
        } else if (code == 10103) {
            if (NodeItems::WedgeEntry* e = LastActiveWedge(w))
                e->colour = word;
        }
        return;
    }
    case 12:
        if (code >= 12100 && code <= 12119)
            RenderManagerNode::SetGridInt(n.sliceMesh, code, value);
        return;
    case 13:
        if (code >= 13100 && code <= 13119)
            RenderManagerNode::SetSprayInt(n.turnedBillboards, code, value);
        return;
    case 18:
        if (code == 18100) {
            RenderManagerNode::RandomizeRays(n.rayBurst);
        } else if (code == 18103) {
            // Only bits 2, 3 and 24 are used, and each write sets all three switches anew.
            n.rayBurst.screenSpace = static_cast<std::uint8_t>((word >> 2) & 1);
            n.rayBurst.facingTest = static_cast<std::uint8_t>((word >> 3) & 1);
            n.rayBurst.hidden = static_cast<std::uint8_t>((word >> 24) & 1);
        } else if (code == 18104) {
            n.rayBurst.behind = static_cast<std::uint8_t>(word);
        }
        break;
    case 19:
        if (code == 19100) {
            BuildGlyphQuads(n.screenQuads, value);
            return;
        }
        break;
    case 20:
        // -1 stops the node and leaves its items alone, 0 empties the list, and a positive count
        // sets the room; other negative numbers change nothing.
        if (code == 20100 && value == -1)
            n.orientedQuads.stopped = 1;
        else if (code == 20100 && value >= 0 && value <= MaxNodeItems)
            SetRoom(n.orientedQuads.items, n.orientedQuads.capacity, value);
        break;
    case 22:
        if (code == 22100 && value >= 0 && value <= MaxNodeItems) {
            // Replaces all particles and removes the floor, so a floor written with 22004 has to
            // follow this code.
            n.sizedBillboards.particles.assign(static_cast<std::size_t>(value), NodeItems::SizedBillboard{});
            n.sizedBillboards.floor = NoFloor;
        }
        break;
    case 26:
        if (code == Engine::FX::ScreenEffects::CommandEvent || code == Engine::FX::ScreenEffects::KindEvent)
            Engine::FX::ScreenEffects::SetModeFromEvent(n.sequence, code, value);
        return;
    default:
        break;
    }
    // Reached by the cases that break. The codes they handle have no plain field, so nothing is
    // stored twice.
    if (std::uint32_t* field = PlainWord(n, code))
        *field = word;
}

void WriteVector(RenderManagerNode& n, std::int32_t code, const Vec3& v) {
    const std::uint8_t t = n.type;
    // Type 8 is left out because its x and y can carry bits that read as NaN; WriteSegmentVector
    // makes its own tests.
    if ((t == 6 || t == 9 || t == 10 || t == 12 || t == 13 || t == 22) && !Finite(v))
        return;
    switch (t) {
    case 7:
        // The origin, 7200, is an ordinary vector and goes to the plain table; the other codes
        // pack indices into the components.
        if (code != 7200) {
            WriteScreenGridVector(n.screenGrid, code, v);
            return;
        }
        break;
    case 8:
        if (code == 8200)
            WriteSegmentVector(n.segment, v);
        return;
    case 10:
        // Like the float codes, these act on the wedge last started with 10102.
        if (code == 10200 || code == 10201)
            if (NodeItems::WedgeEntry* e = LastActiveWedge(n.wedges))
                (code == 10200 ? e->position : e->velocity) = v;
        return;
    case 12:
        WriteGridVector(n.sliceMesh, code, v);
        return;
    case 13:
        // The script gives the share to lose and the node keeps the share that remains: 0.1 is
        // stored as 0.9.
        if (code == 13203 || code == 13206) {
            (code == 13203 ? n.turnedBillboards.velocityDamping : n.turnedBillboards.emitterDamping) =
                Vec3{1.0f - v.x, 1.0f - v.y, 1.0f - v.z};
            return;
        }
        break;
    case 24:
        // The origin is an array and not a vector, so it is copied by component and has no entry
        // in PlainVector.
        if (code == 24200) {
            n.slotPanel.origin[0] = v.x;
            n.slotPanel.origin[1] = v.y;
            n.slotPanel.origin[2] = v.z;
        }
        return;
    default:
        break;
    }
    if (Vec3* field = PlainVector(n, code))
        *field = v;
}

} // namespace vur::ziz::NodeParameters
