// The one-time animation set-up of an object when the world initialises it: its part binding and
// skeleton source are loaded through the request queue, bone objects are spawned from the skeleton's
// template objects, the per-bone visuals kept from the object's data go to the bones, an object without
// slots gets its single track state, and the reference transform is taken from the world matrix. Part
// bindings give each bone a state byte (shown, hidden, variant) that the playing entry can change; the
// part-motion flag says whether a bone shows a visual that moves with its parts. Main thread, or the world
// loader thread while the main thread waits for it.
#pragma once

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Render {
struct ObjectVisual;
}

namespace Engine::Animation {

// Sets the object up once per life (the set-up guard of its animation flags).
void EnsureObjectAnimation(vur::ziz::GameObject* object);
// The set-up proper; a null world means the object's home world. Does nothing once set-up is done.
void SetUpObjectAnimation(vur::ziz::GameObject* object, vur::ziz::WorldContainer* world);
// Spawns the object's bone objects from its skeleton source's templates into the world (initialising
// templates the world does not hold yet when asked) and links their parents as the templates are linked.
// Nothing without the object, a source with a container, the world or the game resource loader.
void InstantiateSkeletonBones(vur::ziz::GameObject* object, vur::ziz::WorldContainer* world,
                              bool initialiseTemplates);
// What a spawned copy takes over of its template's set-up: a copy of a template that was set up is set
// up as well, sharing the template's skeleton source, part binding and single channel set (one more use
// of each) with bones and a single track state of its own; the copy of a template that was not set up
// is set up when it is initialised.
void CopyAnimationSetUp(vur::ziz::GameObject& copy, const vur::ziz::GameObject& templateObject,
                        vur::ziz::WorldContainer& world);
// Hands the stored per-bone visuals to the bones whose visual shows the same graphic data, releases the
// others, and works out the part-motion flag.
void AdoptPartVisuals(vur::ziz::GameObject* object);
// Frees the visual record held in the slot (its emitter set stopped and released) and empties the slot.
void ReleasePartVisual(Render::ObjectVisual*& slot);

} // namespace Engine::Animation
