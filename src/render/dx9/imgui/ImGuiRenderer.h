// Our Dear ImGui renderer on the Direct3D 9 device (Debian's Dear ImGui 1.86 brings no usable Direct3D
// 9 backend). It registers with the current Dear ImGui context as the renderer backend
// "imgui_impl_dx9" with vertex offsets, keeps the font atlas as its only device texture (A8B8G8R8 when
// the adapter offers that format as a dynamic, filtered, blendable texture, else converted to
// A8R8G8B8), and draws the main viewport's draw data as pre-transformed triangles with one scissor
// rectangle per command, inside a state block that puts every state back afterwards. Its vertex and
// index buffers (first 5000 vertices and 10000 indices, grown when a frame needs more) and the font
// texture live in D3DPOOL_DEFAULT: invalidate them before a device reset and create them again after.
#pragma once

struct IDirect3DDevice9;
struct ImDrawData;

namespace Engine::Render::DX9::ImGuiRenderer {

// Becomes the renderer of the current Dear ImGui context on the device (which it holds a reference
// on). False without a context or a device, or when the context has a renderer already.
bool Init(IDirect3DDevice9* device);
// Releases the device objects and the device and leaves the context without a renderer; nothing when
// the context has none of ours.
void Shutdown();
// The font texture (made from the context's font atlas); false when it cannot be made.
bool CreateDeviceObjects();
// Releases the buffers and the font texture.
void InvalidateDeviceObjects();
// Makes the device objects when they are missing; call before the context's NewFrame.
void NewFrame();
// Draws the draw data into the device's current render target 0; inside a scene.
void RenderDrawData(const ImDrawData* data);
// The device the current context's renderer draws on; null when there is none.
IDirect3DDevice9* Device();

} // namespace Engine::Render::DX9::ImGuiRenderer
