// The form of every resource deserializer: it receives the loader that resolves the request and the
// resource's resolved identity (the data offset of its FAT entry, or the key itself when the archive
// has none; GameResourceLoader::ReadResource reads either), reads the bytes with
// GameResourceLoader::ReadResource, builds its object, keeps it in an owning list (the loader's or its
// own subsystem's) and returns a plain pointer to it, or null when the data is unusable.
//
// Deserializers run inside Requests::Resolve, under the request lock, and may queue further requests
// (they are resolved in the same run, in queue order). Requests::CurrentKey gives the key as queued.
#pragma once

#include <cstdint>
#include <functional>

namespace Engine::Resource {

class GameResourceLoader;

using Deserializer = std::function<void*(GameResourceLoader& loader, std::uint32_t identity)>;

} // namespace Engine::Resource
