/*
 * Implements state blocks, which copy the device's pipeline state out and back, and queries, which
 * move from idle through building to issued before they can be read. Both keep counts on the
 * device in step: a state block adds itself when made and takes itself off when destroyed, and an
 * occlusion query counts as open from its begin to its end. A query's answer is fixed when it
 * ends, so later draws do not change it.
 */
#include "render/dx9/d3d9/StateBlockQuery.h"

#include "render/dx9/d3d9/Device.h"

#include <algorithm>

using namespace Engine::Render::DX9::D3D9;

// The block holds the state of this moment from the start, so Apply works without an earlier
// Capture.
IDirect3DStateBlock9::IDirect3DStateBlock9(IDirect3DDevice9* device)
    : child_(device, false), saved_(std::make_unique<PipelineState>()) {
    device->CountStateBlock(1);
    device->CaptureState(*saved_);
}

IDirect3DStateBlock9::~IDirect3DStateBlock9() {
    child_.Device()->CountStateBlock(-1);
}

HRESULT IDirect3DStateBlock9::GetDevice(IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = child_.Device();
    (*device)->AddRef();
    return D3D_OK;
}

// Overwrites the saved state in place; what the block held before is lost.
HRESULT IDirect3DStateBlock9::Capture() {
    return Invoke(
        child_.Recorder(), Method::Capture, [&] { return Args(this); },
        [&] {
            child_.Device()->CaptureState(*saved_);
            return D3D_OK;
        });
}

HRESULT IDirect3DStateBlock9::Apply() {
    return Invoke(
        child_.Recorder(), Method::Apply, [&] { return Args(this); },
        [&] {
            child_.Device()->ApplyState(*saved_);
            return D3D_OK;
        });
}

IDirect3DQuery9::IDirect3DQuery9(IDirect3DDevice9* device, D3DQUERYTYPE type)
    : child_(device, false), type_(type) {}

// A query released between begin and end would leave the device's open count one too high, so it
// is closed here.
IDirect3DQuery9::~IDirect3DQuery9() {
    if (type_ == D3DQUERYTYPE_OCCLUSION && phase_ == Phase::Building)
        child_.Device()->OpenOcclusionQuery(-1);
}

HRESULT IDirect3DQuery9::GetDevice(IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = child_.Device();
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DQuery9::Issue(DWORD flags) {
    return Invoke(
        child_.Recorder(), Method::Issue, [&] { return Args(this, flags); },
        [&] {
            // A begin while already building must not open the query a second time, as only one
            // end will close it. The phase test has to come before phase_ is set.
            if (flags == D3DISSUE_BEGIN) {
                // Beginning again restarts the count.
                if (type_ == D3DQUERYTYPE_OCCLUSION && phase_ != Phase::Building)
                    child_.Device()->OpenOcclusionQuery(1);
                phase_ = Phase::Building;
                countFrom_ = child_.Device()->OcclusionCount();
                return D3D_OK;
            }
            if (flags != D3DISSUE_END)
                return child_.Recorder().Refuse(Method::Issue,
                                                "the flags are neither D3DISSUE_BEGIN nor D3DISSUE_END");
            // Other query types may end without a begin. For occlusion queries this also refuses a
            // second end, which would lower the open count twice.
            if (type_ == D3DQUERYTYPE_OCCLUSION && phase_ != Phase::Building)
                return child_.Recorder().Refuse(Method::Issue,
                                                "D3DISSUE_END of an occlusion query that was not begun");
            // A scripted answer takes the place of the measured one; without it the answer is
            // ready at the first read, and is 0 for types other than occlusion.
            if (!child_.Device()->TakeScriptedAnswer(pendingReads_, samples_)) {
                pendingReads_ = 0;
                samples_ = 0;
                if (type_ == D3DQUERYTYPE_OCCLUSION) {
                    // The device's count keeps running, so the result is a difference: 100 at the
                    // begin and 350 at the end give 250. The 64-bit difference is capped to fit
                    // the DWORD instead of wrapping.
                    const std::uint64_t passed = child_.Device()->OcclusionCount() - countFrom_;
                    samples_ = static_cast<DWORD>(std::min<std::uint64_t>(passed, 0xFFFFFFFFu));
                }
            }
            if (type_ == D3DQUERYTYPE_OCCLUSION)
                child_.Device()->OpenOcclusionQuery(-1);
            phase_ = Phase::Issued;
            return D3D_OK;
        });
}

HRESULT IDirect3DQuery9::GetData(void* data, DWORD size, DWORD flags) {
    return Invoke(
        child_.Recorder(), Method::GetData, [&] { return Args(this, data, size, flags); },
        [&] {
            if (flags & ~D3DGETDATA_FLUSH)
                return child_.Recorder().Refuse(Method::GetData, "unknown flags");
            if (data && size < sizeof(DWORD))
                return child_.Recorder().Refuse(Method::GetData, "the data size is smaller than the answer");
            if (phase_ != Phase::Issued)
                return child_.Recorder().Refuse(Method::GetData, "the query has not been issued");
            // With 2 pending reads, two calls return S_FALSE and the third S_OK. A call with null
            // data uses up a pending read too. The phase stays Issued, so later reads repeat the
            // same answer.
            if (pendingReads_ > 0) {
                --pendingReads_;
                return S_FALSE;
            }
            if (data)
                *static_cast<DWORD*>(data) = samples_;
            return S_OK;
        });
}
