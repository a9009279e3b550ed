// The game resource loader: turns resource keys of the main archive into loaded objects. It reads
// resources straight by key or, during a world load, as the records of one pack streamed through the
// archive's read-ahead reader; it owns what its deserializers build and caches every object by resolved
// identity (the data offset of the key's FAT entry after overlays, or the key itself when the FAT has
// none), so that each resource is loaded once; the purge releases everything.
//
// Two instances exist: the global one of the engine core (Instance, CreateGameResourceLoader) and the
// menus' one (CreateLoader). A loader has no lock: it is used by one loading thread at a time.
//
// Loading through the request queue (resources/Requests.h):
//   MyRecord* record = nullptr;
//   Requests::Enqueue(key, &record, LoadMyRecord);   // LoadMyRecord: Deserializer form
//   Requests::Resolve(loader);
// A deserializer reads its bytes with ReadResource(identity, bytes) and keeps what it builds in an
// owning list (Adopt for the loader's own lists).
#pragma once

#include "archive/ResourceKeys.h"
#include "resources/Deserializer.h"
#include "resources/PackStream.h"
#include "resources/TextGroups.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace vur::Archive {
class BigFile;
struct AddedRecord;
} // namespace vur::Archive

namespace Engine::AI {
struct Instance;
struct Model;
struct VariableSet;
struct CodeBlock;
} // namespace Engine::AI

namespace Engine::Resource {

// A record read from the open pack in the current load: its key and the size of its payload (or of the
// replacement the campaign overlay gives it). The bytes of only the record read last are at hand.
struct StreamedRecord {
    std::uint32_t key = 0;
    std::uint64_t size = 0;
};

// Links are followed at most this many times per read; a longer chain (a cycle) fails the read.
inline constexpr int MaxLinkHops = 32;

// What the loader owns is freed through the deleter chosen when it was adopted, so that the loader needs
// no definition of the script machine's records that it keeps.
template <class T> using OwnedPtr = std::unique_ptr<T, void (*)(T*)>;

class GameResourceLoader {
public:
    explicit GameResourceLoader(vur::Archive::BigFile* archive);
    ~GameResourceLoader();
    GameResourceLoader(const GameResourceLoader&) = delete;
    GameResourceLoader& operator=(const GameResourceLoader&) = delete;

    // The global loader, null before creation.
    static GameResourceLoader*& Instance();

    vur::Archive::BigFile* Archive() const { return archive_; }
    // The key's resolved identity in this loader's archive (the key itself without an archive).
    std::uint32_t ResolveKey(std::uint32_t key) const;

    // Cache. FindLoaded: the object cached for an identity; nullopt when none is.
    std::optional<void*> FindLoaded(std::uint32_t identity) const;
    struct CachedObject {
        void* object;
        DeserializerTag kind; // of the deserializer that built it
    };
    // The object cached for an identity with its kind; nullopt when none is.
    std::optional<CachedObject> FindCached(std::uint32_t identity) const;
    // The identity an object was cached under; nullopt when it is not in the index.
    std::optional<std::uint32_t> KeyOfObject(const void* object) const;
    // Enters {identity, object, kind} (overwriting the object and kind of an identity already there).
    // The resolution enters what it builds with its deserializer's kind; without one, the object goes to
    // any request.
    void Register(std::uint32_t identity, void* object, DeserializerTag kind = {});
    // Removes the object from the index and, when its identity is not 0, that identity from the cache.
    void Unregister(const void* object);
    std::size_t CachedCount() const { return cache_.size(); }

    // Streamed loading. BeginLoad opens the pack of a key (base keys and 0xFE keys relative to the pack
    // opened last); always true. OpenPack positions the read-ahead stream and the pack stream at the
    // pack; false (and idle) when the archive has no entry of the key or its size cannot be known.
    bool BeginLoad(std::uint32_t key);
    bool OpenPack(std::uint32_t key);
    void EndLoad();
    bool IsStreaming() const { return streaming_; }
    bool IsExhausted() const { return exhausted_; }
    std::uint32_t CurrentPackKey() const { return currentPackKey_; }

    // The resource's bytes: while streaming the next record sought (see ReadStreamed; key unused);
    // otherwise by resolved identity (an entry's data offset, which wins over a key of the same value) or
    // by FAT key, decompressed, links followed (a link names a key). A caller holding a key that may also
    // be some entry's data offset reads with ReadKey.
    // False, with out empty, when it cannot be read (a block chain that does not decompress included);
    // nothing is logged.
    bool ReadResource(std::uint32_t key, std::vector<std::uint8_t>& out);
    // The same read for a value that is a key only (never taken as a data offset).
    bool ReadKey(std::uint32_t key, std::vector<std::uint8_t>& out);

    // Pack streaming. ReadNextPackRecord reads the open pack's next record (a language addition when
    // one is due) and lists it in the streamed records. ReadStreamed reads records until the one sought:
    // the stop key, else the key of the request being resolved; with the stop flag set, simply the next
    // record.
    bool ReadNextPackRecord();
    bool HasPendingAdditions() const;
    bool ReadStreamed(std::vector<std::uint8_t>& out);
    void SetStopKey(std::int32_t key) { stopKey_ = key; }
    std::int32_t StopKey() const { return stopKey_; }
    void SetStopFlag(bool stop) { stopFlag_ = stop; }
    const std::vector<StreamedRecord>& StreamedRecords() const { return streamedRecords_; }
    // The record read last: its 12 header bytes as read, and its payload (or replacement), valid until
    // the next record is read or the load ends; empty when the last read failed.
    const std::array<std::uint8_t, 12>& LastRecordHeader() const { return lastHeader_; }
    std::span<const std::uint8_t> LastRecordPayload() const { return {lastPayload_, lastSize_}; }
    // The payload of the streamed record at an index of StreamedRecords. The record read last is at hand;
    // an earlier one is read again, by streaming the pack anew from its start to that record and on to
    // where the load stood. False (out empty) when that read fails; the load is then exhausted.
    bool ReadStreamedPayload(std::size_t index, std::vector<std::uint8_t>& out);
    // The bytes that streaming the open pack holds: the pack stream's window and output buffer, and the
    // list of records read. Nothing after EndLoad.
    std::size_t StreamBytesHeld() const;

    // Registers a texture key, decodes its texture in full (resources/textures/LoaderTextures.h) and, when
    // it resolves to a record, marks its slot loaded and commits it; false leaves the slot pending.
    bool LoadTexture(std::uint32_t key);
    // The texture pass of a world whose objects name the collected keys (resources/textures/TextureSets.h,
    // World::ResolveWorldTextures): registers, decodes, links, resizes and commits those textures, then
    // drains the stream.
    void ResolveTextureSet(const std::vector<std::uint32_t>& collected);
    // While streaming: reads the open pack's records up to the one whose payload begins with the end word
    // 0x0FF7C0DE, or until a read fails. Nothing otherwise.
    void DrainStream();

    // Text groups (resources/TextGroups.h).
    void LoadTextureGroup(std::uint32_t key);
    void LoadLanguageTextGroup(std::uint32_t key);
    // Releases every item of the list, nulls the pointer, and frees the list unless the main or the
    // fallback slot still holds it.
    void ReleaseSet(TextGroupList** list);
    void ReleaseTextGroupItem(TextGroupItem* item);
    void ReleaseTextGroups(bool both);
    // The string at an index of a text group item's strings: a pointer inside them, the text
    // "<String too long!>", or null.
    const char* FindString(std::uint32_t key, std::uint32_t index) const;
    // The loaded text group item of a key (through the key redirections); null when none is loaded.
    const TextGroupItem* FindTextGroupItem(std::uint32_t key) const;
    TextGroupList* MainTextGroups() const { return textGroups_; }
    TextGroupList* FallbackTextGroups() const { return fallbackTextGroups_; }
    std::uint32_t MainTextGroupCount() const { return textGroupCount_; }
    std::uint32_t FallbackTextGroupCount() const { return fallbackTextGroupCount_; }
    // The count the next text group list fills (null: none).
    std::uint32_t* ListCountTarget() const { return listCountTarget_; }
    // The three text-list counters, zeroed by the engine core set-up.
    void ZeroTextListCounters();

    // Ownership of what the deserializers build: each object is kept in the list of its kind until it is
    // released or the loader purged. Finding an object in its list takes constant time; removing one
    // moves the list's last object into its place (the others keep their order).
    template <class T> T* Adopt(std::unique_ptr<T> object) {
        OwnedPtr<T> owned(object.release(), [](T* adopted) { delete adopted; });
        T* raw = owned.get();
        OwningList<T>& list = ListOf<T>();
        list.at.emplace(raw, list.items.size());
        list.items.push_back(std::move(owned));
        return raw;
    }
    // Removes (and destroys) an object from its list; false when the list does not hold it.
    template <class T> bool Destroy(const T* object) {
        OwningList<T>& list = ListOf<T>();
        const auto found = list.at.find(object);
        if (found == list.at.end())
            return false;
        const std::size_t position = found->second;
        list.at.erase(found);
        // The object is destroyed once the list is whole again.
        OwnedPtr<T> doomed = std::move(list.items[position]);
        if (position + 1 != list.items.size()) {
            list.items[position] = std::move(list.items.back());
            list.at[list.items[position].get()] = position;
        }
        list.items.pop_back();
        return true;
    }
    template <class T> bool Owns(const T* object) const {
        const OwningList<T>& list = const_cast<GameResourceLoader*>(this)->ListOf<T>();
        return object && list.at.count(object) != 0;
    }
    template <class T> const std::vector<OwnedPtr<T>>& Owned() const {
        return const_cast<GameResourceLoader*>(this)->ListOf<T>().items;
    }

    // Releases everything the loader holds (the body of PurgeLoadedResources, for any loader); the script
    // machine releases its records through the loader's hooks (resources/RuntimeHooks.h).
    void Purge();

private:
    // An owning list with the position of each object in it.
    template <class T> struct OwningList {
        std::vector<OwnedPtr<T>> items;
        std::unordered_map<const T*, std::size_t> at;
        void Clear() {
            at.clear();
            items.clear();
        }
    };
    template <class T> OwningList<T>& ListOf();
    bool ReadFollowingLinks(std::uint32_t value, bool identity, std::vector<std::uint8_t>& out);
    bool ReadDirect(std::uint32_t dataOffset, std::vector<std::uint8_t>& out, bool& link);
    // The data offset a value reads: an identity (when allowed) or a key's entry; nullopt for neither.
    std::optional<std::uint32_t> EntryOffsetOf(std::uint32_t value, bool identity) const;
    // The data offset a link's target reads: a key's entry first, else an entry at that data offset.
    std::optional<std::uint32_t> LinkTargetOffset(std::uint32_t value) const;
    void ListRecord(std::uint32_t key, const std::uint8_t* header, const std::uint8_t* payload,
                    std::uint64_t size);
    // Streams the open pack anew from its start (nothing read yet).
    void RestartPack();

    // The script machine's records (ai/): AI instances, models, variable sets and code blocks.
    OwningList<AI::Instance> instances_;
    OwningList<AI::Model> models_;
    OwningList<AI::VariableSet> variableSets_;
    OwningList<AI::CodeBlock> codeBlocks_;
    OwningList<WordArray> wordArrays_;
    OwningList<ByteArray> byteArrays_;
    OwningList<TextGroupItem> textGroupItems_;
    OwningList<TextGroupList> textGroupLists_;

    vur::Archive::BigFile* archive_ = nullptr;
    PackStream packStream_;
    std::vector<StreamedRecord> streamedRecords_;
    std::array<std::uint8_t, 12> lastHeader_{};
    const std::uint8_t* lastPayload_ = nullptr;
    std::size_t lastSize_ = 0;
    std::uint32_t currentPackKey_ = 0;
    bool streaming_ = false;
    bool exhausted_ = false;
    const std::vector<vur::Archive::AddedRecord>* additions_ = nullptr;
    std::uint64_t additionsConsumed_ = 0;
    std::uint64_t packRecordsConsumed_ = 0;
    bool stopFlag_ = false;
    std::int32_t stopKey_ = -1;

    struct CacheEntry {
        std::uint32_t identity;
        void* object;
        DeserializerTag kind;
    };
    struct IndexEntry {
        const void* object;
        std::uint32_t identity;
    };
    std::vector<CacheEntry> cache_; // sorted by identity
    std::vector<IndexEntry> index_; // sorted by object

    TextGroupList* textGroups_ = nullptr;
    std::uint32_t textGroupCount_ = 0;
    TextGroupList* fallbackTextGroups_ = nullptr;
    std::uint32_t fallbackTextGroupCount_ = 0;
    std::uint32_t* listCountTarget_ = nullptr;
};

// Set once a pack has been opened (BeginLoad, the world code); cleared by the teardown.
bool& PackOpened();

// Creates the global loader once (true at once when it exists); logs "Unable to allocate the game
// resource loader" and returns false when that fails.
bool CreateGameResourceLoader(vur::Archive::BigFile* archive);
// A new loader on the archive, owned by the caller.
GameResourceLoader* CreateLoader(vur::Archive::BigFile* archive);
// Frees a loader with all objects its lists own; null does nothing.
void DestroyLoader(GameResourceLoader* loader);
// Releases everything the global loader holds (each world reload and unload, teardown). Throws the
// request queue's reset error when called from inside a resolution.
void PurgeLoadedResources();

} // namespace Engine::Resource
