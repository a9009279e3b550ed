// Building the Vulkan scene frame from the current world, once per drawn frame, on the main thread: the
// camera and projection, the rift block, shadows and lights, the visible objects in list order through
// the object visual submission, particles, the node phases, the depth-sorted blended draws, trails and
// cloaked visuals, the ordered item list, water, post copies, screen-space nodes and the shadow parts.
#pragma once

#include "core/math/Matrix4.h"
#include "render/InterpolationHistory.h"
#include "render/SceneFrame.h"
#include "render/nodes/SpriteSheetQuads.h"
#include "render/scene/FrameScratch.h"
#include "render/scene/ModifierPayloads.h"
#include "render/scene/WorldLights.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/objects/TransformValue.h"
#include "world/view/ViewFrustum.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct RenderManagerNode;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Render {

// What one build hands every submission.
struct SubmissionContext {
    Math::Matrix4 view = Math::Matrix4::Identity();
    Math::Matrix4 viewProjection = Math::Matrix4::Identity();
    Math::Matrix4 screenView = Math::Matrix4::Identity();
    Math::Matrix4 screenViewProjection = Math::Matrix4::Identity();
    SceneFrame* frame = nullptr;
    Scene::FrameScratch* scratch = nullptr;
    vur::ziz::WorldContainer* world = nullptr;
    const GatheredLights* lights = nullptr;
    // Objects whose animated lighting was prepared this frame.
    std::unordered_set<const void*, PointerHash>* instanceSet = nullptr;
    World::ViewFrustum frustum;
    // The camera that places a node's object at a screen point: the frame's camera in the two node
    // phases, the world's own camera for the screen-space nodes.
    Math::Transform::Value nodeCamera = Math::Transform::Value::Identity();

    // The lists the modifier payloads drawn beside an object go to.
    PayloadDestinations Destinations() const {
        return {scratch ? &scratch->attachmentItems : nullptr, scratch ? &scratch->closingItems : nullptr};
    }
};

// The cloaked visuals of a frame: at most 32.
inline constexpr std::size_t MaxCloakedVisuals = 32;

void BuildSceneFrame(vur::ziz::WorldContainer* world, SceneFrame& frame);

// The per-visual entry: asChild for attached objects, an identity for a model instance, the screen
// flag for the screen camera. A null transform draws the object at its draw transform.
void SubmitVisual(const SubmissionContext& context, vur::ziz::GameObject* object, const World::TransformValue* transform,
                  bool asChild, const World::ModelInstances::Identity* identity, bool screen);

void CollectParticleDraws(const SubmissionContext& context, std::vector<DrawItem>& target);
// One recorded particle system: its template objects, or its sprite quads (one quad item per batch of the
// program-wide quad buffer) with its material.
void SubmitParticleDraw(const SubmissionContext& context, const SortEntry& entry, bool sorted);
// The quads of the particle system drawn last, kept for the whole program.
FX::ParticleQuadBuffer& SceneParticleQuads();
// Sorts the frame's sort entries (layer descending, depth key ascending, sequence descending; stable) and
// draws them; the entries are emptied and the sort-key count reset.
void SubmitSortedDraws(const SubmissionContext& context);
// The order of the sorted draws, for the sort alone.
void SortDrawEntries(std::vector<SortEntry>& entries);
// The node callback of the node phases and the screen-space nodes.
void SubmitNodeObject(const SubmissionContext& context, vur::ziz::RenderManagerNode& node);

} // namespace Engine::Render
