// The draw deformation: a per-draw copy of the mesh positions with the chains' displacement added to the
// vertices they bind. The mesh itself is never changed. Mesh waves (kind 1) are not added here yet.
#include "resources/GraphicObjects.h"
#include "world/GameObject.h"
#include "world/components/Modifier.h"
#include "world/components/chaindeform/ChainDeformation.h"

#include <algorithm>

namespace Engine::World::ChainDeformation {

bool Deform(const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh, std::vector<float>& out,
            const FX::WaveDeformation::Snapshot*) {
    if (!FindActive(object) || mesh.vertexCount < 0)
        return false;
    const std::size_t vertices = static_cast<std::size_t>(mesh.vertexCount);
    if (mesh.positions.size() / 3 < vertices)
        return false;
    out.assign(mesh.positions.begin(), mesh.positions.begin() + static_cast<std::ptrdiff_t>(vertices * 3));
    for (const Components::Modifier* m : object->modifiers) {
        if (!m || m->kind != Kind || !m->payload ||
            (m->flags & (Components::ModifierStateGroup | Components::ModifierHeld)))
            continue;
        const Deformation& chain = *Components::PayloadAs<Deformation>(*m);
        const std::size_t points = chain.displacement.size();
        const std::size_t count = std::min(chain.meshBinding.size(), vertices);
        for (std::size_t j = 0; j < count; ++j) {
            const Binding& b = chain.meshBinding[j];
            if (static_cast<std::size_t>(b.point) + 1 >= points)
                continue;
            const Vec3& d0 = chain.displacement[b.point];
            const Vec3 d = d0 + (chain.displacement[b.point + 1] - d0) * b.fraction;
            out[3 * j] += d.x;
            out[3 * j + 1] += d.y;
            out[3 * j + 2] += d.z;
        }
    }
    return true;
}

} // namespace Engine::World::ChainDeformation
