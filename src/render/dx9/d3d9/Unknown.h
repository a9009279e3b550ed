// The counted base of every object of our Direct3D 9 layer. Release frees the object when the last
// reference goes; an object may share the count of another (a texture's levels count on their texture,
// as the platform's do). Every live object is counted process-wide, so that tests find leaks.
#pragma once

#include "render/dx9/d3d9/Types.h"

#include <atomic>
#include <cstddef>

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object);
    ULONG AddRef();
    ULONG Release();

    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

protected:
    IUnknown();
    virtual ~IUnknown();
    // From now on this object's references are those of owner (which outlives it).
    void ShareCountWith(IUnknown* owner) { counted_ = owner; }
    // The count this object's references go to.
    ULONG ReferenceCount() const { return counted_->refs_.load(std::memory_order_relaxed); }
    const IUnknown* CountedObject() const { return counted_; }
    // Runs when the count reaches 0; deletes the object unless overridden.
    virtual void LastReferenceGone();

private:
    IUnknown* counted_ = this;
    std::atomic<ULONG> refs_{1};
};

namespace Engine::Render::DX9::D3D9 {

// Objects of the layer alive in this process.
std::size_t LiveObjects();

// A counted reference: AddRef on copy, Release on drop.
template <class T> class ComRef {
public:
    ComRef() = default;
    ComRef(T* object) : object_(object) {
        if (object_)
            object_->AddRef();
    }
    ComRef(const ComRef& other) : ComRef(other.object_) {}
    ComRef(ComRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    ComRef& operator=(const ComRef& other) {
        ComRef copy(other);
        Swap(copy);
        return *this;
    }
    ComRef& operator=(ComRef&& other) noexcept {
        ComRef moved(std::move(other));
        Swap(moved);
        return *this;
    }
    ~ComRef() { Reset(); }
    // Takes over a reference the caller already holds.
    static ComRef Adopt(T* object) {
        ComRef ref;
        ref.object_ = object;
        return ref;
    }
    void Reset() {
        if (T* object = object_) {
            object_ = nullptr;
            object->Release();
        }
    }
    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const ComRef& other) const { return object_ == other.object_; }
    // A new reference for an out parameter.
    T* Share() const {
        if (object_)
            object_->AddRef();
        return object_;
    }

private:
    void Swap(ComRef& other) noexcept {
        T* object = object_;
        object_ = other.object_;
        other.object_ = object;
    }
    T* object_ = nullptr;
};

} // namespace Engine::Render::DX9::D3D9
