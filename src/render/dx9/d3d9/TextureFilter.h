// The built-in stand-in of D3DX's mip filter: every level below the source level becomes the box
// filter (2x2 average) of the level above it. Colour formats go through 8-bit channels; DXT levels are
// decoded, filtered and encoded again.
#pragma once

#include "render/dx9/d3d9/Texture.h"

struct PALETTEENTRY;

// D3D_OK; D3DERR_INVALIDCALL for no texture, a source level past the chain, an unknown filter, levels
// that cannot be locked or are locked, or a format the filter does not read.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette, UINT sourceLevel,
                          DWORD filter);
