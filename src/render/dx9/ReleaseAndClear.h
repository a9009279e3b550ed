// Releases a counted Direct3D 9 object held in a member and clears the member; nothing for null.
#pragma once

namespace Engine::Render::DX9 {

template <class T> void ReleaseAndClear(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace Engine::Render::DX9
