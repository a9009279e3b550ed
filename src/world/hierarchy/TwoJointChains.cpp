// Two-joint chains: a root joint, a middle joint and an end, three attached objects linked through their
// first parents, posed so that the segment lengths stay and the end keeps its world placement; and
// transforms expressed relative to an object.
#include "world/objects/GameObject.h"

namespace vur::ziz {
namespace {

using Engine::World::Compose;
using Engine::World::Inverse;
using Engine::World::TransformValue;

bool AttachedWithParent(const GameObject* object) {
    return object && (object->flagWord & ObjectFlags::Attached) && object->attachParent;
}

// The length of the object's offset from its first parent: its initial transform's translation when it
// keeps one, else its world transform's.
float SegmentLength(const GameObject& object) {
    const TransformValue& source =
        (object.flagWord & ObjectFlags::InitialTransform) ? object.initialTransform : object.worldTransform;
    return Engine::Math::Length3(source.matrix.Translation());
}

TransformValue Orthonormalized(TransformValue value) {
    Engine::Math::Transform::Orthonormalize(value.matrix);
    return value;
}

} // namespace

bool GameObject::SolveTwoJointChain() {
    GameObject* middle = parent;
    GameObject* root = middle ? middle->parent : nullptr;
    if (!AttachedWithParent(this) || !AttachedWithParent(middle) || !root)
        return false;
    TransformValue rootFrame = root->GlobalMatrix();
    TransformValue middleFrame = middle->GlobalMatrix();
    const TransformValue endFrame = GlobalMatrix();
    const float a = SegmentLength(*middle);
    const float b = SegmentLength(*this);
    Engine::Math::Transform::PlaceMiddleJoint(rootFrame.matrix, endFrame.matrix, a, b, middleFrame.matrix);
    // Both frames were turned: their rows must be read as a rotation from now on.
    rootFrame.flags.hasRotation = 1;
    middleFrame.flags.hasRotation = 1;
    if (AttachedWithParent(root)) {
        const TransformValue local =
            Orthonormalized(Compose(rootFrame, Inverse(root->attachParent->GlobalMatrix())));
        Engine::World::SetMatrixAndFlags(root->localTransform, local);
    }
    Engine::World::SetMatrixAndFlags(middle->localTransform,
                                     Orthonormalized(Compose(middleFrame, Inverse(rootFrame))));
    const TransformValue local = Orthonormalized(Compose(endFrame, Inverse(attachParent->GlobalMatrix())));
    Engine::World::SetMatrixAndFlags(localTransform, local);
    return true;
}

void GameObject::RelativeTransform(const GameObject* object, const TransformValue& m, TransformValue& out) {
    if (!object) {
        out = m;
        return;
    }
    const bool attached = (object->flagWord & ObjectFlags::Attached) != 0;
    out = Compose(m, Inverse(attached ? object->localTransform : object->worldTransform));
}

} // namespace vur::ziz
