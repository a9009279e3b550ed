// Render targets and the calls that write surfaces: Clear, StretchRect, UpdateTexture and
// GetRenderTargetData.
#include "render/dx9/d3d9/Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Engine::Render::DX9::D3D9;

namespace {

// Binds the surfaces the device renders to and writes their pixels on the CPU. Methods finish
// their checks before they write, so a refused request leaves bindings and surfaces unchanged.
// Clear cuts each rectangle down to the viewport and then to each surface, and hands what is left
// to FillRegion or FillDepth; the copying calls move whole surfaces through PixelMemory. Regions
// are half-open, with right and bottom one past the last pixel. Render target 0 must stay bound,
// because binding it sets the viewport that Clear works from.
struct Region {
    UINT left = 0, top = 0, right = 0, bottom = 0;
    // Sides that cross count as empty too, which is how Intersect reports regions that do not
    // meet. Since the sides are unsigned, a width must not be computed before this test.
    bool Empty() const { return left >= right || top >= bottom; }
};

Region Intersect(Region a, Region b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The unit is the finished byte pattern of one pixel, unitBytes long, repeated over the region.
// The region must already be clipped to the surface.
void FillRegion(PixelMemory& memory, Region region, const std::uint8_t* unit, std::uint32_t unitBytes) {
    memory.FillRect(region.left, region.top, region.right, region.bottom, unit, unitBytes);
}

// Depth (and stencil) of a depth format's pixel; keepStencil leaves the stencil bits as they are. Every
// pixel gets the same value (or the same bits over what it keeps), worked out once.
void FillDepth(PixelMemory& memory, Region region, D3DFORMAT format, bool writeDepth, float z,
               bool writeStencil, DWORD stencil) {
    // The 16-bit formats have no stencil, so a stencil request is ignored here and the pixel is
    // either overwritten whole or left alone.
    if (format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE) {
        if (writeDepth) {
            const auto value = static_cast<std::uint16_t>(DepthUnits(format, z));
            std::uint8_t unit[2];
            std::memcpy(unit, &value, 2);
            FillRegion(memory, region, unit, 2);
        }
        return;
    }
    // The two masks describe the new pixel: keep marks the old bits that survive, set holds the
    // new ones. They start as a change of nothing, and each part that is written clears its bits
    // in keep and adds its value to set.
    std::uint32_t keep = 0xFFFFFFFFu;
    std::uint32_t set = 0;
    if (format == D3DFMT_D32) {
        if (writeDepth) {
            keep = 0;
            // The scaling is done in double because a float cannot hold 4294967295 and would round
            // it up to 4294967296, one too many for 32 bits. Depth 1 gives 0xFFFFFFFF, and 0.5
            // gives 2147483647.5, which rounds to 0x80000000.
            set = static_cast<std::uint32_t>(std::llround(double{z} * 4294967295.0));
        }
    } else {
        // In the remaining formats depth takes the upper 24 bits and stencil the lower 8. Depth
        // alone leaves keep at 0xFF, stencil alone leaves it at 0xFFFFFF00, and both together
        // bring it to 0.
        if (writeDepth) {
            keep &= 0xFFu;
            set |= DepthUnits(format, z) << 8;
        }
        if (writeStencil) {
            keep &= ~0xFFu;
            set |= stencil & 0xFFu;
        }
    }
    // Nothing was asked for that this format can store, so the memory is not touched.
    if (keep == 0xFFFFFFFFu)
        return;
    // With no old bits to save, the pixel can be filled as a plain pattern without reading what is
    // there.
    if (keep == 0) {
        std::uint8_t unit[4];
        std::memcpy(unit, &set, 4);
        FillRegion(memory, region, unit, 4);
        return;
    }
    // Only part of each pixel changes, so the old value has to be read and merged: the bits in
    // keep stay and set supplies the others.
    memory.MaskRect32(region.left, region.top, region.right, region.bottom, keep, set);
}

bool RenderTargetUsage(const IDirect3DSurface9* surface) {
    return (surface->Desc().Usage & D3DUSAGE_RENDERTARGET) != 0;
}

} // namespace

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    return Invoke(
        *recorder_, Method::SetRenderTarget, [&] { return Args(index, surface); },
        [&] {
            // The index must fit both the number of targets the profile reports and the size of
            // the array.
            if (index >= setup_.profile.caps.NumSimultaneousRTs || index >= renderTargets_.size())
                return Refuse(Method::SetRenderTarget, "no such render-target index");
            // SetViewport and the code below read the surface at index 0 without a null test, so
            // this rule keeps them valid. Other indices may be set to null, and Clear skips those.
            if (index == 0 && !surface)
                return Refuse(Method::SetRenderTarget, "render target 0 cannot be unbound");
            if (surface && (!RenderTargetUsage(surface) || surface->OwningDevice() != this))
                return Refuse(Method::SetRenderTarget, "the surface is not a render target of this device");
            renderTargets_[index] = surface;
            // A new render target 0 resets the viewport and the scissor rectangle to its size.
            if (index == 0) {
                const D3DSURFACE_DESC& desc = surface->Desc();
                // The old viewport might reach outside a smaller target, and SetViewport only
                // checks at the moment it is called. Resetting it here keeps the stored viewport
                // within render target 0.
                state_.viewport = D3DVIEWPORT9{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
                state_.scissor = RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
            }
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    return Invoke(
        *recorder_, Method::GetRenderTarget, [&] { return Args(index, surface); },
        [&]() -> HRESULT {
            if (index >= renderTargets_.size() || !surface)
                return Refuse(Method::GetRenderTarget, "no such render-target index, or no surface pointer");
            *surface = renderTargets_[index].Share();
            // An index inside the array with nothing bound is not refused: the caller gets a null
            // surface together with D3DERR_NOTFOUND.
            return *surface ? D3D_OK : D3DERR_NOTFOUND;
        });
}

// Null is accepted and leaves the device without a depth buffer; Clear then refuses the depth and
// stencil flags.
HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    return Invoke(
        *recorder_, Method::SetDepthStencilSurface, [&] { return Args(surface); },
        [&] {
            if (surface &&
                (!(surface->Desc().Usage & D3DUSAGE_DEPTHSTENCIL) || surface->OwningDevice() != this))
                return Refuse(Method::SetDepthStencilSurface,
                              "the surface is not a depth-stencil surface of this device");
            depthStencil_ = surface;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    return Invoke(
        *recorder_, Method::GetDepthStencilSurface, [&] { return Args(surface); },
        [&]() -> HRESULT {
            if (!surface)
                return Refuse(Method::GetDepthStencilSurface, "no surface pointer");
            *surface = depthStencil_.Share();
            // With no depth buffer bound, the output is set to null and the result is
            // D3DERR_NOTFOUND, as in GetRenderTarget.
            return *surface ? D3D_OK : D3DERR_NOTFOUND;
        });
}

// Fills the whole viewport when no rectangles are given, or else the part of each rectangle that
// lies inside the viewport. The scissor rectangle plays no part. All flags and values are checked
// before the first pixel is written.
HRESULT IDirect3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                                DWORD stencil) {
    return Invoke(
        *recorder_, Method::Clear, [&] { return Args(count, rects, flags, colour, z, stencil); },
        [&]() -> HRESULT {
            if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
                return Refuse(Method::Clear, "no or unknown clear flags");
            // A count without rectangles and rectangles without a count are both refused, so the
            // loop below can index rects up to count.
            if ((count > 0) != (rects != nullptr))
                return Refuse(Method::Clear, "the rectangle count and the rectangles do not agree");
            if ((flags & D3DCLEAR_ZBUFFER) && !depthStencil_)
                return Refuse(Method::Clear, "D3DCLEAR_ZBUFFER without a depth-stencil surface");
            // A bound depth buffer is not enough for this flag, since its format must also have
            // stencil bits.
            if ((flags & D3DCLEAR_STENCIL) &&
                (!depthStencil_ || !DescribeFormat(depthStencil_->Desc().Format).stencil))
                return Refuse(Method::Clear, "D3DCLEAR_STENCIL without a stencil buffer");
            // Written as a negated range test so that NaN is refused as well. The depth is checked
            // only when it will be used.
            if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f))
                return Refuse(Method::Clear, "the depth value is outside 0..1");
            const D3DVIEWPORT9& v = state_.viewport;
            // The additions cannot wrap, because the stored viewport comes either from
            // SetViewport, which checks the sums, or from the size of a render target.
            const Region viewport{v.X, v.Y, v.X + v.Width, v.Y + v.Height};
            // Each region is cleared as it is read: no list is kept (a clear per frame allocates nothing).
            const auto clearRegion = [&](Region region) {
                // The colour flag covers all bound targets, not only target 0.
                if (flags & D3DCLEAR_TARGET)
                    for (const auto& target : renderTargets_) {
                        if (!target)
                            continue;
                        const D3DSURFACE_DESC& desc = target->Desc();
                        const FormatInfo info = DescribeFormat(desc.Format);
                        // The viewport is checked against render target 0 only, so each surface
                        // clips the region again to its own size. A smaller target would otherwise
                        // be written past its end.
                        const Region inside = Intersect(region, Region{0, 0, desc.Width, desc.Height});
                        // The colour is converted per target because the formats may differ. The
                        // buffer has room for a pixel of up to 8 bytes, and only the first
                        // unitBytes of it are used.
                        std::uint8_t unit[8] = {};
                        WriteColour(desc.Format, colour, unit);
                        if (!inside.Empty())
                            FillRegion(target->Memory(), inside, unit, info.unitBytes);
                    }
                // Depth and stencil share one surface and are handled in a single pass, so
                // FillDepth can overwrite the pixel whole when both are cleared.
                if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depthStencil_) {
                    const D3DSURFACE_DESC& desc = depthStencil_->Desc();
                    const Region inside = Intersect(region, Region{0, 0, desc.Width, desc.Height});
                    if (!inside.Empty())
                        FillDepth(depthStencil_->Memory(), inside, desc.Format, flags & D3DCLEAR_ZBUFFER, z,
                                  flags & D3DCLEAR_STENCIL, stencil);
                }
            };
            if (count == 0)
                clearRegion(viewport);
            for (DWORD i = 0; i < count; ++i) {
                const D3DRECT& r = rects[i];
                // Rectangles that are empty, reversed or start at a negative coordinate are passed
                // over without failing the call. The test also makes the casts below valid: -1 as
                // a UINT would be 4294967295.
                if (r.x1 < 0 || r.y1 < 0 || r.x2 <= r.x1 || r.y2 <= r.y1)
                    continue;
                clearRegion(Intersect(viewport, Region{static_cast<UINT>(r.x1), static_cast<UINT>(r.y1),
                                                       static_cast<UINT>(r.x2), static_cast<UINT>(r.y2)}));
            }
            // Counts accepted calls, not rectangles, so a call whose rectangles were all skipped
            // still adds one.
            ++counters_.clears;
            return D3D_OK;
        });
}

// Copies one whole surface onto another, as raw memory when format and size match and pixel by
// pixel otherwise.
HRESULT IDirect3DDevice9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                      IDirect3DSurface9* destination, const RECT* destinationRect,
                                      D3DTEXTUREFILTERTYPE filter) {
    return Invoke(
        *recorder_, Method::StretchRect,
        [&] { return Args(source, sourceRect, destination, destinationRect, filter); },
        [&]() -> HRESULT {
            if (!source || !destination || source == destination)
                return Refuse(Method::StretchRect, "a missing surface, or the same surface on both sides");
            if (sourceRect || destinationRect)
                return Refuse(Method::StretchRect,
                              "only whole surfaces are copied (rectangles must be null)");
            // The filters D3DTEXF_NONE, D3DTEXF_POINT and D3DTEXF_LINEAR are 0, 1 and 2, so this
            // one comparison lets just those through.
            if (filter > D3DTEXF_LINEAR)
                return Refuse(Method::StretchRect, "unknown filter");
            const D3DSURFACE_DESC& from = source->Desc();
            const D3DSURFACE_DESC& to = destination->Desc();
            if (from.Pool != D3DPOOL_DEFAULT || to.Pool != D3DPOOL_DEFAULT)
                return Refuse(Method::StretchRect, "both surfaces must live in D3DPOOL_DEFAULT");
            // Besides render targets, only surfaces with the OffscreenPlain role may take part, so
            // any other kind of surface is refused on either side.
            const bool plainSource = source->SurfaceRole() == SurfaceRole::OffscreenPlain;
            const bool plainDestination = destination->SurfaceRole() == SurfaceRole::OffscreenPlain;
            if (!(RenderTargetUsage(source) || plainSource) ||
                !(RenderTargetUsage(destination) || plainDestination))
                return Refuse(Method::StretchRect,
                              "source and destination must be render targets or plain surfaces");
            if (source->Locked() || destination->Locked())
                return Refuse(Method::StretchRect, "a surface is locked");
            // This is decided before the convertible test, so equal surfaces can be copied even in
            // a format that ReadColour and WriteColour are not meant for.
            const bool same = from.Format == to.Format && from.Width == to.Width && from.Height == to.Height;
            if (same) {
                destination->Memory().CopyFrom(source->Memory());
                return D3D_OK;
            }
            const FormatInfo fromInfo = DescribeFormat(from.Format);
            const FormatInfo toInfo = DescribeFormat(to.Format);
            if (!fromInfo.convertible || !toInfo.convertible)
                return Refuse(Method::StretchRect, "the formats cannot be converted into each other");
            // Nearest pixel, whatever the filter: the layer draws no pixels of its own yet.
            for (UINT y = 0; y < to.Height; ++y) {
                // Maps a destination row to a source row, rounding down. Going from 4 rows to 8,
                // row 5 reads 5 * 4 / 8 = 2. Since y is below to.Height the result stays below
                // from.Height, and the 64-bit product cannot overflow.
                const UINT sy = static_cast<UINT>(std::uint64_t{y} * from.Height / to.Height);
                const std::uint8_t* sourceRow = source->Memory().Row(sy);
                std::uint8_t* row = destination->Memory().Row(y);
                for (UINT x = 0; x < to.Width; ++x) {
                    const UINT sx = static_cast<UINT>(std::uint64_t{x} * from.Width / to.Width);
                    // Each pixel is unpacked to a common colour and packed again, which handles a
                    // change of format and of size in one step.
                    WriteColour(to.Format, ReadColour(from.Format, sourceRow + sx * fromInfo.unitBytes),
                                row + x * toInfo.unitBytes);
                }
            }
            return D3D_OK;
        });
}

// Uploads a system-memory texture into a default-pool one, level by level. The source may have
// extra larger levels, which are passed over.
HRESULT IDirect3DDevice9::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
    return Invoke(
        *recorder_, Method::UpdateTexture, [&] { return Args(source, destination); },
        [&]() -> HRESULT {
            if (!source || !destination || source->GetType() != D3DRTYPE_TEXTURE ||
                destination->GetType() != D3DRTYPE_TEXTURE)
                return Refuse(Method::UpdateTexture, "two textures are needed");
            if (source->Pool() != D3DPOOL_SYSTEMMEM || destination->Pool() != D3DPOOL_DEFAULT)
                return Refuse(Method::UpdateTexture,
                              "the source must be D3DPOOL_SYSTEMMEM, the destination D3DPOOL_DEFAULT");
            if (source->Format() != destination->Format())
                return Refuse(Method::UpdateTexture, "the formats differ");
            const D3DSURFACE_DESC& top = destination->Level(0)->Desc();
            DWORD first = 0;
            // Looks for the source level as large as the destination's top level. With a source of
            // 256 by 256 and a destination of 64 by 64, first ends at 2.
            while (first < source->GetLevelCount() && (source->Level(first)->Desc().Width != top.Width ||
                                                       source->Level(first)->Desc().Height != top.Height))
                ++first;
            // The first half must come first: it shows that a level was found. After that the
            // source must have enough levels left, so a 9-level source with first at 2 can serve
            // at most 7.
            if (first >= source->GetLevelCount() ||
                source->GetLevelCount() - first < destination->GetLevelCount())
                return Refuse(Method::UpdateTexture, "the source has no levels matching the destination's");
            // The locks on all levels are tested in a loop of their own before any copy, so a
            // locked level cannot leave the destination half updated.
            for (DWORD level = 0; level < destination->GetLevelCount(); ++level)
                if (source->Level(first + level)->Locked() || destination->Level(level)->Locked())
                    return Refuse(Method::UpdateTexture, "a level is locked");
            for (DWORD level = 0; level < destination->GetLevelCount(); ++level)
                destination->Level(level)->Memory().CopyFrom(source->Level(first + level)->Memory());
            return D3D_OK;
        });
}

// Reads a render target back into system memory as a straight copy, with no scaling or conversion.
HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination) {
    return Invoke(
        *recorder_, Method::GetRenderTargetData, [&] { return Args(target, destination); },
        [&]() -> HRESULT {
            if (!target || !destination || !RenderTargetUsage(target) ||
                target->Desc().Pool != D3DPOOL_DEFAULT)
                return Refuse(Method::GetRenderTargetData, "the source is not a render target");
            if (destination->Desc().Pool != D3DPOOL_SYSTEMMEM)
                return Refuse(Method::GetRenderTargetData, "the destination is not in D3DPOOL_SYSTEMMEM");
            // CopyFrom is used as a raw copy here, so the two memories must match in shape
            // beforehand; StretchRect is the call that converts.
            if (!destination->Memory().SameShape(target->Memory()))
                return Refuse(Method::GetRenderTargetData, "the surfaces differ in size or format");
            if (destination->Locked())
                return Refuse(Method::GetRenderTargetData, "the destination is locked");
            destination->Memory().CopyFrom(target->Memory());
            return D3D_OK;
        });
}
