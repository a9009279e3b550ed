// Collision shape sets, collision shapes and their surface tables (section mask 0x100).
#include "resources/BoundedReader.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "resources/TypedRecords.h"

#include <cstring>

namespace Engine::Resource {

namespace {

// Word that announces the second index pass in ReadMesh when the load is not streamed; with
// another value there, the mesh ends before that word.
constexpr std::uint32_t SecondPassMarker = 0xFFFEDCBAu;
// Never taken from the resource: LoadCollisionShape clears this bit as read and sets it again only
// when the surface key names a table.
constexpr std::uint8_t HasSurfaceTable = 0x01;
constexpr std::uint8_t HasNodeList = 0x08;

// The count is tested against the bytes left before the resize, so a damaged count cannot cause a
// huge allocation. Once 12 bytes per vector are known to be there, the single reads cannot fail
// and their results are ignored.
bool ReadVectors(BoundedReader& in, std::vector<std::array<float, 3>>& out) {
    std::uint32_t count;
    if (!in.U32(count) || !in.HasItems(count, 12))
        return false;
    out.resize(count);
    for (std::array<float, 3>& v : out)
        in.F32(v[0]), in.F32(v[1]), in.F32(v[2]);
    return true;
}

// Eight bytes is only the fixed head of a group (two 16-bit values and a word), so each group
// tests again for its own items of 6 bytes. Only entries 0 to 2 of an item are filled here.
bool ReadFaceGroups(BoundedReader& in, std::vector<CollisionShape::FaceGroup>& groups) {
    std::uint32_t count;
    if (!in.U32(count) || !in.HasItems(count, 8))
        return false;
    groups.resize(count);
    for (CollisionShape::FaceGroup& group : groups) {
        std::uint16_t items;
        if (!in.U16(items) || !in.U16(group.value) || !in.U32(group.word) || !in.HasItems(items, 6))
            return false;
        group.items.resize(items);
        for (auto& item : group.items)
            in.U16(item[0]), in.U16(item[1]), in.U16(item[2]);
    }
    return true;
}

// The data carries no counts for this pass: it takes the group and item counts from
// ReadFaceGroups, which must have run on the same list, and fills entries 3 to 5 of each item.
bool ReadSecondIndices(BoundedReader& in, std::vector<CollisionShape::FaceGroup>& groups) {
    for (CollisionShape::FaceGroup& group : groups) {
        if (!in.HasItems(group.items.size(), 6))
            return false;
        for (auto& item : group.items)
            in.U16(item[3]), in.U16(item[4]), in.U16(item[5]);
    }
    return true;
}

// 28 bytes is the least a node takes: the child count and two vectors of 12. The vector stored
// first goes to bounds[1], the second to bounds[0].
bool ReadNodes(BoundedReader& in, std::vector<CollisionShape::Node>& nodes) {
    std::uint32_t count;
    if (!in.U32(count) || !in.HasItems(count, 28))
        return false;
    nodes.resize(count);
    for (CollisionShape::Node& node : nodes) {
        std::uint32_t children;
        if (!in.U32(children) || !in.Vec3(node.bounds[1]) || !in.Vec3(node.bounds[0]) ||
            !in.HasItems(children, 4))
            return false;
        node.children.resize(children);
        for (CollisionShape::NodeChild& child : node.children) {
            std::uint16_t length;
            if (!in.U16(child.value) || !in.U16(length) || !in.HasItems(length, 2))
                return false;
            child.indices.resize(length);
            for (std::uint16_t& index : child.indices)
                in.U16(index);
        }
    }
    return true;
}

// An anchor may be just its type word, hence the test for 4 bytes each; types other than 1 and 2
// have nothing after it.
bool ReadAnchors(BoundedReader& in, std::vector<CollisionShape::Anchor>& anchors) {
    std::uint32_t count;
    if (!in.U32(count) || !in.HasItems(count, 4))
        return false;
    anchors.resize(count);
    for (CollisionShape::Anchor& anchor : anchors) {
        if (!in.U32(anchor.type))
            return false;
        if (anchor.type != 1 && anchor.type != 2)
            continue;
        std::uint32_t word;
        if (!in.U32(word) || !in.Vec3(anchor.vectors[0]) || !in.Vec3(anchor.vectors[1]) ||
            !in.Vec3(anchor.vectors[2]) || !in.U32(anchor.value))
            return false;
        // The top bit only tells that an extra word follows the value: 0x80000005 gives index 5
        // and reads extra, while 5 gives the same index and reads none.
        anchor.index = word & 0x7FFFFFFFu;
        if ((word & 0x80000000u) && !in.U32(anchor.extra))
            return false;
        if (anchor.type == 2)
            std::memcpy(anchor.copies, anchor.vectors, sizeof anchor.copies);
    }
    return true;
}

// A streamed load (full false) expects the second indices right after the face groups, with no
// marker word. Otherwise the marker decides whether they are there, and the node list can follow
// only when they are.
bool ReadMesh(BoundedReader& in, CollisionShape& shape, bool full) {
    std::uint32_t vertices;
    if (!in.U32(vertices) || !in.HasItems(vertices, 12))
        return false;
    shape.vertices.resize(vertices);
    for (std::array<float, 3>& v : shape.vertices)
        in.F32(v[0]), in.F32(v[1]), in.F32(v[2]);
    if (!ReadVectors(in, shape.vectors) || !ReadFaceGroups(in, shape.groups))
        return false;
    if (full) {
        if (!in.Has(4))
            return false;
        // Looks at the word without moving the reader, because when it is not the marker it is the
        // anchor count that ReadAnchors reads next.
        if (LoadU32(in.at) != SecondPassMarker)
            return true; // the anchors follow at this word
        in.Skip(4);
    }
    if (!ReadSecondIndices(in, shape.groups))
        return false;
    if (shape.flags & HasNodeList) {
        if (!ReadNodes(in, shape.nodes))
            return false;
        shape.hasNodes = 1;
    }
    return true;
}

} // namespace

void* LoadCollisionShapeSet(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() < 4)
        return nullptr;
    auto set = std::make_unique<CollisionShapeSet>();
    // A resource of exactly 4 bytes is a single shape key with no head. Longer ones start with a
    // count byte, a byte and a 16-bit value, then the keys: a count of 3 needs 16 bytes, as (16 -
    // 4) / 4 is 3.
    if (bytes.size() == 4) {
        set->count = 1;
        set->shapes.assign(1, nullptr);
    } else {
        set->count = bytes[0];
        set->valueA = bytes[1];
        set->valueB = LoadU16(bytes.data() + 2);
        if ((bytes.size() - 4) / 4 < set->count)
            return nullptr;
        set->shapes.assign(set->count, nullptr);
    }
    // The set enters its owning list before anything is queued, since the requests keep addresses
    // of its slots. The shapes vector must not be resized from here on.
    auto& sets = TypedRecords().collisionShapeSets;
    sets.push_back(std::move(set));
    CollisionShapeSet* record = sets.back().get();
    if (bytes.size() == 4) {
        Requests::Enqueue(LoadU32(bytes.data()), &record->shapes[0], LoadCollisionShape);
        return record;
    }
    for (std::size_t i = 0; i < record->shapes.size(); ++i) {
        const std::uint32_t key = LoadU32(bytes.data() + 4 + 4 * i);
        // A slot without a key stays null, so the other shapes keep their positions.
        if (key != NoKey)
            Requests::Enqueue(key, &record->shapes[i], LoadCollisionShape);
    }
    return record;
}

void* LoadCollisionShape(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    BoundedReader in(bytes);
    auto shape = std::make_unique<CollisionShape>();
    std::uint32_t surfaceKey;
    if (!in.U32(surfaceKey) || !in.U8(shape->kind) || !in.U8(shape->flags))
        return nullptr;
    shape->flags &= static_cast<std::uint8_t>(~HasSurfaceTable);
    auto& shapes = TypedRecords().collisionShapes;
    const std::uint8_t kind = shape->kind;
    if (kind != 1 && kind != 2 && kind != 3 && kind != 5 && kind != 7) {
        shapes.push_back(std::move(shape)); // a refused kind keeps its record
        return nullptr;
    }
    if (surfaceKey != NoKey)
        shape->flags |= HasSurfaceTable;
    // Kinds 1, 2 and 3 store one word and then 6, 4 or 5 more, kind 5 stores a mesh, and kind 7
    // goes straight to the anchors.
    if (kind <= 3) {
        static constexpr std::uint32_t Counts[4] = {0, 6, 4, 5};
        shape->valueCount = Counts[kind];
        if (!in.U32(shape->value))
            return nullptr;
        for (std::uint32_t i = 0; i < shape->valueCount; ++i)
            if (!in.U32(shape->values[i]))
                return nullptr;
    } else if (kind == 5 && !ReadMesh(in, *shape, !loader.IsStreaming())) {
        return nullptr;
    }
    if (!ReadAnchors(in, shape->anchors))
        return nullptr;
    shape->value16 = 0;
    // Only a fully read shape gets here; the earlier returns for short data free it. The list
    // holds pointers, so the record's address stays good for the queued surface table when the
    // list grows.
    shapes.push_back(std::move(shape));
    CollisionShape* record = shapes.back().get();
    if (surfaceKey != NoKey)
        Requests::Enqueue(surfaceKey, &record->surfaceTable, LoadShapeSurfaceTable);
    return record;
}

void* LoadShapeSurfaceTable(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    BoundedReader in(bytes);
    std::uint32_t count;
    // 20 bytes an entry, stored as all the words and then all the 16-byte records: with a count of
    // 2, words at bytes 4 to 11 and records at 12 to 43.
    if (!in.U32(count) || !in.HasItems(count, 20))
        return nullptr;
    auto table = std::make_unique<ShapeSurfaceTable>();
    table->values.resize(count);
    table->records.resize(count);
    for (std::uint32_t& value : table->values)
        in.U32(value);
    for (std::array<std::uint8_t, 16>& record : table->records) {
        std::memcpy(record.data(), in.at, 16);
        in.Skip(16);
    }
    auto& tables = TypedRecords().surfaceTables;
    tables.push_back(std::move(table));
    return tables.back().get();
}

} // namespace Engine::Resource
