#include "world/GameObject.h"

#include "collision/ObjectVolume.h"

namespace vur::ziz {

// Until the members of each flag are made and released here, the new word is stored and no member is
// made or released (the allocation's own set-up makes the members of an object's first flag word). A
// change of the oriented-box bit computes the collision volume afresh, since it changes the volume's
// form.
void GameObject::ApplyFlagChange(std::uint32_t newFlags, std::uint32_t oldFlags) {
    flagWord = newFlags;
    if ((newFlags ^ oldFlags) & ObjectFlags::ExtraBounds)
        Engine::Collision::UpdateObjectVolume(this, 0);
}

} // namespace vur::ziz
