// Kind-23 strand sets for the renderers' tests: the wandering set of three strands the demo's strand object
// carries (reach 2, half width 0.25) over a prism shape (source triangle at z 0, target at z 1) that an
// object's visual mesh gives, and the modifier record that carries it (flag word 0, its object as context,
// a graphic as its material).
#pragma once

#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

// Seven points, three floats each: the source triangle at z = 0, a spare point, the target at z = 1.
const std::vector<float>& StrandPrism();
// Makes the mesh the prism (its positions and vertex count).
void ShapeAsPrism(Engine::Resource::MeshRecord& mesh);
// A wandering set of `count` strands; caps on each strand when caps is set.
std::shared_ptr<Engine::World::Components::GeneratedSurfaceController>
WanderingStrands(std::uint32_t count = 3, bool caps = false);
Engine::World::Components::Modifier&
AttachStrands(vur::ziz::GameObject& object,
              std::shared_ptr<Engine::World::Components::GeneratedSurfaceController> strands,
              Engine::Resource::GraphicObject* graphic);

} // namespace Karnwick::Testing
