// The graphic-object loader: the one deserializer of every graphic object (meshes, lights, lists,
// materials, four-value records, level-of-detail sets, text visuals, particle systems, type-12 and
// type-13 records). It reads the resource's type and version words, builds the type's record, keeps it
// in its owning list (resources/GraphicObjects.h; materials in the material registry, text visuals with
// the world's text visuals) and queues the further graphic objects the record names.
//
//   Resource::GraphicObject* node = nullptr;
//   Requests::Enqueue(key, &node, Resource::LoadGraphicObject);
//   Requests::Resolve(loader);   // node: the record, or null for unusable data
//
// Short or invalid data gives null, never an exception, except a mesh bone or light transform whose
// classification word is refused (std::runtime_error "Unsupported transform classification"). Lights,
// level-of-detail sets and type-12 records join their list before their tail is read and stay there when
// the tail fails; every other record is freed on failure. Requests queued before a failure stay queued.
#pragma once

#include "resources/GraphicObjects.h"

#include <cstdint>
#include <span>

namespace Engine::Resource {

class GameResourceLoader;

// The Deserializer form: reads the resource and builds it.
void* LoadGraphicObject(GameResourceLoader& loader, std::uint32_t identity);
// Builds a graphic object from a whole resource (type and version words first); null as above.
GraphicObject* BuildGraphicObject(std::span<const std::uint8_t> resource);

} // namespace Engine::Resource
