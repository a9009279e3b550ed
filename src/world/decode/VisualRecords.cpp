/*
 * Decodes an object's visual record into an ObjectVisual: flags and modes are stored at once,
 * while graphics, materials and linked objects are queued as requests that fill slots inside the
 * visual later. The visual must therefore stay at its address until those requests are served or
 * withdrawn. Object version, current game and streaming state decide which fields exist and how
 * flags are adjusted, so each field has to be consumed in order even when its value is not kept.
 * From version 7 on, ReadVisualRecord ends by handing over to ReadSecondaryVertexData.
 */
#include "world/decode/VisualRecords.h"

#include "archive/BigFile.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "resources/BoundedReader.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "world/decode/GameObjectDecoder.h"

namespace Engine::Resource {

namespace {

// Legacy flag bits (objects before version 4) that leave fields out of the record.
constexpr std::uint8_t LegacyNoSelector = 0x01;
constexpr std::uint8_t LegacyNoTexture = 0x02;
constexpr std::uint8_t LegacyNoFirstLink = 0x04;
constexpr std::uint8_t LegacyClearsHighFlags = 0x08;
constexpr std::uint8_t LegacyTogglesFlags = 0x10;
constexpr std::uint8_t LegacyNoSecondLink = 0x20;

// A key the archive lists with no data behind it names nothing to load.
bool ListedWithoutData(const GameResourceLoader& loader, std::uint32_t key) {
    const vur::Archive::BigFile* archive = loader.Archive();
    // Without an archive nothing is known about the key, so it is not held back and the request is
    // made.
    return archive && archive->Contains(key) && archive->ResolveKey(key) == NoKey;
}

void QueueGraphicObject(const GameResourceLoader& loader, std::uint32_t key, GraphicObject** slot) {
    if (key != NoKey && !ListedWithoutData(loader, key))
        Requests::Enqueue(key, slot, LoadGraphicObject);
}

// Maps the stored byte to a signed offset: 0xFF means none and gives 0, 11 to 127 move down by 16
// (11 becomes -5, 127 becomes 111), and the rest are read as signed bytes (10 stays 10, 254
// becomes -2).
std::int8_t LayerOffset(std::uint8_t raw) {
    if (raw == 0xFF)
        return 0;
    if (raw >= 11 && raw <= 127)
        return static_cast<std::int8_t>(raw - 16);
    return static_cast<std::int8_t>(raw);
}

// Drops bits by object version: version 8 loses 0x100000 and 0xC0200, version 9 only 0xC0200, and
// version 10 neither. With a current game of 1 or more, versions below 11 also lose 0x400.
std::uint32_t AdjustRenderFlags(std::uint32_t flags, std::uint32_t version) {
    if (version < 9)
        flags &= ~(0x100000u | 0xC0200u);
    else if (version == 9)
        flags &= ~0xC0200u;
    if (Core::CurrentGame() >= 1 && version < 11)
        flags &= ~0x400u;
    return flags;
}

// Bits 1 and 2 are spread over two modes: 2 gives modeA 1 and modeB 0, 4 gives 2 and 1, and 6
// gives 2 and 2. Bit 0x20 has to go before the enabled test, so that 0x21 still counts as 1 where
// that bit is ignored.
void ApplyModeByte(Render::ObjectVisual& visual, std::uint8_t mode) {
    if (Core::CurrentGame() >= 1)
        mode &= static_cast<std::uint8_t>(~0x20u);
    visual.wire = mode & 1;
    visual.modeA = (mode & 4) ? 2 : (mode >> 1) & 1;
    visual.modeB = !(mode & 4) ? 0 : (mode & 2) ? 2 : 1;
    visual.enabled = (mode == 0 || mode == 1) ? 1 : 0;
}

bool ReadTexture(BoundedReader& in, bool full, Render::ObjectVisual& visual) {
    std::uint32_t key;
    if (!in.Skip(4) || !in.U32(key))
        return false;
    // NoKey ends the texture part at once, even in the full layout. A key of 0 registers no
    // texture, but its lists still follow and must be read.
    if (key == NoKey) {
        visual.parameters.textureKey = 0;
        return true;
    }
    if (key != 0) {
        Textures::RetainSlot(Textures::RegisterKey(key, false));
        visual.parameters.textureKey = key;
    }
    if (!full)
        return true;
    std::uint32_t lists;
    // The count is checked against the bytes left before it sizes a vector. Each list needs at
    // least the 4 bytes of its own entry count.
    if (!in.U32(lists) || !in.HasItems(lists, 4))
        return false;
    visual.textureLists.resize(lists);
    for (std::vector<std::uint32_t>& list : visual.textureLists) {
        std::uint32_t entries;
        if (!in.U32(entries) || !in.HasItems(entries, 24))
            return false;
        // An entry is 24 bytes, kept as 6 words: 2 entries give 12 words. The check above covers
        // them all, so the reads below need no test.
        list.resize(static_cast<std::size_t>(entries) * 6);
        for (std::uint32_t& word : list)
            in.U32(word);
    }
    return true;
}

} // namespace

bool ReadVisualRecord(GameResourceLoader& loader, const std::uint8_t*& cursor, const std::uint8_t* end,
                      std::uint32_t version, Render::ObjectVisual& visual) {
    BoundedReader in(cursor, end);
    const bool full = !loader.IsStreaming();
    // Writes the position reached back to the caller on failure as well as on success.
    const auto done = [&](bool result) {
        cursor = in.at;
        return result;
    };

    std::uint32_t primary, secondary, flags;
    if (!in.U32(primary))
        return done(false);
    visual.graphicValue = primary;
    QueueGraphicObject(loader, primary, &visual.graphicTree);
    if (!in.U32(secondary))
        return done(false);
    QueueGraphicObject(loader, secondary, &visual.materialTree);
    if (!in.U32(flags))
        return done(false);
    visual.visualFlags = AdjustRenderFlags(flags, version);

    if (version >= 3) {
        std::uint8_t mode;
        if (!in.U8(mode))
            return done(false);
        ApplyModeByte(visual, mode);
    }
    if (version >= 5 && !in.U8(visual.order))
        return done(false);

    std::uint8_t layer, legacy = 0;
    if (!in.Has(4))
        return done(false);
    in.U8(layer);
    in.U8(legacy);
    in.Skip(2);
    visual.layerOffset = LayerOffset(layer);
    // From version 4 on the byte is still consumed but has no meaning, so no field is left out and
    // no flag is changed by it.
    if (version >= 4)
        legacy = 0;
    if (legacy & LegacyClearsHighFlags)
        visual.visualFlags &= ~0x70000000u;
    if (legacy & LegacyTogglesFlags)
        visual.visualFlags ^= 0x2C1A800u;

    std::uint32_t count;
    if (!in.U32(count) || !in.HasItems(count, 4))
        return done(false);
    if (count != 0) {
        // The table starts with its own count: 3 indices take 4 words, and the indices begin at
        // position 1. A count of 0 leaves the table as it was.
        visual.indexTable.resize(static_cast<std::size_t>(count) + 1);
        visual.indexTable[0] = count;
        for (std::uint32_t i = 1; i <= count; ++i)
            in.U32(visual.indexTable[i]);
    }

    if (full && !(legacy & LegacyNoSelector)) {
        std::uint32_t selector;
        // A selector of 1 brings 8 more bytes, which are passed over to keep the following fields
        // aligned.
        if (!in.U32(selector) || (selector == 1 && !in.Skip(8)))
            return done(false);
    }
    if (!(legacy & LegacyNoTexture) && !ReadTexture(in, full, visual))
        return done(false);

    std::uint32_t link;
    if (!(legacy & LegacyNoFirstLink)) {
        if (!in.U32(link))
            return done(false);
        if (link != NoKey)
            Requests::Enqueue(link, &visual.links.objects[0], LoadGameObject);
    }
    if (!(legacy & LegacyNoSecondLink)) {
        if (!in.U32(link))
            return done(false);
        if (link != NoKey)
            Requests::Enqueue(link, &visual.links.objects[1], LoadGameObject);
    }
    if (version >= 4 && version <= 6 && !in.Skip(2))
        return done(false);
    if (version < 7)
        return done(true);

    std::uint32_t secondaryKey = 0;
    // The full layout carries four words, and the current game chooses the third or fourth as the
    // key of a separate resource. The compact layout has the vertex data in place, so its key
    // stays 0 and is not used.
    if (full) {
        std::uint32_t words[4];
        if (!in.Has(16))
            return done(false);
        for (std::uint32_t& word : words)
            in.U32(word);
        secondaryKey = Core::CurrentGame() == 0 ? words[2] : words[3];
    }
    cursor = in.at;
    return ReadSecondaryVertexData(loader, cursor, end, secondaryKey, visual);
}

// While streaming, the block is read at the cursor, which moves past it only on success. Otherwise
// it comes from the resource behind the key and the cursor stays put. A key that resolves to NoKey
// or to itself means there is no such data, which is not a failure.
bool ReadSecondaryVertexData(GameResourceLoader& loader, const std::uint8_t*& cursor, const std::uint8_t* end,
                             std::uint32_t key, Render::ObjectVisual& visual) {
    const bool compact = loader.IsStreaming();
    std::vector<std::uint8_t> resource;
    BoundedReader in(cursor, end);
    if (!compact) {
        const std::uint32_t identity = loader.ResolveKey(key);
        if (identity == NoKey || identity == key)
            return true;
        if (!loader.ReadResource(identity, resource))
            return false;
        in = BoundedReader(resource);
    }
    const std::uint8_t* blockStart = in.at;
    const auto finish = [&](std::size_t length) {
        if (compact)
            cursor = blockStart + length;
        return true;
    };

    std::uint32_t present, size;
    if (!in.U32(present))
        return false;
    // A zero first word keeps whatever data the visual already has, whereas a zero size below
    // clears it.
    if (present == 0)
        return finish(4);
    if (!in.U32(size))
        return false;
    if (size == 0) {
        visual.secondaryData.reset();
        return finish(8);
    }
    std::uint32_t count, stride;
    if (size < 8 || !in.Has(size) || !in.U32(count) || !in.U32(stride))
        return false;
    // The product is taken in 64 bits so that a large count and stride cannot wrap under the
    // limit. The test for a size of at least 8 keeps the subtraction from wrapping.
    const std::uint64_t elementBytes = static_cast<std::uint64_t>(count) * stride;
    if (elementBytes > size - 8)
        return false;
    if (count != 0 && stride != 0) {
        auto data = std::make_shared<Render::SecondaryVertexData>();
        data->count = count;
        data->stride = stride;
        data->bytes.assign(in.at, in.at + elementBytes);
        // Collects the leading word of each element: with stride 12 and count 3 they come from
        // bytes 0, 12 and 24. A stride below 4 has no full word, so firstWords stays empty.
        if (stride >= 4) {
            data->firstWords.resize(count);
            for (std::uint32_t i = 0; i < count; ++i)
                data->firstWords[i] = LoadU32(in.at + static_cast<std::size_t>(i) * stride);
        }
        visual.secondaryData = std::move(data);
    } else {
        visual.secondaryData.reset();
    }
    // Moves by the declared size, not by the bytes used: size 40 with 2 elements of 12 bytes uses
    // 24 of the 32 data bytes, yet the cursor advances 48.
    return finish(8 + static_cast<std::size_t>(size));
}

} // namespace Engine::Resource
