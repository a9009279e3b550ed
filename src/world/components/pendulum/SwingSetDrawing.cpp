/*
 * Turns the solved pendulum transform of a swing-set element into the one it is drawn with.
 * EvaluateObjectEntry chooses between the last solved transform and a blend of the last two, and
 * ComposeElement converts that choice into a placement at the pivot. The swing set's step uses the
 * same conversion for child objects, so children and drawn elements follow one rule.
 */
#include "render/InterpolationBlend.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <stdexcept>

namespace Engine::World::Components::TransformElements {

TransformValue ComposeElement(const SwingSetElement& element, const TransformValue& ownerWorld,
                              const TransformValue& elementTransform) {
    // Compose applies its first argument first. At rest the solved transform is rest followed by
    // anchor, so the inverse cancels the rest part and leaves the pivot frame's own turn.
    TransformValue turn = Inverse(element.restTransform);
    if (element.orientWithOwner) {
        TransformValue ownerTurn;
        for (int row = 0; row < 3; ++row)
            ownerTurn.matrix.SetAxis(row, ownerWorld.matrix.Axis(row));
        ownerTurn.flags.hasRotation = 1;
        turn = Compose(ownerTurn, turn);
    }
    TransformValue result = Compose(turn, elementTransform);
    const TransformValue& frame = element.anchorTransform;
    // Replaces the position of the swinging mass: the element hangs from its pivot and only turns.
    result.matrix.SetTranslation(frame.matrix.Translation());
    result.flags.hasTranslation = 1;
    Math::Transform::SetScale(result.matrix, result.flags,
                              frame.flags.hasScale ? frame.matrix.Scale() : Math::Vec3{1, 1, 1});
    return result;
}

} // namespace Engine::World::Components::TransformElements

namespace Engine::World {

namespace {

// Whether the object's render snapshot is the one the set was last stepped with.
bool SnapshotMatchesStep(const Components::SwingSet& payload, const vur::ziz::GameObject& object) {
    const Render::Interpolation::ObjectHistory& history = object.interpolation;
    return payload.ownerToken != 0 && payload.ownerToken == Objects::TokenOf(&object) && history.hasHistory &&
           history.stampToken == payload.ownerToken && history.stampResync == payload.ownerStamps[0] &&
           payload.ownerStamps[1] != 0 && history.stampStep == payload.ownerStamps[1] &&
           SameMatrixAndFlags(history.current.worldTransform, object.worldTransform);
}

} // namespace

TransformValue EvaluateObjectEntry(const Components::SwingSet& payload, std::size_t index,
                                   const vur::ziz::GameObject& object, const TransformValue& ownerWorld,
                                   float fraction) {
    if (index >= payload.elements.size())
        throw std::out_of_range("invalid vector subscript");
    const Components::SwingSetElement& element = payload.elements[index];
    TransformValue solved = element.worldTransform;
    if (SnapshotMatchesStep(payload, object))
        Render::Interpolation::BlendTransforms(solved, element.previousWorldTransform, element.worldTransform,
                                               fraction);
    return Components::TransformElements::ComposeElement(element, ownerWorld, solved);
}

} // namespace Engine::World
