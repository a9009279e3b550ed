/*
 * Builds small archives of navigation networks, network sets and link sets, loads them, and checks
 * the objects, the global lists and the log. A test writes its entries with a BigWriter, opens
 * them, then runs a reader through Load or through a request that it queues and resolves by hand.
 * The readers share the lists Networks, NetworkSets and LinkSets, the backend pointer and the
 * loader's cache, and a release has to keep these in step. Order matters: links find networks that
 * were loaded before them, and a game object resolves when it was placed before the load that
 * names it.
 */
#include "navigation/NetworkResources.h"

#include "navigation/NavigationArchive.h"
#include "support/ByteWriter.h"
#include "support/NavigationWriters.h"
#include "world/objects/GameObject.h"

namespace Nav = Engine::Navigation;
using namespace Karnwick::Testing;

namespace {

// The keys lie 0x100 apart so that a test can count up from one of them without running into the
// next; LinksLayouts uses LinksKey up to LinksKey + 8.
constexpr std::uint32_t NetworkSetKey = 0x5000;
constexpr std::uint32_t NetworkKey = 0x5100;
constexpr std::uint32_t LinksKey = 0x5200;
// Game objects are not in the archive: the tests place them in the loader's cache under their keys.
constexpr std::uint32_t RootKey = 0x6000;
constexpr std::uint32_t TargetKey = 0x6001;

class NetworkResources : public NavigationArchiveTest {
protected:
    // Needs a loader, so the tests call it after Open. The key goes through ResolveKey because the
    // cache is addressed by the resolved form, the same form FindLoaded takes. The cache gets a
    // plain pointer, and the fixture keeps ownership of the object.
    void Place(std::uint32_t key, vur::ziz::GameObject& object) {
        loader->Register(loader->ResolveKey(key), &object);
    }

    std::unique_ptr<vur::ziz::GameObject> root = NodeObject(0, 0, 0);
    // Three and four units from the root at the origin, so the two are 5 apart: a length computed
    // while reading links would show up as a non-zero value.
    std::unique_ptr<vur::ziz::GameObject> target = NodeObject(3, 4, 0);
};

TEST_F(NetworkResources, SetQueuesNetworksWhoseRootsResolve) {
    BigWriter big;
    ByteWriter set;
    // Three keys take 12 bytes and the extra word makes 14. 14 / 4 gives 3 whole keys, and the 2
    // bytes left over are ignored instead of making the set malformed.
    set.Bytes(NetworkSetResource({NetworkKey, 0, NetworkKey + 1})).U16(0xABCD); // 14 bytes: three keys
    big.Entry(NetworkSetKey, set.Data());
    big.Entry(NetworkKey, NetworkResource(RootKey, 0x1234));
    big.Entry(NetworkKey + 1, NetworkResource(0));
    Open(big);
    Place(RootKey, *root);

    Nav::NetworkSet* networks = nullptr;
    // One Load call also resolves the requests the set queues for its networks, which is why the
    // slots can be checked right after it.
    Load(NetworkSetKey, &networks, Nav::ReadNetworkSet);
    ASSERT_NE(networks, nullptr);
    EXPECT_EQ(networks->owning, 1);
    ASSERT_EQ(networks->networks.size(), 2u) << "a zero key gets no slot";
    // The zero key stood between the two others, so the network of the third key moves up to slot
    // 1: positions in the set are not positions in the resource.
    ASSERT_NE(networks->networks[0], nullptr);
    EXPECT_EQ(networks->networks[0]->root, root.get());
    ASSERT_NE(networks->networks[1], nullptr);
    EXPECT_EQ(networks->networks[1]->root, nullptr) << "root key 0 names nothing";
    EXPECT_EQ(Nav::Networks.size(), 2u);
    EXPECT_EQ(Nav::NetworkSets.size(), 1u);
    // The first load ties the navigation lists to its loader; FindNetwork relies on this pointer.
    EXPECT_EQ(Nav::NetworkBackend, loader.get());
    EXPECT_EQ(Nav::FindNetwork(NetworkKey), networks->networks[0]);
    EXPECT_EQ(Nav::FindNetwork(NetworkKey + 1), networks->networks[1]);
}

TEST_F(NetworkResources, SetOfZeroKeysKeepsNoStorageAndAnUnreadableSetIsNull) {
    BigWriter big;
    big.Entry(NetworkSetKey, NetworkSetResource({0, 0}));
    Open(big);
    Nav::NetworkSet* networks = nullptr;
    Load(NetworkSetKey, &networks, Nav::ReadNetworkSet);
    ASSERT_NE(networks, nullptr);
    // Capacity and not size is checked, so storage reserved for the two raw keys before they are
    // skipped would fail here.
    EXPECT_EQ(networks->networks.capacity(), 0u);
    Nav::NetworkSet* missing = nullptr;
    // An absent set is tolerated: the slot stays null, no set is listed and nothing is logged. An
    // absent network or links resource is fatal, as the tests below show.
    Load(0x7FFF0000, &missing, Nav::ReadNetworkSet);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(Nav::NetworkSets.size(), 1u);
    EXPECT_EQ(ReadLog(), "");
}

TEST_F(NetworkResources, NetworkOfAnySizeButEightEndsTheProgram) {
    BigWriter big;
    big.Entry(NetworkKey, std::vector<std::uint8_t>(7, 0));
    big.Entry(NetworkKey + 1, std::vector<std::uint8_t>(9, 0));
    Open(big);
    // One byte short, one byte long and a key that is not in the archive give the same message,
    // with the key in it.
    for (std::uint32_t key : {NetworkKey, NetworkKey + 1, 0x7FFF0000u}) {
        // The check compares with exactly one line, so the line of the key before must be gone
        // from the log.
        Engine::Log::Close();
        ASSERT_TRUE(Engine::Log::Open());
        Nav::Network* network = nullptr;
        // Queued by hand instead of through Load, because resolving the request has to end in the
        // fatal exit.
        Engine::Resource::Requests::Enqueue(key, &network, Nav::ReadNetwork);
        EXPECT_EQ(
            ResolveExpectingExit(),
            Engine::Log::Format("[critical] Missing or malformed navigation network resource 0x%08X\n", key));
        // The size is judged before anything is listed, so a failed read leaves no half-built
        // network behind.
        EXPECT_TRUE(Nav::Networks.empty());
    }
}

TEST_F(NetworkResources, LinksReadMaskTagNetworkAndTarget) {
    BigWriter big;
    big.Entry(NetworkKey, NetworkResource(RootKey));
    // Three cases in one resource: a loaded network whose second link has an unknown target, a
    // network key that is not loaded, and the first network again with no links at all.
    big.Entry(LinksKey, LinksResource({{NetworkKey, {{0x8001, TargetKey, 7}, {0x0002, 0x7777, 9}}},
                                       {NetworkKey + 5, {{0x0004, TargetKey, 1}}},
                                       {NetworkKey, {}}}));
    Open(big);
    Place(RootKey, *root);
    Place(TargetKey, *target);
    Nav::Network* network = nullptr;
    // The network has to be loaded before the links, which look it up but do not request it.
    Load(NetworkKey, &network, Nav::ReadNetwork);
    ASSERT_NE(network, nullptr);

    Nav::LinkSet* links = nullptr;
    Load(LinksKey, &links, Nav::ReadLinks);
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->entries.size(), 3u);
    const Nav::LinkEntry& first = links->entries[0];
    EXPECT_EQ(first.network, network);
    ASSERT_EQ(first.links.size(), 2u);
    // The high bit of 16 is set on purpose: held in a signed 16-bit field, 0x8001 would compare as
    // -32767 and fail.
    EXPECT_EQ(first.links[0].mask, 0x8001);
    EXPECT_EQ(first.links[0].tag, 7);
    // The reader leaves the length at zero although both ends are known here and lie 5 apart.
    EXPECT_EQ(first.links[0].length, 0.0f);
    EXPECT_EQ(first.links[0].target, target.get());
    EXPECT_EQ(first.links[1].mask, 0x0002);
    EXPECT_EQ(first.links[1].tag, 9);
    EXPECT_EQ(first.links[1].target, nullptr) << "a key that names no object";
    EXPECT_EQ(links->entries[1].network, nullptr) << "a network not loaded before is not loaded for links";
    EXPECT_EQ(links->entries[1].links[0].target, target.get());
    EXPECT_TRUE(links->entries[2].links.empty());
    EXPECT_EQ(Nav::Networks.size(), 1u);
    EXPECT_EQ(Nav::LinkSets.size(), 1u);
}

TEST_F(NetworkResources, LinksLayouts) {
    const auto valid = LinksResource({{NetworkKey, {{1, TargetKey, 2}}}});
    auto extra = valid;
    extra.push_back(0);
    auto cut = valid;
    cut.pop_back();
    // A resource starts with a 32-bit entry count, and an entry starts with its network key and
    // link count. The second argument of LinksResource replaces the written count, so one case
    // announces 2 entries and holds 1, and another announces 1 and holds 2. The reader must use up
    // the bytes exactly; in the case with 17 filler bytes, they are too few for the two links
    // announced.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"no entries, 4 bytes", LinksResource({}), true},
        {"one entry", valid, true},
        {"no entries and one byte more", ByteWriter().U32(0).U8(0).Take(), false},
        {"one byte more", extra, false},
        {"one byte less", cut, false},
        {"three bytes", ByteWriter().U16(0).U8(0).Take(), false},
        {"more entry heads than bytes", LinksResource({{NetworkKey, {}}}, 2), false},
        {"more links than bytes", ByteWriter().U32(1).U32(NetworkKey).U32(2).Fill(17).Take(), false},
        {"entries end before the resource", LinksResource({{NetworkKey, {}}, {NetworkKey, {}}}, 1), false},
    };
    BigWriter big;
    std::uint32_t key = LinksKey;
    for (const auto& c : cases)
        big.Entry(key++, c.bytes);
    Open(big);
    // Restarted so that this loop walks the keys in the order in which the first loop gave them
    // out.
    key = LinksKey;
    for (const auto& c : cases) {
        Engine::Log::Close();
        ASSERT_TRUE(Engine::Log::Open());
        Nav::LinkSet* links = nullptr;
        Engine::Resource::Requests::Enqueue(key, &links, Nav::ReadLinks);
        if (c.ok) {
            Engine::Resource::Requests::Resolve(*loader);
            EXPECT_NE(links, nullptr) << c.name;
        } else {
            EXPECT_EQ(ResolveExpectingExit(),
                      Engine::Log::Format(
                          "[critical] Missing or malformed navigation links resource 0x%08X\n", key))
                << c.name;
            EXPECT_EQ(links, nullptr) << c.name;
        }
        ++key;
    }
    // The two valid cases stay listed, and the seven refused ones have added nothing.
    EXPECT_EQ(Nav::LinkSets.size(), 2u);
}

TEST_F(NetworkResources, SecondLoaderIsRefusedWhileNetworkObjectsExist) {
    BigWriter big;
    // A set without networks is enough to bind the backend, so the refusal does not depend on a
    // network being loaded.
    big.Entry(NetworkSetKey, NetworkSetResource({}));
    Open(big);
    Nav::NetworkSet* networks = nullptr;
    Load(NetworkSetKey, &networks, Nav::ReadNetworkSet);
    // Reads the same archive as the first loader: what counts is the loader object, not where the
    // data comes from.
    Engine::Resource::GameResourceLoader other(&archive);
    Engine::Resource::Requests::Enqueue(NetworkSetKey, &networks, Nav::ReadNetworkSet);
    EXPECT_THROW(Engine::Resource::Requests::Resolve(other), NavigationExit);
    EXPECT_EQ(ReadLog(), "[critical] Navigation networks cannot mix loader backends within a live session\n");
    NavigationState::ReleaseAll();
    Load(NetworkSetKey, &networks, Nav::ReadNetworkSet);
    EXPECT_NE(networks, nullptr) << "after the release a loader starts afresh";
}

TEST_F(NetworkResources, FindNetworkOnlyFindsLoadedNetworks) {
    BigWriter big;
    big.Entry(NetworkKey, NetworkResource(RootKey));
    Open(big);
    // Opening the archive does not set the backend; the first read does.
    EXPECT_EQ(Nav::FindNetwork(NetworkKey), nullptr) << "no backend yet";
    Nav::Network* network = nullptr;
    Load(NetworkKey, &network, Nav::ReadNetwork);
    EXPECT_EQ(Nav::FindNetwork(NetworkKey), network);
    EXPECT_EQ(Nav::FindNetwork(0), nullptr);
    EXPECT_EQ(Nav::FindNetwork(NetworkKey + 1), nullptr);
    Place(RootKey, *root);
    // The key is in the cache, but its object is not a network. Returning it would hand out a game
    // object as a Network.
    EXPECT_EQ(Nav::FindNetwork(RootKey), nullptr) << "a loaded object that is no network";
    Nav::UnloadNetwork(network);
    EXPECT_EQ(Nav::FindNetwork(NetworkKey), nullptr);
}

TEST_F(NetworkResources, ReleaseTakesObjectsOutOfListsAndCache) {
    BigWriter big;
    big.Entry(NetworkSetKey, NetworkSetResource({NetworkKey}));
    big.Entry(NetworkKey, NetworkResource(RootKey));
    big.Entry(LinksKey, LinksResource({{NetworkKey, {{1, TargetKey, 0}}}}));
    big.Entry(LinksKey + 1, LinksResource({}));
    Open(big);
    Nav::NetworkSet* networks = nullptr;
    Nav::LinkSet* links = nullptr;
    Nav::LinkSet* otherLinks = nullptr;
    Load(NetworkSetKey, &networks, Nav::ReadNetworkSet);
    Load(LinksKey, &links, Nav::ReadLinks);
    Load(LinksKey + 1, &otherLinks, Nav::ReadLinks);
    ASSERT_NE(links, nullptr);
    // Taken after the three loads, so that the release of one link set can be seen as a drop of
    // exactly one.
    const std::size_t cached = loader->CachedCount();

    // The release clears the slot it is given and no other copy, so links still holds the old
    // address afterwards and must not be used.
    Nav::LinkSet* slot = links;
    Nav::ReleaseLinks(&slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Nav::LinkSets.size(), 1u);
    EXPECT_FALSE(loader->FindLoaded(loader->ResolveKey(LinksKey)).has_value());
    EXPECT_EQ(loader->CachedCount(), cached - 1);
    Nav::ReleaseLinks(&slot); // an empty slot: nothing

    // Listed without a resource key. The count goes from 1, the other loaded set, to 2 and back to
    // 1.
    Nav::LinkSet* gained = Nav::AddEmptyLinkSet();
    EXPECT_EQ(Nav::LinkSets.size(), 2u);
    EXPECT_TRUE(gained->entries.empty());
    Nav::ReleaseLinks(&gained);
    EXPECT_EQ(Nav::LinkSets.size(), 1u);

    Nav::UnloadNetworkSet(networks);
    EXPECT_TRUE(Nav::NetworkSets.empty());
    EXPECT_EQ(Nav::Networks.size(), 1u) << "the set's networks are unloaded one by one";
    Nav::UnloadNetworkSet(networks); // no longer listed: nothing

    // Clears what the single releases left, here one network and one link set, together with the
    // backend and the loader's cache, so that a new session can bind another loader.
    Nav::ReleaseAllResources();
    EXPECT_TRUE(Nav::Networks.empty());
    EXPECT_TRUE(Nav::LinkSets.empty());
    EXPECT_EQ(Nav::NetworkBackend, nullptr);
    EXPECT_EQ(loader->CachedCount(), 0u);
}

} // namespace
