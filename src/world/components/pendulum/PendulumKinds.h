// The modifier kinds that hang things on the pendulum solver: the pendulum attachment (kind 22) swings a
// whole object from its attachment owner, the bone pendulums (kind 33, first game) swing bones of an
// object, and the swing set (kind 34) swings free-standing elements that can carry child objects and
// that objects touching the owner push, with a sound on strong pushes.
#pragma once

#include "resources/Handles.h"
#include "world/components/pendulum/TransformConstraint.h"
#include "world/frame/StepParameters.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct Modifier;

// Kind 22.
struct PendulumAttachment {
    TransformConstraint constraint;
    // The attachment owner for which the constraint was captured.
    std::int32_t anchorToken = 0;
    // Set: the next step is skipped (and the byte cleared).
    std::uint8_t skipNextStep = 0;
};

// Kind 33, one element of the list.
struct BonePendulum {
    std::uint32_t boneIndex = 0;
    // Relative to the object; the base rotation of the pendulum.
    TransformValue restTransform;
    TransformConstraint constraint;
};

// Kind 34, one element.
struct SwingSetElement {
    // Relative to the anchor: at rest and now.
    TransformValue restTransform;
    TransformValue localTransform;
    // The world-space pivot frame.
    TransformValue anchorTransform;
    // After the last step and the step before; drawing blends between them.
    TransformValue worldTransform;
    TransformValue previousWorldTransform;
    TransformConstraint constraint;
    std::uint8_t orientWithOwner = 0;
    // The child object's handle, shared by copies; empty when the element carries none. The handle's
    // deleter gives the slot back.
    Resource::References::HandlePtr child;
};

struct SwingSetSoundSlot {
    std::int32_t objectToken = 0;
    std::int32_t instance = -1;
};

// Kind 34.
struct SwingSet {
    float pushRadiusSquared = 1.0f;
    float pushFactor = 2.0f;
    float verticalPush = -8.0f;
    std::uint32_t soundId = 0xFFFFFFFFu;
    float soundThreshold = 225.0f;
    SwingSetSoundSlot soundSlots[3];
    std::vector<SwingSetElement> elements;
    std::uint32_t ownerToken = 0;
    std::uint64_t ownerStamps[2] = {};
};

inline constexpr std::uint32_t NoSwingSound = 0xFFFFFFFFu;

// Section readers. Each reads into a copy and moves it into place only when the whole section is good,
// so a failed read changes nothing; false when the section is cut short or a count does not fit.
//
// The pendulum record of kinds 22, 33 and 34: version, flags, inertia, step scale, gravity, the limits
// (48-byte records in the compact layout, 68 otherwise) and, with version 1, the wind factor.
bool ReadKind22Section(TransformConstraint& constraint, const std::uint8_t*& cursor, const std::uint8_t* end,
                       bool compact, std::uint8_t* skipNextStep = nullptr);
// Kind 22's own section: the record above, with flag bit 8 asking to skip the next step.
bool ReadPendulumAttachmentSection(PendulumAttachment& payload, const std::uint8_t*& cursor,
                                   const std::uint8_t* end, bool compact);
bool ReadKind33Section(std::vector<BonePendulum>& elements, const std::uint8_t*& cursor,
                       const std::uint8_t* end, bool compact);
// keys receives the child object keys to load. Throws "Unsupported transform classification" for a
// transform record of a form the engine does not read.
bool ReadKind34Section(SwingSet& payload, const std::uint8_t*& cursor, const std::uint8_t* end, bool compact,
                       std::vector<std::uint32_t>& keys);

// The kind-22 deep copy (the limits go with it).
std::shared_ptr<PendulumAttachment> CopyKind22Payload(const PendulumAttachment& payload);

// The first object up the follow-parent chain (flag word bit 0) that lacks the flag; where the walk ends
// at an object that still has it (not attached, or no parent), that object, or none when strict. A dead
// object or a cycle gives none.
std::shared_ptr<vur::ziz::GameObject> FollowChainTop(vur::ziz::GameObject& object, bool strict);

// Captures the constraint from the object's placement under its attachment owner and asks for one
// skipped step; false when the object is not attached or its owner is not live.
bool PrepareKind22(PendulumAttachment& payload, vur::ziz::GameObject& object);
// One step of the pendulum attachment.
void UpdateKind22(PendulumAttachment& payload, vur::ziz::GameObject& object, float dt, bool rewinding);

// One step of all bone pendulums of the object, and their capture at rebinding.
void UpdateKind33(std::vector<BonePendulum>& elements, vur::ziz::GameObject& object, float dt,
                  bool rewinding);
void RebindKind33(std::vector<BonePendulum>& elements, vur::ziz::GameObject& object);

// One step of a swing set on its owner, and its capture at rebinding.
void UpdateSwingSet(SwingSet& payload, vur::ziz::GameObject& owner, float dt, bool rewinding);
void RebindSwingSet(SwingSet& payload);
// The live child objects of the elements, in element order (the per-object pass updates them after
// their owner).
std::vector<std::shared_ptr<vur::ziz::GameObject>> SwingSetChildren(const SwingSet& payload);
// The same children appended to the caller's list, and the step with the step's parameters.
void TransformElementsBoundObjects(SwingSet& payload,
                                   std::pmr::vector<std::shared_ptr<vur::ziz::GameObject>>& out);
void StepTransformElements(SwingSet& payload, vur::ziz::GameObject& object, const StepParameters& step);

} // namespace Engine::World::Components

namespace Engine::World::Components::TransformElements {
// The drawing and carrying transform of a swing-set element whose solved transform is elementTransform:
// the swing with the rest turn taken back (after the owner's unscaled turn when the element turns with
// its owner), placed at the element's pivot with the pivot frame's scale (none when it is within 1e-4 of
// 1 or of 0).
TransformValue ComposeElement(const SwingSetElement& element, const TransformValue& ownerWorld,
                              const TransformValue& elementTransform);
} // namespace Engine::World::Components::TransformElements

namespace Engine::World {
// The drawing transform of element `index` of the object's swing set at the step fraction: blended
// between the element's last two solved transforms while the object's render snapshot is the one the
// set was stepped with and still matches its world transform, else the last solved one. Throws
// std::out_of_range "invalid vector subscript" for an index past the elements.
TransformValue EvaluateObjectEntry(const Components::SwingSet& payload, std::size_t index,
                                   const vur::ziz::GameObject& object, const TransformValue& ownerWorld,
                                   float fraction);
} // namespace Engine::World
