/*
 * Turns a key's resource bytes into a stored texture record. DecodeTextureResource reads the
 * bytes, parses the header, picks a decoder by type and passes the finished record to
 * StoreDecoded, which adds the font and inserts it. Types that name other textures (4, 7 and 9)
 * call back into DecodeTextureResource in Full mode only. A set of keys in progress stops such
 * chains from looping, and type-4 parameter blocks live in a map that outlasts the records using
 * them.
 */
#include "resources/textures/TextureDecoder.h"

#include "core/Log.h"
#include "resources/textures/Fonts.h"
#include "resources/textures/Palettes.h"
#include "resources/textures/PixelFormats.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"
#include "resources/textures/TextureTypes.h"

#include <map>
#include <set>

namespace Engine::Resource::Textures {
namespace {

std::set<std::uint32_t>& InProgress() {
    static std::set<std::uint32_t> keys;
    return keys;
}

// Type-4 parameter blocks by key, shared for the whole run.
std::map<std::uint32_t, std::shared_ptr<SharedDescriptor>>& SharedDescriptors() {
    static std::map<std::uint32_t, std::shared_ptr<SharedDescriptor>> blocks;
    return blocks;
}

// Keeps a key in the in-progress set for one decode, so that every return path, and an exception
// too, takes it out again. Copying is disabled because a second guard would erase the key early.
class InProgressGuard {
public:
    explicit InProgressGuard(std::uint32_t key) : key_(key) { InProgress().insert(key); }
    ~InProgressGuard() { InProgress().erase(key_); }
    InProgressGuard(const InProgressGuard&) = delete;
    InProgressGuard& operator=(const InProgressGuard&) = delete;

private:
    std::uint32_t key_;
};

// The first decode of a key builds the parameter block and retains the slot of the texture it
// names. Later decodes attach the same block and ignore their payload, so the slot is not retained
// a second time.
void DecodeSharedDescriptor(ResourceReader& reader, const TextureHeader& header,
                            std::span<const std::uint8_t> payload, std::unique_ptr<Texture> record,
                            DecodeMode mode) {
    auto& blocks = SharedDescriptors();
    auto existing = blocks.find(header.key);
    if (existing != blocks.end()) {
        record->sharedDescriptor = existing->second;
        record->referenceKey = LoadU32(existing->second->data() + 8);
        StoreDecoded(reader, header, std::move(record));
        return;
    }
    auto block = std::make_shared<SharedDescriptor>();
    if (payload.empty()) {
        *block = DefaultSharedDescriptor();
    } else if (payload.size() >= block->size()) {
        // Only the first 64 bytes are used; a longer payload is accepted. An empty one takes the
        // default block, and a length from 1 to 63 is rejected.
        std::copy_n(payload.begin(), block->size(), block->begin());
    } else {
        Log::WarnFormatted("Texture %08X: malformed Retail type-4 shared descriptor at cursor 0x24",
                           header.key);
        return;
    }
    // The map and the record hold the same block, so the words patched below are seen through
    // both.
    blocks[header.key] = block;
    const std::uint32_t reference = LoadU32(block->data() + 8);
    record->referenceKey = reference;
    std::uint16_t slot = NoSlot;
    if (IsValidKey(reference)) {
        slot = RegisterKey(reference, false);
        RetainSlot(slot);
        if (reference != header.key && mode == DecodeMode::Full)
            DecodeTextureResource(reader, reference, DecodeMode::Full);
    }
    const std::uint32_t word12 = LoadU32(block->data() + 12);
    // The low half of the word at 12 is kept and the high half becomes the slot of the referenced
    // key. For example, 0x12345678 with slot 5 becomes 0x00055678; without a valid reference the
    // high half is 0xFFFF.
    StoreU32(block->data() + 12, (word12 & 0xFFFFu) | static_cast<std::uint32_t>(slot) << 16);
    StoreU32(block->data() + 48, 0);
    record->sharedDescriptor = std::move(block);
    StoreDecoded(reader, header, std::move(record));
}

} // namespace

void ClearDecodesInProgress() {
    InProgress().clear();
}

void ClearSharedDescriptors() {
    SharedDescriptors().clear();
}

void StoreDecoded(ResourceReader& reader, const TextureHeader& header, std::unique_ptr<Texture> record) {
    // Origin bit 0x02 is set by Full and Complete but not by Describe, so a described record gets
    // no glyph table. The size test keeps an empty texture away from the glyph parser.
    if ((record->origin & 0x02) && (record->flagWord & FlagFontDescriptor) &&
        IsValidKey(header.fontDescriptorKey) && record->width != 0 && record->height != 0) {
        std::vector<std::uint8_t> bytes;
        if (!reader.ReadResource(header.fontDescriptorKey, bytes))
            bytes.clear();
        // The header's size is passed as the display size only for a marked header; for an
        // unmarked one both values are 0.
        const std::uint32_t displayWidth = header.marked ? header.width : 0;
        const std::uint32_t displayHeight = header.marked ? header.height : 0;
        record->font = ParseFontDescriptor(bytes, record->width, record->height, displayWidth, displayHeight);
    }
    if (!header.marked)
        record->formatByte = record->pixelKind == PixelsColour32 ? 16 : 32;
    InsertTexture(std::move(record));
}

void DecodeTextureResource(ResourceReader& reader, std::uint32_t key, DecodeMode mode) {
    const bool stored = Find(key) != nullptr;
    // Complete replaces a record that exists, while Full and Describe fill in one that is missing.
    // Each mode returns early in the opposite case.
    if (mode == DecodeMode::Complete ? !stored : stored)
        return;
    // Reached when a chain leads back to a key still being decoded, such as A naming B and B
    // naming A. The inner call returns and the outer one finishes its record.
    if (InProgress().contains(key))
        return;
    InProgressGuard guard(key);

    std::vector<std::uint8_t> resource;
    if (!reader.ReadTexture(key, mode, resource))
        return;
    TextureHeader header;
    if (!ParseTextureHeader(resource, key, header))
        return;
    std::uint16_t origin = OriginFlags(mode, header);
    if (IsPlaceholderOrigin(origin)) {
        // In Describe mode a marked bitmap or raw texture stops here with its header fields alone,
        // and its pixels wait for Complete.
        StoreDecoded(reader, header, NewRecordFromHeader(header, origin));
        return;
    }
    const std::span<const std::uint8_t> payload =
        std::span<const std::uint8_t>(resource).subspan(TextureHeaderSize);
    const bool full = mode == DecodeMode::Full;

    switch (header.type) {
    case 1:
    case 2: {
        std::unique_ptr<Texture> record = NewRecordFromHeader(header, origin);
        const bool ok = header.type == 1 ? DecodeBitmapPayload(payload, header.formatByte, *record)
                                         : DecodeBitmapFilePayload(payload, header.formatByte, *record);
        if (!ok) {
            Log::WarnFormatted("Texture %08X: malformed Retail type-%u bitmap payload", key,
                               static_cast<unsigned>(header.type));
            return;
        }
        StoreDecoded(reader, header, std::move(record));
        return;
    }
    case 4:
        DecodeSharedDescriptor(reader, header, payload, NewRecordFromHeader(header, origin), mode);
        return;
    case 5: {
        // Bit 0x20 makes GameResourceLoader::ResolveTextureSet skip the Complete pass, as this
        // payload is decoded in the same way in every mode.
        origin = static_cast<std::uint16_t>(origin | 0x20);
        std::unique_ptr<Texture> record = NewRecordFromHeader(header, origin);
        if (!DecodeProceduralPayload(payload, *record)) {
            Log::WarnFormatted(
                "Texture %08X: unsupported or malformed type-5 procedural descriptor at cursor 0x24", key);
            return;
        }
        if (Slot* slot = FindSlotByKey(key)) {
            // For a type-5 texture these two slot fields carry its width and height, narrowed to
            // 16 bits, instead of a palette and a link.
            slot->paletteIndex = static_cast<std::int16_t>(record->width);
            slot->linkIndex = static_cast<std::int16_t>(record->height);
        }
        StoreDecoded(reader, header, std::move(record));
        return;
    }
    case 6: {
        std::unique_ptr<Texture> record = NewRecordFromHeader(header, origin);
        if (!DecodeRawPayload(header, payload, *record)) {
            Log::WarnFormatted("Texture %08X: malformed Retail type-6 raw payload", key);
            return;
        }
        StoreDecoded(reader, header, std::move(record));
        return;
    }
    case 7: {
        std::unique_ptr<Texture> record = NewRecordFromHeader(header, origin);
        ApplyReferenceKeys(ParseReferenceKeys(resource), *record);
        // Copied out first because the record is moved into the store on the next line.
        const std::uint32_t reference = record->referenceKey;
        StoreDecoded(reader, header, std::move(record));
        if (full && IsValidKey(reference) && reference != key)
            DecodeTextureResource(reader, reference, DecodeMode::Full);
        return;
    }
    case 9: {
        std::vector<AnimationFrame> frames;
        if (!ParseAnimationFrames(payload, frames))
            return;
        origin = static_cast<std::uint16_t>(origin | 0x20);
        StoreDecoded(reader, header, NewRecordFromHeader(header, origin));
        // The frame keys are copied because the frames themselves are moved into the store before
        // any of them is decoded.
        std::vector<std::uint32_t> followed;
        for (const AnimationFrame& frame : frames)
            followed.push_back(frame.textureKey);
        SetAnimation(key, std::move(frames));
        if (full) {
            for (std::uint32_t frameKey : followed) {
                if (IsValidKey(frameKey) && frameKey != key)
                    DecodeTextureResource(reader, frameKey, DecodeMode::Full);
            }
        }
        return;
    }
    case 10: {
        std::unique_ptr<Texture> record = NewRecordFromHeader(header, origin);
        switch (DecodeLevelChain(resource, (origin & 0x02) != 0, *record)) {
        case LevelChainResult::Malformed:
            return;
        case LevelChainResult::Indexed:
            ApplyPalette(reader, *record);
            break;
        case LevelChainResult::HeaderOnly:
        case LevelChainResult::Described:
        case LevelChainResult::Packed:
            break;
        }
        StoreDecoded(reader, header, std::move(record));
        return;
    }
    default:
        return;
    }
}

// The slot is looked up again by index after the decode, since decoding can register further keys.
// Success depends on Resolve, so a reference or animation counts as loaded only if its chain ends
// in a record.
bool LoadTextureSlot(ResourceReader& reader, std::uint32_t key) {
    const std::uint16_t index = RegisterKey(key, false);
    DecodeTextureResource(reader, key, DecodeMode::Full);
    Slot* slot = SlotByIndex(index);
    if (!slot || !Resolve(key))
        return false;
    slot->state |= SlotLoaded;
    RetireSlot(index);
    return true;
}

} // namespace Engine::Resource::Textures
