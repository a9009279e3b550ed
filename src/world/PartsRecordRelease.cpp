#include "world/GameObject.h"

namespace vur::ziz {

// Idle form until object reset and destruction are built: the use of the parts record stays with the
// object, and its parts are not destroyed.
void GameObject::ReleasePartsRecord() {}

} // namespace vur::ziz
