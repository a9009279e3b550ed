// The world view as game code drives it: only view index 0 exists; the field of view with the player's
// setting applied, the per-object view state (in view, projected size) and the binding of the view
// world's texture set.
#pragma once

#include "world/objects/GameObject.h"
#include "world/view/ViewBytes.h"
#include "world/view/ViewFrustum.h"

#include <cstdint>
#include <string>

namespace Engine::World {

// Returns for index 0; any other index throws std::out_of_range "<label>: world view index <index> is
// unsupported; only index 0 exists".
void CheckWorldViewIndex(std::uint32_t index, const char* label);

// Which transform the view state of one object is computed from.
enum class ViewTransformMode { Interpolated, Current };

// The view decision for one object: reads and returns its bytes (the object is not written).
ObjectViewBytes UpdateObjectViewState(const vur::ziz::GameObject& object, ViewTransformMode mode,
                                      std::int32_t threshold, const ViewFrustum& frustum,
                                      ObjectViewBytes bytes);

// The binding of the view world's textures: the world and name bound last, the switch that forces the
// next binding and the switch that turns world textures on.
struct WorldTextureBinding {
    const vur::ziz::WorldContainer* boundWorld = nullptr;
    std::string boundName;
    bool forceRebind = false;
    bool enabled = true;
};
WorldTextureBinding& TextureBinding();

// Binds the session's view world's texture set; nothing without a view world or when it is bound
// already. Throws std::logic_error "World texture binding requires the resource loader" when textures
// are to be resolved without a game resource loader.
void BindWorldTextures();

} // namespace Engine::World
