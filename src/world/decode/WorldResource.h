// World resources (".ziz"): a 176-byte header that names the world, gives its view values and names its
// other resources by key: the world key list, the navigation grid set, the object list, the navigation
// network and the texture group. The object list becomes one game-object request per object, each bound
// to an entry of the world's object list.
//
// Header (little-endian): tag ".ziz", u32 version (at most 4), u32 object capacity, 60-byte name (59
// characters kept), u32 key-list key at 72, f32 field of view at 144, i32 script value, u32 view byte,
// u32 older grid-set key, u32 grid-set key, u32 object-list key, u32 network key, u32 texture group key.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::Resource {

class GameResourceLoader;

inline constexpr std::size_t WorldHeaderBytes = 176;

// The world most recently accepted; LoadWorldObjectList fills its object list.
vur::ziz::WorldContainer*& LoadingWorld();
// The texture group key of the most recently accepted world, or -1.
std::int32_t& CurrentTextureGroupKey();
// The key lists LoadWorldKeyList built; the world unload frees the list of the world it unloads.
std::vector<std::unique_ptr<std::vector<std::uint32_t>>>& OwnedKeyLists();

// Deserializers. LoadWorldResource returns the new world container, or null for a resource that
// cannot be read, is shorter than its header, lacks the tag or has a version above 4 (logged at
// critical level); the container is allocated first and stays allocated in every case.
void* LoadWorldResource(GameResourceLoader& loader, std::uint32_t identity);
// The world key list (a vector of u32 keys), or null for an unreadable or empty resource.
void* LoadWorldKeyList(GameResourceLoader& loader, std::uint32_t identity);
// Always null: appends one entry per non-zero key to the loading world's object list and queues its
// game object into the entry. Queue it with the load flag only.
void* LoadWorldObjectList(GameResourceLoader& loader, std::uint32_t identity);

} // namespace Engine::Resource
