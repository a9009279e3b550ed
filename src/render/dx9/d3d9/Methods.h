// The methods of our Direct3D 9 layer by name, for the call trace and for failing chosen calls.
#pragma once

#include <cstddef>
#include <string_view>

namespace Engine::Render::DX9::D3D9 {

// Keeps one list of method names and expands it through whatever macro is passed as X, so anything
// built from it has the same entries in the same order. Here it produces the Method enumerators
// and, through the trailing Count, the number of methods. A Method value is therefore a position
// in this list, and inserting or moving a name renumbers the ones after it. A name may appear only
// once, because a second X of the same name would declare the enumerator twice.
#define KARNWICK_D3D9_METHODS(X)                                                                             \
    X(CreateDevice)                                                                                          \
    X(GetAdapterIdentifier)                                                                                  \
    X(CheckDeviceFormat)                                                                                     \
    X(CheckDepthStencilMatch)                                                                                \
    X(GetDirect3DDeviceCaps)                                                                                 \
    X(GetDirect3D)                                                                                           \
    X(TestCooperativeLevel)                                                                                  \
    X(Reset) X(Present) X(GetBackBuffer) X(GetDeviceCaps) X(SetGammaRamp) X(GetGammaRamp) X(CreateTexture)   \
        X(CreateVertexBuffer) X(CreateIndexBuffer) X(CreateDepthStencilSurface)                              \
            X(CreateOffscreenPlainSurface) X(UpdateTexture) X(GetRenderTargetData) X(StretchRect)            \
                X(SetRenderTarget) X(GetRenderTarget) X(SetDepthStencilSurface) X(GetDepthStencilSurface)    \
                    X(BeginScene) X(EndScene) X(Clear) X(SetTransform) X(GetTransform) X(SetViewport) X(     \
                        GetViewport) X(SetRenderState) X(GetRenderState) X(CreateStateBlock) X(SetTexture)   \
                        X(GetTexture) X(SetTextureStageState) X(GetTextureStageState) X(SetSamplerState)     \
                            X(GetSamplerState) X(ValidateDevice) X(DrawIndexedPrimitive) X(DrawPrimitiveUP)  \
                                X(DrawIndexedPrimitiveUP) X(CreateVertexDeclaration) X(SetVertexDeclaration) \
                                    X(GetVertexDeclaration) X(SetFVF) X(GetFVF) X(CreateVertexShader)        \
                                        X(SetVertexShader) X(GetVertexShader) X(SetVertexShaderConstantF) X( \
                                            GetVertexShaderConstantF) X(SetStreamSource) X(GetStreamSource)  \
                                            X(SetStreamSourceFreq) X(GetStreamSourceFreq) X(SetIndices)      \
                                                X(GetIndices) X(CreatePixelShader) X(SetPixelShader)         \
                                                    X(GetPixelShader) X(SetPixelShaderConstantF)             \
                                                        X(GetPixelShaderConstantF) X(CreateQuery)            \
                                                            X(LockRect) X(UnlockRect) X(GetSurfaceLevel)     \
                                                                X(GetLevelDesc) X(GetDesc) X(GetContainer)   \
                                                                    X(Lock) X(Unlock) X(Capture) X(Apply)    \
                                                                        X(Issue) X(GetData) X(DrawPrimitive) \
                                                                            X(SetScissorRect)                \
                                                                                X(GetScissorRect)            \
                                                                                    X(GetCreationParameters) \
                                                                                        X(GetDisplayMode) X(PreLoad)

// Values start at 0 and run without gaps: CreateDevice is 0, GetAdapterIdentifier is 1 and Reset
// is 7. The underlying unsigned char has to hold Count as well as the methods, so the list can
// grow to 255 names at most.
enum class Method : unsigned char {
// Turns one entry into an enumerator with its comma, so X(Reset) becomes "Reset,". The macro is
// undefined again right after use and does not reach the files that include this header.
#define KARNWICK_D3D9_METHOD_ENUM(name) name,
    // The expansion ends in a comma, which is why Count can follow it directly and take the value
    // after the last name.
    KARNWICK_D3D9_METHODS(KARNWICK_D3D9_METHOD_ENUM)
#undef KARNWICK_D3D9_METHOD_ENUM
        Count
};

// Count is not a method, only one past the last one. As a std::size_t it can size a table indexed
// by a Method converted to an integer, and it follows the list without being edited.
inline constexpr std::size_t MethodCount = static_cast<std::size_t>(Method::Count);

// The method's name as the trace prints it; GetDirect3DDeviceCaps is the interface's GetDeviceCaps.
std::string_view MethodName(Method method);

} // namespace Engine::Render::DX9::D3D9
