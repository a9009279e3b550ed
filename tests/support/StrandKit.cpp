/*
 * Supplies a strand set, the shape it grows on and the modifier that carries it. A test shapes the
 * object's mesh with ShapeAsPrism, then hands the result of WanderingStrands to AttachStrands.
 */
#include "support/StrandKit.h"

#include "fx/geometry/Strands.h"
#include "support/ModifierRecords.h"

namespace Karnwick::Testing {

// Points 0 to 2 are the source triangle, 3 is the spare and 4 to 6 are the target. The list is
// built once, and the reference stays valid between calls.
const std::vector<float>& StrandPrism() {
    static const std::vector<float> prism = {0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 9, 0, 0, 1, 1, 0, 1, 0, 1, 1};
    return prism;
}

void ShapeAsPrism(Engine::Resource::MeshRecord& mesh) {
    mesh.positions = StrandPrism();
    // Must match the positions: 21 floats at three per point. The mesh's indices are left alone.
    mesh.vertexCount = 7;
}

std::shared_ptr<Engine::World::Components::GeneratedSurfaceController> WanderingStrands(std::uint32_t count,
                                                                                        bool caps) {
    auto strands = std::make_shared<Engine::World::Components::GeneratedSurfaceController>();
    strands->parameters[0] = Engine::FX::EffectGeometry::WanderingLayout;
    strands->parameters[3] = 5; // the wander clock
    strands->parameters[4] = count;
    strands->shape[0] = 2.0f;  // reach
    strands->shape[1] = 0.25f; // half width
    strands->baseAlpha = 1.0f;
    strands->colours[0] = strands->colours[1] = 0xFF80C0FFu;
    strands->colours[2] = 0xFFFFFFFFu;
    strands->optionFlags[Engine::FX::EffectGeometry::Caps] = caps ? 1 : 0;
    return strands;
}

Engine::World::Components::Modifier&
AttachStrands(vur::ziz::GameObject& object,
              std::shared_ptr<Engine::World::Components::GeneratedSurfaceController> strands,
              Engine::Resource::GraphicObject* graphic) {
    // The record takes over the caller's share of the strands, while the object and graphic are
    // linked by plain pointers.
    Engine::World::Components::Modifier& m = AttachRecord(object, 23, 0, std::move(strands));
    m.context = &object;
    m.graphicSlot = graphic;
    return m;
}

} // namespace Karnwick::Testing
