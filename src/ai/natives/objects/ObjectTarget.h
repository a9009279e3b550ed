// What the object natives share: the live object of a selection, the per-key scale of amounts inside an
// animation's value program, and the bracket that keeps an attached object's change through the next
// hierarchy update.
#pragma once

#include "ai/natives/Adapter.h"
#include "core/math/Vector.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::AI::Natives::Objects {

using vur::ziz::GameObject;

// The selected object when it is registered and live.
inline GameObject* Live(const Selected& selected) {
    return World::Objects::LivePointer(selected.object);
}
inline GameObject* Live(const ObjectArg& arg) {
    return World::Objects::LivePointer(arg.object);
}

// The reference a native pushes for an object: its token, none (0) for null or an unregistered object.
inline ObjectRef RefOf(const GameObject* object) {
    return {World::Objects::TokenOf(object)};
}

inline bool IsAttached(const GameObject& object) {
    return (object.flagWord & vur::ziz::ObjectFlags::Attached) != 0;
}

// Inside a running value program of an animation: step time / (track rate / 60), so that an amount per key
// becomes the part of it this step covers; 1 elsewhere.
float PerKeyScale();

// Posts a message from the running object into the selected object's inbox: kind, id and argument (words
// 12, 10 and 11), the rest 0. An active object gets it in its inbox (a full inbox queues it at once, and
// the later games send event 9 on a post); true when the object is live with AI and an inbox.
bool PostFromRunning(const Selected& selected, std::int32_t kind, std::int32_t id, std::int32_t argument);

// The dynamics record learns that a script moved the object (flag 0x4 objects only).
void MarkMovedByScript(GameObject& object);
// With the mirrored-pose mode (flag 0x4000000) the pose is evaluated again.
void EvaluatePoseIfMirrored(GameObject& object);

// A hidden or retired object lets go of its parent: its world transform is refreshed once more (and its
// pose carried into world terms in the mirrored-pose mode), it leaves the current world's attached list,
// and its local transform becomes the identity without parents.
void LetGoOfParent(GameObject& object);

// Around a change of an attached object's world transform: the parent chain is brought up to date first,
// and afterwards the local transform is derived again (with keepTranslation, the local translation as it
// was is put back), so that the change survives the next hierarchy update. Unattached objects are left
// alone.
class AttachmentBracket {
public:
    AttachmentBracket(GameObject& object, bool keepTranslation);
    ~AttachmentBracket();
    AttachmentBracket(const AttachmentBracket&) = delete;
    AttachmentBracket& operator=(const AttachmentBracket&) = delete;

private:
    GameObject& object_;
    bool attached_;
    bool keep_;
    Math::Vec3 translation_;
};

// The rotation rows facing along direction (its negation is the second row y): first row normalise(y x z),
// and with fixedThird z = normalise(up) and y = z x first, else z = up (the current third row) and the
// third row becomes first x y. When y x z vanishes (within 1e-7 per component), y + (1, 0, 0) takes y's
// place in it, so the rows never collapse.
void FaceAlong(Math::Transform::Value& m, const Math::Vec3& direction, const Math::Vec3& up, bool fixedThird);

} // namespace Engine::AI::Natives::Objects
