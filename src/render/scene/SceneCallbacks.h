// The function objects the scene build hands to other code: object submissions for objects that node,
// model-instance and attachment walks find, and vertex-position providers that produce an object's
// positions (3 floats a vertex) only when a consumer asks for them.
#pragma once

#include "render/SceneBuild.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz::GaoMesh {
struct OptimizedGeometry;
}

namespace Engine::Animation::Skinning {
struct Geometry;
}

namespace Engine::Render {

struct SubmissionRequest;

// An attached object at its own world transform, as a child, with the captured screen flag.
struct SubmitAttachedObjectCallback {
    const SubmissionContext* context = nullptr;
    std::uint8_t screen = 0;
    void operator()(vur::ziz::GameObject& object) const;
};

// A model instance's object at the instance transform, while its identity still resolves.
struct SubmitModelInstanceCallback {
    const SubmissionContext* context = nullptr;
    void operator()(vur::ziz::GameObject& model, const World::TransformValue& transform,
                    const World::ModelInstances::Identity& identity) const;
    // The form the modifier pass hands its instances in.
    void operator()(vur::ziz::GameObject& model, const Math::Transform::Value& transform,
                    const Math::Transform::Flags& flags,
                    const World::ModelInstances::Identity& identity) const;
};

// A bone object through the object visual submission with the enclosing submission's cameras and, for a
// model instance, its owner, instance transform and identity.
struct SubmitChildVisualsCallback {
    const SubmissionRequest* parent = nullptr;
    void operator()(vur::ziz::GameObject& object, const World::TransformValue& transform) const;
};

using PositionList = std::vector<float>;

// One empty list for the whole run.
struct EmptyPositionProvider {
    const PositionList& operator()() const;
};

struct OwningPositionProvider {
    std::shared_ptr<const PositionList> positions;
    const PositionList& operator()() const;
};

// Shares the owner of a list it points into.
struct BorrowingPositionProvider {
    std::shared_ptr<const void> owner;
    const PositionList* positions = nullptr;
    const PositionList& operator()() const;
};

// Skins the mesh's positions into the geometry when the geometry is marked stale (clearing the mark), so
// consumers that ask in turn skin it once.
struct SkinningPositionProvider {
    std::shared_ptr<Animation::Skinning::Geometry> geometry;
    std::shared_ptr<const vur::ziz::GaoMesh::OptimizedGeometry> mesh;
    std::shared_ptr<bool> stale;
    const PositionList& operator()() const;
};

} // namespace Engine::Render
