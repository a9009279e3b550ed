// The object visual submission: one game object's visual into the scene frame (draw items with their
// material records, cached or converted geometry, light sets, skin rows, per-pixel data, water surfaces,
// shadow casters) or, for a depth-sorted blended object, a sort entry drawn later in sorted order. Every
// world visual, swing-set element, particle object, child object and node object passes through it.
#pragma once

#include "render/InterpolationHistory.h"
#include "render/SceneBuild.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Render {

struct SubmissionRequest {
    vur::ziz::GameObject* object = nullptr;
    World::TransformValue transform;
    const Math::Matrix4* view = nullptr;
    const Math::Matrix4* viewProjection = nullptr;
    const SubmissionContext* context = nullptr;
    // The captured palette of a deferred instance.
    const std::vector<Interpolation::PaletteEntry>* bonePalette = nullptr;
    bool asChild = false;
    void* extra = nullptr;
    vur::ziz::GameObject* owner = nullptr;
    bool givenTransform = false;
    const World::TransformValue* instanceTransform = nullptr;
    const World::ModelInstances::Identity* instanceRef = nullptr;
    // 0 normal, 1 the object of a sorted particle system, 2 a deferred instance drawn from its sort entry.
    std::int32_t mode = 0;
    const SortEntry* sortEntry = nullptr;
};

void SubmitObjectVisuals(const SubmissionRequest& request);

namespace Scene::MeshScratch {

// A depth-sorted object drawn as a model instance: what its deferred draw needs.
struct Instance {
    std::shared_ptr<vur::ziz::GameObject> owner;
    World::TransformValue instanceTransform;
    World::TransformValue givenTransform;
    World::ModelInstances::Identity instanceRef;
    std::uint8_t hasPalette = 0;
    std::vector<Interpolation::PaletteEntry> palette;

    // Appends an object-instance sort entry; the instance is made only when owner, instance transform and
    // instance reference are all given.
    static void Capture(vur::ziz::GameObject* object, const World::TransformValue& drawTransform,
                        std::uint32_t visualFlags, const CurrentSortKey& key, FrameScratch& scratch,
                        const std::vector<Interpolation::PaletteEntry>* bonePalette, vur::ziz::GameObject* owner,
                        const World::TransformValue* instanceTransform,
                        const World::ModelInstances::Identity* instanceRef);
};

} // namespace Scene::MeshScratch

// The per-particle callback: the template object placed on one particle (context: the particle draw).
void SubmitParticleObject(void* context, vur::ziz::GameObject* templateObject, const void* records);

} // namespace Engine::Render
