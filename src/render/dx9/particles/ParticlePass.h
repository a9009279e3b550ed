// The particle systems of the Direct3D 9 world frame. The main pass records each drawn particle-system
// object's transform in the effects module's emitter history; right after it, DrawParticleSystems takes
// the history, gathers the systems that still show particles (re-checking each against its object), puts
// the sorted ones into the sorted transparency list and draws the others at once. The system draw is
// shared with the sorted pass, which reaches it through the particle draw the pass installs.
#pragma once

#include "core/math/Transform.h"
#include "render/dx9/objects/ObjectDrawContext.h"

#include <cstdint>
#include <memory>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz
namespace vur::render {
struct PcRenderContext;
}
namespace Engine::FX::Particles {
struct EmitterHistoryEntry;
struct Runtime;
} // namespace Engine::FX::Particles

namespace Engine::Render::DX9 {

// The render flags of a particle entry: the visual's flag word without 0x80, in the first game also
// without 0x400.
std::uint32_t ParticleRenderFlags(std::uint32_t visualFlags, int game);

// A recorded emitter that is drawn this frame: its object (by token) still shows the recorded system, the
// system is alive with at least one live particle, the object has a visual record (0x4000), is live, not
// hidden, shows an enabled kind-11 graphic, and is forced or drawn (particle-draw byte) and not suspended.
// Null otherwise; the object when gathered.
vur::ziz::GameObject* GatherEmitter(const FX::Particles::EmitterHistoryEntry& record,
                                    std::shared_ptr<FX::Particles::Runtime>& runtime);

// The systems' draw of particles as instances of the template object goes through this per-object draw
// while the scope lives (the world frame's); without one they draw nothing.
class ParticleTemplateDrawScope {
public:
    explicit ParticleTemplateDrawScope(const ObjectDrawCallback* draw);
    ~ParticleTemplateDrawScope();
    ParticleTemplateDrawScope(const ParticleTemplateDrawScope&) = delete;
    ParticleTemplateDrawScope& operator=(const ParticleTemplateDrawScope&) = delete;

private:
    const ObjectDrawCallback* previous_;
};

// One system drawn at the transform with its entry's render flags: its particles as the template object
// (type flag bit 28), else its sprite quads (ParticleSprites.h). The renderer's per-object shadow-map byte
// is clear for the draw and put back, also when the draw fails.
void DrawParticleSystem(vur::render::PcRenderContext* context, vur::ziz::GameObject& object,
                        const std::shared_ptr<FX::Particles::Runtime>& runtime, const PlacedTransform& transform,
                        std::uint32_t renderFlags);

// The particle pass; camera is the frame's camera record (its row 1 the view direction for the depth).
void DrawParticleSystems(vur::render::PcRenderContext* context, vur::ziz::WorldContainer& world,
                         const Math::Transform::Value& camera);

} // namespace Engine::Render::DX9
