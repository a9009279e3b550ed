/*
 * Builds resource bytes by appending fields to a ByteWriter in file order and taking the buffer at
 * the end, so the order of the calls is the layout. The layout flag, the version and the mask bits
 * decide which fields appear, and several values are fixed patterns that a test can recognise when
 * read back. Nested records such as visuals and animation entries arrive as finished bytes and are
 * copied unchanged. They must therefore be built for the same version and layout as the object
 * that holds them.
 */
#include "support/ObjectResourceWriters.h"

#include <algorithm>

namespace Karnwick::Testing {

void WriteTransform(ByteWriter& out, std::uint32_t classification, const float* values) {
    static constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        out.F32(values ? values[i] : Identity[i]);
    out.U32(classification);
}

// The fields up to and including the 68 filler bytes take 144 bytes, counting the tag as 4 and the
// name as 60. Eight words follow, which makes 176 in all.
std::vector<std::uint8_t> ZizWriter::Bytes() const {
    ByteWriter out;
    out.FixedString(tag, 4).U32(version).U32(capacity).FixedString(name, 60).U32(keyListKey).Fill(68);
    out.F32(fov).I32(scriptValue).U32(viewByte).U32(olderGridSetKey).U32(gridSetKey).U32(objectListKey);
    out.U32(networkKey).U32(textureGroupKey);
    return out.Take();
}

std::vector<std::uint8_t> WordList(const std::vector<std::uint32_t>& words) {
    ByteWriter out;
    for (std::uint32_t word : words)
        out.U32(word);
    return out.Take();
}

std::vector<std::uint8_t> SecondaryBlock(std::uint32_t count, std::uint32_t stride, std::uint32_t extra,
                                         std::optional<std::uint32_t> size) {
    ByteWriter out;
    // With count 2, stride 4 and no extra the size word is 8 + 8 = 16. A given size replaces only
    // this word and leaves the bytes that follow as they are, so the stated and real lengths can
    // be made to differ.
    out.U32(1).U32(size.value_or(8 + count * stride + extra)).U32(count).U32(stride);
    // Element bytes count up from 1 and wrap after 255, so they stay distinct from the 0xEE tail
    // in short blocks.
    for (std::uint32_t i = 0; i < count * stride; ++i)
        out.U8(static_cast<std::uint8_t>(i + 1));
    out.Fill(extra, 0xEE);
    return out.Take();
}

std::vector<std::uint8_t> VisualRecordWriter::Bytes() const {
    ByteWriter out;
    out.U32(primary).U32(secondary).U32(renderFlags);
    if (version_ >= 3)
        out.U8(mode);
    if (version_ >= 5)
        out.U8(order);
    // The legacy byte is written in each version, but its bits drop sections only below version 4.
    // With legacy 0x02, a version 3 record has no texture section while a version 12 record keeps
    // it.
    const std::uint8_t bits = version_ < 4 ? legacy : 0;
    out.U8(layer).U8(legacy).U16(0);
    out.U32(static_cast<std::uint32_t>(indices.size()));
    for (std::uint32_t index : indices)
        out.U32(index);
    if (full_ && !(bits & 0x01)) {
        out.U32(selector);
        if (selector == 1)
            out.U32(0).U32(0);
    }
    if (!(bits & 0x02)) {
        out.U32(0).U32(textureKey);
        // The list count exists only in the full layout and only behind a real texture key; with
        // NoResource the section ends after the key.
        if (full_ && textureKey != NoResource) {
            out.U32(static_cast<std::uint32_t>(textureLists.size()));
            for (const std::vector<std::uint32_t>& list : textureLists) {
                // The count is in entries of six words, so a list of 12 words states 2. A length
                // that is not a multiple of six would put more words in the stream than the count
                // covers.
                out.U32(static_cast<std::uint32_t>(list.size() / 6));
                for (std::uint32_t word : list)
                    out.U32(word);
            }
        }
    }
    if (!(bits & 0x04))
        out.U32(firstLink);
    if (!(bits & 0x20))
        out.U32(secondLink);
    if (version_ >= 4 && version_ <= 6)
        out.U16(0);
    // The full layout takes four plain words here and the compact one a prepared block, whose
    // default of four zero bytes is a present word of 0.
    if (version_ >= 7) {
        if (full_)
            for (std::uint32_t word : secondaryWords)
                out.U32(word);
        else
            out.Bytes(secondaryBlock);
    }
    return out.Take();
}

// Writes the section behind mask 0x2000. The optional parts follow a fixed order that is not the
// order of their mask bits, so a new part has to go at its exact place in the stream.
void GaoWriter::WriteBehaviour(ByteWriter& out) const {
    out.U32(groupKey).U32(modifierFlag).Fill(8);
    if (full_ || game_ == 2)
        out.U32(extraLinkWord);
    if (full_)
        out.Fill(16);
    out.U16(classWord);
    if (full_)
        out.Fill(2);
    out.U8(behaviourByte).U8(0).U16(stateBits);
    if (mask & 0x20)
        out.U32(0).U32(aiModelKey);
    if (mask & 0x2000000)
        out.U32(channelKey);
    if (mask & 0x8000000)
        out.U32(0);
    // No length is derived from the vector: the caller sets the leading count itself, and it must
    // agree with the values after it.
    if (mask & 0x20000000)
        for (std::uint32_t value : tuning)
            out.U32(value);
    if (mask & 0x40000)
        out.U32(linksKey);
    if (mask & 0x10)
        out.U32(graphicKey);
    // The full layout writes extraLinkWord for game 1 as well, but the four keys it announces
    // follow only for game 2 from version 12, and only when bit 0 is set.
    if (game_ == 2 && version >= 12 && (extraLinkWord & 1))
        for (std::uint32_t key : linkedKeys)
            out.U32(key);
    if (mask & 0x40)
        out.Bytes(aiProperties);
    // The chain hangs on the flag word written at the start of this section, and the handle link
    // below on the render bits in the object's head; neither has a mask bit.
    if (modifierFlag != 0)
        out.Bytes(modifierChain);
    if (renderBits & 0x10)
        out.U32(0).U32(handleKey);
}

std::vector<std::uint8_t> GaoWriter::Bytes() const {
    ByteWriter out;
    out.Bytes(".gao").U32(version).U32(0).U32(mask);
    // From version 2 the name sits here in the head; older versions carry it after the last keyed
    // section instead, so exactly one of the two places writes it.
    if (version >= 2)
        out.U32(static_cast<std::uint32_t>(name.size())).Bytes(name);
    out.U32(stateFlags).U8(renderBits).U8(detail);
    if (full_)
        out.U16(0);
    out.U8(viewClass).U8(viewValue).U8(kindBits).U8(0);
    WriteTransform(out, 0, world.data());
    if (full_)
        out.U32(0);
    for (float value : box)
        out.F32(value);
    if (mask & 0x80000)
        for (float value : secondBox)
            out.F32(value);
    // Bit 0x1000 encloses the visual, local transform, animation and child sections. Setting
    // 0x4000 without it changes the mask word but writes no visual.
    if (mask & 0x1000) {
        if (mask & 0x4000)
            out.Bytes(visual);
        if (mask & 0x400000) {
            out.U32(parentKey);
            WriteTransform(out, localClassification, local.data());
        }
        if (mask & 0x2) {
            for (std::uint32_t word : animationWords)
                out.U32(word);
            if (version >= 2) {
                out.U32(static_cast<std::uint32_t>(animationEntries.size()));
                for (const auto& entry : animationEntries) {
                    // An empty entry still writes its presence word, which keeps the number of
                    // entries equal to the count above.
                    out.U32(entry ? 1 : 0);
                    if (entry)
                        out.Bytes(*entry);
                }
            }
            out.U32(animationSetListKey);
        }
        if (mask & 0x200000) {
            // Bit 0x1000000 picks the form of the child list: 8 bytes per pair, or an identity
            // transform of 68 bytes per classification, with 64 more in the full layout.
            if (mask & 0x1000000) {
                out.U32(static_cast<std::uint32_t>(childPairs.size()));
                for (const auto& [key, value] : childPairs)
                    out.U32(key).U32(value);
            } else {
                out.U32(static_cast<std::uint32_t>(childClassifications.size()));
                for (std::uint32_t word : childClassifications) {
                    WriteTransform(out, word);
                    if (full_)
                        out.Fill(64);
                }
            }
        }
    }
    if (mask & 0x2000)
        WriteBehaviour(out);
    // Either bit of 0x600 is enough, and both together still write a single key.
    if (mask & 0x600)
        out.U32(volumeKey);
    if (mask & 0x100)
        out.U32(shapeSetKey);
    if (version < 2)
        out.U32(static_cast<std::uint32_t>(name.size())).Bytes(name);
    out.Bytes(trailing);
    return out.Take();
}

std::vector<std::uint8_t> EverySectionGameObject(bool full, int game) {
    GaoWriter gao(full, game);
    // Bit 0x1000000 is left out, so the children are written as transforms and not as pairs. The
    // modifier flag stays 0, which leaves out the modifier chain.
    gao.mask = 0x1000 | 0x4000 | 0x400000 | 0x2 | 0x200000 | 0x2000 | 0x20 | 0x10 | 0x40 | 0x80000 |
               0x800000 | 0x2000000 | 0x8000000 | 0x20000000 | 0x40000 | 0x600 | 0x100;
    // Takes the object's own version, since the finished bytes are embedded unchanged. Both
    // layouts' data is set below, and the record writer uses the texture lists only when full and
    // the secondary block only when compact.
    VisualRecordWriter visual(gao.version, full);
    visual.indices = {1, 2};
    visual.textureKey = 0x9000;
    visual.textureLists = {{1, 2, 3, 4, 5, 6}};
    visual.secondaryBlock = SecondaryBlock(2, 4);
    gao.visual = visual.Bytes();
    gao.animationEntries = {visual.Bytes(), std::nullopt};
    gao.childClassifications = {0x2, 0xE};
    gao.extraLinkWord = 1;
    gao.tuning = {16, 1, 2, 3, 4, 5};
    gao.renderBits = 0x10;
    return gao.Bytes();
}

std::vector<std::uint8_t> ObjectGroupBytes(std::uint32_t listKey, std::uint32_t value) {
    return ByteWriter().U32(listKey).U32(value).Take();
}

void WriteVolumeBlock(ByteWriter& out, bool full, std::uint8_t kind, const std::string& name) {
    // The kind fills the high byte, so kind 2 gives 0x0211.
    out.U16(static_cast<std::uint16_t>(kind << 8 | 0x11)).U8(0x22).U8(0x33);
    // The length is written in both layouts, but the characters only in the full one. For "box"
    // the full layout has 3 and then four bytes, as the closing zero is not counted; the compact
    // one has 3 and goes straight on to the values.
    out.U32(static_cast<std::uint32_t>(name.size()));
    if (full)
        out.Bytes(name).U8(0);
    static constexpr std::uint32_t Counts[4] = {0, 6, 4, 5};
    if (kind >= 1 && kind <= 3)
        for (std::uint32_t i = 0; i < Counts[kind]; ++i)
            out.U32(100 + i);
}

std::vector<std::uint8_t> VolumeTableBytes(bool full, const std::vector<std::uint8_t>& kinds) {
    ByteWriter out;
    out.U8(static_cast<std::uint8_t>(kinds.size())).Fill(full ? 3 : 1);
    // The sixteen slots are filled whatever the number of entries, so with two kinds the slots 2
    // to 15 hold indices past the last entry.
    for (std::uint8_t i = 0; i < 16; ++i)
        out.U8(i);
    for (std::uint8_t kind : kinds)
        WriteVolumeBlock(out, full, kind, "box");
    return out.Take();
}

std::vector<std::uint8_t> SphereVolumeTableBytes(bool full, const std::vector<std::array<float, 4>>& spheres,
                                                 std::uint8_t flags) {
    ByteWriter out;
    out.U8(static_cast<std::uint8_t>(spheres.size())).Fill(full ? 3 : 1);
    for (std::uint8_t i = 0; i < 16; ++i)
        out.U8(i);
    for (const std::array<float, 4>& sphere : spheres) {
        // Kind 2 with flags 0x05 gives 0x0205. The name length is 0, yet the full layout still
        // carries the closing zero byte, and the four floats take the place of the four words of a
        // kind 2 block.
        out.U16(static_cast<std::uint16_t>(2 << 8 | flags)).U8(0).U8(0).U32(0);
        if (full)
            out.U8(0);
        for (const float value : sphere)
            out.F32(value);
    }
    return out.Take();
}

std::vector<std::uint8_t> ObjectVolumesBytes(bool full, std::uint32_t tableKey, std::uint8_t d,
                                             const std::vector<std::uint8_t>& blockKinds,
                                             std::uint16_t setMask) {
    ByteWriter out;
    const auto e = static_cast<std::uint8_t>(blockKinds.size());
    // The total covers both parts, but only the second part has blocks below. With d = 1 and two
    // kinds, n is 3 and the index bytes are 0xA0, 0xA1 and 0xA2.
    const auto n = static_cast<std::uint8_t>(d + e);
    out.U32(tableKey).U8(n).U8(d).U8(e).U8(0x44);
    for (std::uint8_t i = 0; i < n; ++i)
        out.U8(static_cast<std::uint8_t>(0xA0 + i));
    for (std::uint8_t kind : blockKinds)
        WriteVolumeBlock(out, full, kind, "v");
    out.U16(0x1234).U16(0x5678).U16(0x9ABC).U16(setMask);
    return out.Take();
}

std::vector<std::uint8_t> ShapeSetBytes(std::uint8_t valueA, std::uint16_t valueB,
                                        const std::vector<std::uint32_t>& keys) {
    ByteWriter out;
    out.U8(static_cast<std::uint8_t>(keys.size())).U8(valueA).U16(valueB);
    for (std::uint32_t key : keys)
        out.U32(key);
    return out.Take();
}

std::vector<std::uint8_t> CollisionShapeBytes(std::uint32_t surfaceKey, std::uint8_t kind, std::uint8_t flags,
                                              bool full, bool marker,
                                              const std::vector<std::uint32_t>& anchorWords) {
    ByteWriter out;
    out.U32(surfaceKey).U8(kind).U8(flags);
    // Kinds other than 1 to 3 and 5 have no values of their own and go straight to the anchors.
    if (kind >= 1 && kind <= 3) {
        static constexpr std::uint32_t Counts[4] = {0, 6, 4, 5};
        out.U32(7);
        for (std::uint32_t i = 0; i < Counts[kind]; ++i)
            out.U32(10 + i);
    } else if (kind == 5) {
        out.U32(3); // vertices
        for (int i = 0; i < 9; ++i)
            out.F32(static_cast<float>(i));
        out.U32(1).F32(0).F32(0).F32(1);               // second vectors
        out.U32(1).U16(2).U16(9).U32(77);              // one group of two items
        out.U16(0).U16(1).U16(2).U16(2).U16(1).U16(0); // first index pass
        if (full && marker)
            out.U32(0xFFFEDCBA);
        // The second pass and the node tree are missing only in a full shape written without the
        // marker; the compact layout has them regardless of it.
        if (!full || marker) {
            out.U16(3).U16(4).U16(5).U16(5).U16(4).U16(3); // second pass
            if (flags & 0x08) {
                out.U32(1).U32(1); // one node with one child
                out.F32(1).F32(2).F32(3).F32(-1).F32(-2).F32(-3);
                out.U16(6).U16(2).U16(0).U16(1);
            }
        }
    }
    out.U32(static_cast<std::uint32_t>(anchorWords.size()));
    for (std::uint32_t word : anchorWords) {
        out.U32(1).U32(word);
        for (int i = 0; i < 9; ++i)
            out.F32(static_cast<float>(i) + 0.5f);
        out.U32(0xCAFE);
        // An anchor whose index word has the high bit set carries one more word, so anchors differ
        // in length.
        if (word & 0x80000000u)
            out.U32(0xBEEF);
    }
    return out.Take();
}

std::vector<std::uint8_t> SurfaceTableBytes(std::uint32_t count) {
    ByteWriter out;
    out.U32(count);
    // The keys all come before the 16-byte records. A count of 3 gives keys 0, 3 and 6, then 48
    // bytes numbered 0 to 47.
    for (std::uint32_t i = 0; i < count; ++i)
        out.U32(i * 3);
    for (std::uint32_t i = 0; i < count * 16; ++i)
        out.U8(static_cast<std::uint8_t>(i));
    return out.Take();
}

std::vector<std::uint8_t>
SurfaceRecordsBytes(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
    ByteWriter out;
    out.U32(static_cast<std::uint32_t>(entries.size()));
    // Entries are written in the order given, without sorting, so ascending keys are up to the
    // caller.
    for (const auto& entry : entries)
        out.U32(entry.first);
    for (const auto& entry : entries)
        out.U32(entry.second).Fill(12);
    return out.Take();
}

std::vector<std::uint8_t> MeshShapeBytes(std::uint32_t surfaceTableKey,
                                         const std::vector<std::array<float, 3>>& vertices,
                                         const std::vector<std::array<std::uint16_t, 3>>& triangles,
                                         std::uint32_t groupSurfaceKey, bool full, bool grid) {
    ByteWriter out;
    out.U32(surfaceTableKey).U8(5).U8(grid ? 0x08 : 0x00);
    out.U32(static_cast<std::uint32_t>(vertices.size()));
    // Starting from the first vertex keeps the origin out of the bounds of a mesh that lies away
    // from it. Without vertices both corners are zero.
    std::array<float, 3> low = vertices.empty() ? std::array<float, 3>{} : vertices[0];
    std::array<float, 3> high = low;
    for (const std::array<float, 3>& v : vertices) {
        out.F32(v[0]).F32(v[1]).F32(v[2]);
        for (int k = 0; k < 3; ++k)
            low[k] = std::min(low[k], v[k]), high[k] = std::max(high[k], v[k]);
    }
    out.U32(0); // no secondary vectors
    out.U32(1).U16(static_cast<std::uint16_t>(triangles.size())).U16(0).U32(groupSurfaceKey);
    for (const auto& t : triangles)
        out.U16(t[0]).U16(t[1]).U16(t[2]);
    if (full)
        out.U32(0xFFFEDCBA);
    for (std::size_t i = 0; i < triangles.size(); ++i)
        out.U16(0xFFFF).U16(0xFFFF).U16(0xFFFF);
    if (grid) {
        out.U32(1).U32(1); // one cell with one entry: group 0, every triangle
        // The upper corner goes first. Vertices from 0 to 2 on an axis give 2.5 here and -0.5 in
        // the next line.
        out.F32(high[0] + 0.5f).F32(high[1] + 0.5f).F32(high[2] + 0.5f);
        out.F32(low[0] - 0.5f).F32(low[1] - 0.5f).F32(low[2] - 0.5f);
        out.U16(0).U16(static_cast<std::uint16_t>(triangles.size()));
        for (std::size_t i = 0; i < triangles.size(); ++i)
            out.U16(static_cast<std::uint16_t>(i));
    }
    out.U32(0); // no edges
    return out.Take();
}

} // namespace Karnwick::Testing
