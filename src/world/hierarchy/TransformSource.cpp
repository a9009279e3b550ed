// The transform source of an object: an object whose world transform the per-object update copies in
// when it changes. Objects carry no transform-source token yet, so there is no source to remember and
// the call does nothing.
#include "world/objects/GameObject.h"

namespace vur::ziz {

void GameObject::RememberTransformSource() {}

} // namespace vur::ziz
