#include "world/GameObject.h"

namespace vur::ziz {

// Idle form until attachment transforms are built: a detached object keeps its world transform.
void GameObject::RestoreAttachedPose() {}

} // namespace vur::ziz
