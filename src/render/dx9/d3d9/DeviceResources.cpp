// The device's Create calls: textures, buffers, surfaces, declarations and shaders.
#include "render/dx9/d3d9/Blob.h"
#include "render/dx9/d3d9/Device.h"
#include "render/dx9/d3d9/VertexFormats.h"

#include <new>
#include <set>
#include <utility>

using namespace Engine::Render::DX9::D3D9;

namespace {

// Creates resources in a fixed pattern: each call checks its arguments against the device profile,
// refuses what does not fit and only then constructs the object and stores it through the caller's
// pointer. Textures, buffers and surfaces also pass a size limit, answered with
// D3DERR_OUTOFVIDEOMEMORY, and are built through Allocate, which turns a failed allocation into an
// error code. Declarations are read element by element up to their end marker, and shaders go
// through ProgramFrom, which decodes the blob and compares it with the device's limits.
constexpr DWORD TextureUsages =
    D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
// The usage bits a vertex or index buffer may carry; a single bit outside this set gets the call
// refused.
constexpr DWORD BufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING |
                               D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS;

// Relies on the numbering of D3DPOOL, where default, managed, system memory and scratch run from 0
// to 3, so one comparison covers them.
bool KnownPool(D3DPOOL pool) {
    return pool <= D3DPOOL_SCRATCH;
}

// The largest single resource a device makes; a larger one is out of video memory, as it would be on
// the platform, rather than an allocation that takes the machine's memory.
constexpr std::uint64_t LargestResourceBytes = std::uint64_t{256} << 20;

// The size of one level. The product is taken in 64 bits, so a large surface cannot wrap to a
// small number and slip under LargestResourceBytes.
std::uint64_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
    const LevelGeometry level = DescribeLevel(format, width, height);
    return std::uint64_t{level.rowBytes} * level.rows;
}

// Makes the object; a failed allocation answers E_OUTOFMEMORY instead of ending the program.
template <class T, class Make> HRESULT Allocate(T** out, Make make) {
    // The constructor runs inside the try as well, so a std::bad_alloc from the object's own
    // storage ends here too. The caller's pointer is then null rather than left with its old
    // value.
    try {
        *out = make();
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
}

} // namespace

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
    return Invoke(
        *recorder_, Method::CreateTexture,
        [&] { return Args(width, height, levels, usage, format, pool, texture, shared); },
        [&]() -> HRESULT {
            const D3DCAPS9& caps = setup_.profile.caps;
            if (!texture || shared)
                return Refuse(Method::CreateTexture, "no texture pointer, or a shared handle");
            if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
                return Refuse(Method::CreateTexture, "the size is outside the device's texture limits");
            // The mask leaves only bits that are not in TextureUsages, so any remaining bit means
            // a usage this call does not accept.
            if ((usage & ~TextureUsages) || !KnownPool(pool))
                return Refuse(Method::CreateTexture, "unknown usage or pool");
            if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
                return Refuse(Method::CreateTexture,
                              "render targets and depth textures live in D3DPOOL_DEFAULT");
            if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
                return Refuse(Method::CreateTexture, "dynamic textures cannot be managed");
            // A full chain halves the size down to 1 x 1: 256 x 64 has 9 levels, set by the longer
            // side. Asking for 10 is refused, and 0 passes here because it stands for the whole
            // chain.
            const UINT chain = FullChainLevels(width, height);
            if (levels > chain)
                return Refuse(Method::CreateTexture, "more levels than the chain down to 1 x 1 has");
            // The automatic mipmap bit is taken out of the usage, so it plays no part in whether
            // the format is offered.
            if (!SupportsFormat(setup_.profile, D3DRTYPE_TEXTURE, format, usage & ~D3DUSAGE_AUTOGENMIPMAP))
                return Refuse(Method::CreateTexture, "the adapter does not offer the format for this usage");
            // With automatic mipmaps the texture gets one level whatever was asked for. Otherwise
            // 0 becomes the full chain, so a 256 x 256 texture gets 9 levels, and another number
            // is used as it is.
            const UINT made = (usage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : (levels == 0 ? chain : levels);
            // A full chain takes about 4/3 of its top level, since each level is a quarter of the
            // one before. The estimate is used even for a single level: a 192 MiB top level counts
            // as 256 MiB and just passes, a 256 MiB one counts as about 341 MiB and does not.
            if (SurfaceBytes(format, width, height) / 3 * 4 > LargestResourceBytes)
                return D3DERR_OUTOFVIDEOMEMORY;
            return Allocate(texture, [&] {
                return new IDirect3DTexture9(this, width, height, made, usage, format, pool,
                                             setup_.profile.surfaceLayout);
            });
        });
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
    return Invoke(
        *recorder_, Method::CreateVertexBuffer,
        [&] { return Args(length, usage, fvf, pool, buffer, shared); },
        [&]() -> HRESULT {
            if (!buffer || shared)
                return Refuse(Method::CreateVertexBuffer, "no buffer pointer, or a shared handle");
            if (length == 0 || (usage & ~BufferUsages) || !KnownPool(pool))
                return Refuse(Method::CreateVertexBuffer, "an empty buffer, or unknown usage or pool");
            if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
                return Refuse(Method::CreateVertexBuffer, "dynamic buffers cannot be managed");
            // An FVF of 0 means the buffer names no vertex layout, so nothing is measured.
            // Otherwise at least one vertex must fit: a position with a diffuse colour takes 16
            // bytes, so a length of 12 is refused.
            if (fvf != 0) {
                const UINT size = FvfVertexSize(fvf);
                if (size == 0 || length < size)
                    return Refuse(Method::CreateVertexBuffer,
                                  "an invalid FVF code, or no room for one vertex of it");
            }
            // Kept apart from the refusals: the arguments are valid but the buffer is too big, so
            // the answer is a memory error. Exactly 256 MiB is still allowed.
            if (length > LargestResourceBytes)
                return D3DERR_OUTOFVIDEOMEMORY;
            return Allocate(buffer,
                            [&] { return new IDirect3DVertexBuffer9(this, length, usage, fvf, pool); });
        });
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
    return Invoke(
        *recorder_, Method::CreateIndexBuffer,
        [&] { return Args(length, usage, format, pool, buffer, shared); },
        [&]() -> HRESULT {
            if (!buffer || shared)
                return Refuse(Method::CreateIndexBuffer, "no buffer pointer, or a shared handle");
            if (length == 0 || (usage & ~BufferUsages) || !KnownPool(pool))
                return Refuse(Method::CreateIndexBuffer, "an empty buffer, or unknown usage or pool");
            // The indexed draws test only for D3DFMT_INDEX32 and read anything else as 16-bit, so
            // no other format may get into an index buffer.
            if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
                return Refuse(Method::CreateIndexBuffer, "the format is not an index format");
            if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
                return Refuse(Method::CreateIndexBuffer, "dynamic buffers cannot be managed");
            if (length > LargestResourceBytes)
                return D3DERR_OUTOFVIDEOMEMORY;
            return Allocate(buffer,
                            [&] { return new IDirect3DIndexBuffer9(this, length, usage, format, pool); });
        });
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                                    BOOL discard, IDirect3DSurface9** surface,
                                                    HANDLE* shared) {
    return Invoke(
        *recorder_, Method::CreateDepthStencilSurface,
        [&] { return Args(width, height, format, multiSample, quality, discard, surface, shared); },
        [&]() -> HRESULT {
            if (!surface || shared)
                return Refuse(Method::CreateDepthStencilSurface, "no surface pointer, or a shared handle");
            // Multisampling is answered with D3DERR_NOTAVAILABLE, not refused as a bad call. Past
            // this line multiSample is D3DMULTISAMPLE_NONE, which is what the description below
            // records.
            if (multiSample != D3DMULTISAMPLE_NONE)
                return D3DERR_NOTAVAILABLE;
            if (width == 0 || height == 0 || width > setup_.profile.caps.MaxTextureWidth ||
                height > setup_.profile.caps.MaxTextureHeight)
                return Refuse(Method::CreateDepthStencilSurface, "the size is outside the device's limits");
            if (!SupportsFormat(setup_.profile, D3DRTYPE_SURFACE, format, D3DUSAGE_DEPTHSTENCIL))
                return Refuse(Method::CreateDepthStencilSurface, "the adapter has no such depth format");
            const D3DSURFACE_DESC desc{
                format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, quality, width,
                height};
            // A depth surface has no mip chain, so its plain size is compared, without the 4/3
            // used for textures.
            if (SurfaceBytes(format, width, height) > LargestResourceBytes)
                return D3DERR_OUTOFVIDEOMEMORY;
            return Allocate(surface, [&] {
                return new IDirect3DSurface9(this, SurfaceRole::DepthStencil, desc,
                                             setup_.profile.surfaceLayout, nullptr, false);
            });
        });
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** surface, HANDLE* shared) {
    return Invoke(
        *recorder_, Method::CreateOffscreenPlainSurface,
        [&] { return Args(width, height, format, pool, surface, shared); },
        [&]() -> HRESULT {
            if (!surface || shared)
                return Refuse(Method::CreateOffscreenPlainSurface, "no surface pointer, or a shared handle");
            // D3DPOOL_MANAGED needs its own test because KnownPool accepts it. Unlike the depth
            // surface, which is placed in the default pool, this surface keeps the pool the caller
            // chose.
            if (width == 0 || height == 0 || width > setup_.profile.caps.MaxTextureWidth ||
                height > setup_.profile.caps.MaxTextureHeight || pool == D3DPOOL_MANAGED || !KnownPool(pool))
                return Refuse(Method::CreateOffscreenPlainSurface, "the size or the pool is not possible");
            // Depth formats are known to DescribeFormat too, so they have to be excluded
            // separately to leave colour formats only.
            if (DescribeFormat(format).kind == FormatKind::Unknown || IsDepth(format))
                return Refuse(Method::CreateOffscreenPlainSurface, "the format is not a colour format");
            const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width,
                                       height};
            if (SurfaceBytes(format, width, height) > LargestResourceBytes)
                return D3DERR_OUTOFVIDEOMEMORY;
            return Allocate(surface, [&] {
                return new IDirect3DSurface9(this, SurfaceRole::OffscreenPlain, desc,
                                             setup_.profile.surfaceLayout, nullptr, true);
            });
        });
}

// Copies the caller's array into a list of its own while checking it. The end marker is not
// copied, so the declaration receives only real elements.
HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** declaration) {
    return Invoke(
        *recorder_, Method::CreateVertexDeclaration, [&] { return Args(elements, declaration); },
        [&]() -> HRESULT {
            if (!elements || !declaration)
                return Refuse(Method::CreateVertexDeclaration, "no elements, or no declaration pointer");
            std::vector<D3DVERTEXELEMENT9> list;
            // The usage and usage index pairs met so far. Together they name an input of the
            // vertex program, so each pair may occur only once.
            std::set<std::pair<BYTE, BYTE>> usages;
            for (UINT i = 0;; ++i) {
                // Tested before elements[i] is read, so an array without an end marker is never
                // read past its 64th entry. The marker has to be among those 64, which leaves room
                // for 63 elements.
                if (i >= MAXD3DDECLLENGTH)
                    return Refuse(Method::CreateVertexDeclaration, "no D3DDECL_END within 64 elements");
                const D3DVERTEXELEMENT9& e = elements[i];
                // The marker needs both values. An unused type on any other stream does not end
                // the list; the next test refuses it, because its type is not below
                // D3DDECLTYPE_UNUSED.
                if (e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED)
                    break;
                if (e.Type >= D3DDECLTYPE_UNUSED || e.Usage > D3DDECLUSAGE_SAMPLE ||
                    e.Method > D3DDECLMETHOD_LOOKUP || e.Stream >= setup_.profile.caps.MaxStreams ||
                    e.Offset % 4)
                    return Refuse(Method::CreateVertexDeclaration,
                                  "element " + std::to_string(i) +
                                      " has an unknown type, usage, method or stream, "
                                      "or an offset that is not a multiple of 4");
                // A result of 0 means the type needs no capability bit and passes on any device.
                // Otherwise its bit must be set in the device's DeclTypes.
                const DWORD needed = DeclTypeCapability(e.Type);
                if (needed && !(setup_.profile.caps.DeclTypes & needed))
                    return Refuse(Method::CreateVertexDeclaration,
                                  "element " + std::to_string(i) + " has a type the device does not offer");
                // insert reports false when the pair is already there: texture coordinates 0 and 1
                // pass together, while two elements for texture coordinate 0 are refused.
                if (!usages.insert({e.Usage, e.UsageIndex}).second)
                    return Refuse(Method::CreateVertexDeclaration,
                                  "element " + std::to_string(i) + " repeats a usage and usage index");
                list.push_back(e);
            }
            *declaration = new IDirect3DVertexDeclaration9(this, std::move(list));
            return D3D_OK;
        });
}

namespace {

// The program of a blob the built-in assembler or compiler made, or the reason there is none.
std::pair<std::optional<ShaderProgram>, std::string> ProgramFrom(const DWORD* function, ShaderStage stage,
                                                                 DWORD deviceVersion, DWORD constants) {
    // The steps build on each other: a null pointer is caught before the blob is looked up, and
    // the bytes must decode before stage, version and constants can be compared. Exactly one half
    // of the result is filled, so callers test the program and read the text only when it is
    // missing.
    if (!function)
        return {std::nullopt, "no program"};
    const auto bytes = ProgramBlobBytes(function);
    if (!bytes)
        return {std::nullopt, "the program is not a blob of the built-in assembler or compiler"};
    std::optional<ShaderProgram> program = DecodeProgram(*bytes);
    // The stage is checked here so that a pixel program passed to CreateVertexShader is refused at
    // creation and not found out at a draw.
    if (!program || program->stage != stage)
        return {std::nullopt, "the blob holds no program of this stage"};
    // The low 16 bits hold the major and minor version; the upper half marks the stage and is
    // masked off. A 3.0 program gives 0x0300, which is above a 2.0 device's 0x0200.
    if ((program->version & 0xFFFF) > (deviceVersion & 0xFFFF))
        return {std::nullopt, "the program's shader model is above the device's"};
    // Registers count from 0, so with 256 of them the highest allowed is 255. The limit is cast to
    // signed to match highestConstant; in an unsigned comparison a negative value would turn into
    // a huge one and be refused.
    if (program->highestConstant >= static_cast<std::int32_t>(constants))
        return {std::nullopt, "the program names a constant register beyond the device's"};
    return {std::move(program), {}};
}

} // namespace

HRESULT IDirect3DDevice9::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    return Invoke(
        *recorder_, Method::CreateVertexShader, [&] { return Args(function, shader); },
        [&]() -> HRESULT {
            if (!shader)
                return Refuse(Method::CreateVertexShader, "no shader pointer");
            // For vertex programs both the version and the number of constant registers come from
            // the device's caps, so a different profile can accept or refuse the same blob.
            auto [program, problem] =
                ProgramFrom(function, ShaderStage::Vertex, setup_.profile.caps.VertexShaderVersion,
                            setup_.profile.caps.MaxVertexShaderConst);
            // When there is no program the caller's pointer is left untouched; only a successful
            // call writes to it.
            if (!program)
                return Refuse(Method::CreateVertexShader, std::move(problem));
            *shader = new IDirect3DVertexShader9(this, std::move(*program));
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    return Invoke(
        *recorder_, Method::CreatePixelShader, [&] { return Args(function, shader); },
        [&]() -> HRESULT {
            if (!shader)
                return Refuse(Method::CreatePixelShader, "no shader pointer");
            // The version limit comes from the caps as for vertex shaders, but the constant limit
            // is the fixed PixelConstantCount, so changing the profile does not move it.
            auto [program, problem] = ProgramFrom(function, ShaderStage::Pixel,
                                                  setup_.profile.caps.PixelShaderVersion, PixelConstantCount);
            if (!program)
                return Refuse(Method::CreatePixelShader, std::move(problem));
            *shader = new IDirect3DPixelShader9(this, std::move(*program));
            return D3D_OK;
        });
}
