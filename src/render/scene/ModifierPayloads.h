// Object modifiers that carry drawables of their own, for the Vulkan frame: halos (kind 32) with their
// occlusion records, heat-shimmer visuals (kind 28) queued as heat sources, the strands and caps of effect
// controllers (kind 23) and the ribbons of part trails (kind 46) moved to the scene build's lists, bone
// trails (kind 9) listed for the trail pass, and the first game's model instances (kind 31) handed to the
// scene build's callback.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "render/DrawTransforms.h"
#include "render/SceneFrame.h"
#include "world/components/modelinstances/ModelInstances.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::Render {

// Called with a model object, the transform of one of its instances and the identity that finds the
// instance again.
using ModelInstanceCallback = std::function<void(vur::ziz::GameObject& model, const Math::Transform::Value& transform,
                                                 const Math::Transform::Flags& flags,
                                                 const World::ModelInstances::Identity& identity)>;

// What the per-object passes draw with: the caller's transform (combined after the owners' world
// transforms), the frame's camera, view and view-projection, and the model-instance callback.
struct ModifierFrameArguments {
    Math::Transform::Value transform = Math::Transform::Value::Identity();
    Math::Transform::Flags flags;
    VisualState::DrawCamera camera;
    Math::Matrix4 view = Math::Matrix4::Identity();
    Math::Matrix4 viewProjection = Math::Matrix4::Identity();
    SceneFrame* frame = nullptr;
    ModelInstanceCallback instanceCallback;
};

// The lists the scene build moves modifier draws to (effect shapes to the first, part trails to the
// second).
struct PayloadDestinations {
    std::vector<DrawItem>* attachmentItems = nullptr;
    std::vector<DrawItem>* closingItems = nullptr;
};

// The per-object modifier pass: for an active object with flag 0x2000, every modifier that is switched on
// (for the alternate pass: marked for it) and not suspended lists its trail, draws its halo (with halo
// occlusion on) or hands its model instances to the callback.
void SubmitObjectModifiers(vur::ziz::GameObject& object, bool alternate, const ModifierFrameArguments& arguments);

// First game: each enabled instance of a switched-on kind-31 modifier whose slot's model is live, has flag
// 0x2 and a geometry; an instance without the scale flag has its scale factors cleared first.
void ForEachModelInstance(vur::ziz::GameObject& object, World::Components::Modifier& modifier,
                          const ModelInstanceCallback& callback);

// One modifier's own drawable: a halo; a heat-shimmer visual (kind 28) queues its heat source instead; an
// effect controller whose object shows a visual (not hidden) draws its strands, seen from the view's camera, with
// the modifier's first material and its caps with the second element of a list of two or more (else the
// first), into attachmentItems; a part trail with a material its ribbon, into closingItems. Those items
// take the fog of the visual's fog object (else the world's) while the visual has fog and "fog_enabled" is
// on, else none.
void DrawModifierPayloads(vur::ziz::GameObject& object, World::Components::Modifier& modifier,
                          const Math::Transform::Value& transform, const Math::Transform::Flags& flags,
                          const Math::Matrix4& view, const Math::Matrix4& viewProjection, SceneFrame& frame,
                          const PayloadDestinations& destinations);
// The modifiers of an active object with flag 0x2000 that are in no pass group, drawn with the object's
// transform combined with the camera transform.
void DrawObjectPayloads(vur::ziz::GameObject& object, const Math::Transform::Value& camera,
                        const Math::Transform::Flags& cameraFlags, const Math::Matrix4& view,
                        const Math::Matrix4& viewProjection, SceneFrame& frame,
                        const PayloadDestinations& destinations);
// The switched-on, not suspended halo modifiers (while halo occlusion is off) and part trails (outside the
// alternate pass) of an active object with flag 0x2000, drawn with their owner's world transform combined
// with the camera transform.
void DrawChildPayloads(vur::ziz::GameObject& object, const Math::Transform::Value& camera,
                       const Math::Transform::Flags& cameraFlags, const Math::Matrix4& view,
                       const Math::Matrix4& viewProjection, const VisualState::DrawCamera& drawCamera,
                       SceneFrame& frame, const PayloadDestinations& destinations, bool alternate);

// While halo occlusion is on, the halos of a bone object's enabled (0x1000000 or 0x8000000), not hidden
// (0x2000000) kind-32 modifiers that have an owner, each at its owner's world transform.
void DrawBoneObjectHalos(vur::ziz::GameObject& bone, const VisualState::DrawCamera& camera,
                         const Math::Matrix4& view, const Math::Matrix4& viewProjection, SceneFrame& frame);

// The halo of a kind-32 modifier of the owner, placed by the transform: one material record, its sprite
// quad and, with halo occlusion on, a smaller occlusion quad in haloItems, and its record in halos.
void DrawHalo(vur::ziz::GameObject& owner, World::Components::Modifier& modifier,
              const Math::Transform::Value& transform, const Math::Transform::Flags& flags,
              const Math::Matrix4& view, const Math::Matrix4& viewProjection, SceneFrame& frame);

// What a halo quad is built from: its centre, the eye, the view, the colour of its corners (the frame's
// order), the pull towards the eye (0: none) and its world transform.
struct HaloQuadInput {
    Math::Vec3 centre;
    Math::Vec3 eye;
    const Math::Matrix4* view = nullptr;
    const Math::Matrix4* viewProjection = nullptr;
    std::uint32_t colour = 0xFFFFFFFFu;
    float pull = 0.0f;
    std::uint32_t firstMaterial = 0;
};
// A camera-facing square of side size in haloItems over the one material record; its position there
// (none without the view and the view-projection).
std::uint32_t BuildHaloQuad(float size, const HaloQuadInput& input, SceneFrame& frame);

// The process-wide flicker state of the halos.
std::uint32_t& HaloRandomState();

} // namespace Engine::Render
