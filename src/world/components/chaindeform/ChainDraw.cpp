// The draw deformation: a per-draw copy of the mesh positions with the chains' displacement added to the
// vertices they bind and the mesh waves (kind 1) added over their vertex ranges, in modifier order. The
// mesh itself is never changed.
#include "resources/GraphicObjects.h"
#include "world/components/chaindeform/ChainDeformation.h"
#include "world/components/framework/Modifier.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::World::ChainDeformation {

namespace {

void AddDisplacement(const Deformation& chain, std::size_t vertices, std::vector<float>& out) {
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

} // namespace

bool Deform(const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh, std::vector<float>& out,
            const FX::WaveDeformation::Snapshot* waves) {
    if (!FindActive(object) || mesh.vertexCount < 0)
        return false;
    const std::size_t vertices = static_cast<std::size_t>(mesh.vertexCount);
    if (mesh.positions.size() / 3 < vertices)
        return false;
    out.assign(mesh.positions.begin(), mesh.positions.begin() + static_cast<std::ptrdiff_t>(vertices * 3));
    // The waves work on out in place, which is filled already. A mesh record carries no vertex range
    // tables, so every wave covers the whole mesh.
    FX::WaveDeformation::ApplyContext wave{&mesh, out.data(), static_cast<std::uint32_t>(vertices),
                                           {},    out.data(), true};
    std::size_t waveIndex = 0;
    for (const Components::Modifier* m : object->modifiers) {
        if (!m || !m->payload)
            continue;
        if (m->kind == Kind && !(m->flags & (Components::ModifierStateGroup | Components::ModifierHeld))) {
            AddDisplacement(*Components::PayloadAs<Deformation>(*m), vertices, out);
        } else if (m->kind == FX::WaveDeformation::Kind && !(m->flags & Components::ModifierStateGroup)) {
            const FX::WaveDeformation::Deformer* deformer =
                Components::PayloadAs<FX::WaveDeformation::Deformer>(*m);
            if (waves && waveIndex < waves->deformers.size())
                deformer = &waves->deformers[waveIndex];
            ++waveIndex;
            FX::WaveDeformation::ApplyToBoneRange(wave, *deformer);
        }
    }
    return true;
}

} // namespace Engine::World::ChainDeformation
