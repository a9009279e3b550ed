// The navigation network resources of the main archive, their deserializers for the request queue, the
// global lists that own what they build, their release, and the queries over networks.
//
// Network resource: exactly 8 bytes, {u32 root game object key, u32 not read}.
// Network set resource: u32 network keys (a remainder under 4 bytes is ignored); zero keys name nothing.
// Links resource: u32 entry count N, then N entries back to back that end exactly at the resource's end;
//   entry: u32 network key, u32 link count M, then M 9-byte links {u16 mask, u32 target object key,
//   u8 tag, 2 bytes not read}.
//
// Everything runs on the thread that runs game code; nothing here locks.
#pragma once

#include "core/math/Vector.h"
#include "navigation/Network.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Navigation {

extern std::vector<std::unique_ptr<Network>> Networks;
extern std::vector<std::unique_ptr<NetworkSet>> NetworkSets;
extern std::vector<std::unique_ptr<LinkSet>> LinkSets;
// The loader that built the network objects, or null.
extern Resource::GameResourceLoader* NetworkBackend;

// Deserializers (resources/Deserializer.h). ReadNetworkSet returns null when the resource cannot be
// read; ReadNetwork and ReadLinks end the program on a missing or malformed resource.
void* ReadNetwork(Resource::GameResourceLoader& loader, std::uint32_t identity);
void* ReadNetworkSet(Resource::GameResourceLoader& loader, std::uint32_t identity);
void* ReadLinks(Resource::GameResourceLoader& loader, std::uint32_t identity);

// Records the loader that builds network objects, or checks that it is the one recorded; a second loader
// while networks, network sets or link sets exist ends the program.
void CheckNetworkBackend(Resource::GameResourceLoader& loader);
// Logs "Missing or malformed navigation <kind> resource 0x%08X" with the request's key at critical level
// and ends the program.
[[noreturn]] void ReportMalformedResource(const char* kind);

// The loaded network of a resource key; null for key 0, without a backend, or when the key names no
// loaded network.
Network* FindNetwork(std::uint32_t key);
// The object of the network nearest to the point that the filter accepts, never the excluded one (which
// may be null); null for a null network or one without a root. The walk is depth-first from the root,
// first link first, and the earlier object keeps a tie. An empty filter throws std::bad_function_call.
vur::ziz::GameObject* FindNearestNode(const Network* network, const Math::Vec3& point,
                                      const vur::ziz::GameObject* excluded,
                                      const std::function<bool(vur::ziz::GameObject*)>& filter);
// Measures every link reachable from each network's root (null set: nothing). Only the first entry of
// an object naming a network is followed.
void ComputeLinkLengths(const NetworkSet* set);

// A new empty link set kept in LinkSets, for an object that gains flag 0x40000 at run time.
LinkSet* AddEmptyLinkSet();

// Release. Each does nothing for an object its list does not hold (ReleaseLinks still clears the slot).
void UnloadNetwork(Network* network);
void UnloadNetworkSet(NetworkSet* set);
void ReleaseLinks(LinkSet** slot);
// Releases every link set, network set and network, last first, and forgets the backend. Objects' link
// set slots are not touched: their objects are gone by then.
void ReleaseAllResources();
// Frees the storage of the network lists that are empty.
void FreeLists();

} // namespace Engine::Navigation
