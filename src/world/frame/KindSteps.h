// The operations of the motion modifier kinds that the per-object update pass and the per-object frame
// update call: the objects a kind links to (gathered and ordered before or after its owner) and each
// kind's step. Each kind's own code defines them; the pass and the frame update reach them only through
// this header (and world/frame/KindStepTable.h, which lets a test stand in for them).
//
// Lists of objects are appended to the caller's vector, which the pass keeps in its per-run scratch, so
// that a step makes no heap allocation of its own.
#pragma once

#include "core/math/Vector.h"
#include "world/frame/StepParameters.h"
#include "world/objects/TransformValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct AttachmentInfo;      // kind 13
struct ObjectGroup;         // kind 14
struct Tether;              // kind 18
struct SpringOffset;        // kind 19
struct PendulumAttachment;  // kind 22
struct ThreeLinkController; // kind 25
struct ScaleFactors;        // kind 26
struct BonePendulum;        // kind 33, one element of the payload's list
struct SwingSet;            // kind 34
struct HandleBinding;       // kinds 38 and 43
struct Oscillation;         // kind 42
struct KeyedCurve;          // kind 45

using ObjectRef = std::shared_ptr<vur::ziz::GameObject>;
using ObjectRefList = std::pmr::vector<ObjectRef>;
using ThreeLinks = std::array<ObjectRef, 3>; // root, middle, end

// Kind 13, parent attachment: the registered, live object of the parent token (else empty), and the step.
ObjectRef AttachmentInfoParent(const AttachmentInfo& payload);
void AttachmentInfoUpdate(AttachmentInfo& payload, vur::ziz::GameObject& object, float dt);

// Kinds 38 and 43, handle binding: the registered, live object held by the handle's slot (else empty),
// and the step.
ObjectRef HandleBindingTarget(const HandleBinding& payload);
void UpdateHandleBinding(HandleBinding& payload, vur::ziz::GameObject& object);

// Kind 14, object group: appends all members when the group is ready and every member is live (nothing
// otherwise); the step.
void CollectObjectGroupObjects(ObjectGroup& payload, ObjectRefList& out);
void UpdateObjectGroup(ObjectGroup& payload, float dt);

// Kind 18, tether: appends every object the tether refers to (its points, anchor, colliders and nearby
// objects); appends the live objects of its object-mode points, in point order; the step.
void CollectTetherDependencies(Tether& payload, ObjectRefList& out);
void SyncTetherPoints(Tether& payload, ObjectRefList& out);
void UpdateTether(Tether& payload, float dt, bool rewinding);

// Kind 19, spring offset: the step.
void UpdateKind19(SpringOffset& payload, vur::ziz::GameObject& object, float dt, bool rewinding);

// Kind 22, pendulum attachment: the step (it binds again when the attachment owner changed, skips the
// step after each binding, and swings the object on its rod under the wind of its chain's top).
void UpdateKind22(PendulumAttachment& payload, vur::ziz::GameObject& object, float dt, bool rewinding);

// Kind 25, three-link controller: the step (true when it solved and moved the links), and the three links
// (the stored ones while the end link is live, else the owner's chain).
bool ThreeLinkControllerStep(ThreeLinkController& payload, vur::ziz::GameObject& owner);
ThreeLinks ThreeLinkControllerResolve(ThreeLinkController& payload, vur::ziz::GameObject& owner);

// Kind 42, oscillating rotation: the step.
void StepOscillation(Oscillation& payload, vur::ziz::GameObject& object, const World::StepParameters& step);

// Kind 45, keyed curve: the followed object (follow set, registered and live; else empty), the step, and
// the channel-time advance that runs after the object's whole modifier loop.
ObjectRef KeyedCurveOwnerReference(const KeyedCurve& payload);
void StepKeyedCurve(KeyedCurve& payload, vur::ziz::GameObject& object, const World::StepParameters& step);
void AdvanceKeyedCurveChannels(KeyedCurve& payload, vur::ziz::GameObject& object,
                               const World::StepParameters& step);

// Kind 26, noise scale: the step (true when it applied a scale); after the object's loop, the display scale
// is stored once when any record applied one, then every record puts its base scale back (only while
// stepped, that is active and not switched off) and clears its captured byte.
bool StepNoiseScale(ScaleFactors& payload, vur::ziz::GameObject& object, const World::StepParameters& step);
void StoreDisplayScale(vur::ziz::GameObject& object);
void RestoreNoiseScaleBase(ScaleFactors& payload, vur::ziz::GameObject& object, bool stepped);

// Kind 33, bone pendulums: one step of all elements.
void UpdateKind33(std::vector<BonePendulum>& elements, vur::ziz::GameObject& object, float dt,
                  bool rewinding);

// Kind 34, swing set (transform elements): appends the live bound objects of its elements in element
// order; the step.
void TransformElementsBoundObjects(SwingSet& payload, ObjectRefList& out);
void StepTransformElements(SwingSet& payload, vur::ziz::GameObject& object,
                           const World::StepParameters& step);

} // namespace Engine::World::Components
