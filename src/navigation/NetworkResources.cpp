/*
 * Builds networks, network sets and link sets from resource bytes, keeps them in global lists and
 * releases them. ReadNetworkSet queues ReadNetwork, which queues the load of its root object;
 * ReadLinks queues the link targets but takes networks from what is already loaded, so networks
 * must come before links if entries are to name them. The readers record the loader with
 * CheckNetworkBackend before storing an object, and the release functions unregister from that
 * loader before freeing. ReleaseAllResources empties the lists, after which FreeLists can return
 * their storage.
 */
#include "navigation/NetworkResources.h"

#include "core/LittleEndian.h"
#include "core/Log.h"
#include "navigation/Fatal.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/decode/GameObjectDecoder.h"

#include <algorithm>
#include <cstring>

namespace Engine::Navigation {

// Objects are held by unique_ptr so that addresses inside them, handed to the request queue, stay
// put when a list grows.
std::vector<std::unique_ptr<Network>> Networks;
std::vector<std::unique_ptr<NetworkSet>> NetworkSets;
std::vector<std::unique_ptr<LinkSet>> LinkSets;
Resource::GameResourceLoader* NetworkBackend = nullptr;

namespace {

constexpr std::size_t LinkItemSize = 9;
constexpr std::size_t EntryHeadSize = 8;

template <class T> auto Find(std::vector<std::unique_ptr<T>>& list, const T* object) {
    return std::find_if(list.begin(), list.end(),
                        [object](const auto& owned) { return owned.get() == object; });
}

void UnregisterFromBackend(const void* object) {
    if (NetworkBackend)
        NetworkBackend->Unregister(object);
}

// The link set of a links resource, or null when the resource is malformed.
std::unique_ptr<LinkSet> ParseLinks(const std::vector<std::uint8_t>& bytes) {
    // Checks the whole layout and fills in masks and tags. The network and target keys are skipped
    // here and read by ReadLinks in a second pass.
    if (bytes.size() < 4)
        return nullptr;
    const std::uint32_t count = LoadU32(bytes.data());
    // Bounds the resize below by the bytes present, as an entry takes at least 8: a 20-byte
    // resource has room for (20 - 4) / 8 = 2 entries, so a count of 3 is refused.
    if ((bytes.size() - 4) / EntryHeadSize < count)
        return nullptr;
    auto set = std::make_unique<LinkSet>();
    set->entries.resize(count);
    std::size_t at = 4;
    for (LinkEntry& entry : set->entries) {
        // Needed despite the check on the count, because links of earlier entries use up bytes
        // too. The offset cannot pass the end, so the subtraction does not wrap.
        if (bytes.size() - at < EntryHeadSize)
            return nullptr;
        const std::uint32_t links = LoadU32(&bytes[at + 4]);
        at += EntryHeadSize;
        // Division avoids overflow in links * 9. With 20 bytes left, 2 links fit and 3 are
        // refused.
        if (links > (bytes.size() - at) / LinkItemSize)
            return nullptr;
        entry.links.resize(links);
        for (Link& link : entry.links) {
            // Low byte first: 34 12 gives 0x1234. The target key lies between mask and tag.
            link.mask = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
            link.tag = bytes[at + 6];
            at += LinkItemSize;
        }
    }
    // Leftover bytes make the resource malformed: one entry with one link is 4 + 8 + 9 = 21 bytes,
    // and 22 is refused.
    if (at != bytes.size())
        return nullptr;
    return set;
}

} // namespace

void ReportMalformedResource(const char* kind) {
    FailCritically(Log::Format("Missing or malformed navigation %s resource 0x%08X", kind,
                               Resource::Requests::CurrentKey())
                       .c_str());
}

// Another loader is accepted once the three lists are empty, because nothing is left to unregister
// from the old one.
void CheckNetworkBackend(Resource::GameResourceLoader& loader) {
    if (NetworkBackend && NetworkBackend != &loader &&
        !(Networks.empty() && NetworkSets.empty() && LinkSets.empty()))
        FailCritically("Navigation networks cannot mix loader backends within a live session");
    NetworkBackend = &loader;
}

void* ReadNetwork(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() != 8)
        ReportMalformedResource("network");
    CheckNetworkBackend(loader);
    Networks.push_back(std::make_unique<Network>());
    Network* network = Networks.back().get();
    Resource::Requests::Enqueue(LoadU32(bytes.data()), &network->root, Resource::LoadGameObject);
    return network;
}

void* ReadNetworkSet(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    CheckNetworkBackend(loader);
    const std::size_t keys = bytes.size() / 4;
    auto owned = std::make_unique<NetworkSet>();
    owned->owning = 1;
    // The slots must not move while their requests wait in the queue.
    owned->networks.reserve(keys);
    NetworkSet* set = owned.get();
    NetworkSets.push_back(std::move(owned));
    for (std::size_t i = 0; i < keys; ++i) {
        const std::uint32_t key = LoadU32(&bytes[i * 4]);
        // Zero keys take no slot, so slot numbers need not match positions in the resource: keys
        // 5, 0, 7 give two slots.
        if (key == 0)
            continue;
        set->networks.push_back(nullptr);
        Resource::Requests::Enqueue(key, &set->networks.back(), ReadNetwork);
    }
    // Drops the reserved storage; no request was queued into it.
    if (set->networks.empty())
        std::vector<Network*>().swap(set->networks);
    return set;
}

void* ReadLinks(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        ReportMalformedResource("links");
    std::unique_ptr<LinkSet> owned = ParseLinks(bytes);
    if (!owned)
        ReportMalformedResource("links");
    CheckNetworkBackend(loader);
    LinkSet* set = owned.get();
    LinkSets.push_back(std::move(owned));
    // Repeats the steps of ParseLinks, which has already proved these offsets in range. The first
    // entry starts at 4, its first link at 12, and that link's target key at 14.
    std::size_t at = 4;
    for (LinkEntry& entry : set->entries) {
        // Only a network loaded already: the entry keeps null otherwise.
        Resource::Requests::Enqueue(LoadU32(&bytes[at]), &entry.network, ReadNetwork,
                                    Resource::Requests::CachedOnly);
        at += EntryHeadSize;
        for (Link& link : entry.links) {
            // ParseLinks gave the vectors their final size, so the queued target addresses stay
            // valid.
            Resource::Requests::Enqueue(LoadU32(&bytes[at + 2]), &link.target, Resource::LoadGameObject);
            at += LinkItemSize;
        }
    }
    return set;
}

// Does not record a backend, but the new set counts in CheckNetworkBackend and can block a change
// of loader until it is released.
LinkSet* AddEmptyLinkSet() {
    LinkSets.push_back(std::make_unique<LinkSet>());
    return LinkSets.back().get();
}

// Pointers to the network held by sets and link entries are left as they are, so their holders
// must not use them afterwards.
void UnloadNetwork(Network* network) {
    const auto it = Find(Networks, network);
    if (it == Networks.end())
        return;
    UnregisterFromBackend(network);
    Networks.erase(it);
}

// Frees the set but not its networks, whatever its owning value; those stay in Networks until
// UnloadNetwork.
void UnloadNetworkSet(NetworkSet* set) {
    const auto it = Find(NetworkSets, set);
    if (it == NetworkSets.end())
        return;
    std::vector<Network*>().swap(set->networks);
    UnregisterFromBackend(set);
    NetworkSets.erase(it);
}

void ReleaseLinks(LinkSet** slot) {
    if (!slot || !*slot)
        return;
    LinkSet* set = *slot;
    *slot = nullptr;
    const auto it = Find(LinkSets, set);
    if (it == LinkSets.end())
        return;
    std::vector<LinkEntry>().swap(set->entries);
    UnregisterFromBackend(set);
    LinkSets.erase(it);
}

void ReleaseAllResources() {
    while (!LinkSets.empty()) {
        // A local copy serves as the slot, since ReleaseLinks clears what it is given. The set
        // comes from the list itself, so each pass removes it and the loop ends.
        LinkSet* last = LinkSets.back().get();
        ReleaseLinks(&last);
    }
    while (!NetworkSets.empty())
        UnloadNetworkSet(NetworkSets.back().get());
    while (!Networks.empty())
        UnloadNetwork(Networks.back().get());
    // Reset last, because the releases above unregister through it.
    NetworkBackend = nullptr;
}

// Erasing elements keeps a vector's capacity; swapping with a fresh vector frees it. A list that
// still holds objects is left alone.
void FreeLists() {
    if (LinkSets.empty())
        std::vector<std::unique_ptr<LinkSet>>().swap(LinkSets);
    if (NetworkSets.empty())
        std::vector<std::unique_ptr<NetworkSet>>().swap(NetworkSets);
    if (Networks.empty())
        std::vector<std::unique_ptr<Network>>().swap(Networks);
}

} // namespace Engine::Navigation
