// Fixture writers for the resources a world names: ".ziz" world headers with their key and object
// lists, ".gao" game objects in either layout with every section, object visual records and the typed
// records (object groups, volume records, collision shape sets, shapes and surface tables). Each gives
// the resource's bytes, to be stored with BigWriter or PackWriter.
//
//   GaoWriter gao(/*full=*/true);
//   gao.mask = 0x1000 | 0x4000;
//   gao.visual = VisualRecordWriter(gao.version, true).Bytes();
//   big.Entry(0x1234, gao.Bytes());
#pragma once

#include "support/ByteWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

inline constexpr std::uint32_t NoResource = 0xFFFFFFFFu;

// A serialized transform: 16 floats (identity unless given) and the classification word.
void WriteTransform(ByteWriter& out, std::uint32_t classification, const float* values = nullptr);

class ZizWriter {
public:
    std::uint32_t version = 4;
    std::uint32_t capacity = 8;
    std::string name = "world";
    std::uint32_t keyListKey = 0;
    float fov = 1.0f;
    std::int32_t scriptValue = 0;
    std::uint32_t viewByte = 0;
    std::uint32_t olderGridSetKey = 0;
    std::uint32_t gridSetKey = 0;
    std::uint32_t objectListKey = 0;
    std::uint32_t networkKey = 0;
    std::uint32_t textureGroupKey = 0;
    std::string tag = ".ziz";

    std::vector<std::uint8_t> Bytes() const;
};

std::vector<std::uint8_t> WordList(const std::vector<std::uint32_t>& words);

// The secondary vertex data block: present word, size c, then count, stride, the element bytes and
// extra unused bytes (c = 8 + count x stride + extra unless given).
std::vector<std::uint8_t> SecondaryBlock(std::uint32_t count, std::uint32_t stride, std::uint32_t extra = 0,
                                         std::optional<std::uint32_t> size = {});

class VisualRecordWriter {
public:
    VisualRecordWriter(std::uint32_t version, bool full) : version_(version), full_(full) {}

    std::uint32_t primary = NoResource;
    std::uint32_t secondary = NoResource;
    std::uint32_t renderFlags = 0;
    std::uint8_t mode = 0;
    std::uint8_t order = 0;
    std::uint8_t layer = 0;
    std::uint8_t legacy = 0;
    std::vector<std::uint32_t> indices;
    std::uint32_t selector = 0;
    std::uint32_t textureKey = NoResource;
    std::vector<std::vector<std::uint32_t>> textureLists; // full layout, 6 words per entry
    std::uint32_t firstLink = NoResource;
    std::uint32_t secondLink = NoResource;
    std::array<std::uint32_t, 4> secondaryWords = {};        // full layout, version 7 and above
    std::vector<std::uint8_t> secondaryBlock = {0, 0, 0, 0}; // compact layout, version 7 and above

    std::vector<std::uint8_t> Bytes() const;

private:
    std::uint32_t version_;
    bool full_;
};

class GaoWriter {
public:
    GaoWriter(bool full, int game = 1) : full_(full), game_(game) {}

    std::uint32_t version = 12;
    std::uint32_t mask = 0;
    std::string name = "object";
    std::uint32_t stateFlags = 0;
    std::uint8_t renderBits = 0;
    std::uint8_t detail = 4;
    std::uint8_t viewClass = 0;
    std::uint8_t viewValue = 0;
    std::uint8_t kindBits = 0;
    std::array<float, 16> world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 6> box = {-1, -1, -1, 1, 1, 1};
    std::array<float, 6> secondBox = {};
    // Mask 0x4000 (with 0x1000): the visual record's bytes.
    std::vector<std::uint8_t> visual;
    // Mask 0x400000: parent key, the local transform and its classification word.
    std::uint32_t parentKey = NoResource;
    std::array<float, 16> local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint32_t localClassification = 0x2;
    // Mask 0x2: three words, the entries (null: presence word 0) and the animation-set-list key.
    std::array<std::uint32_t, 3> animationWords = {};
    std::vector<std::optional<std::vector<std::uint8_t>>> animationEntries;
    std::uint32_t animationSetListKey = NoResource;
    // Mask 0x200000: {key, value} pairs with 0x1000000, else one classification word per transform.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> childPairs;
    std::vector<std::uint32_t> childClassifications;
    // Mask 0x2000.
    std::uint32_t groupKey = 0;
    std::uint32_t modifierFlag = 0;
    std::uint32_t extraLinkWord = 0;
    std::uint16_t classWord = 0;
    std::uint8_t behaviourByte = 0;
    std::uint16_t stateBits = 0;
    std::uint32_t aiModelKey = NoResource;            // mask 0x20
    std::uint32_t channelKey = NoResource;            // mask 0x2000000
    std::vector<std::uint32_t> tuning = {0, 0, 0, 0}; // mask 0x20000000: count, values
    std::uint32_t linksKey = NoResource;              // mask 0x40000
    std::uint32_t graphicKey = NoResource;            // mask 0x10
    std::array<std::uint32_t, 4> linkedKeys = {NoResource, NoResource, NoResource, NoResource};
    std::array<std::uint8_t, 92> aiProperties = {}; // mask 0x40
    std::vector<std::uint8_t> modifierChain;        // when modifierFlag is not 0
    std::uint32_t handleKey = NoResource;           // render bits 0x10
    std::uint32_t volumeKey = NoResource;           // mask 0x600
    std::uint32_t shapeSetKey = NoResource;         // mask 0x100
    std::vector<std::uint8_t> trailing;

    std::vector<std::uint8_t> Bytes() const;

private:
    void WriteBehaviour(ByteWriter& out) const;
    bool full_;
    int game_;
};

// A game object with every section (a visual record with texture lists and secondary data, a local
// transform, animation entries, child transforms, the whole behaviour section with extra links, tuning
// values and a handle link, volume and shape-set keys) in the given layout and game.
std::vector<std::uint8_t> EverySectionGameObject(bool full, int game);

// Typed records.
std::vector<std::uint8_t> ObjectGroupBytes(std::uint32_t listKey, std::uint32_t value);
// A volume block: head word (shape kind in its high byte), two bytes, the name (full layout only) and
// the kind's values.
void WriteVolumeBlock(ByteWriter& out, bool full, std::uint8_t kind, const std::string& name = "");
std::vector<std::uint8_t> VolumeTableBytes(bool full, const std::vector<std::uint8_t>& kinds);
// A volume table of spheres {centre x, y, z, radius}, each block with the entry flags given (0x01 active,
// 0x04 usable); slot j names entry j.
std::vector<std::uint8_t> SphereVolumeTableBytes(bool full, const std::vector<std::array<float, 4>>& spheres,
                                                 std::uint8_t flags = 0x05);
std::vector<std::uint8_t> ObjectVolumesBytes(bool full, std::uint32_t tableKey, std::uint8_t d,
                                             const std::vector<std::uint8_t>& blockKinds,
                                             std::uint16_t setMask);
std::vector<std::uint8_t> ShapeSetBytes(std::uint8_t valueA, std::uint16_t valueB,
                                        const std::vector<std::uint32_t>& keys);
// A collision shape of kind 1 to 3 (its values), 5 (a small mesh) or 7, with anchors of the given
// index words (type 1 each).
std::vector<std::uint8_t> CollisionShapeBytes(std::uint32_t surfaceKey, std::uint8_t kind, std::uint8_t flags,
                                              bool full, bool marker = true,
                                              const std::vector<std::uint32_t>& anchorWords = {});
std::vector<std::uint8_t> SurfaceTableBytes(std::uint32_t count);
// A surface table of (key, flags) pairs (keys ascending), the rest of each record zero.
std::vector<std::uint8_t>
SurfaceRecordsBytes(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries);
// A mesh collision shape (kind 5) of one group of triangles (vertex indices) with its surface key, every
// neighbour -1, no edges and, with grid, one cell over the vertices' bounds grown by half a unit, listing
// every triangle.
std::vector<std::uint8_t> MeshShapeBytes(std::uint32_t surfaceTableKey,
                                         const std::vector<std::array<float, 3>>& vertices,
                                         const std::vector<std::array<std::uint16_t, 3>>& triangles,
                                         std::uint32_t groupSurfaceKey, bool full, bool grid);

} // namespace Karnwick::Testing
