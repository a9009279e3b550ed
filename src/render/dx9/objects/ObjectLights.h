// The lights one object draw is lit by: the front end's kept light selection of the object (the one the
// scene build lights it with), refreshed once per world frame, at most limit of its lights, then its
// fallback light while the selection is being refreshed, as the lit draw's light records.
#pragma once

#include "core/math/Vector.h"
#include "render/dx9/world/PlacedTransform.h"
#include "render/scene/LightsInterface.h"

#include <cstddef>

namespace vur::render {
struct PcRenderContext;
}

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Render {
struct LightBlock;
}

namespace Engine::Render::DX9 {

void SelectObjectLights(const vur::render::PcRenderContext& renderer, vur::ziz::GameObject& object,
                        const PlacedTransform& objectTransform, const Math::Vec3& eye, std::size_t limit,
                        LightSet& out);

// The lights a boned container captures for its children: its kept selection whether or not it has a
// visual that picks lights (groups its visual's low flag byte names left out), at most 4 lights, then
// the fallback light while the selection refreshes.
void SelectContainerLights(const vur::render::PcRenderContext& renderer, vur::ziz::GameObject& container,
                           const PlacedTransform& transform, const Math::Vec3& eye, LightSet& out);

// The light block's lights (at most limit) and, while it carries one and room is left, its fallback
// light, as light records; the set's other fields are left as they are.
void LightRecordsFromBlock(const LightBlock& block, std::size_t limit, LightSet& out);

} // namespace Engine::Render::DX9
