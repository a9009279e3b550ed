/*
 * Adapts the scene build's submissions and vertex positions to plain function objects. The
 * submitters hold bare pointers to a context or request that they do not own, which must outlive
 * them; with a null pointer they do nothing. The position providers return references, falling
 * back to one shared empty list.
 */
#include "render/scene/SceneCallbacks.h"

#include "animation/objects/SkinnedGeometry.h"
#include "render/scene/ObjectSubmission.h"
#include "world/objects/GameObject.h"

namespace Engine::Render {

void SubmitAttachedObjectCallback::operator()(vur::ziz::GameObject& object) const {
    if (!context)
        return;
    SubmitVisual(*context, &object, &object.worldTransform, true, nullptr, screen != 0);
}

void SubmitModelInstanceCallback::operator()(vur::ziz::GameObject& model, const World::TransformValue& transform,
                                             const World::ModelInstances::Identity& identity) const {
    // The identity is checked against the model on each call, so an instance whose handle no
    // longer leads to this object is skipped.
    if (!context || !World::ModelInstances::ResolveInstanceHandle(identity, &model))
        return;
    SubmitVisual(*context, &model, &transform, false, &identity, false);
}

void SubmitModelInstanceCallback::operator()(vur::ziz::GameObject& model,
                                             const Math::Transform::Value& transform,
                                             const Math::Transform::Flags& flags,
                                             const World::ModelInstances::Identity& identity) const {
    World::TransformValue placed;
    placed.matrix = transform;
    placed.flags = flags;
    (*this)(model, placed, identity);
}

void SubmitChildVisualsCallback::operator()(vur::ziz::GameObject& object, const World::TransformValue& transform) const {
    if (!parent)
        return;
    SubmissionRequest request;
    request.object = &object;
    request.transform = transform;
    request.view = parent->view;
    request.viewProjection = parent->viewProjection;
    request.context = parent->context;
    // A model instance's bone objects draw as the instance: its owner, placement and identity.
    request.owner = parent->owner;
    request.instanceTransform = parent->instanceTransform;
    request.instanceRef = parent->instanceRef;
    SubmitObjectVisuals(request);
}

const PositionList& EmptyPositionProvider::operator()() const {
    static const PositionList empty;
    return empty;
}

const PositionList& OwningPositionProvider::operator()() const {
    // The provider made here is a temporary, but the list it returns is static, so the reference
    // stays valid.
    return positions ? *positions : EmptyPositionProvider{}();
}

const PositionList& BorrowingPositionProvider::operator()() const {
    return positions ? *positions : EmptyPositionProvider{}();
}

const PositionList& SkinningPositionProvider::operator()() const {
    if (!geometry)
        return EmptyPositionProvider{}();
    // Copies of this provider share the flag, so the first one asked skins for all of them.
    // Without a flag or a mesh the positions are returned as they stand.
    if (stale && *stale && mesh) {
        *stale = false;
        geometry->SkinVertices(*mesh, mesh->streams.positions.data(), false);
    }
    return geometry->positions;
}

} // namespace Engine::Render
