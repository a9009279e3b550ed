// Our Direct3D 9 layer in one include, as the renderer uses it.
#pragma once

#include "render/dx9/d3d9/Blob.h"
#include "render/dx9/d3d9/CompilerModule.h"
#include "render/dx9/d3d9/Device.h"
#include "render/dx9/d3d9/Direct3DObject.h"
#include "render/dx9/d3d9/ShaderAssembler.h"
#include "render/dx9/d3d9/ShaderCompiler.h"
#include "render/dx9/d3d9/TextureFilter.h"
#include "render/dx9/d3d9/Types.h"
