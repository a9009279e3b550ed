/*
 * Turns the bytes of a graphic-object resource into an object. LoadGraphicObject fetches the bytes
 * through the loader, and BuildGraphicObject reads the type and version words, then hands the same
 * cursor, now past those 8 bytes, to the reader of that type. Three types go through hooks, which
 * must be installed before such a resource is loaded. A null result means unreadable bytes, a
 * missing hook or a reader that failed.
 */
#include "resources/GraphicObjectLoader.h"

#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjectReaders.h"
#include "resources/RuntimeHooks.h"

#include <memory>
#include <vector>

namespace Engine::Resource {
namespace {

GraphicObject* ReadWithHook(GraphicObjectReader reader, GraphicCursor& cursor, std::uint32_t version) {
    return reader ? reader(cursor, version) : nullptr;
}

} // namespace

GraphicObject* BuildGraphicObject(std::span<const std::uint8_t> resource) {
    GraphicCursor c(resource);
    std::uint32_t type = 0;
    std::uint32_t version = 0;
    if (!c.ReadU32(type) || !c.ReadU32(version))
        return nullptr;
    switch (type) {
    case GraphicMesh:
        return ReadMeshObject(c, version);
    case GraphicLight:
        return ReadLightObject(c, version);
    case GraphicList:
        return ReadListObject(c, version);
    case GraphicMaterial:
        return ReadWithHook(Hooks().readMaterial, c, version);
    case GraphicFourValues:
        return ReadFourValueObject(c, version);
    case GraphicLevels:
        return ReadLevelObject(c, version);
    case GraphicTextVisual:
        return ReadWithHook(Hooks().readTextVisual, c, version);
    case GraphicParticles:
        return ReadWithHook(Hooks().readParticleSystem, c, version);
    case GraphicItems:
        return ReadItemObject(c, version);
    case GraphicType13:
        return ReadType13Object(c, version);
    default:
        // An unknown type is no failure: it yields an empty object, and the rest of the data is
        // ignored.
        return GraphicObjects().headers.emplace_back(std::make_unique<GraphicObject>(GraphicEmpty)).get();
    }
}

void* LoadGraphicObject(GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        return nullptr;
    return BuildGraphicObject(bytes);
}

} // namespace Engine::Resource
