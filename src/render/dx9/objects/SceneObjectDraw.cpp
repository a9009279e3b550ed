/*
 * Draws one scene object, from the decision whether it appears at all to the choice between boned,
 * text, particle and mesh drawing. DrawSceneObject passes through a fixed series of steps, and
 * most of them can end the draw early. Cleanup therefore sits in guard objects, which do nothing
 * until armed and then undo the flags, pop the transform or queue late work on whatever path the
 * function leaves by. ObjectDrawFrame owns the state the draw refers to for one frame, and wraps
 * the draw in a callback that nested draws use to enter it again.
 */
#include "render/dx9/objects/SceneObjectDraw.h"

#include "collision/queries/OwnGeometry.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "fx/EmitterHistory.h"
#include "render/DrawTransforms.h"
#include "render/Interpolation.h"
#include "render/ObjectVisual.h"
#include "render/VisualState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/generated/WorldText.h"
#include "render/dx9/modifiers/ModifierLateWork.h"
#include "render/dx9/modifiers/ModifierPasses.h"
#include "render/dx9/objects/BonedObjectDraw.h"
#include "render/dx9/objects/DrawFlags.h"
#include "render/dx9/objects/MeshObjectDraw.h"
#include "render/scene/ShadowVolumes.h"
#include "render/scene/VisualGeometry.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"
#include "world/view/TextVisuals.h"

#include <exception>
#include <utility>

namespace Engine::Render::DX9 {

namespace {

using vur::render::JournalStep;
using vur::render::PcRenderContext;
using vur::ziz::GameObject;

constexpr std::uint32_t BonedContainerFlag = 0x2;
constexpr std::uint32_t VisualRecordFlag = 0x4000;
constexpr std::uint32_t SceneFlagLayered = 1u << 10;
constexpr std::uint32_t BillboardFlag = 1u << 30;

PlacedTransform PlacedOf(const World::TransformValue& value) {
    return {value.matrix, value.flags};
}

World::TransformValue ValueOf(const PlacedTransform& placed) {
    World::TransformValue value;
    value.matrix = placed.value;
    value.flags = placed.flags;
    return value;
}

VisualState::DrawCamera DrawCameraOf(const ObjectDrawContext& context) {
    VisualState::DrawCamera camera;
    // Without a camera record the transform keeps its default value and is still classified below.
    if (context.camera)
        camera.transform.matrix = *context.camera;
    // The camera record is a bare matrix, so its flags are worked out from the matrix instead of
    // being carried along with it.
    Math::Transform::Flags flags{1, 1, 0};
    Math::Transform::Classify(flags, camera.transform.matrix);
    camera.transform.flags = flags;
    return camera;
}

// Takes the pushed transform off the renderer's stack again.
class PushedTransformGuard {
public:
    explicit PushedTransformGuard(PcRenderContext* renderer) : renderer_(renderer) {}
    ~PushedTransformGuard() {
        // An unarmed guard pops nothing, which is what keeps a refused push from removing somebody
        // else's entry.
        if (!active_ || !renderer_)
            return;
        // The stack is not taken below its bottom entry, but the top is applied again in either
        // case so that the device follows the stack.
        if (renderer_->transformStack.top != 0)
            --renderer_->transformStack.top;
        PcRenderContext::ApplyTopTransform(renderer_);
    }
    PushedTransformGuard(const PushedTransformGuard&) = delete;
    PushedTransformGuard& operator=(const PushedTransformGuard&) = delete;
    void Arm() { active_ = true; }

private:
    PcRenderContext* renderer_;
    bool active_ = false;
};

// Scene-flag bit 10 cleared and the layer back to its default; the third game's render-flag word back.
class ObjectFlagGuard {
public:
    ObjectFlagGuard(PcRenderContext* renderer, FrameQueues* queues) : renderer_(renderer), queues_(queues) {}
    ~ObjectFlagGuard() {
        if (!active_)
            return;
        if (renderer_) {
            renderer_->flagWords.scene &= ~SceneFlagLayered;
            if (restoreRender_)
                renderer_->flagWords.render = savedRender_;
        }
        // The layer goes back to the default, not to the value it had before the object, so a
        // nested draw also leaves the default behind.
        if (queues_)
            queues_->sortedLayer = DefaultSortedLayer;
    }
    ObjectFlagGuard(const ObjectFlagGuard&) = delete;
    ObjectFlagGuard& operator=(const ObjectFlagGuard&) = delete;
    void Arm(bool thirdGame) {
        active_ = true;
        if (thirdGame && renderer_) {
            restoreRender_ = true;
            // The word is saved at arming time, so Arm must come before the object's own render
            // flags are written.
            savedRender_ = renderer_->flagWords.render;
        }
    }

private:
    PcRenderContext* renderer_;
    FrameQueues* queues_;
    bool active_ = false;
    bool restoreRender_ = false;
    std::uint32_t savedRender_ = 0;
};

// The object's late work after its mesh was drawn (or at once when its own geometry is not drawn), with
// the render parameters and kept positions the mesh draw filled.
class LateWorkGuard {
public:
    explicit LateWorkGuard(const ObjectDrawContext& context) : context_(context) {}
    ~LateWorkGuard() {
        // The object pointer doubles as the armed mark; a guard that was never given an object
        // queues nothing.
        if (!object_)
            return;
        JournalStep("object late work");
        if (!context_.modifierPass)
            return;
        // This runs in a destructor, where an escaping exception would end the program. A failure
        // is logged instead, and the remaining guards still run.
        try {
            QueueObjectLateWork(*context_.modifierPass, object_, parameters, drawTransform_, sources_,
                                hasObjectTransform_ ? &objectTransform_ : nullptr,
                                hasPose_ ? &pose_ : nullptr);
        } catch (const std::exception& e) {
            Log::ErrorFormatted("render: the late work of an object failed: %s", e.what());
        }
    }
    LateWorkGuard(const LateWorkGuard&) = delete;
    LateWorkGuard& operator=(const LateWorkGuard&) = delete;
    // Late work with the draw transform only.
    void Arm(GameObject* object, const PlacedTransform& drawTransform) {
        object_ = object;
        drawTransform_ = drawTransform;
    }
    // Late work after the mesh draw: its mesh and kept positions, the object transform and the owner.
    void ArmAfterMesh(GameObject* object, const PlacedTransform& drawTransform,
                      const Resource::MeshRecord* mesh, const PlacedTransform& objectTransform,
                      const OwnerDrawRecord* owner) {
        Arm(object, drawTransform);
        sources_.mesh = mesh;
        // The address of the guard's own vector is stored, which holds because the guard cannot be
        // copied or moved.
        sources_.positions = &keptPositions;
        objectTransform_ = objectTransform;
        hasObjectTransform_ = true;
        // The pose pairs the object's transform with its owner's and exists only for objects drawn
        // on behalf of a model instance; other draws pass null for it.
        if (owner) {
            pose_ = {object, objectTransform, owner->transform};
            hasPose_ = true;
        }
    }

    RenderParameterSet parameters;
    std::vector<float> keptPositions;

private:
    const ObjectDrawContext& context_;
    GameObject* object_ = nullptr;
    PlacedTransform drawTransform_;
    LateWorkSources sources_;
    PlacedTransform objectTransform_;
    bool hasObjectTransform_ = false;
    SortedPoseSource pose_;
    bool hasPose_ = false;
};

// The pre-pass's model-instance callback: the per-object draw of one instance (entry Instance) with the
// current instance's identity set for its duration.
ModelInstanceCallback InstanceDrawOf(const ObjectDrawContext& context) {
    // The context is captured by reference, so the callback may be used only while the context
    // exists. Here it is built for the pre-pass call.
    return [&context](GameObject& model, const Math::Transform::Value& transform,
                      const Math::Transform::Flags& flags, const World::ModelInstances::Identity& identity) {
        if (!context.modelInstanceDraw || !context.modelInstanceDraw->draw)
            return;
        DrawModelInstance(context.currentInstance, *context.modelInstanceDraw, &model, {transform, flags},
                          identity);
    };
}

// The object transform of a draw (the given one, or the object's own interpolated one, relative to an
// owner record in the slot, with the listed draw scale). Worked out only for objects that draw.
PlacedTransform ObjectTransformOf(const ObjectDrawContext& context, vur::ziz::GameObject& object,
                                  ObjectEntry entry, const PlacedTransform* transform, bool copy,
                                  bool animationChild, const OwnerDrawRecord* slotRecord) {
    // An animation child of a sorted entry is drawn where the entry was queued from.
    if (animationChild)
        return (*context.sortedEntry)->parentMatrix;
    // Copies and instances stay exactly where the caller put them, with no interpolation, owner or
    // display scale. Without a given transform they use the object's stored world transform.
    if (copy || entry == ObjectEntry::Instance)
        return transform ? *transform : PlacedOf(object.worldTransform);
    World::TransformValue start = transform ? ValueOf(*transform) : object.worldTransform;
    // Only a listed boned container without a visual record skips this block. With flag word 0x2
    // it keeps the starting transform, while 0x4002 is placed like any other object.
    if (entry != ObjectEntry::Listed || (object.flagWord & VisualRecordFlag) ||
        !(object.flagWord & BonedContainerFlag)) {
        const VisualState::DrawCamera camera = DrawCameraOf(context);
        // Children of an ordinary owner are placed relative to that owner's recorded transform.
        // Under a model-instance record neither branch applies, and the starting transform stands.
        if (slotRecord && !slotRecord->modelInstance) {
            const World::TransformValue ownerTransform = ValueOf(slotRecord->transform);
            start = VisualState::DrawTransform(object, camera, start, slotRecord->object, &ownerTransform);
        } else if (!slotRecord && !transform) {
            // The object's own interpolated transform is used only if the caller gave none; a
            // given transform is final when there is no owner record.
            start = VisualState::WorldTransform(object, camera);
        }
    }
    PlacedTransform out = PlacedOf(start);
    // The scale is set last, on the finished transform, so interpolation and owner placement work
    // on the unscaled one.
    if (entry == ObjectEntry::Listed && object.displayScaleSet)
        Math::Transform::SetScale(out.value, out.flags,
                                  {object.displayScale[0], object.displayScale[1], object.displayScale[2]});
    return out;
}

} // namespace

bool HasVisionEffect(const GameObject& object, int game) {
    // Game 0 has no such effect, so its modifiers are not even looked at. In the other games one
    // matching modifier is enough, and null entries are skipped.
    if (game == 0)
        return false;
    for (const World::Components::Modifier* modifier : object.modifiers)
        if (modifier && Shadows::SelectsCloak(*modifier))
            return true;
    return false;
}

void DrawParticleTemplateObject(const ObjectDrawCallback* callback, GameObject* object,
                                const FX::WaveDeformation::Snapshot* snapshot) {
    // Calling an empty std::function throws, so both the pointer and the function behind it are
    // tested.
    if (callback && *callback)
        (*callback)(object, ObjectEntry::Nested, nullptr, false, snapshot);
}

// Draws one object in the numbered steps below and may be entered again through context.self for
// nested draws. Listed entries come from the main pass and alone are subject to culling, modifier
// passes and the vision queue. The renderer may be null, in which case no mesh is drawn but a mesh
// object's late work is still queued.
void DrawSceneObject(const ObjectDrawContext& context, GameObject* object, ObjectEntry entry,
                     const PlacedTransform* transform, bool copy,
                     const FX::WaveDeformation::Snapshot* snapshot) {
    JournalStep("object draw");
    PcRenderContext* renderer = context.renderer ? *context.renderer : nullptr;
    FrameQueues* queues = context.queues;
    const int game = Core::CurrentGame();
    const OwnerDrawRecord* slotRecord = context.ownerRecord ? *context.ownerRecord : nullptr;
    const SortedDrawEntry* sorted = context.sortedEntry ? *context.sortedEntry : nullptr;
    const bool animationChild = object && sorted && sorted->object == object;

    // Exit steps, in reverse order of declaration: late work, pop, flags, modifier post pass.
    ModifierPostPass postPass(renderer, queues);
    // The order of these declarations matters: late work is destroyed first, while the object's
    // transform and flags are still in force, then the transform is popped, and then the flags are
    // restored.
    ObjectFlagGuard flagGuard(renderer, queues);
    PushedTransformGuard pushGuard(renderer);
    LateWorkGuard lateWork(context);

    // 1. Owner record: a model-instance record in the slot makes the object drawn on its behalf.
    OwnerDrawRecord owner;
    bool ownerPresent = false;
    // The record is copied, lights included, so the mesh draw and the late work refer to this
    // call's own copy and not to the shared slot. Records of ordinary owners are not copied; they
    // only affect the object's placement.
    if (object && slotRecord && slotRecord->modelInstance) {
        owner.object = slotRecord->object;
        owner.transform = slotRecord->transform;
        owner.modelInstance = 1;
        owner.lightsCaptured = slotRecord->lightsCaptured;
        owner.lights = slotRecord->lights;
        ownerPresent = true;
    }

    if (!object)
        return;

    // 3. Culled objects of the main pass.
    if (entry == ObjectEntry::Listed && object->bytes.culled)
        return;

    // 4. The modifier pre-pass (its post pass runs at the exit).
    if (entry == ObjectEntry::Listed && HasModifiersToDraw(*object)) {
        // This runs before the visual is examined, so the modifiers of an object with nothing of
        // its own to draw still get their passes. The post pass is armed here and follows on every
        // later return.
        ModifierPrePass(renderer, *object, InstanceDrawOf(context));
        postPass.Arm(object);
    }

    ObjectVisual* visual = object->visual;
    // The pointer alone is not enough: the object's flag word must also say that it carries a
    // visual record.
    const bool hasVisual = (object->flagWord & VisualRecordFlag) && visual;

    // 5. Vision-effect objects are drawn only by the replay of their queue.
    if (entry == ObjectEntry::Listed && hasVisual && visual->enabled && visual->graphicTree &&
        HasVisionEffect(*object, game) && !animationChild &&
        !(context.visionReplay && *context.visionReplay)) {
        // Outside the replay the object is at most remembered, not drawn. With the setting off, or
        // the queue full, it is missing from this frame.
        if (Config::CurrentSettings().video.predatorEnabled && queues &&
            queues->visionObjects.size() < VisionObjectLimit)
            queues->visionObjects.push_back(object);
        return;
    }

    // 6. Boned containers and model instances.
    if (entry == ObjectEntry::Instance ||
        (entry == ObjectEntry::Listed && (object->flagWord & BonedContainerFlag) &&
         !(object->flagWord & VisualRecordFlag))) {
        // A container without any visual still draws; only a visual that is present and disabled
        // stops it.
        if (!visual || visual->enabled)
            DrawBonedObject(
                context, *object, entry,
                ObjectTransformOf(context, *object, entry, transform, copy, animationChild, slotRecord));
        return;
    }

    // 7.
    if (!hasVisual || !visual->enabled || !visual->graphicTree)
        return;

    // 2. The draw transform (nothing above needs it).
    const PlacedTransform objectTransform =
        ObjectTransformOf(context, *object, entry, transform, copy, animationChild, slotRecord);
    // The post pass runs at the exit, when this local is gone, so it is given the transform now.
    // Returns above this line leave it without one.
    postPass.SetDrawTransform(objectTransform);

    // 8. Element copies (a copy draws none of its own).
    if (!copy && !animationChild)
        DrawElementCopies(*object, objectTransform, Interpolation::ObjectAlpha(*object),
                          slotRecord != nullptr, {context.self, object, snapshot});

    // 9. Base flags.
    const bool ownGeometry = Collision::DrawsOwnGeometry(object, copy, ownerPresent) != 0;
    // Whether the object draws its own geometry goes into the base flags and is read back below as
    // OwnGeometryFlag, after the renderer's mask has had its say.
    const std::uint32_t base = BaseDrawFlags(visual->visualFlags, ownGeometry);

    // 10. World texts draw in screen space; other kinds without geometry draw nothing.
    const std::uint32_t type = visual->graphicTree->type;
    if (type == Resource::GraphicTextVisual) {
        if (auto* text = dynamic_cast<World::TextVisual*>(visual->graphicTree))
            DrawTextVisual(renderer, *object, *visual, *text);
        return;
    }
    if (!IsGeometryVisualType(type))
        return;

    // 11. Effective draw flags.
    std::uint32_t flags = base;
    if (renderer) {
        // The layer is set for the span of this object, so sorted work queued while it is drawn
        // can read it from the queues.
        if (queues)
            queues->sortedLayer = SortedLayerOf(visual->sortByte);
        // Armed before the render flags are written, because in the third game the guard saves the
        // word as it stands now. Arming later would save this object's flags and bring those back.
        flagGuard.Arm(game == 2);
        renderer->flagWords.scene &= KeptSceneFlags;
        renderer->flagWords.render = EffectiveDrawFlags(base, renderer->flagWords.mask);
        // Level geometry takes the plain intersection of mask and base flags in place of the
        // computed word: mask 0x60 with base 0x40 gives 0x40.
        if (type == Resource::GraphicLevels)
            renderer->flagWords.render = renderer->flagWords.mask & base;
        renderer->worldFrame.currentObject = object;
        // Read back from the renderer so that the geometry choice and the tests below use the
        // masked flags; without a renderer they use the base flags.
        flags = renderer->flagWords.render;
    }

    // 12. Geometry.
    const VisualGeometryChoice geometry =
        SelectVisualGeometry(*visual, object->bytes.projectedSize, (flags & OwnGeometryFlag) != 0);

    // 13. Billboard.
    PlacedTransform drawTransform = objectTransform;
    // Only the draw transform is turned to the camera. The object transform stays as it was,
    // because the mesh draw, the particles and the owner pose need the object's real placement.
    if (geometry.draw && (flags & BillboardFlag) && !animationChild) {
        const VisualState::DrawCamera camera = DrawCameraOf(context);
        drawTransform = PlacedOf(VisualState::AttachToCamera(camera, ValueOf(objectTransform)));
    }

    // 14. Transform stack.
    if (renderer) {
        // A push that returns zero added no entry, so the guard stays unarmed and the transforms
        // are left alone.
        if (PcRenderContext::PushTransform(renderer, drawTransform.value, drawTransform.flags) != 0) {
            pushGuard.Arm();
            PcRenderContext::ApplyTopTransform(renderer);
            const auto& stack = renderer->transformStack;
            Math::Matrix4 modelView;
            // The shader matrix is taken from the top of the stack, not from drawTransform, so
            // that shaders and the fixed transforms start from the same entry.
            Math::Transform::ToScaledMatrix4(modelView, stack.values[stack.top], stack.flags[stack.top]);
            ShaderTransforms::SetModelView(renderer->shaderTransforms, renderer->vertexShaders, modelView);
        }
    }

    // 15-16. Dispatch.
    if (!geometry.draw)
        return;
    // Particles are recorded at the object transform, so the camera-facing one is not used for
    // them. The last argument is true for nested, instance and other draws that did not come from
    // the main list.
    if (type == Resource::GraphicParticles) {
        // The particle pass draws the system after the main pass, at the transform recorded here.
        FX::Particles::RecordEmitterTransform(object, ValueOf(objectTransform), entry != ObjectEntry::Listed);
        return;
    }
    if (type == Resource::GraphicMesh || type == Resource::GraphicLevels || type == Resource::GraphicItems) {
        // The chosen geometry can be of another class than the type tag suggests; the cast then
        // gives null and the object leaves without late work.
        const auto* mesh = dynamic_cast<const Resource::MeshRecord*>(geometry.geometry);
        if (!mesh)
            return;
        if (!(flags & OwnGeometryFlag) || !renderer) {
            // 16. The render modifiers gathered and the late work at once, with the draw transform only.
            RenderParameterSet gathered;
            if (context.modifierPass)
                NoteModifierObject(*context.modifierPass, object, gathered);
            // The gathered parameters are copied into the guard, since the local set is gone by
            // the time the guard runs.
            lateWork.parameters = gathered;
            lateWork.Arm(object, drawTransform);
            return;
        }
        // The request mostly holds pointers to locals of this function and is good only for the
        // call below. The parameters and kept positions point into the late-work guard, so what
        // the mesh draw writes there is still available at the exit.
        MeshObjectDraw draw;
        draw.context = &context;
        draw.object = object;
        draw.mesh = mesh;
        draw.objectTransform = objectTransform;
        draw.drawTransform = drawTransform;
        draw.owner = ownerPresent ? &owner : nullptr;
        draw.snapshot = snapshot;
        draw.animationChild = animationChild;
        draw.parameters = &lateWork.parameters;
        draw.keptPositions = &lateWork.keptPositions;
        // Late work follows only if the mesh draw reports success; otherwise the guard stays
        // unarmed and the filled parameters are dropped.
        if (DrawObjectMesh(draw))
            lateWork.ArmAfterMesh(object, drawTransform, mesh, objectTransform,
                                  ownerPresent ? &owner : nullptr);
    }
}

// Ties the frame's state together by address: the context points at this object's members, and
// both callbacks hold this. The object must therefore stay where it was built for as long as
// anything draws through it, which is why copying is deleted. The sorted entry and owner slots
// start out null, so the first draws see neither.
ObjectDrawFrame::ObjectDrawFrame(PcRenderContext* renderer, const Math::Transform::Value& camera, float fov)
    : renderer_(renderer), camera_(camera), fov_(fov) {
    view_.value = camera;
    Math::Transform::Flags flags{1, 1, 0};
    Math::Transform::Classify(flags, view_.value);
    view_.flags = flags;
    // The full callback passes all arguments through, including the copy mark and the wave
    // snapshot.
    callback_ = [this](GameObject* object, ObjectEntry entry, const PlacedTransform* transform, bool copy,
                       const FX::WaveDeformation::Snapshot* snapshot) {
        DrawSceneObject(context_, object, entry, transform, copy, snapshot);
    };
    // The forwarder is a plain function pointer with a user pointer, so it cannot carry a copy
    // mark or a snapshot; Draw fills in false and null for them.
    forwarder_.user = this;
    forwarder_.draw = [](void* user, GameObject* object, ObjectEntry entry,
                         const PlacedTransform* transform) {
        static_cast<ObjectDrawFrame*>(user)->Draw(object, entry, transform);
    };
    // Addresses of the slots are stored, not their present values, so a change made to a slot
    // during the frame is seen by the next draw without rebuilding the context.
    context_.renderer = &renderer_;
    context_.sortedEntry = &sortedEntry_;
    context_.ownerRecord = &ownerRecord_;
    context_.view = &view_;
    // The queues come from WorldFrameQueues and are not members, so this object only refers to
    // them; sortedList below is the sorted list of those same queues.
    context_.queues = &WorldFrameQueues();
    context_.modelInstanceDraw = &forwarder_;
    context_.visionReplay = &state_.visionReplay;
    context_.bonedOneShot = &bonedOneShot_;
    context_.currentInstance = &state_.currentInstance;
    context_.camera = &camera_;
    context_.self = &callback_;
    // The two contexts point at each other: modifier passes reach the object draw through objects,
    // and the object draw reaches the modifier passes through modifierPass.
    modifierCapture_.objects = &context_;
    context_.modifierPass = &modifierCapture_;
    context_.sortedList = &WorldFrameQueues().sorted;
    context_.nodePhase = &state_.nodePhase;
    context_.visionEffect = &visionEffect_;
    context_.lightingAllowed = &state_.lightingAllowed;
    context_.fov = &fov_;
    // The mark starts at 1 only when a renderer is present and its world frame belongs to the
    // third game; a null renderer gives 0.
    bonedOneShot_ = renderer && renderer->worldFrame.thirdGame ? 1 : 0;
}

} // namespace Engine::Render::DX9
