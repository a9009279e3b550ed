/*
 * Turns a world header into a world container and queues requests for the resources it names.
 * LoadWorldResource checks the header, fills the container and publishes it through LoadingWorld,
 * because the object list request carries no destination and finds its world there.
 * LoadWorldObjectList then adds the entries and queues one game object for each, while
 * LoadWorldKeyList keeps its result in a list with static lifetime. Most results arrive through
 * pointers handed to the request queue, so the fields and entries they point to must stay in place
 * until then.
 */
#include "world/decode/WorldResource.h"

#include "ai/code/PendingReferences.h"
#include "core/Log.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "resources/BoundedReader.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/containers/Containers.h"
#include "world/decode/GameObjectDecoder.h"

#include <algorithm>
#include <cstring>

namespace Engine::Resource {

namespace {

constexpr std::uint32_t MaxWorldVersion = 4;
// The object capacity only sizes the reservation of the object list, which grows as objects come; a
// damaged header must not reserve more than a world can hold.
constexpr std::uint32_t MaxReservedObjects = 65536;

// Does no bounds check: the caller has already compared the size with WorldHeaderBytes, and the
// last word read, at 172, ends exactly at 176.
std::uint32_t HeaderWord(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return LoadU32(bytes.data() + offset);
}

} // namespace

vur::ziz::WorldContainer*& LoadingWorld() {
    static vur::ziz::WorldContainer* world = nullptr;
    return world;
}

std::int32_t& CurrentTextureGroupKey() {
    static std::int32_t key = -1;
    return key;
}

std::vector<std::unique_ptr<std::vector<std::uint32_t>>>& OwnedKeyLists() {
    static std::vector<std::unique_ptr<std::vector<std::uint32_t>>> lists;
    return lists;
}

void* LoadWorldResource(GameResourceLoader& loader, std::uint32_t identity) {
    vur::ziz::WorldContainer* world = World::Containers::Allocate();
    world->worldKey = identity;

    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() < WorldHeaderBytes ||
        HeaderWord(bytes, 0) != TagWord(".ziz"))
        return nullptr;
    if (HeaderWord(bytes, 4) > MaxWorldVersion) {
        Log::Critical(".ziz version is invalid");
        return nullptr;
    }

    // The capacity is capped before it reaches Reset: a header that says 1,000,000 reserves
    // 65,536.
    world->Reset(std::min(HeaderWord(bytes, 8), MaxReservedObjects), false);
    std::memcpy(world->name, bytes.data() + 12, sizeof world->name);
    // The copy fills the whole array, so a name without a terminator would run on into the next
    // field; the last character is given up for it.
    world->name[sizeof world->name - 1] = '\0';
    const std::uint32_t keyList = HeaderWord(bytes, 72);
    if (ValidKey(keyList))
        Requests::Enqueue(keyList, &world->keyList, LoadWorldKeyList);
    // Must be set before the object list request runs, since LoadWorldObjectList gives up when
    // there is no loading world. A header rejected above leaves the previous world in place.
    LoadingWorld() = world;

    std::memcpy(&world->view.fov, bytes.data() + 144, 4);
    world->scriptValue = static_cast<std::int32_t>(HeaderWord(bytes, 148));
    const std::uint32_t viewByte = HeaderWord(bytes, 152);
    // A value that does not fit a byte becomes 0 rather than its low byte: 300 gives 0, not 44.
    world->viewByte = viewByte <= 255 ? static_cast<std::uint8_t>(viewByte) : 0;

    // The key at 160 wins; the older one at 156 counts only when the newer is not valid.
    const std::uint32_t gridSet =
        ValidKey(HeaderWord(bytes, 160)) ? HeaderWord(bytes, 160) : HeaderWord(bytes, 156);
    if (ValidKey(gridSet))
        Requests::Enqueue(gridSet, &world->navigationGrids, Navigation::ReadGridSet);
    Requests::Enqueue(HeaderWord(bytes, 164), nullptr, LoadWorldObjectList, Requests::LoadOnly);
    const std::uint32_t network = HeaderWord(bytes, 168);
    if (ValidKey(network))
        Requests::Enqueue(network, &world->navigation, Navigation::ReadNetworkSet);

    const std::uint32_t textureGroup = HeaderWord(bytes, 172);
    world->textureGroupKey = ValidKey(textureGroup) ? static_cast<std::int32_t>(textureGroup) : -1;
    CurrentTextureGroupKey() = world->textureGroupKey;
    return world;
}

void* LoadWorldKeyList(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.empty())
        return nullptr;
    // Trailing bytes that do not fill a key are dropped: 10 bytes give 2 keys, and 1 to 3 bytes
    // give an empty list, not null.
    auto list = std::make_unique<std::vector<std::uint32_t>>(bytes.size() / 4);
    for (std::size_t i = 0; i < list->size(); ++i)
        (*list)[i] = LoadU32(bytes.data() + 4 * i);
    OwnedKeyLists().push_back(std::move(list));
    return OwnedKeyLists().back().get();
}

void* LoadWorldObjectList(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    vur::ziz::WorldContainer* world = LoadingWorld();
    if (!loader.ReadResource(identity, bytes) || !world)
        return nullptr;
    const std::size_t words = bytes.size() / 4;
    // Requests point into the entries: no entry may move until they are resolved.
    world->objects.reserve(world->objects.size() + words);
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint32_t key = LoadU32(bytes.data() + 4 * i);
        // Zero keys get no entry, so the reservation above is an upper bound and push_back cannot
        // reallocate inside this loop.
        if (key == 0)
            continue;
        world->objects.push_back(vur::ziz::ObjectEntry{});
        vur::ziz::GameObject** slot = &world->objects.back().object;
        Requests::Enqueue(key, slot, LoadGameObject);
        AI::PendingReferences::BindSlot(key, slot);
    }
    return nullptr;
}

} // namespace Engine::Resource
