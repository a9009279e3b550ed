// Initialisation of a game object that the resource loader built, or that a script or the animation
// code brings into a world: its transforms follow its parent chain, its child objects point at live
// transforms, its triangle sets and collision shape set are prepared, its parts attached, and it enters
// the world's lists and resets its AI, in that order. Main thread, or the world loader thread while the
// main thread waits.
//
//   InitializeLoadedObject(world, object, 0, 0);   // world-pack registration, then
//   world->AddObject(object, false);
#pragma once

#include "collision/shapes/ShapeSet.h"
#include "world/spatial/TriangleSetGeometry.h"

#include <cstdint>
#include <memory>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Resource {

struct MeshRecord;

// A new empty collision shape set (its slot mask 0xFFFF, its previous transform the identity).
void NewObjectExtraRecord(std::unique_ptr<Collision::ShapeSet>& out);
// A new zeroed triangle set.
void NewTriangleSetQuery(std::unique_ptr<Collision::CollisionPart>& out);

} // namespace Engine::Resource

namespace Engine::World {

// resetAi and addToWorld are used as booleans: addToWorld enters the object into the world's lists
// (AddObject with enter), resetAi resets its AI and animation channel states last.
void InitializeLoadedObject(vur::ziz::WorldContainer* world, vur::ziz::GameObject* object,
                            std::int32_t resetAi, std::int32_t addToWorld);

// Fills a triangle set from a visual's mesh: its vertices scaled by the object's axis scales, one group
// per index range with its id, and one unit normal per triangle.
void FillTriangleSetFromMesh(TriangleSet& set, const vur::ziz::GameObject& object,
                             const Resource::MeshRecord& mesh);

// Child objects (flags 0x200000 and 0x1000000): child i's index -1 points at the child's world transform,
// an index within the child's own child transforms at that transform when the child has child transforms
// but no child objects; anything else at nothing.
void ResolveChildTransforms(vur::ziz::GameObject& object);

} // namespace Engine::World
