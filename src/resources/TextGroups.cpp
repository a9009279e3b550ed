/*
 * Turns text group resources into lists, items and arrays that the loader owns, looks strings up
 * in them, and frees them by reference count. A list's deserializer queues its items and an item's
 * queues its arrays, so one Requests::Resolve fills the whole tree, and each pointer stays null
 * until its own request is served. LoadTextureGroup then takes a reference on an item for each
 * place a list names it, and ReleaseSet gives those back before the list goes.
 */
#include "resources/TextGroups.h"

#include "core/AppState.h"
#include "core/LittleEndian.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "resources/RuntimeHooks.h"

#include <cstring>

namespace Engine::Resource {
namespace {

// Tags compare as little-endian words: the bytes 2E 74 78 67 read as 0x6778742E.
constexpr std::uint32_t TagTxg = 0x6778742Eu; // ".txg"
constexpr std::uint32_t TagBra = 0x6172622Eu; // ".bra"
constexpr std::uint32_t FallbackListKey = 1;
// Limits only the strings FindString steps over, not the one it returns.
constexpr std::size_t MaxSkippedString = 8000;
const char* const StringTooLong = "<String too long!>";

} // namespace

TextServices& InstalledTextServices() {
    static TextServices services;
    return services;
}

void* LoadWordArray(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    auto array = std::make_unique<WordArray>();
    // The extra word takes leftover bytes and keeps words from ever being empty: 10 bytes give 3
    // words, 8 bytes also 3, and an empty resource a single zero word.
    array->words.assign(bytes.size() / 4 + 1, 0);
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(array->words.data(), bytes.data(), bytes.size());
    return loader.Adopt(std::move(array));
}

void* LoadByteArray(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    auto array = std::make_unique<ByteArray>();
    array->bytes = std::move(bytes);
    return loader.Adopt(std::move(array));
}

void* LoadTextGroupItem(GameResourceLoader& loader, std::uint32_t identity) {
    // Adopted before anything is read, so every early return still yields an item, only an empty
    // one. A non-null result also counts as built, so the queue can cache it.
    TextGroupItem* item = loader.Adopt(std::make_unique<TextGroupItem>());
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() < 4)
        return item;
    const std::size_t n = bytes.size();
    const std::size_t entriesEnd = n - 4;
    const TextServices& services = InstalledTextServices();
    // The key as it was requested, which may differ from the resolved identity. It is right only
    // while the queue serves this item, whose request is then at the head.
    const std::uint32_t requestKey = Requests::CurrentKey();

    // 12 bytes leave 8 before the trailer and select form B; 20 bytes leave 16 and select form A.
    const bool formB = Core::CurrentGame() == 2 &&
                       (entriesEnd % 16 == 8 ||
                        (n == 4 && services.hasStringPackage && services.hasStringPackage(requestKey)));
    if (formB) {
        if (!services.hasStringPackage || !services.hasStringPackage(requestKey))
            return item;
        // With 4 bytes in all there is no word to try, so offsets stays null and FindString finds
        // nothing in the item.
        for (std::size_t offset = 0; offset + 4 <= entriesEnd; offset += 8) {
            const std::uint32_t key = LoadU32(&bytes[offset]);
            if (!IsNoKey(key)) {
                Requests::Enqueue(key, &item->offsets, LoadWordArray);
                break;
            }
        }
        std::vector<std::uint8_t> text;
        std::uint32_t count = 0;
        if (services.loadStringPackage && services.loadStringPackage(requestKey, text, count)) {
            auto strings = std::make_unique<ByteArray>();
            strings->bytes = std::move(text);
            item->strings = loader.Adopt(std::move(strings));
            item->stringCount = count;
        }
        return item;
    }
    if (entriesEnd % 16 != 0)
        return item;

    const int language = Text::CurrentTextLanguageOrdinal();
    const std::uint8_t* chosen = nullptr;
    const std::uint8_t* first = nullptr;
    int ordinal = 0;
    // The ordinal advances only on entries with a usable key: with keys 0, A, B and language 1, A
    // is ordinal 0 and B is chosen.
    for (std::size_t offset = 0; offset < entriesEnd; offset += 16) {
        const std::uint8_t* entry = &bytes[offset];
        if (IsNoKey(LoadU32(entry)))
            continue;
        if (!first)
            first = entry;
        if (ordinal++ == language) {
            chosen = entry;
            break;
        }
    }
    // A language beyond the usable entries falls back to the first of them; with none, both arrays
    // stay null.
    if (!chosen)
        chosen = first;
    // A trailer of 680 gives 10 strings.
    item->stringCount = LoadU32(&bytes[entriesEnd]) / 68;
    if (chosen) {
        // The queue keeps the addresses of these two members and writes them later, so the item
        // has to outlive its requests or have its slots withdrawn.
        Requests::Enqueue(LoadU32(chosen), &item->offsets, LoadWordArray);
        Requests::Enqueue(LoadU32(chosen + 8), &item->strings, LoadByteArray);
    }
    return item;
}

void* LoadTextGroupList(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        bytes.clear();
    const std::size_t count = bytes.size() / 8;
    auto owned = std::make_unique<TextGroupList>();
    // Sized once, before queueing: each request keeps the address of its element, and growing the
    // vector later would move them.
    owned->items.assign(count, nullptr);
    TextGroupList* list = loader.Adopt(std::move(owned));
    if (count > 0 && loader.ListCountTarget())
        *loader.ListCountTarget() = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t key = LoadU32(&bytes[i * 8]);
        const std::uint32_t tag = LoadU32(&bytes[i * 8 + 4]);
        if ((tag == TagTxg || tag == TagBra) && !IsNoKey(key))
            Requests::Enqueue(key, &list->items[i], LoadTextGroupItem);
    }
    return list;
}

void GameResourceLoader::LoadTextureGroup(std::uint32_t key) {
    // Set before Resolve, because the list's deserializer writes the count through it while
    // running.
    listCountTarget_ = &textGroupCount_;
    Requests::Enqueue(key, &textGroups_, LoadTextGroupList);
    Requests::Resolve(*this);
    // The fallback list is loaded once and then kept across calls, until ReleaseTextGroups(true)
    // clears both the pointer and the count.
    if (!fallbackTextGroups_ && fallbackTextGroupCount_ == 0) {
        listCountTarget_ = &fallbackTextGroupCount_;
        Requests::Enqueue(FallbackListKey, &fallbackTextGroups_, LoadTextGroupList);
        Requests::Resolve(*this);
        if (fallbackTextGroups_)
            for (TextGroupItem* item : fallbackTextGroups_->items)
                if (item)
                    ++item->referenceCount;
    }
    listCountTarget_ = nullptr;
    // References can be taken only after Resolve, which fills the item pointers. An item named
    // twice gets two, matching the two releases in ReleaseSet.
    if (textGroups_)
        for (TextGroupItem* item : textGroups_->items)
            if (item)
                ++item->referenceCount;
}

void GameResourceLoader::LoadLanguageTextGroup(std::uint32_t key) {
    if (key == InvalidKey)
        return;
    ReleaseSet(&textGroups_);
    textGroupCount_ = 0;
    const auto language = static_cast<std::uint32_t>(Text::CurrentTextLanguageOrdinal() + 1);
    // Bits 24 to 27 of the key move down to bits 16 to 19, below the language: key 0x12345678 with
    // ordinal 0 gives 0xFD125678.
    OpenPack(0xFD000000u | (language << 20) | ((key >> 8) & 0x000F0000u) | (key & 0x0000FFFFu));
    LoadTextureGroup(key);
    EndLoad();
}

void GameResourceLoader::ReleaseTextGroupItem(TextGroupItem* item) {
    if (!item || !Owns(item))
        return;
    // An item whose count was still 0 drops to -1 here and is freed too.
    if (--item->referenceCount > 0)
        return;
    // Items whose keys name the same arrays share them through the cache: an array still held by
    // another item stays.
    auto sharedWithOther = [&](const void* array) {
        for (const auto& other : textGroupItems_.items)
            if (other.get() != item && (other->offsets == array || other->strings == array))
                return true;
        return false;
    };
    // Clearing a shared pointer makes the blocks below skip that array; the last item to hold it
    // frees it.
    if (item->offsets && sharedWithOther(item->offsets))
        item->offsets = nullptr;
    if (item->strings && sharedWithOther(item->strings))
        item->strings = nullptr;
    if (item->offsets) {
        // The cache entry goes before the object, so that no later request is handed a destroyed
        // array.
        Unregister(item->offsets);
        Destroy(item->offsets);
    }
    if (item->strings) {
        // Script tokens into the text have to be forgotten while its address and length can still
        // be read.
        if (const auto forgetTokens = Hooks().forgetScriptTokens)
            forgetTokens(item->strings->bytes.data(), item->strings->bytes.size());
        Unregister(item->strings);
        Destroy(item->strings);
    }
    Unregister(item);
    Destroy(item);
}

void GameResourceLoader::ReleaseSet(TextGroupList** list) {
    if (!list || !*list)
        return;
    // The slot is emptied first, so the comparison after the loop can match only the other slot.
    // With one list in both, the first release stops there and the second destroys it.
    TextGroupList* set = *list;
    *list = nullptr;
    for (TextGroupItem* item : set->items)
        ReleaseTextGroupItem(item);
    // The main and the fallback slot hold one list when the list's key is 1 or shares key 1's entry:
    // each slot took its own references to the items, but the list goes only with the last slot.
    if (set == textGroups_ || set == fallbackTextGroups_)
        return;
    Unregister(set);
    Destroy(set);
}

void GameResourceLoader::ReleaseTextGroups(bool both) {
    if (both) {
        ReleaseSet(&fallbackTextGroups_);
        // A zero count together with the null pointer lets LoadTextureGroup load the fallback
        // again.
        fallbackTextGroupCount_ = 0;
    }
    ReleaseSet(&textGroups_);
    textGroupCount_ = 0;
}

const TextGroupItem* GameResourceLoader::FindTextGroupItem(std::uint32_t key) const {
    const std::optional<void*> loaded = FindLoaded(ResolveKey(key));
    if (!loaded || !*loaded)
        return nullptr;
    const auto* item = static_cast<const TextGroupItem*>(*loaded);
    // The cast from void* checks nothing, so the pointer is handed out only if the loader owns it
    // as an item.
    return Owns(item) ? item : nullptr;
}

const char* GameResourceLoader::FindString(std::uint32_t key, std::uint32_t index) const {
    const TextGroupItem* item = FindTextGroupItem(key);
    if (!item || !item->offsets || !item->strings || index >= item->stringCount ||
        item->offsets->words.empty())
        return nullptr;
    const std::vector<std::uint8_t>& strings = item->strings->bytes;
    const std::vector<std::uint32_t>& offsets = item->offsets->words;
    std::size_t position = 0;
    // Here a nonzero first offset means the offsets are not used, and the string is found by
    // counting terminators from the start of the block.
    if (Core::CurrentGame() == 2 && offsets[0] != 0) {
        for (std::uint32_t skipped = 0; skipped < index; ++skipped) {
            // No bytes left (an empty string area among them): no NUL ends the string to skip.
            if (position >= strings.size())
                return nullptr;
            const auto* start = strings.data() + position;
            const void* nul = std::memchr(start, 0, strings.size() - position);
            if (!nul)
                return nullptr;
            const std::size_t length = static_cast<const std::uint8_t*>(nul) - start;
            if (length > MaxSkippedString)
                return StringTooLong;
            // Steps past the NUL as well: in "Hi", NUL, "Yes", NUL, index 1 skips 2 + 1 bytes and
            // lands on "Yes" at 3.
            position += length + 1;
        }
    } else {
        // stringCount does not come from the offsets array, so an index below it may still lie
        // past the array's end.
        if (index >= offsets.size())
            return nullptr;
        position = offsets[index];
    }
    // A string is returned only if its NUL lies inside the block, so callers cannot read beyond
    // it.
    if (position >= strings.size() || !std::memchr(strings.data() + position, 0, strings.size() - position))
        return nullptr;
    // Points into the item's own bytes, and so is valid only until that array is destroyed.
    return reinterpret_cast<const char*>(strings.data() + position);
}

} // namespace Engine::Resource
