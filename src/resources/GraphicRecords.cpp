// The smaller graphic objects: lists, four-value records, level-of-detail sets, type-12 and type-13
// records.
#include "archive/ResourceKeys.h"
#include "core/Log.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/GraphicObjectReaders.h"
#include "resources/Requests.h"

#include <cstring>
#include <memory>

namespace Engine::Resource {
namespace {

// Copies the bits instead of converting the value: 1.0f becomes 0x3F800000, where a cast would
// give 1.
std::uint32_t FloatAsWord(float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// A record that names its own key as its child would be its own descendant: an error naming the key.
bool NamesItself(std::uint32_t key) {
    if (!Requests::IsResolving() || key != Requests::CurrentKey())
        return false;
    Log::Error(Log::Format("Graphic object %08X names itself", key));
    return true;
}

} // namespace

GraphicObject* ReadListObject(GraphicCursor& c, std::uint32_t) {
    std::uint32_t count = 0;
    if (!c.ReadU32(count))
        return nullptr;
    // Joins its owning list before keys are queued, because each request holds the address of a
    // child slot. Growing loadedLists moves only the owning pointers, but resizing children before
    // the requests resolve would leave them pointing at freed storage.
    ListNode* list = GraphicObjects().loadedLists.emplace_back(std::make_unique<ListNode>()).get();
    ResizeListNode(*list, count);
    for (GraphicObject*& child : list->children) {
        std::uint32_t key = 0;
        // A short key table is no failure: with a count of 5 and three keys present, children 3
        // and 4 stay null and the list is still returned.
        if (!c.ReadU32(key))
            break;
        if (key != InvalidKey)
            Requests::Enqueue(key, &child, LoadGraphicObject);
    }
    return list;
}

GraphicObject* ReadFourValueObject(GraphicCursor& c, std::uint32_t) {
    auto record = std::make_unique<FourValueNode>();
    if (!c.ReadWords(4, record->values))
        return nullptr;
    return GraphicObjects().fourValues.emplace_back(std::move(record)).get();
}

GraphicObject* ReadLevelObject(GraphicCursor& c, std::uint32_t) {
    auto owned = std::make_unique<LevelNode>();
    std::uint8_t count = 0;
    if (!c.ReadByte(count))
        return nullptr;
    // A stored count of 9 gives 6 levels; all six threshold bytes are read whatever the count.
    owned->childCount = count > 6 ? 6 : count;
    for (std::uint8_t& threshold : owned->thresholds)
        if (!c.ReadByte(threshold))
            return nullptr;
    // Owned globally before the first key is queued: earlier requests stay queued when a later key
    // fails, and they write into this node, so it must outlive the null return.
    LevelNode* levels = GraphicObjects().levels.emplace_back(std::move(owned)).get();
    for (int i = 0; i < levels->childCount; ++i) {
        std::uint32_t key = 0;
        if (!c.ReadU32(key) || NamesItself(key))
            return nullptr;
        Requests::Enqueue(key, &levels->children[i], LoadGraphicObject);
    }
    return levels;
}

GraphicObject* ReadItemObject(GraphicCursor& c, std::uint32_t v) {
    auto owned = std::make_unique<ItemNode>();
    std::uint32_t key = 0;
    std::uint32_t count = 0;
    if (!c.ReadF32(owned->value) || !c.ReadU32(key) || !c.ReadU32(count) || NamesItself(key))
        return nullptr;
    ItemNode* items = GraphicObjects().items.emplace_back(std::move(owned)).get();
    if (!IsNoKey(key))
        Requests::Enqueue(key, &items->child, LoadGraphicObject);
    // Each entry takes at least its item count (and its value from version 1 on).
    const std::size_t entryBytes = v >= 1 ? 8 : 4;
    // Dividing avoids the overflow of count times entryBytes and bounds the allocation: 40 bytes
    // left at version 1 allow at most 5 entries.
    if (count > c.Remaining() / entryBytes)
        return nullptr;
    items->itemCount = count;
    items->items.resize(count);
    for (ItemNode::Item& item : items->items) {
        if (v >= 1 && !c.ReadF32(item.scale))
            return nullptr;
        // An element takes 16 bytes, six 16-bit values and a float, so 48 bytes left allow 3. Past
        // this check the element reads below cannot run short, which is why their results go
        // unchecked.
        if (!c.ReadU32(item.value) || item.value > c.Remaining() / 16)
            return nullptr;
        item.elements.resize(item.value);
        for (ItemNode::Element& element : item.elements) {
            for (std::int16_t& value : element.values)
                c.ReadI16(value);
            c.ReadF32(element.weight);
        }
    }
    return items;
}

GraphicObject* ReadType13Object(GraphicCursor& c, std::uint32_t v) {
    auto record = std::make_unique<Type13Node>();
    std::uint32_t* w = record->words;
    const std::uint32_t one = FloatAsWord(1.0f);
    const std::uint32_t half = FloatAsWord(0.5f);
    if (v >= 1 && !c.ReadU32(w[1]))
        return nullptr;
    if (!c.ReadWords(4, w + 9))
        return nullptr;
    // Version 0 stores none of these words and gets fixed values; later versions store them in the
    // order read below, which is not index order.
    if (v == 0) {
        w[19] = w[20] = one;
        for (int i = 13; i <= 16; ++i)
            w[i] = 0;
        for (int i = 2; i <= 7; ++i)
            w[i] = 1;
        w[18] = w[21] = half;
    } else {
        if (!c.ReadWords(4, w + 13) || !c.ReadU32(w[19]) || !c.ReadU32(w[20]) || !c.ReadWords(6, w + 2) ||
            !c.ReadU32(w[18]) || !c.ReadU32(w[21]))
            return nullptr;
    }
    if (!c.ReadU32(w[17]))
        return nullptr;
    w[0] = 0;
    std::uint16_t slotA = Textures::NoSlot;
    std::uint16_t slotB = Textures::NoSlot;
    if (v >= 1) {
        std::uint32_t keyA = 0;
        std::uint32_t keyB = 0;
        if (!c.ReadU32(keyA) || !c.ReadU32(keyB))
            return nullptr;
        slotA = RegisterGraphicTexture(keyA);
        slotB = RegisterGraphicTexture(keyB);
        if (!c.ReadU32(w[8]))
            return nullptr;
    } else {
        w[8] = 0;
    }
    // Widened before the shift so that a high slot value cannot reach the sign bit of an int:
    // slots 0x0012 and 0xFFFF pack to 0xFFFF0012.
    w[23] = static_cast<std::uint32_t>(slotB) << 16 | slotA;
    // From here the values are the same for every version and replace what was read into these
    // words; those reads still had to happen to move the cursor to the later fields.
    w[1] = 0;
    w[2] = 1;
    for (int i = 3; i <= 7; ++i)
        w[i] = 0;
    w[8] = 1;
    w[19] = w[20] = one;
    w[21] = half;
    return GraphicObjects().type13.emplace_back(std::move(record)).get();
}

} // namespace Engine::Resource
