// The steps of the simple motion kinds that the per-object frame update runs: the parent attachment
// (13), the handle bindings (38 rotation, 43 position), the oscillation (42) and the noise scale factors
// (26) with the end of an object's modifier pass that puts the noise scale back. Kind 5 is the object's
// own UpdateAttachmentChain.
#pragma once

#include "world/frame/StepParameters.h"

#include <memory>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct AttachmentInfo;
struct HandleBinding;
struct Oscillation;
struct ScaleFactors;

// Kind 13: the frame update's names for AttachmentInfo::Parent and AttachmentInfo::Update.
std::shared_ptr<vur::ziz::GameObject> AttachmentInfoParent(const AttachmentInfo& payload);
void AttachmentInfoUpdate(AttachmentInfo& payload, vur::ziz::GameObject& object, float dt);

// Kinds 38 and 43: the registered, live object the handle holds (else empty), and the step, which copies
// its rotation (38) or position (43) into the object's world transform.
std::shared_ptr<vur::ziz::GameObject> HandleBindingTarget(const HandleBinding& payload);
void UpdateHandleBinding(HandleBinding& payload, vur::ziz::GameObject& object);

// Kind 42: the first step captures the base; later ones turn the object about its axes around it.
void StepOscillation(Oscillation& payload, vur::ziz::GameObject& object, const World::StepParameters& step);

// Kind 26: sets the object's scale from the noise and remembers the scale it replaced; true when it did.
bool StepNoiseScale(ScaleFactors& payload, vur::ziz::GameObject& object, const World::StepParameters& step);
// After the object's modifier loop, when a noise scale was applied: the object's modifier scale becomes
// its current scale (1, 1, 1 without the scale flag) and its scale-applied byte is set.
void StoreDisplayScale(vur::ziz::GameObject& object);
// Then for every kind-26 record: a stepped one (active, not suspended) that applied its scale puts the
// scale it replaced back into the world transform; every one forgets that it applied.
void RestoreNoiseScaleBase(ScaleFactors& payload, vur::ziz::GameObject& object, bool stepped);

} // namespace Engine::World::Components
