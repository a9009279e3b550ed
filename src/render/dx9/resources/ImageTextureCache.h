// Device textures of images given by their layout (UI images): found by comparing every field of the
// layout, released after three UI frames without use.
#pragma once

#include "render/dx9/d3d9/D3D9.h"
#include "resources/textures/MipLayout.h"

#include <cstdint>

namespace Engine::Render::DX9::ImageTextureCache {

IDirect3DTexture9* Get(const Resource::Textures::MipLayout& layout);
// Drops the images not used in the last three UI frames, then counts the new UI frame.
void BeginUiFrame();
// Releases every image and forgets the device (the counter keeps its value).
void ReleaseAll();
// False when a device is attached already; sets the counter to 0.
bool Attach(IDirect3DDevice9* device);
IDirect3DDevice9* Device();
std::uint64_t UiFrameCounter();
std::size_t EntryCount();

} // namespace Engine::Render::DX9::ImageTextureCache
