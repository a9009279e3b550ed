/*
 * Turns resource keys into bytes and remembers the objects built from them. BeginLoad opens a pack
 * through OpenPack, and until EndLoad the reads walk forward through that pack's records; without
 * an open pack they go to the archive's entries and follow links. Two sorted lists describe the
 * built objects, cache_ by identity and index_ by address, and Register and Unregister change them
 * together. Purge drops the requests, the open pack, both lists and the owned objects, in that
 * order.
 */
#include "resources/GameResourceLoader.h"

#include "archive/BigFile.h"
#include "archive/MainArchive.h"
#include "archive/ReadAhead.h"
#include "core/LittleEndian.h"
#include "core/LoadHooks.h"
#include "core/Log.h"
#include "resources/Requests.h"
#include "resources/RuntimeHooks.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Engine::Resource {

// One specialisation for each owned type, so that generic code can pick the owning list by type
// alone.
template <> GameResourceLoader::OwningList<AI::Instance>& GameResourceLoader::ListOf() {
    return instances_;
}
template <> GameResourceLoader::OwningList<AI::Model>& GameResourceLoader::ListOf() {
    return models_;
}
template <> GameResourceLoader::OwningList<AI::VariableSet>& GameResourceLoader::ListOf() {
    return variableSets_;
}
template <> GameResourceLoader::OwningList<AI::CodeBlock>& GameResourceLoader::ListOf() {
    return codeBlocks_;
}
template <> GameResourceLoader::OwningList<WordArray>& GameResourceLoader::ListOf() {
    return wordArrays_;
}
template <> GameResourceLoader::OwningList<ByteArray>& GameResourceLoader::ListOf() {
    return byteArrays_;
}
template <> GameResourceLoader::OwningList<TextGroupItem>& GameResourceLoader::ListOf() {
    return textGroupItems_;
}
template <> GameResourceLoader::OwningList<TextGroupList>& GameResourceLoader::ListOf() {
    return textGroupLists_;
}

GameResourceLoader::GameResourceLoader(vur::Archive::BigFile* archive) : archive_(archive) {
    packStream_.Reset();
}

GameResourceLoader::~GameResourceLoader() {
    // Leaves the archive's read-ahead stream idle; the lists free what they own.
    if (streaming_)
        EndLoad();
}

GameResourceLoader*& GameResourceLoader::Instance() {
    static GameResourceLoader* loader = nullptr;
    return loader;
}

// Without an archive the key serves as its own identity.
std::uint32_t GameResourceLoader::ResolveKey(std::uint32_t key) const {
    return archive_ ? archive_->ResolveKey(key) : key;
}

// An empty optional means the identity is not cached; an entry that holds a null object still
// counts as found.
std::optional<void*> GameResourceLoader::FindLoaded(std::uint32_t identity) const {
    const auto it = std::lower_bound(cache_.begin(), cache_.end(), identity,
                                     [](const CacheEntry& e, std::uint32_t id) { return e.identity < id; });
    if (it == cache_.end() || it->identity != identity)
        return std::nullopt;
    return it->object;
}

std::optional<GameResourceLoader::CachedObject> GameResourceLoader::FindCached(std::uint32_t identity) const {
    const auto it = std::lower_bound(cache_.begin(), cache_.end(), identity,
                                     [](const CacheEntry& e, std::uint32_t id) { return e.identity < id; });
    if (it == cache_.end() || it->identity != identity)
        return std::nullopt;
    return CachedObject{it->object, it->kind};
}

std::optional<std::uint32_t> GameResourceLoader::KeyOfObject(const void* object) const {
    const auto it =
        std::lower_bound(index_.begin(), index_.end(), object, [](const IndexEntry& e, const void* o) {
            // std::less gives a total order over unrelated pointers, which the built-in comparison
            // does not promise. Every search of index_ has to use this same order.
            return std::less<const void*>()(e.object, o);
        });
    if (it == index_.end() || it->object != object)
        return std::nullopt;
    return it->identity;
}

// Both lists are kept sorted by inserting at the lower bound, as the binary searches need. An
// object registered again under another identity is known to KeyOfObject by the later one.
void GameResourceLoader::Register(std::uint32_t identity, void* object, DeserializerTag kind) {
    auto c = std::lower_bound(cache_.begin(), cache_.end(), identity,
                              [](const CacheEntry& e, std::uint32_t id) { return e.identity < id; });
    if (c != cache_.end() && c->identity == identity) {
        c->object = object;
        c->kind = kind;
    } else {
        cache_.insert(c, {identity, object, kind});
    }
    auto i = std::lower_bound(
        index_.begin(), index_.end(), static_cast<const void*>(object),
        [](const IndexEntry& e, const void* o) { return std::less<const void*>()(e.object, o); });
    if (i != index_.end() && i->object == object)
        i->identity = identity;
    else
        index_.insert(i, {object, identity});
}

void GameResourceLoader::Unregister(const void* object) {
    const auto i =
        std::lower_bound(index_.begin(), index_.end(), object, [](const IndexEntry& e, const void* o) {
            return std::less<const void*>()(e.object, o);
        });
    if (i == index_.end() || i->object != object)
        return;
    // Copied first, because the erase makes the iterator invalid.
    const std::uint32_t identity = i->identity;
    index_.erase(i);
    if (identity == 0)
        return;
    const auto c = std::lower_bound(cache_.begin(), cache_.end(), identity,
                                    [](const CacheEntry& e, std::uint32_t id) { return e.identity < id; });
    if (c != cache_.end() && c->identity == identity)
        cache_.erase(c);
}

// Returns true whether or not a pack was opened; a successful opening shows in PackOpened(). A
// base key stands for a companion of the current pack and takes its low 20 bits, so a current key
// ending in 0x12345 gives the base key with 0x12345 filled in. With no current pack, such a key
// opens nothing.
bool GameResourceLoader::BeginLoad(std::uint32_t key) {
    if (key == PackBaseKeyA || key == PackBaseKeyB) {
        if (currentPackKey_ == 0)
            return true;
        key |= currentPackKey_ & 0x000FFFFFu;
    } else if (KeyClass(key) == OpenPackClass) {
        if (currentPackKey_ == 0)
            return true;
    } else if (KeyClass(key) != LanguagePackClass) {
        key = NormalizeKey(key);
    }
    if (OpenPack(key))
        PackOpened() = true;
    return true;
}

// Ends the previous load first, so a refused pack leaves the loader reading entries directly. The
// key is remembered even then, and later base keys are built from it.
bool GameResourceLoader::OpenPack(std::uint32_t key) {
    EndLoad();
    currentPackKey_ = key;
    if (!archive_ || !archive_->Contains(key))
        return false;
    const std::uint32_t offset = archive_->ResolveKey(key);
    // The size counts from the entry's size word. A pack missing from the size table takes it from
    // that word (its stored length plus the word itself); a size that does not fit a positive 32-bit
    // value is damage, and the pack is not opened.
    std::int64_t size = vur::Archive::ResourceSize(key);
    if (size < 0) {
        std::uint8_t word[4];
        if (archive_->ReadAt(offset, word, 4) != 4)
            return false;
        // The top bit of the size word is not part of the length: 0x80000100 gives 256 + 4 = 260.
        size = static_cast<std::int64_t>(LoadU32(word) & 0x7FFFFFFFu) + 4;
    }
    if (size < 4 || size > 0x7FFFFFFF)
        return false;
    // The read-ahead is moved only when it is not already at this pack.
    if (vur::Archive::BigFile::StreamingState* streaming = archive_->Streaming();
        streaming && !archive_->IsStreamingAt(offset))
        streaming->Position(offset, static_cast<std::uint32_t>(size));
    // Packs whose upper 12 bits match PackBaseKeyA are read as uncompressed, the others as
    // compressed.
    packStream_.Reset(static_cast<std::int32_t>(size), offset, (key & 0xFFF00000u) != PackBaseKeyA);
    streaming_ = true;
    exhausted_ = false;
    const auto& additions = vur::Archive::LanguageOverlay().additions;
    const auto found = additions.find(key);
    // Points into the overlay's own table rather than at a copy, so that entry must stay in place
    // until EndLoad drops the pointer.
    additions_ = found == additions.end() ? nullptr : &found->second;
    return true;
}

void GameResourceLoader::EndLoad() {
    if (archive_)
        if (vur::Archive::BigFile::StreamingState* streaming = archive_->Streaming())
            streaming->ResetStream();
    // Swapping with an empty vector gives the memory back, which clear would not. currentPackKey_
    // is left alone, because BeginLoad still needs it after a load has ended.
    std::vector<StreamedRecord>().swap(streamedRecords_);
    lastPayload_ = nullptr;
    lastSize_ = 0;
    streaming_ = false;
    exhausted_ = false;
    additions_ = nullptr;
    additionsConsumed_ = 0;
    packRecordsConsumed_ = 0;
    packStream_.Reset();
}

bool GameResourceLoader::ReadDirect(std::uint32_t dataOffset, std::vector<std::uint8_t>& out, bool& link) {
    link = false;
    return archive_ && archive_->ReadResourceAt(dataOffset, out, &link);
}

std::optional<std::uint32_t> GameResourceLoader::EntryOffsetOf(std::uint32_t value, bool identity) const {
    if (!archive_)
        return std::nullopt;
    // A resolved identity is an entry's data offset and reads that entry, even where some key has the same
    // value; a key reads its FAT entry. A value that is neither reads nothing: taken as an offset it would
    // read from inside another entry.
    if (identity && archive_->HasEntryAt(value))
        return value;
    if (archive_->Contains(value))
        return archive_->ResolveKey(value);
    return std::nullopt;
}

std::optional<std::uint32_t> GameResourceLoader::LinkTargetOffset(std::uint32_t value) const {
    // A link's target is a key when the FAT has it, and an entry's data offset otherwise.
    if (!archive_)
        return std::nullopt;
    if (archive_->Contains(value))
        return archive_->ResolveKey(value);
    if (archive_->HasEntryAt(value))
        return value;
    return std::nullopt;
}

// Takes a resolved identity as well as a key. ReadKey takes a key only, so a number that is also
// some entry's offset reads the key's own entry there.
bool GameResourceLoader::ReadResource(std::uint32_t key, std::vector<std::uint8_t>& out) {
    return ReadFollowingLinks(key, true, out);
}

bool GameResourceLoader::ReadKey(std::uint32_t key, std::vector<std::uint8_t>& out) {
    return ReadFollowingLinks(key, false, out);
}

// The first value is looked up by EntryOffsetOf and later ones by LinkTargetOffset. At most
// MaxLinkHops links are followed, so a ring of links ends in failure rather than looping forever.
bool GameResourceLoader::ReadFollowingLinks(std::uint32_t value, bool identity,
                                            std::vector<std::uint8_t>& out) {
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        out.clear();
        bool link = false;
        bool read = false;
        // In an open pack the value passed in is not used: ReadStreamed looks for the key of the
        // current request or the stop key. Nothing streamed is treated as a link, so the first
        // pass returns.
        if (streaming_) {
            read = ReadStreamed(out);
        } else if (const std::optional<std::uint32_t> offset =
                       hop == 0 ? EntryOffsetOf(value, identity) : LinkTargetOffset(value)) {
            read = ReadDirect(*offset, out, link);
        }
        if (!read) {
            out.clear();
            return false;
        }
        if (!link)
            return true;
        // A link that names nothing succeeds with empty output, so callers must check the size as
        // well as the result.
        if (out.size() < 4 || IsNoKey(LoadU32(out.data()))) {
            out.clear();
            return true;
        }
        // A link names a key or, as stored links may, a resolved identity.
        value = LoadU32(out.data());
    }
    out.clear();
    return false;
}

// Keeps a pointer to the payload, not a copy, so it holds only until the next record is read. The
// list itself grows by just the key and size.
void GameResourceLoader::ListRecord(std::uint32_t key, const std::uint8_t* header,
                                    const std::uint8_t* payload, std::uint64_t size) {
    std::memcpy(lastHeader_.data(), header, lastHeader_.size());
    lastPayload_ = payload;
    lastSize_ = static_cast<std::size_t>(size);
    streamedRecords_.push_back({key, size});
}

bool GameResourceLoader::HasPendingAdditions() const {
    return additions_ && additionsConsumed_ < additions_->size();
}

// A record is a 12-byte header (size, marker, key) and then its payload. Added records are slipped
// in by position, counted in the pack's own records: position 0 comes before the first, position 2
// after the second. Only the next addition is looked at, so they have to be listed in order of
// position.
bool GameResourceLoader::ReadNextPackRecord() {
    if (!streaming_ || exhausted_ || !archive_)
        return false;
    // The record read last lives in the stream's output, which the next fill may move.
    lastPayload_ = nullptr;
    lastSize_ = 0;
    if (HasPendingAdditions() && (*additions_)[additionsConsumed_].position <= packRecordsConsumed_) {
        // Additions do not raise packRecordsConsumed_, so several with the same position come out
        // one after another.
        const vur::Archive::AddedRecord& added = (*additions_)[additionsConsumed_++];
        std::uint8_t header[12];
        const std::uint32_t words[3] = {static_cast<std::uint32_t>(added.bytes.size()),
                                        vur::Archive::PackRecordMarker, added.key};
        std::memcpy(header, words, 12);
        ListRecord(added.key, header, added.bytes.data(), added.bytes.size());
    } else {
        const std::uint8_t* read = packStream_.Fill(*archive_, 12);
        if (!read) {
            exhausted_ = true;
            return false;
        }
        std::uint8_t header[12];
        // Copied out before the payload is filled, since that fill may move the bytes that read
        // points to.
        std::memcpy(header, read, 12);
        const std::uint32_t size = LoadU32(header);
        const std::uint32_t key = LoadU32(header + 8);
        const std::uint8_t* payload = packStream_.Fill(*archive_, size);
        if (!payload) {
            exhausted_ = true;
            return false;
        }
        // The pack's own payload has been taken from the stream by now, so a replacement of
        // another length does not upset where the next header is found. lastSize_ is then the
        // replacement's size, while the header keeps the stored one.
        if (const std::vector<std::uint8_t>* replacement = vur::Archive::FindResourceReplacement(key, size))
            ListRecord(key, header, replacement->data(), replacement->size());
        else
            ListRecord(key, header, payload, size);
        ++packRecordsConsumed_;
    }
    // Marks the end along with the last record, which is still returned; the next call then stops
    // without a fill. The Started test keeps an addition handed out before the first fill from
    // ending the pack.
    if (packStream_.Started() && packStream_.Drained() && !HasPendingAdditions())
        exhausted_ = true;
    return true;
}

// Reads forward only, so a request for a record already passed runs to the end of the pack and
// fails. A stop key other than -1 replaces the current request's key, and stopFlag_ accepts the
// very next record whatever its key.
bool GameResourceLoader::ReadStreamed(std::vector<std::uint8_t>& out) {
    const std::uint32_t sought =
        stopKey_ != -1 ? static_cast<std::uint32_t>(stopKey_) : Requests::CurrentKey();
    for (;;) {
        if (!ReadNextPackRecord())
            return false;
        out.assign(lastPayload_, lastPayload_ + lastSize_);
        Core::LoadingScreen::CallPumpHook();
        if (streamedRecords_.back().key == sought || stopFlag_)
            return true;
    }
}

// Needs an archive and an open pack. additions_ stays and only its counter returns to 0, so the
// replay slips in the same records at the same places.
void GameResourceLoader::RestartPack() {
    if (vur::Archive::BigFile::StreamingState* streaming = archive_->Streaming())
        streaming->Position(packStream_.DataOffset(), static_cast<std::uint32_t>(packStream_.PackSize()));
    packStream_.Reset(packStream_.PackSize(), packStream_.DataOffset(), packStream_.Compressed());
    streamedRecords_.clear();
    lastPayload_ = nullptr;
    lastSize_ = 0;
    exhausted_ = false;
    additionsConsumed_ = 0;
    packRecordsConsumed_ = 0;
}

bool GameResourceLoader::ReadStreamedPayload(std::size_t index, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!streaming_ || !archive_ || index >= streamedRecords_.size())
        return false;
    // The last record can be copied at once while its payload pointer stands. After a failed read
    // the pointer is null, and even that record is read again.
    if (index + 1 == streamedRecords_.size() && lastPayload_) {
        out.assign(lastPayload_, lastPayload_ + lastSize_);
        return true;
    }
    // The bytes of earlier records are not kept: the pack is read again up to the record, then on to
    // the record that was read last, so that the load goes on where it stood.
    const std::size_t count = streamedRecords_.size();
    // Both values are saved because RestartPack clears them. With 5 records listed and index 1,
    // the replay copies the second record and reads on to the fifth.
    const bool wasExhausted = exhausted_;
    RestartPack();
    bool found = false;
    while (streamedRecords_.size() < count && ReadNextPackRecord()) {
        if (streamedRecords_.size() == index + 1) {
            out.assign(lastPayload_, lastPayload_ + lastSize_);
            found = true;
        }
    }
    // The replay fell short of where the load stood, so the load cannot go on: the pack is marked
    // exhausted and the copied bytes are dropped.
    if (streamedRecords_.size() < count) {
        exhausted_ = true;
        out.clear();
        return false;
    }
    // The replay stops at the old count and may not meet the failed read that had ended the pack,
    // so the earlier end is carried over.
    exhausted_ = exhausted_ || wasExhausted;
    return found;
}

std::size_t GameResourceLoader::StreamBytesHeld() const {
    // Counts capacity rather than size, as that is the memory the list really holds.
    return packStream_.BytesHeld() + streamedRecords_.capacity() * sizeof(StreamedRecord);
}

void GameResourceLoader::ZeroTextListCounters() {
    textGroupCount_ = 0;
    fallbackTextGroupCount_ = 0;
    listCountTarget_ = nullptr;
}

void GameResourceLoader::Purge() {
    // Queued requests go first, because they may point at slots in objects that are freed below.
    Requests::Reset();
    const RuntimeHooks& hooks = Hooks();
    if (hooks.beginScriptPurge)
        hooks.beginScriptPurge(*this);
    EndLoad();
    ReleaseTextGroups(true);
    // Both script hooks run before the cache, the index and the owned lists are cleared, so they
    // can still find objects through them.
    if (hooks.releaseScriptRecords)
        hooks.releaseScriptRecords(*this);
    // These hold plain pointers and are emptied before the lists below free what they point to.
    cache_.clear();
    index_.clear();
    // What the script machine did not release (all of it without the machine's hooks) goes with the rest.
    instances_.Clear();
    models_.Clear();
    variableSets_.Clear();
    codeBlocks_.Clear();
    wordArrays_.Clear();
    byteArrays_.Clear();
    textGroupItems_.Clear();
    textGroupLists_.Clear();
    textGroups_ = nullptr;
    fallbackTextGroups_ = nullptr;
}

// Shared by all loaders; BeginLoad only ever sets it, so a caller that wants to notice the next
// opening has to clear it.
bool& PackOpened() {
    static bool opened = false;
    return opened;
}

// An existing instance is kept and counts as success, and the archive passed in is then ignored.
bool CreateGameResourceLoader(vur::Archive::BigFile* archive) {
    GameResourceLoader*& instance = GameResourceLoader::Instance();
    if (instance)
        return true;
    instance = new (std::nothrow) GameResourceLoader(archive);
    if (!instance) {
        Log::Error("Unable to allocate the game resource loader");
        return false;
    }
    return true;
}

// Makes a separate loader that Instance() does not know. The caller owns it, gets null when memory
// runs out, and gives it back through DestroyLoader.
GameResourceLoader* CreateLoader(vur::Archive::BigFile* archive) {
    return new (std::nothrow) GameResourceLoader(archive);
}

void DestroyLoader(GameResourceLoader* loader) {
    delete loader;
}

// Does nothing before the shared loader exists, and empties it without deleting it.
void PurgeLoadedResources() {
    if (GameResourceLoader* loader = GameResourceLoader::Instance())
        loader->Purge();
}

} // namespace Engine::Resource
