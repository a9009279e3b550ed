/*
 * Turns the modifiers attached to game objects into entries of the scene frame: halo quads, strand
 * and trail meshes, listed trails and callbacks for model instances. The pass functions walk an
 * object's modifier list, filter by flag bits, combine transforms and hand single modifiers to
 * DrawHalo, DrawModifierPayloads or ForEachModelInstance. The halo occlusion setting decides which
 * pass draws switched-on halos: SubmitObjectModifiers and DrawBoneObjectHalos while it is on,
 * DrawChildPayloads while it is off. Items refer to materials, vertices and indices by position in
 * the frame's vectors, so each position is read before the data is appended.
 */
#include "render/scene/ModifierPayloads.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/geometry/StrandSources.h"
#include "fx/screen/HeatShimmerPayload.h"
#include "render/BlendModeDecode.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneTrails.h"
#include "render/nodes/Flares.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/FrameGeometry.h"
#include "render/scene/InverseViewCache.h"
#include "render/scene/MaterialPasses.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace Engine::Render {

namespace {

namespace C = World::Components;
namespace Objects = World::Objects;
namespace MI = World::ModelInstances;

constexpr std::uint32_t HaloKind = 32;
constexpr std::uint32_t StrandKind = 23;
constexpr std::uint32_t PartTrailKind = 46;
constexpr std::uint32_t VisualHidden = 0x2000000;
constexpr std::uint32_t ObjectDrawsModifiers = 0x2000;
constexpr float DefaultHaloSize = 4.0f;
constexpr float DefaultOcclusionSize = 0.3f;

// The passes that walk a whole object ask this first. DrawBoneObjectHalos and DrawModifierPayloads
// do not ask it, so there the choice is left to the caller.
bool DrawsModifiers(const vur::ziz::GameObject& object) {
    return object.state.active && (object.flagWord & ObjectDrawsModifiers);
}

bool HaloOcclusionOn() {
    return Config::CurrentSettings().video.haloOcclusionEnabled;
}

// The payload keeps floats as raw bits. Zero, negative, infinite and NaN sizes all give the
// fallback: bits 0x40800000 yield 4.0, bits 0 yield the default.
float SizeOr(std::uint32_t bits, float fallback) {
    const float size = std::bit_cast<float>(bits);
    return std::isfinite(size) && size > 0.0f ? size : fallback;
}

// The zero case avoids a division by zero; a point that lies exactly on the eye is then simply not
// pulled.
Math::Vec3 NormalizedOrZero(const Math::Vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v * (1.0f / length) : Math::Vec3{};
}

// The result's flags come back through outFlags and must travel with the returned matrix, since
// they tell whether its fourth column holds scale factors.
Math::Transform::Value Combined(const Math::Transform::Value& a, const Math::Transform::Flags& aFlags,
                                const Math::Transform::Value& b, const Math::Transform::Flags& bFlags,
                                Math::Transform::Flags& outFlags) {
    Math::Transform::Value out;
    Math::Transform::MultiplyCopies(outFlags, out, a, aFlags, b, bFlags);
    return out;
}

// The halo's record: colour mode 3 in the flickering sprite colour, blended as the sprite's layer says.
void AppendHaloRecord(const FlareParameters& sprite, const BlendMode& blend, float flicker, bool occlusion,
                      SceneFrame& frame) {
    // The reference stays valid because nothing in this function appends another material after
    // it.
    MaterialRecord& r = frame.materials.emplace_back();
    r.colourMode = 3;
    r.constantColour = FlareColour(sprite, 1.0f, occlusion, flicker);
    r.depthWrite = 0;
    r.passClass = 0;
    r.litFlag = 0;
    r.blendIndex = blend.mode;
    r.alpha = sprite.alpha / 255.0f;
    r.alphaOverride = sprite.materialByte / 255.0f;
    r.renderSwitch1 = sprite.materialFlags & 0x1;
    r.renderSwitch2 = (sprite.materialFlags >> 1) & 0x1;
    // Bit 0x10 switches the alpha test on and bit 0x80 only picks its kind: 0x10 gives 1, 0x90
    // gives 2, and 0x80 alone gives 0.
    r.alphaTestKind = (sprite.materialFlags & 0x10) ? ((sprite.materialFlags & 0x80) ? 2 : 1) : 0;
    r.colourScale = 1.0f;
    // Without a texture, or with one that has no pixels, the record keeps its default binding and
    // the colour scale of 1.0 set above.
    if (sprite.texture && !sprite.texture->pixels.empty()) {
        BindTextureKey(r.texture, r.colourScale, sprite.texture->key);
    }
}

// Element index of a modifier's graphic: a material itself for index 0, or the element of a list; none for
// any other kind.
Material* ModifierMaterial(const Resource::GraphicObject* tree, std::size_t index) {
    if (tree && tree->type == Resource::GraphicList) {
        // An index past the end of the list gives no material; it is not clamped to the last
        // entry.
        const auto& children = static_cast<const Resource::ListNode*>(tree)->children;
        tree = index < children.size() ? children[index] : nullptr;
    } else if (index != 0) {
        tree = nullptr;
    }
    // The const is dropped because expanding a material into passes writes into its layers.
    return tree && tree->type == Resource::GraphicMaterial
               ? static_cast<Material*>(const_cast<Resource::GraphicObject*>(tree))
               : nullptr;
}

// A lone material counts as length 0, so a caller testing for two or more entries falls back to
// index 0, which ModifierMaterial accepts for it.
std::size_t ListLength(const Resource::GraphicObject* tree) {
    return tree && tree->type == Resource::GraphicList ? static_cast<const Resource::ListNode*>(tree)->children.size()
                                                       : 0;
}

// The fog of a strand or trail item: with the visual's fog bit and "fog_enabled", the record of the visual's
// fog object, else the current world's; zero when that record is off or fog does not apply.
FogRecord PayloadFog(const vur::ziz::GameObject& object) {
    FogRecord fog;
    const ObjectVisual* visual = object.visual;
    if (!visual || !(visual->visualFlags & 0x4000u) || !Config::CurrentSettings().video.fogEnabled)
        return fog;
    const FogRecord* source = FindFogRecord(visual->links.objects[1]);
    // The world's record is tried only when the visual's fog object has none. A record that is
    // found but switched off ends the search and leaves the item without fog.
    if (!source)
        source = FindFogRecord(nullptr);
    if (source && source->enabled)
        fog = *source;
    return fog;
}

// Moves the items from mark onwards to the end of target in their order. The target must be a
// different vector from frame.items; materials and indices stay where they are, so the positions
// stored in the items remain right.
void MoveItemsSince(SceneFrame& frame, std::size_t mark, std::vector<DrawItem>& target) {
    target.insert(target.end(), frame.items.begin() + static_cast<std::ptrdiff_t>(mark), frame.items.end());
    frame.items.resize(mark);
}

} // namespace

// Returned by reference, so all halos share and change one state that starts at zero.
std::uint32_t& HaloRandomState() {
    static std::uint32_t state = 0;
    return state;
}

// Without both matrices nothing is appended, and the caller gets NoScenePosition instead of an
// index.
std::uint32_t BuildHaloQuad(float size, const HaloQuadInput& input, SceneFrame& frame) {
    if (!input.view || !input.viewProjection)
        return NoScenePosition;
    FlareView view;
    std::memcpy(view.view, &input.view->m[0][0], sizeof view.view);
    view.position[0] = input.centre.x, view.position[1] = input.centre.y, view.position[2] = input.centre.z;
    const auto corners = BuildFacingQuad(view, size, static_cast<std::int32_t>(input.colour));

    const auto base = static_cast<std::uint32_t>(frame.vertices.size());
    for (const FlareVertex& corner : corners) {
        Math::Vec3 p{corner.position[0], corner.position[1], corner.position[2]};
        // The pull is a distance and not a fraction: 0.5 moves each corner half a unit along its
        // own line to the eye. The quad therefore also shrinks slightly as it comes nearer.
        if (input.pull != 0.0f)
            p = p + NormalizedOrZero(input.eye - p) * input.pull;
        SceneVertex& v = frame.vertices.emplace_back();
        v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
        v.uv[0] = corner.u, v.uv[1] = corner.v;
        v.colour = input.colour;
        v.secondColour = NeutralSceneColour;
        v.thirdColour = NeutralSceneColour;
    }
    DrawItem& item = frame.haloItems.emplace_back();
    // The corners are already placed in the space the view-projection expects, so no object matrix
    // is multiplied in.
    std::memcpy(item.objectToClip, &input.viewProjection->m[0][0], sizeof item.objectToClip);
    item.cullMode = 0;
    item.firstIndex = static_cast<std::uint32_t>(frame.indices.size());
    item.indexCount = 6;
    item.firstMaterial = input.firstMaterial;
    item.materialCount = 1;
    // Two triangles share the diagonal from corner 0 to corner 2. With base 8 the indices are 8,
    // 9, 10 and 8, 10, 11.
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        frame.indices.push_back(base + i);
    return static_cast<std::uint32_t>(frame.haloItems.size() - 1);
}

// All early returns come before the first append, so a halo that is not drawn leaves no stray
// material or quad in the frame.
void DrawHalo(vur::ziz::GameObject& owner, C::Modifier& modifier, const Math::Transform::Value& transform,
              const Math::Transform::Flags& flags, const Math::Matrix4& view, const Math::Matrix4& viewProjection,
              SceneFrame& frame) {
    const auto* halo = C::PayloadAs<C::HaloController>(modifier);
    if (modifier.kind != HaloKind || !halo)
        return;
    const bool occlusion = HaloOcclusionOn();
    // The payload's flag matters only in occlusion mode; with the setting off the halo is drawn
    // whatever the flag says.
    if (occlusion && !halo->flag)
        return;
    const FlareParameters sprite = ReadFlareParameters(&modifier);
    // The flicker is taken before the material test, so a halo without a material still takes its
    // turn on the shared state. Moving this below the test could change the flicker of the halos
    // that follow.
    const float flicker = NextFlareFlicker(HaloRandomState());
    if (!sprite.hasMaterial)
        return;
    const BlendMode blend = DecodeBlendMode(Core::CurrentGame(), sprite.materialFlags);
    if (!blend.valid)
        return;
    const InverseViewCache::Inverses* inverses = InverseViewCache::Get(view, viewProjection);
    if (!inverses)
        return;
    // The translation row of the inverse view matrix is the camera's position.
    const Math::Vec3 eye{inverses->inverseView.m[3][0], inverses->inverseView.m[3][1], inverses->inverseView.m[3][2]};

    const Math::Vec3 offset{std::bit_cast<float>(halo->field5), std::bit_cast<float>(halo->field6),
                            std::bit_cast<float>(halo->field7)};
    const float pull = std::bit_cast<float>(halo->field10);
    HaloQuadInput input;
    Math::Transform::TransformPoint(input.centre, transform, flags, offset);
    // Exactly one of two pulls applies. Without occlusion the centre moves once, along the line
    // from the transform's origin (not the offset centre) to the eye; with occlusion the centre
    // stays and BuildHaloQuad pulls the corners.
    if (!occlusion)
        input.centre = input.centre + NormalizedOrZero(eye - transform.Translation()) * pull;
    input.eye = eye;
    input.view = &view;
    input.viewProjection = &viewProjection;
    input.pull = occlusion ? pull : 0.0f;
    // Read before AppendHaloRecord adds the record, so it names that record; both quads use it.
    input.firstMaterial = static_cast<std::uint32_t>(frame.materials.size());
    AppendHaloRecord(sprite, blend, flicker, occlusion, frame);
    input.colour = frame.materials.back().constantColour;

    HaloRecord record;
    record.spriteItem = BuildHaloQuad(SizeOr(halo->field4, DefaultHaloSize), input, frame);
    // Without occlusion there is no second quad, and both fields of the record name the same item.
    record.occlusionItem =
        occlusion ? BuildHaloQuad(SizeOr(halo->field3, DefaultOcclusionSize), input, frame) : record.spriteItem;
    record.ownerToken = Objects::TokenOf(&owner);
    record.modifierIdentity = reinterpret_cast<std::uintptr_t>(&modifier);
    record.occlusionMode = occlusion ? 1 : 0;
    frame.halos.push_back(record);
}

void DrawBoneObjectHalos(vur::ziz::GameObject& bone, const VisualState::DrawCamera& camera,
                         const Math::Matrix4& view, const Math::Matrix4& viewProjection, SceneFrame& frame) {
    if (!HaloOcclusionOn())
        return;
    for (C::Modifier* m : bone.modifiers) {
        if (!m || (m->flags & C::ModifierSuspended) || !(m->flags & (C::ModifierActive | C::ModifierAlternatePass)))
            continue;
        if (m->kind != HaloKind || !m->payload || !m->owner)
            continue;
        const World::TransformValue ownerWorld = VisualState::WorldTransform(*m->owner, camera);
        // The owner's world transform is used alone here, whereas SubmitObjectModifiers first
        // combines it with the caller's.
        DrawHalo(*m->owner, *m, ownerWorld.matrix, ownerWorld.flags, view, viewProjection, frame);
    }
}

void SubmitObjectModifiers(vur::ziz::GameObject& object, bool alternate, const ModifierFrameArguments& arguments) {
    if (!DrawsModifiers(object) || !arguments.frame)
        return;
    const std::uint32_t wanted = alternate ? C::ModifierAlternatePass : C::ModifierActive;
    for (C::Modifier* m : object.modifiers) {
        if (!m || (m->flags & C::ModifierSuspended) || !(m->flags & wanted))
            continue;
        if (m->kind == C::TrailKind && m->payload) {
            PushSceneTrail(m->payload.get());
        } else if (m->kind == HaloKind && m->payload && m->owner && HaloOcclusionOn()) {
            const World::TransformValue ownerWorld = VisualState::WorldTransform(*m->owner, arguments.camera);
            Math::Transform::Flags flags;
            const Math::Transform::Value t =
                Combined(ownerWorld.matrix, ownerWorld.flags, arguments.transform, arguments.flags, flags);
            DrawHalo(*m->owner, *m, t, flags, arguments.view, arguments.viewProjection, *arguments.frame);
        } else {
            // Everything that is neither a trail nor a halo to draw lands here, including halos
            // while occlusion is off. ForEachModelInstance tests the kind itself and ignores the
            // rest.
            ForEachModelInstance(object, *m, arguments.instanceCallback);
        }
    }
}

void ForEachModelInstance(vur::ziz::GameObject& object, C::Modifier& modifier, const ModelInstanceCallback& callback) {
    if (Core::CurrentGame() != 0 || !DrawsModifiers(object) || modifier.kind != MI::Kind || !callback)
        return;
    // The active bit is required even in the alternate pass, where SubmitObjectModifiers has
    // tested only the alternate bit.
    if (!(modifier.flags & C::ModifierActive) || (modifier.flags & (C::ModifierSuspended | C::ModifierHeld)))
        return;
    // This copy of the shared pointer keeps the state alive while the callbacks run.
    const std::shared_ptr<MI::State> state = std::static_pointer_cast<MI::State>(modifier.payload);
    if (!state || state->instances.empty())
        return;
    // Walking the slots outside and the instances inside delivers the instances of one model
    // together: entries with slots 0, 1, 0 are called in the order 0, 2, 1.
    for (std::int32_t k = 0; k < MI::ModelSlotCount; ++k) {
        vur::ziz::GameObject* model = Objects::LivePointer(state->Model(k));
        if (!model || !(model->flagWord & 0x2) || !model->visual || !model->visual->graphicTree)
            continue;
        for (std::size_t j = 0; j < state->instances.size(); ++j) {
            MI::Entry& entry = state->instances[j];
            if (!entry.enabled || entry.modelSlot != k)
                continue;
            // This writes to the stored entry, not to a copy, so stale scale factors in the fourth
            // column stay cleared after the call.
            if (!entry.flags.hasScale)
                entry.transform[0][3] = entry.transform[1][3] = entry.transform[2][3] = 0.0f;
            const MI::Identity identity{state, j, k};
            callback(*model, entry.Transform(), entry.flags, identity);
        }
    }
}

void DrawModifierPayloads(vur::ziz::GameObject& object, C::Modifier& modifier, const Math::Transform::Value& transform,
                          const Math::Transform::Flags& flags, const Math::Matrix4& view,
                          const Math::Matrix4& viewProjection, SceneFrame& frame,
                          const PayloadDestinations& destinations) {
    // A heat-shimmer visual only queues its source, scaled by the object's world transform.
    const World::TransformValue& world = object.worldTransform;
    if (FX::ScreenEffects::QueueModifierHeatSource(modifier, world.matrix.Translation(), world.matrix,
                                                   world.flags))
        return;
    if (modifier.kind == HaloKind && modifier.payload) {
        DrawHalo(modifier.owner ? *modifier.owner : object, modifier, transform, flags, view, viewProjection, frame);
        return;
    }
    DrawPlacement placement;
    placement.transform = transform;
    placement.flags = flags;
    placement.viewProjection = viewProjection;
    // Taken before any append, so the fog and the move below touch only the items made by this
    // call.
    const std::size_t mark = frame.items.size();
    std::vector<DrawItem>* destination = nullptr;
    if (modifier.kind == StrandKind && modifier.payload) {
        if (!object.visual || (object.visual->visualFlags & VisualHidden))
            return;
        if (!FX::EffectGeometry::BuildModifierStrands(object, modifier, FX::EffectGeometry::CameraOfView(view)))
            return;
        // Read only after BuildModifierStrands has succeeded, since that call prepares the
        // strands.
        const auto& strands = C::PayloadAs<C::GeneratedSurfaceController>(modifier)->strands;
        const Resource::GraphicObject* tree = C::ModifierGraphicTree(modifier);
        AppendMaterialMesh(strands.strandQuads, ModifierMaterial(tree, 0), placement, frame, false, {});
        AppendMaterialMesh(strands.capQuads, ModifierMaterial(tree, ListLength(tree) >= 2 ? 1 : 0), placement,
                           frame, false, {});
        destination = destinations.attachmentItems;
    } else if (modifier.kind == PartTrailKind && modifier.payload) {
        Material* material = ModifierMaterial(C::ModifierGraphicTree(modifier), 0);
        if (!material)
            return;
        // One buffer serves all trails and is rebuilt on each call, so its contents must be
        // appended before the next trail is built.
        static NodeGeometry trail;
        vur::ziz::RenderManagerNode::BuildTrailGeometry(
            trail, C::PayloadAs<C::TrailRenderFx>(modifier)->trail, object.worldTransform.matrix,
            FX::EffectGeometry::CameraOfView(view).matrix);
        AppendMaterialMesh(trail, material, placement, frame, false, {});
        destination = destinations.closingItems;
    } else {
        return;
    }
    const FogRecord fog = PayloadFog(object);
    // The fog is set before the move, while the new items can still be found from mark. A null
    // destination leaves them in frame.items.
    for (std::size_t i = mark; i < frame.items.size(); ++i)
        frame.items[i].fog = fog;
    if (destination)
        MoveItemsSince(frame, mark, *destination);
}

void DrawObjectPayloads(vur::ziz::GameObject& object, const Math::Transform::Value& camera,
                        const Math::Transform::Flags& cameraFlags, const Math::Matrix4& view,
                        const Math::Matrix4& viewProjection, SceneFrame& frame,
                        const PayloadDestinations& destinations) {
    if (!DrawsModifiers(object))
        return;
    Math::Transform::Flags flags;
    // One transform, the object's own, serves all its modifiers here; DrawChildPayloads instead
    // computes one for each modifier from its owner.
    const Math::Transform::Value t =
        Combined(object.worldTransform.matrix, object.worldTransform.flags, camera, cameraFlags, flags);
    for (C::Modifier* m : object.modifiers)
        if (m && !(m->flags & C::ModifierStateGroup))
            DrawModifierPayloads(object, *m, t, flags, view, viewProjection, frame, destinations);
}

void DrawChildPayloads(vur::ziz::GameObject& object, const Math::Transform::Value& camera,
                       const Math::Transform::Flags& cameraFlags, const Math::Matrix4& view,
                       const Math::Matrix4& viewProjection, const VisualState::DrawCamera& drawCamera,
                       SceneFrame& frame, const PayloadDestinations& destinations, bool alternate) {
    if (!DrawsModifiers(object))
        return;
    const bool halos = !HaloOcclusionOn();
    for (C::Modifier* m : object.modifiers) {
        if (!m || !(m->flags & C::ModifierActive) || (m->flags & C::ModifierSuspended) || !m->payload)
            continue;
        // Halos are left out while occlusion is on because the other passes draw them then; taking
        // them here as well would draw them twice.
        const bool drawn = (m->kind == HaloKind && halos) || (m->kind == PartTrailKind && !alternate);
        if (!drawn)
            continue;
        const World::TransformValue world = VisualState::WorldTransform(m->owner ? *m->owner : object, drawCamera);
        Math::Transform::Flags flags;
        const Math::Transform::Value t = Combined(world.matrix, world.flags, camera, cameraFlags, flags);
        DrawModifierPayloads(object, *m, t, flags, view, viewProjection, frame, destinations);
    }
}

} // namespace Engine::Render
