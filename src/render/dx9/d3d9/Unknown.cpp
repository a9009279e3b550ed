/*
 * Implements reference counting through counted_, which may point at another object, and a
 * process-wide tally kept by constructor and destructor.
 */
#include "render/dx9/d3d9/Unknown.h"

namespace {

std::atomic<std::size_t> liveObjects{0};

} // namespace

IUnknown::IUnknown() {
    liveObjects.fetch_add(1, std::memory_order_relaxed);
}

IUnknown::~IUnknown() {
    liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

HRESULT IUnknown::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown) {
        AddRef();
        *object = this;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG IUnknown::AddRef() {
    return counted_->refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG IUnknown::Release() {
    IUnknown* counted = counted_;
    // The ordering makes writes by threads that released earlier visible to the one that reaches 0
    // and deletes. The result stays in a local because the object may be gone afterwards.
    const ULONG left = counted->refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        counted->LastReferenceGone();
    return left;
}

void IUnknown::LastReferenceGone() {
    delete this;
}

namespace Engine::Render::DX9::D3D9 {

std::size_t LiveObjects() {
    return liveObjects.load(std::memory_order_relaxed);
}

} // namespace Engine::Render::DX9::D3D9
